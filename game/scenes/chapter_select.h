#pragma once
// The chapter select: the chapters of the hero's chapter list as the icon row, each with its
// thumbnail and the badge its state script answers, the highlighted chapter's picture, name and
// plot above the row, and a resume entry for the chapter in progress (choosing another chapter
// then asks first). Deciding runs the chapter's start script and enters the hero's begin map once
// the title music has faded; cancelling goes back to the character select.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/script/script_state.h"
#include "game/mission/scml.h"
#include "game/scenes/select_task.h"

namespace thv {

// Reads the text a script run answers (empty when it answers anything else).
class CScriptTextResult : public bren::CScriptCallback {
public:
    void OnScriptFinished(bren::CScriptState& state, int stackBase) override;
    std::string text;
};

class CChapterSelectTask : public CSelectTask {
public:
    // "PlayerReload" reloads the active player, a name ending in "scml" is the chapter list (the
    // last one counts), one ending in "lua" is run for the player; all before the list is read.
    explicit CChapterSelectTask(const std::vector<std::string>& arguments);
    ~CChapterSelectTask() override;

    void UpdateSubInput() override;
    void OnFinish() override;
    void OnCursorMoved() override;
    void OnDecide(std::uint32_t bits) override;

    const CScml& GetChapters() const { return *chapters_; }
    bool HasResume() const { return hasResume_; }
    CGuiImage& GetPicture() { return picture_; }
    CGuiLabel& GetCaution() { return caution_; }
    const CSpriteHolder& GetCautionButtons() const { return cautionButtons_; }

private:
    void CloseCaution();

    CGuiImage picture_;
    bren::ref_object<CScml> chapters_;
    bool hasResume_ = false;
    CGuiLabel caution_;
    CSpriteHolder cautionButtons_;
};

// The active hero's start map and state (empty without an active hero).
std::string HeroBeginMpml(CPlayer& player);
std::string HeroBeginState(CPlayer& player);

} // namespace thv
