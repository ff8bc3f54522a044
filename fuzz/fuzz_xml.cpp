// The XML reader over any bytes: declarations of every encoding, attributes read back,
// text kept and dropped, and a delegation opened and closed inside the parse.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/io/xml_reader.h"

namespace {

// Parses the input three times with one Parent: as it stands, then wrapped in a root element under
// two encoding declarations. An element whose name starts with 'd' makes Parent hand over to its
// Child through a delegation, which Child drops through the owner pointer at an end tag whose
// start it did not see.
class Child : public bren::CXmlReader {
public:
    std::unique_ptr<bren::CXmlDelegation>* owner = nullptr;
    int depth = 0;
    void OnStartElement(const char* name, const char** attributes) override
    {
        ++depth;
        std::string value;
        GetAttribute(attributes, name, value);
    }
    void OnEndElement(const char*) override
    {
        // For <d><x/></d> the depth goes 0, 1, 0 and then -1 at the end of d, which destroys the
        // delegation from inside a callback.
        if (--depth < 0 && owner)
            owner->reset();
    }
    bool OnTextBeforeEnd(const char*, const std::string& text) override { return text.size() > 16; }
};

class Parent : public bren::CXmlReader {
public:
    Child child;
    std::unique_ptr<bren::CXmlDelegation> delegation;
    std::size_t total = 0;
    void OnStartElement(const char* name, const char** attributes) override
    {
        std::string value;
        for (const char* key : {"a", "b", "name"})
            if (GetAttribute(attributes, key, value))
                total += value.size();
        if (name[0] == 'd' && !delegation) {
            child.depth = 0;
            child.owner = &delegation;
            delegation = std::make_unique<bren::CXmlDelegation>(this, &child);
        }
    }
    bool OnTextBeforeStart(const char*, const std::string& text) override
    {
        total += text.size();
        return true;
    }
    bool OnTextBeforeEnd(const char*, const std::string& text) override { return text.size() % 2 == 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The 1 MiB limit also keeps the sizes below within int.
    if (size > (1u << 20))
        return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    bren::IsXmlText(text, size);
    Parent parent;
    parent.Parse(text, static_cast<int>(size), true);
    // Input that breaks off inside a 'd' element leaves the delegation open, so it is closed
    // before the next parse.
    parent.delegation.reset();
    // The same bytes once more under a UTF-8 and a Shift_JIS declaration.
    for (const char* encoding : {"UTF-8", "Shift_JIS"}) {
        // The explicit length keeps zero bytes of the input in the document.
        const std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><r>" +
                                std::string(text, size) + "</r>";
        parent.Parse(doc.data(), static_cast<int>(doc.size()), true);
        parent.delegation.reset();
    }
    return 0;
}
