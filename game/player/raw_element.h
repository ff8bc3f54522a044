#pragma once
// An element of a document kept as it was read (attributes, children, text) and written back
// unchanged. The save reader gives elements whose owners are not built yet to one of these, so
// that a load and a save lose nothing of them.
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"

namespace thv {

class CRawElement : public bren::CXmlReader {
public:
    struct Node {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<Node> children;
        std::string text;
        // Set on a child that an owner read itself; its writer puts the owner's element there.
        std::string placeholder;
    };

    explicit CRawElement(const std::string& name = std::string());
    ~CRawElement() override;

    // Reads the element that has just started in the parent's running parse: its attributes
    // now, its content through the hand-over until its end tag.
    void BeginRead(bren::CXmlReader& parent, const char* name, const char** attributes);
    // A copy of the element as read (placeholders left out).
    bren::XmlNodeRef Write() const;

    const Node& Root() const { return root_; }
    Node& Root() { return root_; }
    // The attribute's text, or the fallback when the element has none of that name.
    std::string Attribute(const std::string& name, const std::string& fallback = std::string()) const;
    void SetAttribute(const std::string& name, const std::string& value);
    bool IsReading() const { return !delegation_.empty(); }
    // Gives back a parse that stopped before the element's end tag.
    virtual void EndRead();

    static bren::XmlNodeRef WriteNode(const Node& node);

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

protected:
    // A child of the element itself (not deeper) starts; true when the owner took it over
    // (nothing is kept for it then beyond what the owner adds to the parent node).
    virtual bool OnOwnChild(const char* name, const char** attributes, Node& parent);
    // The element has been read to its end tag.
    virtual void OnElementRead() {}

private:
    static void ReadAttributes(bren::CXmlReader& reader, const char** attributes, Node& node);

    Node root_;
    std::vector<Node*> open_;
    bren::ref_object<bren::CXmlDelegation> delegation_;
};

} // namespace thv
