#pragma once
// The small tree writer behind the documents the game writes.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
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

// Where elements are written one piece after another: into a tree of nodes (CXmlTreeSink), or
// straight into markup (CXmlMarkup). Attributes follow their Open; an element ends with Close.
class CXmlSink {
public:
    virtual ~CXmlSink() = default;
    virtual void Open(const char* name) = 0;
    virtual void Attribute(const char* name, std::string_view value) = 0;
    virtual void Close() = 0;
    // The attribute's value in decimal.
    void Number(const char* name, std::int64_t value);
};

// Builds the elements as nodes; the first element opened is the root.
class CXmlTreeSink final : public CXmlSink {
public:
    void Open(const char* name) override;
    void Attribute(const char* name, std::string_view value) override;
    void Close() override;
    // Empty when nothing was opened.
    const XmlNodeRef& GetRoot() const { return root_; }

private:
    XmlNodeRef root_;
    std::vector<CXmlElement*> open_;
};

// Sibling elements (with everything below them) written as markup when they are made, so that
// a long list costs no node per element: the bytes are those CXmlElement writes for the same
// children, with the indent they are written at put after each line break.
class CXmlMarkup final : public CXmlNode, public CXmlSink {
public:
    // Where the markup stood before an element began, to take the element back.
    struct Mark {
        std::size_t size = 0;
        std::size_t depth = 0;
        bool tagOpen = false;
    };

    bool Write(std::ostream& out, const std::string& indent) override;
    // Attributes go to the element opened last.
    void AddAttribute(const std::string& name, std::string value) override { Attribute(name.c_str(), value); }
    // Markup holds no nodes: the null handle.
    XmlNodeRef& AddChild(const XmlNodeRef& node) override;
    void WriteClosingBreak(std::ostream& out, const std::string& parentIndent) override;

    void Open(const char* name) override;
    void Attribute(const char* name, std::string_view value) override;
    void Close() override;

    bool IsEmpty() const { return text_.empty(); }
    Mark GetMark() const { return {text_.size(), open_.size(), tagOpen_}; }
    // Drops what was written after the mark (elements opened since are forgotten).
    void Rewind(const Mark& mark);
    // Appends the markup for children at the given indent (the parent's indent and a tab).
    void AppendTo(std::string& out, const std::string& indent) const;

private:
    std::string text_;
    // Names of the open elements and whether each has a child yet.
    std::vector<std::pair<std::string, bool>> open_;
    // The start tag of the innermost open element still takes attributes.
    bool tagOpen_ = false;
    XmlNodeRef none_;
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
