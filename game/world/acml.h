#pragma once
// Action definitions (".acml") as the attack and job-skill tables name them.
#include <cstdint>
#include <string>

namespace thv {

// Stand-in: keeps the definition's text, its name and its cursor numbers only; the .acml reader
// that builds the action nodes (issue 36) replaces this body.
class CAcml {
public:
    // A source longer than ".acml" and ending with it (any case) is a file opened through the
    // mount list ("NotFound:" + name thrown when missing) and read whole; any other source is
    // the document itself; an empty source is an empty definition. A document that is not
    // well-formed keeps the defaults below.
    explicit CAcml(const std::string& source);

    // The file name, empty for an inline document.
    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetText() const { return text_; }

    // The "name" of the "acml" element; a job skill names its definitions by the skill's text.
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    // The "cursor" element's "cast" (frames; -1 without a cursor) and "range" (0 when absent).
    std::int32_t GetCursorCast() const { return cast_; }
    float GetCursorRange() const { return cursorRange_; }

private:
    void ReadHeader();

    std::string fileName_;
    std::string text_;
    std::string name_;
    std::int32_t cast_ = -1;
    float cursorRange_ = 0.0f;
};

} // namespace thv
