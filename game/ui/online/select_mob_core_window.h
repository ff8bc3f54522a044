#pragma once
// The window in which the player picks the mob cores of an arena entry: one line-up, or three
// with an entry level, and optionally a comment and a pass lock. It writes the script's variables
// when agreed and sends nothing itself.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/ui/storage/mob_core_window.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/text_box.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CPlayer;

struct SelectMobCoreArgs {
    std::int32_t rankRule = 0;
    std::uint8_t levelLimit = 255;
    std::int32_t lineUpSize = 1;
    std::string coresVariable;
    std::string commentVariable;
    std::string passVariable;
    std::string levelVariable;
};

class CSelectMobCoreWindow : public CScriptWindow {
public:
    static constexpr std::int32_t kCommentLimit = 144;
    static constexpr std::int32_t kPassLimit = 8;
    static constexpr std::uint32_t kRefusedColour = 0x80808080u;

    CSelectMobCoreWindow(CPlayer& player, const SelectMobCoreArgs& args);
    ~CSelectMobCoreWindow() override;
    static bren::ref_object<CSelectMobCoreWindow> Create(CPlayer& player, const SelectMobCoreArgs& args);

    // The three rules a core must pass.
    bool IsDuplicate(const ItemRef& core) const;
    bool PassesRankRule(const ItemRef& core) const;
    bool PassesLevelRule(const ItemRef& core) const;

    void OnSelect();
    void OnOptions();
    void OnFinish();

    void Draw(std::int32_t x, std::int32_t y) override;

    CGuiListView& GetCoreList() { return *coreList_; }
    CGuiLabel& GetCountLabel() { return *countLabel_; }
    std::size_t GetLineUpCount() const { return lineUps_.size(); }
    CGuiList& GetLineUp(std::size_t i) { return *lineUps_[i]; }
    const std::vector<ItemRef>& GetPicked(std::size_t i) const { return picked_[i]; }
    std::size_t GetCurrentLineUp() const { return current_; }
    CGuiTextBox* GetCommentBox() { return commentBox_.get(); }
    CGuiTextBox* GetPassBox() { return passBox_.get(); }
    CGuiSelector* GetLevelSelector() { return levelSelector_.get(); }
    const CSpriteHolder& GetOptions() const { return options_; }
    // The "_arentry" text of the current line-up's fill.
    std::string CountText() const;

private:
    bool UndoLastPick();
    void ShowOptions(bool show);
    void Reset();
    void WriteResults();

    CPlayer* player_;
    SelectMobCoreArgs args_;
    CDescriptionPager pager_;
    bren::ref_object<CGuiTickerLabel> title_;
    bren::ref_object<CGuiListView> coreList_;
    bren::ref_object<CGuiLabel> countLabel_;
    std::vector<bren::ref_object<CGuiList>> lineUps_;
    std::vector<std::vector<ItemRef>> picked_;
    bren::ref_object<CGuiLabel> infoLabel_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiTextBox> commentBox_;
    bren::ref_object<CGuiTextBox> passBox_;
    bren::ref_object<CGuiSelector> levelSelector_;
    bren::ref_object<CGuiButton> agree_;
    bren::ref_object<CGuiButton> reset_;
    CSpriteHolder options_;
    std::vector<std::int32_t> pickStack_;
    std::size_t current_ = 0;
};

} // namespace thv
