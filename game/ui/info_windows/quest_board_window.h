#pragma once
// The quest board: the quests of "quest.tbl" whose condition allows them now, in their order
// numbers, each flagged "new!" or "clear!"; the quest under the cursor shows its clear count,
// description and rewards; accepting makes it the hero's current quest through the "hrQuest"
// variables and names it in a notice. The script's cancel only brings the board back to its list.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "game/data/quest_table.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class CPlayerBase;

class CQuestBoardRow : public CGuiTextItem {
public:
    CQuestBoardRow(CPlayerBase& player, const CQuestRecord& quest);

    // The row's text, then the badge 180 pixels to the right at the text's alpha.
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;

    const CQuestRecord& GetQuest() const { return quest_; }
    std::int32_t GetClearCount() const { return clearCount_; }
    const bren::CTextSprite& GetBadge() const { return badge_; }

private:
    CPlayerBase* player_;
    CQuestRecord quest_;
    std::int32_t clearCount_ = 0;
    bren::CTextSprite badge_;
};

class CQuestBoardWindow : public CScriptWindow {
public:
    static constexpr std::int32_t kBadgeX = 180;
    static constexpr std::uint32_t kNewColour = 0xFFFF00;
    static constexpr std::uint32_t kClearColour = 0x00FF00;

    // The seat that reads the board: its display, keys and hero; the quests and their log are
    // its user's.
    explicit CQuestBoardWindow(CPlayerBase& player);
    ~CQuestBoardWindow() override;

    static bren::ref_object<CQuestBoardWindow> Create(CPlayerBase& player);

    // The script's cancel: back to the list (a closing board still closes at once).
    void Cancel() override;

    void OnList();
    void OnConfirm();

    CGuiList& GetList() { return *list_; }
    CGuiLabel& GetDetail() { return *detail_; }
    CGuiButton& GetAgree() { return *agree_; }
    CGuiButton& GetCancelButton() { return *cancel_; }
    // The row under the cursor; the handles' exceptions for an empty list.
    CQuestBoardRow& CurrentRow() const;

    // The label's text: upper at the top, lower ending on the label's last line (12-pixel lines);
    // when both hold more lines than the label, lower follows upper directly.
    static void SetDetailText(CGuiLabel& label, const std::string& upper, const std::string& lower);

private:
    void BackToList();
    void Accept();
    void Close();
    void UpdateDetail();

    CPlayerBase* player_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CGuiLabel> detail_;
    bren::ref_object<CGuiButton> agree_;
    bren::ref_object<CGuiButton> cancel_;
    CSpriteHolder buttons_;
};

} // namespace thv
