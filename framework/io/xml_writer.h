#pragma once
// The small tree writer behind the documents the game writes.
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"

namespace bren {

class CStream;
class CXmlNode;
using XmlNodeRef = ref_object<CXmlNode>;

class CXmlNode {
public:
    CXmlNode() = default;
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;
    virtual ~CXmlNode() = default;

    // Writes the node with the given indent; false only on a hard write error of the stream.
    virtual bool Write(std::ostream& out, const std::string& indent) = 0;
    // The value is taken over: pass a temporary to save its copy.
    virtual void AddAttribute(const std::string& name, std::string value) = 0;
    virtual XmlNodeRef& AddChild(const XmlNodeRef& node) = 0;
    // Called on the last child before the parent's end tag.
    virtual void WriteClosingBreak(std::ostream& out, const std::string& parentIndent);
};

class CXmlElement : public CXmlNode {
public:
    // writeEmptyAsPair: a childless element is written "<a></a>" rather than "<a/>".
    explicit CXmlElement(const std::string& name, bool writeEmptyAsPair = false)
        : name_(name), writeEmptyAsPair_(writeEmptyAsPair)
    {
    }

    bool Write(std::ostream& out, const std::string& indent) override;
    void AddAttribute(const std::string& name, std::string value) override;
    XmlNodeRef& AddChild(const XmlNodeRef& node) override;
    void WriteClosingBreak(std::ostream& out, const std::string& parentIndent) override;

    const std::string& GetName() const { return name_; }
    const std::vector<std::pair<std::string, std::string>>& GetAttributes() const { return attributes_; }
    const std::vector<XmlNodeRef>& GetChildren() const { return children_; }

private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<XmlNodeRef> children_;
    bool writeEmptyAsPair_;
};

class CXmlText : public CXmlNode {
public:
    explicit CXmlText(const std::string& text) : text_(text) {}

    bool Write(std::ostream& out, const std::string& indent) override;
    void AddAttribute(const std::string&, std::string) override {}
    XmlNodeRef& AddChild(const XmlNodeRef& node) override;

    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

// Text as it stands between quotes or tags: &, <, > and " as entity references. In attribute
// values TAB, LF and CR also become character references, which XML would otherwise read back
// as spaces.
void WriteXmlEscaped(std::ostream& out, const std::string& text, bool attribute);

// The declaration line ("US-ASCII" for a pure ASCII body, else "UTF-8" with the body converted
// from the game's code page), then the body. False when the stream refuses either or the
// conversion fails.
bool WriteXmlDocument(const char* text, std::size_t length, CStream& stream);

} // namespace bren
