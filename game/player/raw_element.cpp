/*
 * Keeps an XML element as a tree of nodes, filled from a parse that another reader is running, and
 * builds a writable copy of it on demand. BeginRead takes the start tag and hands the parse over;
 * the callbacks then push and pop a stack of open nodes, and the end tag that empties the stack
 * gives the parse back and calls OnElementRead.
 */
#include "game/player/raw_element.h"

namespace thv {

namespace {

// Bounds what a damaged or hostile document can make us keep.
constexpr std::size_t kMaxDepth = 64;

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

CRawElement::CRawElement(const std::string& name) { root_.name = name; }

CRawElement::~CRawElement() { delegation_.release(); }

void CRawElement::ReadAttributes(bren::CXmlReader& reader, const char** attributes, Node& node)
{
    node.attributes.clear();
    if (!attributes)
        return;
    // Names and values alternate up to a null name, hence the step of two.
    for (const char** a = attributes; a[0]; a += 2) {
        std::string value;
        if (reader.GetAttribute(attributes, a[0], value))
            node.attributes.emplace_back(a[0], value);
    }
}

void CRawElement::BeginRead(bren::CXmlReader& parent, const char* name, const char** attributes)
{
    delegation_.release();
    root_ = Node();
    root_.name = name;
    ReadAttributes(parent, attributes, root_);
    open_.assign(1, &root_);
    delegation_.reset(new bren::CXmlDelegation(&parent, this));
}

void CRawElement::OnStartElement(const char* name, const char** attributes)
{
    if (open_.empty())
        return;
    // The stack holds pointers into the children vectors. A new child may move its siblings, but
    // those are closed by then and off the stack, so no stored pointer dangles.
    Node& parent = *open_.back();
    // Nothing is pushed for a child the owner takes, so the owner must also consume its end tag;
    // otherwise OnEndElement would pop the root too early.
    if (open_.size() == 1 && OnOwnChild(name, attributes, parent))
        return;
    parent.children.emplace_back();
    Node& child = parent.children.back();
    child.name = name;
    ReadAttributes(*this, attributes, child);
    // Deeper than any save goes: kept flat rather than followed.
    if (open_.size() < kMaxDepth)
        open_.push_back(&child);
    else
        open_.push_back(&parent);
}

void CRawElement::OnEndElement(const char*)
{
    if (open_.empty())
        return;
    open_.pop_back();
    if (open_.empty()) {
        // Released first, so that IsReading is already false inside OnElementRead.
        delegation_.release();
        OnElementRead();
    }
}

bool CRawElement::OnTextBeforeEnd(const char*, const std::string& text)
{
    if (!open_.empty() && open_.back()->children.empty() && !IsBlank(text))
        open_.back()->text = text;
    return true;
}

void CRawElement::EndRead()
{
    open_.clear();
    delegation_.release();
}

bool CRawElement::OnOwnChild(const char*, const char**, Node&) { return false; }

bren::XmlNodeRef CRawElement::WriteNode(const Node& node)
{
    bren::XmlNodeRef element(new bren::CXmlElement(node.name));
    for (const auto& a : node.attributes)
        element->AddAttribute(a.first, a.second);
    if (!node.text.empty())
        element->AddChild(bren::XmlNodeRef(new bren::CXmlText(node.text)));
    for (const Node& child : node.children)
        if (child.placeholder.empty())
            element->AddChild(WriteNode(child));
    return element;
}

bren::XmlNodeRef CRawElement::Write() const { return WriteNode(root_); }

std::string CRawElement::Attribute(const std::string& name, const std::string& fallback) const
{
    for (const auto& a : root_.attributes)
        if (a.first == name)
            return a.second;
    return fallback;
}

void CRawElement::SetAttribute(const std::string& name, const std::string& value)
{
    // Replacing the value in place keeps the attribute order for Write.
    for (auto& a : root_.attributes)
        if (a.first == name) {
            a.second = value;
            return;
        }
    root_.attributes.emplace_back(name, value);
}

} // namespace thv
