#include "framework/io/xml_writer.h"

#include <cstdio>

#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"

namespace bren {

void CXmlNode::WriteClosingBreak(std::ostream&, const std::string&) {}

void WriteXmlEscaped(std::ostream& out, const std::string& text, bool attribute)
{
    std::size_t run = 0; // start of the bytes not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* ref = nullptr;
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
        out.write(text.data() + run, static_cast<std::streamsize>(i - run));
        out << ref;
        run = i + 1;
    }
    out.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

bool CXmlElement::Write(std::ostream& out, const std::string& indent)
{
    if (!indent.empty())
        out << '\n' << indent;
    out << '<' << name_;
    for (const auto& [name, value] : attributes_) {
        out << ' ' << name << "=\"";
        WriteXmlEscaped(out, value, true);
        out << '"';
    }
    if (children_.empty()) {
        if (writeEmptyAsPair_)
            out << "></" << name_ << '>';
        else
            out << "/>";
        return !out.bad();
    }
    out << '>';
    const std::string inner = indent + '\t';
    for (const XmlNodeRef& child : children_)
        if (CXmlNode* node = child.get(0))
            node->Write(out, inner);
    if (CXmlNode* last = children_.back().get(0))
        last->WriteClosingBreak(out, indent);
    out << "</" << name_ << '>';
    return !out.bad();
}

void CXmlElement::AddAttribute(const std::string& name, const std::string& value)
{
    attributes_.emplace_back(name, value);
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
