#include "framework/io/xml_writer.h"

#include <charconv>
#include <cstdio>
#include <typeinfo>

#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "platform/win32/encoding.h"

namespace bren {

void CXmlNode::WriteClosingBreak(std::ostream&, const std::string&) {}

namespace {

// Markup gathered in a string and handed to the stream a block at a time: one stream call per
// tag piece cost more than writing the bytes.
class BufferedText {
public:
    explicit BufferedText(std::ostream& out) : out_(out) { text_.reserve(kBlock + 256); }
    BufferedText(const BufferedText&) = delete;
    BufferedText& operator=(const BufferedText&) = delete;
    ~BufferedText() { Flush(); }

    std::string& Text() { return text_; }
    // After each piece: a full block goes to the stream.
    void Spill()
    {
        if (text_.size() >= kBlock)
            Flush();
    }
    // Everything gathered goes to the stream, for a node that writes to it itself.
    std::ostream& Stream()
    {
        Flush();
        return out_;
    }
    void Flush()
    {
        if (!text_.empty())
            out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kBlock = 16 * 1024;
    std::ostream& out_;
    std::string text_;
};

// Bytes that need more than a copy: markup, control bytes and everything above ASCII (read as
// Shift-JIS). Most values (numbers, names) have none and go in whole.
bool NeedsCare(std::string_view text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"')
            return true;
    }
    return false;
}

bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// A byte that is no character becomes '?' here, before the document is converted: the converter
// would take a lone lead byte and the quote after it as one character, and XML has no NUL or
// other control characters but TAB, LF and CR.
void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    if (!NeedsCare(text)) {
        out.append(text.data(), text.size());
        return;
    }
    std::size_t run = 0; // start of the bytes not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        const char* ref = nullptr;
        if (u >= 0x80) {
            if (!platform::IsLeadByte(u))
                continue;
            if (i + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
                ++i;
                continue;
            }
            ref = "?";
        } else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            ref = "?";
        }
        switch (text[i]) {
        case '&':
            ref = "&amp;";
            break;
        case '<':
            ref = "&lt;";
            break;
        case '>':
            ref = "&gt;";
            break;
        case '"':
            ref = "&quot;";
            break;
        case '\t':
            ref = attribute ? "&#9;" : nullptr;
            break;
        case '\n':
            ref = attribute ? "&#10;" : nullptr;
            break;
        case '\r':
            ref = attribute ? "&#13;" : nullptr;
            break;
        default:
            break;
        }
        if (!ref)
            continue;
        out.append(text.data() + run, i - run);
        out += ref;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

} // namespace

void WriteXmlEscaped(std::ostream& out, const std::string& text, bool attribute)
{
    std::string escaped;
    AppendEscaped(escaped, text, attribute);
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

bool CXmlElement::Write(std::ostream& out, const std::string& indent)
{
    {
        BufferedText text(out);
        // Elements and text below this one are gathered here; a node of any other kind writes
        // itself to the stream.
        auto write = [&text](auto& self, CXmlElement& element, const std::string& at) -> void {
            std::string& s = text.Text();
            if (!at.empty()) {
                s += '\n';
                s += at;
            }
            s += '<';
            s += element.name_;
            for (const auto& [name, value] : element.attributes_) {
                s += ' ';
                s += name;
                s += "=\"";
                AppendEscaped(s, value, true);
                s += '"';
            }
            if (element.children_.empty()) {
                if (element.writeEmptyAsPair_) {
                    s += "></";
                    s += element.name_;
                    s += '>';
                } else {
                    s += "/>";
                }
                text.Spill();
                return;
            }
            s += '>';
            text.Spill();
            const std::string inner = at + '\t';
            for (const XmlNodeRef& child : element.children_) {
                CXmlNode* node = child.get(0);
                if (!node)
                    continue;
                if (typeid(*node) == typeid(CXmlElement)) {
                    self(self, static_cast<CXmlElement&>(*node), inner);
                } else if (typeid(*node) == typeid(CXmlMarkup)) {
                    static_cast<CXmlMarkup&>(*node).AppendTo(text.Text(), inner);
                    text.Spill();
                } else if (typeid(*node) == typeid(CXmlText)) {
                    AppendEscaped(text.Text(), static_cast<CXmlText&>(*node).GetText(), false);
                    text.Spill();
                } else {
                    node->Write(text.Stream(), inner);
                }
            }
            if (CXmlNode* last = element.children_.back().get(0)) {
                if (typeid(*last) == typeid(CXmlElement) ||
                    (typeid(*last) == typeid(CXmlMarkup) && !static_cast<CXmlMarkup&>(*last).IsEmpty())) {
                    text.Text() += '\n';
                    text.Text() += at;
                } else if (typeid(*last) != typeid(CXmlText)) {
                    last->WriteClosingBreak(text.Stream(), at);
                }
            }
            text.Text() += "</";
            text.Text() += element.name_;
            text.Text() += '>';
            text.Spill();
        };
        write(write, *this, indent);
    }
    return !out.bad();
}

void CXmlElement::AddAttribute(const std::string& name, std::string value)
{
    // Room for what an item element holds at once: growing one by one moved every pair again.
    if (attributes_.capacity() == 0)
        attributes_.reserve(8);
    attributes_.emplace_back(name, std::move(value));
}

XmlNodeRef& CXmlElement::AddChild(const XmlNodeRef& node)
{
    children_.push_back(node);
    return children_.back();
}

void CXmlElement::WriteClosingBreak(std::ostream& out, const std::string& parentIndent)
{
    out << '\n' << parentIndent;
}

bool CXmlText::Write(std::ostream& out, const std::string&)
{
    WriteXmlEscaped(out, text_, false);
    return !out.bad();
}

XmlNodeRef& CXmlText::AddChild(const XmlNodeRef&)
{
    static XmlNodeRef none;
    none = XmlNodeRef(); // stays empty whatever a caller stored in it
    return none;
}

void CXmlSink::Number(const char* name, std::int64_t value)
{
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    Attribute(name, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void CXmlTreeSink::Open(const char* name)
{
    auto* element = new CXmlElement(name);
    XmlNodeRef node(element);
    if (open_.empty()) {
        if (root_.empty())
            root_ = node;
    } else {
        open_.back()->AddChild(node);
    }
    open_.push_back(element);
}

void CXmlTreeSink::Attribute(const char* name, std::string_view value)
{
    if (!open_.empty())
        open_.back()->AddAttribute(name, std::string(value));
}

void CXmlTreeSink::Close()
{
    if (!open_.empty())
        open_.pop_back();
}

bool CXmlMarkup::Write(std::ostream& out, const std::string& indent)
{
    std::string text;
    AppendTo(text, indent);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return !out.bad();
}

XmlNodeRef& CXmlMarkup::AddChild(const XmlNodeRef&)
{
    none_ = XmlNodeRef();
    return none_;
}

void CXmlMarkup::WriteClosingBreak(std::ostream& out, const std::string& parentIndent)
{
    if (!text_.empty())
        out << '\n' << parentIndent;
}

// Kept at the indent of a top child being "" (each line break followed by the tabs of the
// depth below it); AppendTo puts the real indent after each break.
void CXmlMarkup::Open(const char* name)
{
    if (!open_.empty()) {
        if (tagOpen_)
            text_ += '>';
        open_.back().second = true;
    }
    text_ += '\n';
    text_.append(open_.size(), '\t');
    text_ += '<';
    text_ += name;
    open_.emplace_back(name, false);
    tagOpen_ = true;
}

void CXmlMarkup::Attribute(const char* name, std::string_view value)
{
    if (!tagOpen_)
        return;
    text_ += ' ';
    text_ += name;
    text_ += "=\"";
    AppendEscaped(text_, value, true);
    text_ += '"';
}

void CXmlMarkup::Close()
{
    if (open_.empty())
        return;
    if (tagOpen_) {
        text_ += "/>";
    } else {
        text_ += '\n';
        text_.append(open_.size() - 1, '\t');
        text_ += "</";
        text_ += open_.back().first;
        text_ += '>';
    }
    open_.pop_back();
    tagOpen_ = false;
}

void CXmlMarkup::Rewind(const Mark& mark)
{
    if (mark.size > text_.size() || mark.depth > open_.size())
        return;
    text_.resize(mark.size);
    open_.resize(mark.depth);
    tagOpen_ = mark.tagOpen;
}

void CXmlMarkup::AppendTo(std::string& out, const std::string& indent) const
{
    if (indent.empty()) {
        out += text_;
        return;
    }
    out.reserve(out.size() + text_.size() + indent.size() * 64);
    std::size_t at = 0;
    while (at < text_.size()) {
        const std::size_t next = text_.find('\n', at + 1);
        const std::size_t end = next == std::string::npos ? text_.size() : next;
        // text_[at] is a line break: every line of the markup starts with one.
        out += '\n';
        out += indent;
        out.append(text_, at + 1, end - at - 1);
        at = end;
    }
}

bool WriteXmlDocument(const char* text, std::size_t length, CStream& stream)
{
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    char declaration[64];
    const int n = std::snprintf(declaration, sizeof declaration, "<?xml version=\"1.0\" encoding=\"%s\" ?>\r\n",
                                ascii ? "US-ASCII" : "UTF-8");
    if (!stream.Write(declaration, static_cast<DWORD>(n)))
        return false;
    if (ascii)
        return stream.Write(text, static_cast<DWORD>(length));
    std::string utf8;
    if (!AnsiToUtf8(utf8, text, length))
        return false;
    return stream.Write(utf8.data(), static_cast<DWORD>(utf8.size()));
}

} // namespace bren
