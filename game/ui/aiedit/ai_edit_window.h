#pragma once
// The AI editor: the full-screen window in which the player edits the rule list of a fighter's
// AI definition (the partner's, or a mob core's). Every rule is one row of "if", target and "do"
// lines; confirming on a row opens a menu of edits, and conditions, targets and actions are
// picked from fixed choice lists. Edits go straight into the definition; the owner saves it.
//
// A host opens it with CAiEditWindow::Create(player, definition, info pages), calls Update and
// Draw once a frame until IsFinished, then releases it.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/info_panel.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/windows/script_window.h"
#include "game/world/ai/ai_condition.h"
#include "game/world/ai/aiml.h"

namespace thv {

// Edit codes: the entry kind in the low 16 bits, a 0-based line index in the high 16 bits.
enum : std::int32_t {
    kAiEditMoveUp = 1,
    kAiEditMoveDown = 2,
    kAiEditNewRule = 4,
    kAiEditDeleteRule = 8,
    kAiEditCondition = 16,
    kAiEditAddCondition = 32,
    kAiEditDeleteCondition = 64,
    kAiEditAction = 256,
    kAiEditAddAction = 512,
    kAiEditDeleteAction = 1024,
};

constexpr std::int32_t AiEditCode(std::int32_t kind, std::int32_t index) { return kind | (index << 16); }
constexpr std::int32_t AiEditKind(std::int32_t code) { return code & 0xFFFF; }
constexpr std::int32_t AiEditIndex(std::int32_t code) { return code >> 16; }

// The "if n :", "target :" and "do n :" prefixes (section 0, 1, 2; i 0-based).
std::string AiRuleLinePrefix(std::int32_t section, std::int32_t i);
// The menu row's text of an edit code.
std::string AiEditMenuText(std::int32_t code);

// One line of a rule row: a 20 pixels high label in the "wnd04" skin.
class CAiLineLabel : public CGuiLabel {
public:
    CAiLineLabel(std::int32_t width, const std::string& text);
};
using AiLineRef = bren::ref_object<CAiLineLabel>;

// One rule of the program: a panel with the rule's number, its numbered condition lines each with
// the target beside it, and its numbered action lines below.
class CAiRuleRow : public CGuiListItem {
public:
    static constexpr std::int32_t kPanelWidth = 440;
    static constexpr std::int32_t kLineHeight = 20;
    static constexpr std::int32_t kConditionWidth = 244;
    static constexpr std::int32_t kTargetWidth = 112;
    static constexpr std::int32_t kActionWidth = 356;

    CAiRuleRow(const AimlRef& definition, const AiSchemeRef& rule);

    std::int32_t GetWidth() const override { return panel_.GetWidth(); }
    std::int32_t GetHeight() const override { return panel_.GetHeight(); }
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override;
    void OnSelect() override;
    void OnDeselect() override;
    void Update() override;

    void AddCondition(const AiConditionSpec& spec);
    void ReplaceCondition(std::int32_t i, const AiConditionSpec& spec);
    void RemoveCondition(std::int32_t i);
    void AddAction(const SchemeCommandRef& action);
    void ReplaceAction(std::int32_t i, const SchemeCommandRef& action);
    void RemoveAction(std::int32_t i);
    void SetTarget(std::uint32_t bits);
    void Layout();
    void SetNumber(std::int32_t number);

    const AiSchemeRef& GetRule() const { return rule_; }
    const CGuiLabel& GetPanel() const { return panel_; }
    const CGuiLabel& GetNumberBox() const { return number_; }
    const std::vector<AiLineRef>& GetConditionLines() const { return conditions_; }
    const std::vector<AiLineRef>& GetTargetCells() const { return targets_; }
    const std::vector<AiLineRef>& GetActionLines() const { return actions_; }

private:
    std::string ConditionText(std::int32_t i) const;
    std::string ActionText(std::int32_t i) const;
    // Before each change: a rule the definition shares with the one it was copied from (a
    // monster kind's) becomes a copy of the definition's own.
    void OwnRule();
    template <class F>
    void ForEachPart(F f);

    AimlRef definition_;
    AiSchemeRef rule_;
    CGuiLabel panel_;
    CGuiLabel number_;
    std::vector<AiLineRef> conditions_;
    std::vector<AiLineRef> targets_;
    std::vector<AiLineRef> actions_;
    std::string targetText_;
};

// A choice row that can be switched off: drawn at half the alpha it is given while disabled.
class CAiSwitchedItem : public CGuiTextItem {
public:
    using CGuiTextItem::CGuiTextItem;
    void SetAlpha(std::uint8_t alpha) override;
    // The enabled flag changes between alpha updates: applied at every draw.
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    bool enabled = true;

private:
    std::uint8_t alpha_ = 255;
};

// A condition choice.
class CAiChoiceItem : public CAiSwitchedItem {
public:
    CAiChoiceItem(const AiConditionSpec& spec, const CAiml* definition);
    const AiConditionSpec& GetSpec() const { return spec_; }

private:
    AiConditionSpec spec_;
};

class CAiTargetItem : public CAiSwitchedItem {
public:
    explicit CAiTargetItem(std::uint32_t bits);
    std::uint32_t GetBits() const { return bits_; }

private:
    std::uint32_t bits_;
};

class CAiActionItem : public CGuiTextItem {
public:
    // An empty name shows the editor sentence of the action.
    CAiActionItem(const AiActionSpec& spec, const std::string& name);
    const AiActionSpec& GetSpec() const { return spec_; }

private:
    AiActionSpec spec_;
};

class CAiMenuItem : public CGuiTextItem {
public:
    explicit CAiMenuItem(std::int32_t code);
    std::int32_t GetCode() const { return code_; }

private:
    std::int32_t code_;
};

using AiChoiceRef = bren::ref_object<CAiChoiceItem>;

// The fourteen condition choice lists, in the order of the kind selector.
std::vector<std::vector<AiChoiceRef>> BuildAiChoiceLists(const CAiml& definition);
// The seven target choices in list order.
std::vector<std::uint32_t> AiTargetChoices();
// The action choices with their display names (empty for the editor sentence).
std::vector<std::pair<AiActionSpec, std::string>> BuildAiActionChoices(const CAiml& definition);

class CAiEditWindow : public CScriptWindow {
public:
    static constexpr std::int32_t kKindCount = 14;
    // What a confirmed choice goes into.
    enum Mode : std::int32_t { kModeEdit = 0, kModeAddCondition = 1, kModeAddAction = 2, kModeNewRule = 3 };

    CAiEditWindow(CPlayerBase& player, const AimlRef& definition, std::vector<InfoPanelRef> pages);
    ~CAiEditWindow() override;
    static bren::ref_object<CAiEditWindow> Create(CPlayerBase& player, const AimlRef& definition,
                                                  std::vector<InfoPanelRef> pages);

    void Update() override;
    void Draw(std::int32_t x, std::int32_t y) override;

    // States.
    void OnRuleList();
    void OnMenu();
    void OnCondition();
    void OnTarget();
    void OnAction();
    void OnClose();

    const AimlRef& GetDefinition() const { return definition_; }
    const std::vector<InfoPanelRef>& GetPages() const { return pages_; }
    CGuiList& GetRuleList() { return *ruleList_; }
    CGuiList& GetMenu() { return *menu_; }
    CGuiSelector& GetKindSelector() { return *selector_; }
    CGuiList& GetConditionList() { return *conditionList_; }
    CGuiList& GetTargetList() { return *targetList_; }
    CGuiList& GetActionList() { return *actionList_; }
    CGuiLabel& GetIpLabel() { return *ipLabel_; }
    CGuiPageArrows& GetPageArrows() { return *pageArrows_; }
    const std::vector<std::vector<AiChoiceRef>>& GetChoiceLists() const { return choices_; }
    std::int32_t GetMode() const { return mode_; }
    std::int32_t GetPage() const { return page_; }
    CAiRuleRow* RuleRow(std::int32_t i) const;

protected:
    void DrawOverlays() override;

private:
    void ReadInput();
    // A popup list's state: confirm accepts, cancel goes back to the rule list, the cursor moves.
    void RunPopup(CGuiList& list, void (CAiEditWindow::*accept)());
    void BuildMenu();
    void RunMenuEntry();
    void SwapSelected(std::int32_t delta);
    void EnterCondition(bool groupA, bool groupB);
    void FillConditionList();
    void AcceptCondition();
    void AcceptTarget();
    void AcceptAction();
    // The rule list active again and its state.
    void ReturnToList();
    // The shown popup faded out, sound 2, back to the rule list.
    void BackToList(CGuiWidget& shown);
    void Refit(CGuiList& list, std::int32_t maxHeight);

    AimlRef definition_;
    std::vector<InfoPanelRef> pages_;
    bren::ref_object<CGuiLabel> ipLabel_;
    bren::ref_object<CGuiTickerLabel> title_;
    bren::ref_object<CGuiLabel> infoPanel_;
    bren::ref_object<CGuiPageArrows> pageArrows_;
    bren::ref_object<CGuiList> ruleList_;
    bren::ref_object<CGuiList> menu_;
    bren::ref_object<CGuiSelector> selector_;
    bren::ref_object<CGuiList> conditionList_;
    bren::ref_object<CGuiList> targetList_;
    bren::ref_object<CGuiList> actionList_;
    std::vector<std::vector<AiChoiceRef>> choices_;
    std::vector<CAiChoiceItem*> groupA_;
    std::vector<CAiChoiceItem*> groupB_;
    std::int32_t mode_ = kModeEdit;
    std::int32_t page_ = 0;
    std::int32_t menuCode_ = 0;
    AiConditionSpec chosen_;
    // This frame's input: command bits with Page Up / Down as 0x4 / 0x8 in menuBits_.
    std::uint32_t bits_ = 0;
    std::uint32_t menuBits_ = 0;
    bool pageUp_ = false;
    bool pageDown_ = false;
};

} // namespace thv
