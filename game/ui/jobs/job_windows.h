#pragma once
// The hero's job windows opened from scripts: the job change window (make a learned job the
// current one), the job skill window (fill the five job-skill slots) and the passive window (set
// passives within the job's points). The job skill and passive windows also run inside the pause
// menu's status page, built with the in-page flag: laid out under the page's name label, hidden
// until the page makes their tab active, looking but not changing anything.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/player/hero.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/windows/script_window.h"

namespace thv {

struct CJobRecord;
struct CJobSkillRecord;
struct CPassiveRecord;

// "Lv%d" of a level byte, "---" for 255 (none).
std::string JobLevelText(std::uint8_t level);

// A box that draws one record's text over its frame.
template <class Record>
class CRecordPanel : public CGuiLabel {
public:
    CRecordPanel() : CGuiLabel(0, 0, WindowLayout::kDescriptionWidth, 0, std::string()) {}
    void SetRecord(const Record* record) { record_ = record; }
    const Record* GetRecord() const { return record_; }

protected:
    // The box's text sprite at its alpha, made on first use.
    bren::CTextSprite& Text();
    void DrawTextAt(const std::string& text, std::int32_t x, std::int32_t y);

private:
    const Record* record_ = nullptr;
    bren::ref_object<bren::CTextSprite> text_;
};

// The job under the cursor: its summary line and its description ending on text row 6.
class CJobInfoPanel : public CRecordPanel<CJobRecord> {
public:
    void DrawContent() override;
    // The summary line as drawn ("_jb" with name, code and the ten level texts).
    std::string SummaryText() const;
};

class CJobRow : public CGuiTextItem {
public:
    CJobRow(CPlayerBase& player, const CJobRecord& record);
    std::int32_t GetWidth() const override;
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override;

    const CJobRecord& GetRecord() const { return *record_; }
    // Whether the last draw showed the current-job icon.
    bool IsIconDrawn() const { return iconDrawn_; }

private:
    CPlayerBase* player_;
    const CJobRecord* record_;
    bren::CSprite2D icon_;
    bool iconDrawn_ = false;
};

class CJobChangeWindow : public CScriptWindow {
public:
    explicit CJobChangeWindow(CPlayerBase& player);
    static bren::ref_object<CJobChangeWindow> Create(CPlayerBase& player);

    void OnMain();
    // The row under the cursor; null for a hero without learned jobs.
    CJobRow* CurrentRow() const;
    void ShowCurrentJob();

    CJobInfoPanel& GetDetailBox() { return *detail_; }
    CGuiLabel& GetCaption() { return *caption_; }
    CGuiList& GetJobList() { return *list_; }
    CGuiTickerLabel& GetTicker() { return *ticker_; }

private:
    bren::ref_object<CGuiTickerLabel> ticker_;
    bren::ref_object<CJobInfoPanel> detail_;
    bren::ref_object<CGuiLabel> caption_;
    bren::ref_object<CGuiList> list_;
};

// ---------------------------------------------------------------------------------------------

class CJobSkillWindow;

// The skill under the active cursor: name, the "_js" line and the description ending on row 6.
class CJobSkillInfoPanel : public CRecordPanel<CJobSkillRecord> {
public:
    void DrawContent() override;
    // The "_js" line: slot level + 1, the two values and the duration in whole seconds.
    std::string DetailText() const;
};

class CJobSkillRow : public CGuiTextItem {
public:
    // slot 0..4 for a slot row, -1 for a row of the skill list.
    CJobSkillRow(CJobSkillWindow& window, std::int32_t slot);
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;

    void SetSkill(const CJobSkillRecord* record);
    const CJobSkillRecord* GetRecord() const { return record_; }
    std::int32_t GetSlot() const { return slot_; }
    bool held = false;
    // The colour of the last draw (red while the skill does not fit the chosen slot).
    std::uint32_t GetDrawnColour() const { return drawnColour_; }

private:
    CJobSkillWindow* window_;
    const CJobSkillRecord* record_ = nullptr;
    std::int32_t slot_;
    std::uint32_t drawnColour_ = 0xFFFFFF;
};

class CJobSkillWindow : public CScriptWindow {
public:
    CJobSkillWindow(CPlayerBase& player, bool inPage);
    static bren::ref_object<CJobSkillWindow> Create(CPlayerBase& player, bool inPage = false);

    // The status page's tab: the flag, and the widgets fading to 255 or 0 over 4 frames.
    void SetTabActive(bool on);
    bool IsTabActive() const { return tabActive_; }
    bool IsInPage() const { return inPage_; }

    void OnSlots();
    void OnSkills();
    void OnEmbedded();
    void OnIdle() {}

    std::int32_t SelectedSlot() const;
    CJobSkillRow* CurrentSlotRow() const;
    CJobSkillRow* CurrentSkillRow() const;
    void ShowSlotSkill();
    void ShowListSkill();

    CJobSkillInfoPanel& GetDetailBox() { return *detail_; }
    CGuiLabel& GetCaption() { return *caption_; }
    CGuiList& GetSlotList() { return *slots_; }
    // Empty in the status page.
    const bren::ref_object<CGuiList>& GetSkillList() const { return skills_; }
    const bren::ref_object<CGuiTickerLabel>& GetTicker() const { return ticker_; }

private:
    CHero& Hero() const;
    // Back from the skill list to the slots.
    void FocusSlots();

    bool inPage_;
    bool tabActive_ = false;
    bren::ref_object<CGuiTickerLabel> ticker_;
    bren::ref_object<CJobSkillInfoPanel> detail_;
    bren::ref_object<CGuiLabel> caption_;
    bren::ref_object<CGuiList> slots_;
    bren::ref_object<CGuiList> skills_;
};

// ---------------------------------------------------------------------------------------------

class CPassiveRow : public CGuiTextItem {
public:
    explicit CPassiveRow(const PassiveRef& entry);
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override;

    const PassiveRef& GetEntry() const { return entry_; }
    bool IsIconDrawn() const { return iconDrawn_; }

private:
    PassiveRef entry_;
    bren::CSprite2D icon_;
    bool iconDrawn_ = false;
};

class CPassiveWindow : public CScriptWindow {
public:
    CPassiveWindow(CPlayerBase& player, bool inPage);
    static bren::ref_object<CPassiveWindow> Create(CPlayerBase& player, bool inPage = false);

    // The status page's tab, as the job skill window's.
    void SetTabActive(bool on);
    bool IsTabActive() const { return tabActive_; }
    bool IsInPage() const { return inPage_; }
    bool IsEmpty() const { return empty_; }

    void OnMain();
    void OnEmbedded();
    void OnIdle() {}

    void ShowPoints(std::int32_t capacity, std::int32_t used);

    CGuiLabel& GetPointsLine() { return *points_; }
    CGuiList& GetPassiveList() { return *list_; }
    CGuiLabel& GetDescriptionBox() { return *description_; }
    const bren::ref_object<CGuiTickerLabel>& GetTicker() const { return ticker_; }

private:
    CHero& Hero() const;
    CPassiveRow* CurrentRow() const;

    bool tabActive_ = false;
    bool inPage_;
    bool empty_ = true;
    bren::ref_object<CGuiTickerLabel> ticker_;
    bren::ref_object<CGuiLabel> points_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CGuiLabel> description_;
};

} // namespace thv
