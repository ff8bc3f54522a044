#pragma once
// Action definitions (".acml") as the attack tables name them.
#include <string>

namespace thv {

// Stand-in: keeps the definition's text only; the .acml reader that builds the action nodes
// replaces this body.
class CAcml {
public:
    // A source longer than ".acml" and ending with it (any case) is a file opened through the
    // mount list ("NotFound:" + name thrown when missing) and read whole; any other source is
    // the document itself; an empty source is an empty definition.
    explicit CAcml(const std::string& source);

    // The file name, empty for an inline document.
    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetText() const { return text_; }

private:
    std::string fileName_;
    std::string text_;
};

} // namespace thv
