#pragma once
// Chapter lists: the chapters of the story mode with their pictures, plot and four scripts, read
// fresh whenever they are needed, and the resume entry of the chapter the player is in (its
// scenario variable "scChapterIndex").
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/script/script_chunk.h"

namespace thv {

class CPlayer;

struct CChapter {
    std::int32_t index = 0; // -1 for the resume entry
    std::string name;
    std::string img;
    std::string thumbnail;
    bren::CScriptChunk precondition;
    bren::CScriptChunk state;
    bren::CScriptChunk start;
    bren::CScriptChunk end;
    std::string plot;
};

using ChapterRef = bren::ref_object<CChapter>;

class CScml : public bren::CXmlReader {
public:
    // Reads the file and orders the chapters by index (equal indexes in file order). A missing
    // file throws "NotFound:<file>", one that does not read or parse "Failed Load:<file>", a
    // missing required attribute "NotFound:<attribute>(<line>)"; nothing is kept then.
    explicit CScml(const std::string& fileName);
    ~CScml() override;

    // Drops every chapter whose precondition answers false (an empty one answers true).
    void FilterByPrecondition(CPlayer& player);
    // Puts the resume entry of the chapter "scChapterIndex" names in front: true when it did.
    bool AddResumeEntry(CPlayer& player);
    // The first chapter of that index; empty when none has it.
    ChapterRef FindChapter(std::int32_t index) const;

    const std::vector<ChapterRef>& GetChapters() const { return chapters_; }
    std::vector<ChapterRef>::const_iterator begin() const { return chapters_.begin(); }
    std::vector<ChapterRef>::const_iterator end() const { return chapters_.end(); }

    void OnStartElement(const char* name, const char** attributes) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;
    void OnEndElement(const char* name) override;

private:
    void StartElement(const char* name, const char** attributes);

    std::vector<ChapterRef> chapters_;
};

// The chapter the player is in: "scChapterIndex" as an integer; false when it is not set.
bool GetChapterIndex(CPlayer& player, std::int32_t& index);
// Runs the end script of the player's chapter in the list file (what "endChapter" does): nothing
// when the index is unset, no chapter has it or its end script is empty. The list file's faults
// are thrown as CScml throws them.
bool RunChapterEndScript(CPlayer& player, const std::string& fileName);

} // namespace thv
