/*
 * Runs an editor in which a player changes the rules of an AI definition through popups while the
 * rule list shows the result. Each frame Update reads the input and runs one state handler; the
 * handlers lead from the rule list to a menu, on to condition, target or action lists, and back.
 * menuCode_, mode_ and chosen_ carry a choice from one step to the next. The list and the
 * definition hold the same rules in the same order, so an edit has to change both.
 */
#include "game/ui/aiedit/ai_edit_window.h"

#include <algorithm>
#include <iterator>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/ai/rule_command.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kContentBottom = 472;
constexpr std::int32_t kIpWidth = 164;
constexpr std::int32_t kTitleWidth = 456;
constexpr std::int32_t kTitleHeight = 32;
constexpr std::int32_t kRuleListWidth = 480;
constexpr std::int32_t kChoiceWidth = 352;
constexpr std::int32_t kChoiceHeight = 256;
constexpr std::int32_t kSelectorHeight = 32;
constexpr std::int32_t kPopupWidth = 256;
constexpr std::int32_t kPopupMaxHeight = 256;
constexpr std::int32_t kPopupMargin = 12;
constexpr std::int32_t kFade = 4;
// Tested against the first pad word in OnRuleList: while it is set, up and down carry the selected
// rule along instead of moving the cursor.
constexpr std::uint32_t kHeldMove = 0x40;
// AcceptCondition compares types with >= against this one, so the numeric order of the COND_
// values matters: any type at or above COND_TARGETED leaves only enemy targets to choose.
constexpr std::uint32_t kKindWithEnemyTargetsOnly = COND_TARGETED;

constexpr const char* kLineSkin = "wnd04";

std::string Key(const char* key) { return LookupText(key); }

// Indexes count from 0 and the shown numbers from 1, padded to two columns: index 0 gives the
// key's text followed by " 1".
std::string Numbered(const char* key, std::int32_t i) { return Key(key) + bren::FormatString("%2d", i + 1); }

AiConditionSpec Spec(std::uint32_t kind, std::uint32_t op, const std::string& param)
{
    AiConditionSpec c;
    c.type = kind;
    c.op = op;
    c.param = param;
    return c;
}

// The rank entries of a word: above, then below, each for 90 down to 40 and 0 (the lowest rank).
void AddStatChoices(std::vector<AiConditionSpec>& out, const std::string& word)
{
    // Two operators times seven ranks make 14 entries per word, with parameters such as "str,90".
    static const int kRanks[] = {90, 80, 70, 60, 50, 40, 0};
    for (std::uint32_t op : {OP_RANK | OP_GREATER, OP_RANK | OP_LESS})
        for (int v : kRanks)
            out.push_back(Spec(COND_STATUS, op, word + "," + std::to_string(v)));
}

// The key of the rule at a position of the program (its group indexes may have gaps when the
// definition came from the game's data).
std::int32_t KeyAt(const CAiml& definition, std::int32_t position)
{
    const SchemeGroups& groups = definition.GetSchemeGroups();
    // A position is a row number and not a key: with keys 0, 3 and 7, position 1 gives 3. Outside
    // the program the answer is -1, on which the caller removes nothing from the definition.
    if (position < 0 || position >= static_cast<std::int32_t>(groups.size()))
        return -1;
    return std::next(groups.begin(), position)->first;
}

// The widget turns active at once while its opacity is still rising. FadeOut likewise makes it
// inactive when the fade starts, not when it ends.
void FadeIn(CGuiWidget& w)
{
    w.FadeTo(255, kFade);
    w.SetActive(true);
}

void FadeOut(CGuiWidget& w)
{
    w.FadeTo(0, kFade);
    w.SetActive(false);
}

std::uint8_t Dimmed(std::uint8_t alpha, bool enabled) { return enabled ? alpha : static_cast<std::uint8_t>(alpha / 2); }

} // namespace

// Section 0 is a condition, 1 the target and anything else an action. The target's prefix has no
// number, because the same target text is repeated beside each condition of a rule.
std::string AiRuleLinePrefix(std::int32_t section, std::int32_t i)
{
    switch (section) {
    case 0:
        return Numbered("if", i) + Key("colon");
    case 1:
        return Key("target") + Key("colon");
    default:
        return Numbered("do", i) + Key("colon");
    }
}

std::string AiEditMenuText(std::int32_t code)
{
    const std::int32_t i = AiEditIndex(code);
    switch (AiEditKind(code)) {
    case kAiEditMoveUp:
        return Key("one") + Key("up");
    case kAiEditMoveDown:
        return Key("one") + Key("down");
    case kAiEditNewRule:
        return Key("new");
    case kAiEditDeleteRule:
        return Key("delete");
    case kAiEditCondition:
        return Numbered("if", i) + Key("wo") + Key("edit");
    case kAiEditAddCondition:
        return Key("if") + Key("wo") + Key("add");
    case kAiEditDeleteCondition:
        return Numbered("if", i) + Key("wo") + Key("delete");
    case kAiEditAction:
        return Numbered("do", i) + Key("wo") + Key("edit");
    case kAiEditAddAction:
        return Key("do") + Key("wo") + Key("add");
    case kAiEditDeleteAction:
        return Numbered("do", i) + Key("wo") + Key("delete");
    default:
        return std::string();
    }
}

// ---- rows ----

CAiLineLabel::CAiLineLabel(std::int32_t width, const std::string& text)
    : CGuiLabel(0, 0, width, CAiRuleRow::kLineHeight, text, "large", kLineSkin)
{
    centreX = false;
    SetActive(true);
}

// From here on, label i of conditions_ and of actions_ belongs to condition i and command i of the
// rule. The mutators below change the rule and the labels together to keep that true.
CAiRuleRow::CAiRuleRow(const AimlRef& definition, const AiSchemeRef& rule)
    : definition_(definition), rule_(rule), panel_(0, 0, kPanelWidth, kLineHeight, std::string(), "large", "wnd01"),
      number_(0, 0, kLineHeight, kLineHeight, std::string(), "large", kLineSkin)
{
    panel_.SetActive(true);
    number_.SetActive(true);
    for (std::int32_t i = 0; i < rule_->GetConditionCount(); ++i)
        conditions_.emplace_back(new CAiLineLabel(kConditionWidth, ConditionText(i)));
    for (std::int32_t i = 0; i < rule_->GetCommandCount(); ++i)
        actions_.emplace_back(new CAiLineLabel(kActionWidth, ActionText(i)));
    // The first condition speaks for the whole rule. Without conditions the text stays empty, and
    // Layout makes no target cells to show it.
    targetText_ = rule_->GetConditionCount() > 0 ? rule_->GetCondition(0)->GetTargetLabel() : std::string();
    Layout();
}

namespace {

// What a definition's script built (a message, a motion, a look, a wait) has no sentence of its
// own; its line says so as a rule the editor cannot put into words does, not left blank.
std::string LineText(const std::string& label) { return label.empty() ? Key("nact") : label; }

} // namespace

std::string CAiRuleRow::ConditionText(std::int32_t i) const
{
    return AiRuleLinePrefix(0, i) + LineText(rule_->GetCondition(i)->GetLabel(definition_.get()));
}

std::string CAiRuleRow::ActionText(std::int32_t i) const
{
    return AiRuleLinePrefix(2, i) + LineText(rule_->GetCommand(i)->GetLabel());
}

// Alpha and update events reach the parts through this one list. Draw places the parts itself, so
// a new kind of part has to be added there as well.
template <class F>
void CAiRuleRow::ForEachPart(F f)
{
    f(panel_);
    f(number_);
    for (auto* lines : {&conditions_, &targets_, &actions_})
        for (const AiLineRef& line : *lines)
            f(*line);
}

// Makes the row one line high per condition and per action: 2 conditions and 3 actions give 5 *
// kLineHeight. It has to run after a line was added or removed.
void CAiRuleRow::Layout()
{
    panel_.SetHeight(kLineHeight * static_cast<std::int32_t>(conditions_.size() + actions_.size()));
    const std::string text = AiRuleLinePrefix(1, 0) + targetText_;
    // Only missing cells are made, and surplus ones are dropped from the end. Existing cells keep
    // their text, which is why SetTarget rewrites them itself.
    while (targets_.size() < conditions_.size())
        targets_.emplace_back(new CAiLineLabel(kTargetWidth, text));
    targets_.resize(conditions_.size());
}

void CAiRuleRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    // Without a clip an empty rectangle is set, so that the one from an earlier draw does not stay
    // on the part.
    const RECT none{};
    const auto place = [&](CGuiWidget& w, std::int32_t px, std::int32_t py) {
        w.SetPosition(px, py);
        w.SetClipRect(clip ? *clip : none);
        w.RaiseEvent(CGuiWidget::EVENT_DRAW);
    };
    place(panel_, x, y);
    place(number_, x + 32, y);
    std::int32_t lineY = y;
    for (std::size_t i = 0; i < conditions_.size(); ++i, lineY += kLineHeight) {
        place(*conditions_[i], x + 52, lineY);
        if (i < targets_.size())
            place(*targets_[i], x + 52 + kConditionWidth, lineY);
    }
    // lineY carries on from the conditions: after two of them the first action stands at y + 2 *
    // kLineHeight.
    for (const AiLineRef& line : actions_) {
        place(*line, x + 52, lineY);
        lineY += kLineHeight;
    }
}

void CAiRuleRow::SetAlpha(std::uint8_t alpha)
{
    ForEachPart([alpha](CGuiWidget& w) { w.SetAlpha(alpha); });
}

// Of all the parts only the first target cell follows the selection. A rule without conditions has
// no such cell, hence the test.
void CAiRuleRow::OnSelect()
{
    if (!targets_.empty())
        targets_.front()->SetActive(true);
}

void CAiRuleRow::OnDeselect()
{
    if (!targets_.empty())
        targets_.front()->SetActive(false);
}

void CAiRuleRow::Update()
{
    ForEachPart([](CGuiWidget& w) { w.RaiseEvent(CGuiWidget::EVENT_UPDATE); });
}

// Each edit of a row starts here: the definition is asked for the rule to change and rule_ takes
// the answer. Line texts made afterwards are then read from the rule that was edited. Without a
// definition the row keeps the rule it has.
void CAiRuleRow::OwnRule()
{
    if (definition_)
        rule_ = definition_->EditableRule(rule_);
}

void CAiRuleRow::AddCondition(const AiConditionSpec& spec)
{
    OwnRule();
    rule_->AddCondition(MakeConditionNode(spec));
    // The rule gets the condition first, because ConditionText reads it back at the new last
    // index.
    conditions_.emplace_back(new CAiLineLabel(kConditionWidth, ConditionText(rule_->GetConditionCount() - 1)));
    Layout();
    conditions_.back()->SetActive(true);
}

// Only the sentence is renewed. The target cell beside it keeps its text until SetTarget runs,
// which AcceptTarget calls right after it replaces condition 0.
void CAiRuleRow::ReplaceCondition(std::int32_t i, const AiConditionSpec& spec)
{
    OwnRule();
    rule_->ReplaceCondition(i, MakeConditionNode(spec));
    conditions_.at(static_cast<std::size_t>(i))->SetText(ConditionText(i));
}

// i has to name an existing condition, as the label is erased without a range test. The menu
// offers removal from index 1 up, so the first condition stays.
void CAiRuleRow::RemoveCondition(std::int32_t i)
{
    OwnRule();
    rule_->EraseCondition(i);
    conditions_.erase(conditions_.begin() + i);
    // Every later condition is made again from its own record and renumbered.
    for (std::int32_t k = 0; k < rule_->GetConditionCount(); ++k) {
        // The loop starts at 0, so the conditions ahead of the removed one are rebuilt too. After
        // the second of three is removed, the former third reads as number 2.
        rule_->ReplaceCondition(k, MakeConditionNode(rule_->GetCondition(k)->GetRecord()));
        conditions_[static_cast<std::size_t>(k)]->SetText(ConditionText(k));
    }
    Layout();
}

void CAiRuleRow::AddAction(const SchemeCommandRef& action)
{
    OwnRule();
    rule_->AddCommand(action);
    actions_.emplace_back(new CAiLineLabel(kActionWidth, ActionText(rule_->GetCommandCount() - 1)));
    Layout();
}

void CAiRuleRow::ReplaceAction(std::int32_t i, const SchemeCommandRef& action)
{
    OwnRule();
    rule_->ReplaceCommand(i, action);
    actions_.at(static_cast<std::size_t>(i))->SetText(ActionText(i));
}

void CAiRuleRow::RemoveAction(std::int32_t i)
{
    OwnRule();
    rule_->EraseCommand(i);
    actions_.erase(actions_.begin() + i);
    // Commands are not rebuilt as conditions are; only the numbers in their lines change.
    for (std::int32_t k = 0; k < rule_->GetCommandCount(); ++k)
        actions_[static_cast<std::size_t>(k)]->SetText(ActionText(k));
    Layout();
}

// The bits go to the rule as a whole, and all target cells show the same text. targetText_ is kept
// because Layout needs it for cells made later.
void CAiRuleRow::SetTarget(std::uint32_t bits)
{
    OwnRule();
    rule_->Retarget(bits);
    targetText_ = DescribeConditionTarget(bits);
    for (const AiLineRef& cell : targets_)
        cell->SetText(AiRuleLinePrefix(1, 0) + targetText_);
}

void CAiRuleRow::SetNumber(std::int32_t number)
{
    const std::string text = bren::FormatString("%2d", number);
    // Update calls this for the rows every frame, so the label is touched only when the number
    // changed.
    if (number_.GetText() != text)
        number_.SetText(text);
}

// alpha_ keeps the undimmed value, so that dimming does not add up: a disabled item at 200 is
// drawn at 100 each time, not at 100 and then 50.
void CAiSwitchedItem::SetAlpha(std::uint8_t alpha)
{
    alpha_ = alpha;
    CGuiTextItem::SetAlpha(Dimmed(alpha, enabled));
}

// EnterCondition and AcceptCondition write enabled directly, without calling SetAlpha, so the
// dimming is worked out again at each draw.
void CAiSwitchedItem::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    CGuiTextItem::SetAlpha(Dimmed(alpha_, enabled));
    CGuiTextItem::Draw(x, y, clip);
}

CAiChoiceItem::CAiChoiceItem(const AiConditionSpec& spec, const CAiml* definition)
    : CAiSwitchedItem(DescribeCondition(spec.type, spec.op, spec.param, definition), 4, 2), spec_(spec)
{
}

CAiTargetItem::CAiTargetItem(std::uint32_t bits) : CAiSwitchedItem(DescribeConditionTarget(bits), 4, 2), bits_(bits)
{
}

// An empty name means that the item words itself from type and parameter; the definition's own
// acts bring a name along.
CAiActionItem::CAiActionItem(const AiActionSpec& spec, const std::string& name)
    : CGuiTextItem(name.empty() ? DescribeCondition(spec.type, 0, spec.param, nullptr) : name, 4, 2), spec_(spec)
{
}

CAiMenuItem::CAiMenuItem(std::int32_t code) : CGuiTextItem(AiEditMenuText(code), 4, 2), code_(code) {}

// ---- the choice lists ----

std::vector<std::vector<AiChoiceRef>> BuildAiChoiceLists(const CAiml& definition)
{
    // The position in specs is the kind number of the selector, so the order has to match the
    // choices of "aiifkinds". The window's constructor also relies on the positions 11, 12 and 13.
    std::vector<std::vector<AiConditionSpec>> specs(CAiEditWindow::kKindCount);
    auto& distance = specs[0];
    distance.push_back(Spec(COND_DISTANCE, OP_TOP, ""));
    distance.push_back(Spec(COND_DISTANCE, OP_WORST, ""));
    for (std::uint32_t op : {OP_GREATER, OP_LESS})
        for (int n = 1; n <= 20; ++n)
            distance.push_back(Spec(COND_DISTANCE, op, std::to_string(n)));

    auto& hp = specs[1];
    // The list gets 4 extremes, 2 * 5 fixed amounts, 2 * 9 rates and 14 ranks, 46 entries in all.
    hp.push_back(Spec(COND_STATUS, OP_TOP, "hp"));
    hp.push_back(Spec(COND_STATUS, OP_WORST, "hp"));
    hp.push_back(Spec(COND_STATUS, OP_TOTAL | OP_TOP, "hp"));
    hp.push_back(Spec(COND_STATUS, OP_TOTAL | OP_WORST, "hp"));
    for (std::uint32_t op : {OP_LESS, OP_GREATER})
        for (int n : {100, 500, 1000, 5000, 10000})
            hp.push_back(Spec(COND_STATUS, op, "hp," + std::to_string(n)));
    for (std::uint32_t op : {OP_RATE | OP_LESS, OP_RATE | OP_GREATER})
        for (int p = 10; p <= 90; p += 10)
            hp.push_back(Spec(COND_STATUS, op, "hp," + std::to_string(p)));
    AddStatChoices(hp, "hp");

    specs[2] = {Spec(COND_STATUS, OP_TOP, "lv"), Spec(COND_STATUS, OP_WORST, "lv")};
    static const char* const kStats[] = {"str", "dex", "vit", "int", "con", "men"};
    // The six stats fill lists 3 to 8: str goes to 3 and men to 8.
    for (int s = 0; s < 6; ++s) {
        auto& list = specs[static_cast<std::size_t>(3 + s)];
        list.push_back(Spec(COND_STATUS, OP_TOP, kStats[s]));
        list.push_back(Spec(COND_STATUS, OP_WORST, kStats[s]));
        AddStatChoices(list, kStats[s]);
    }
    for (std::uint32_t op : {OP_ON, OP_OFF})
        for (int k = 1; k <= 6; ++k)
            specs[9].push_back(Spec(COND_STATUS, op, "mob" + std::to_string(k)));
    static const char* const kElements[] = {"r_fire", "r_water", "r_wind", "r_soil", "r_light", "r_dark"};
    for (const char* e : kElements)
        specs[10].push_back(Spec(COND_STATUS, OP_LESS, std::string(e) + ",-1"));
    for (const char* e : kElements)
        specs[10].push_back(Spec(COND_STATUS, OP_GREATER, std::string(e) + ",1"));

    auto& states = specs[11];
    states.push_back(Spec(COND_STATUS, OP_LESS, "hp,0"));
    for (std::uint32_t op : {OP_ON, OP_OFF}) {
        states.push_back(Spec(COND_INVINSIBLE, op, ""));
        states.push_back(Spec(COND_SELFINVIN, op, ""));
        // Each ailment by its name, then all of them.
        for (std::uint32_t mask : {0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x7Fu})
            states.push_back(Spec(COND_ABNSTATE, op, AilmentText(mask)));
    }
    for (int v = 10; v <= 100; v += 10)
        specs[12].push_back(Spec(COND_RATE, OP_AND, std::to_string(v)));

    auto& reactions = specs[13];
    reactions.push_back(Spec(COND_TARGETED, OP_AND, BoolToString(true)));
    reactions.push_back(Spec(COND_ATTACKER, OP_AND, BoolToString(true)));
    // This list grows with the definition: two fixed entries and two per act, so 5 acts give 12.
    // All entries with true come before those with false.
    const auto acts = definition.ActNames();
    for (bool taken : {true, false})
        for (const auto& act : acts)
            reactions.push_back(Spec(COND_HITTED, OP_AND, act.first + "," + BoolToString(taken)));

    std::vector<std::vector<AiChoiceRef>> lists(specs.size());
    for (std::size_t k = 0; k < specs.size(); ++k)
        for (const AiConditionSpec& spec : specs[k])
            lists[k].emplace_back(new CAiChoiceItem(spec, &definition));
    return lists;
}

// When a condition allows enemies only, the entries carrying the TARGET_ENEMY bit stay selectable
// and the others are dimmed.
std::vector<std::uint32_t> AiTargetChoices()
{
    return {TARGET_ENEMY,
            TARGET_PARTNER,
            TARGET_SELF,
            TARGET_SMALL | TARGET_ENEMY,
            TARGET_SMALL | TARGET_PARTNER,
            TARGET_LARGE | TARGET_ENEMY,
            TARGET_LARGE | TARGET_PARTNER};
}

// The fixed choices come first: 4 motions times 3 frame counts with parameters such as "stay,30",
// then 9 chase entries, 21 together. Their empty name makes CAiActionItem word them; the acts of
// the definition follow with names of their own.
std::vector<std::pair<AiActionSpec, std::string>> BuildAiActionChoices(const CAiml& definition)
{
    std::vector<std::pair<AiActionSpec, std::string>> out;
    for (const char* motion : {"stay", "turn_l", "turn_r", "move_back"})
        for (int frames : {30, 60, 90})
            out.push_back(
                {AiActionSpec{RULE_ACTION, std::string(motion) + "," + std::to_string(frames)}, std::string()});
    for (int n = 1; n <= 9; ++n)
        out.push_back({AiActionSpec{RULE_CHASE, std::to_string(n)}, std::string()});
    for (const auto& act : definition.ActNames())
        out.push_back({AiActionSpec{RULE_BASIC, act.first}, act.second});
    return out;
}

// ---- the window ----

CAiEditWindow::CAiEditWindow(CPlayerBase& player, const AimlRef& definition, std::vector<InfoPanelRef> pages)
    : CScriptWindow(player), definition_(definition), pages_(std::move(pages))
{
    // A null definition is replaced by an empty one, because the rest of the window uses
    // definition_ without testing it.
    if (definition_.empty())
        definition_.reset(new CAiml());
    definition_->SetupMoveMotions();
    const std::string skin = GetDefaultWindowSkin();

    // The two labels are centred as one block: 164 + 456 takes 620 of the 640, which leaves 20 for
    // both sides together.
    const std::int32_t titleX = bren::CenterOffset(kScreenWidth, kIpWidth + kTitleWidth);
    ipLabel_.reset(new CGuiLabel(titleX, 0, kIpWidth, kTitleHeight, std::string(), "large", skin));
    title_.reset(new CGuiTickerLabel(titleX + kIpWidth, 0, kTitleWidth, kTitleHeight, LookupText("info_ai"), "large",
                                     skin));
    infoPanel_ = MakeDescriptionBox();
    pageArrows_ = MakePageArrows();

    const std::int32_t listY = kTitleHeight + WindowLayout::kGap;
    // The list gets the height that the title, the arrows and the description box leave over, so
    // pageArrows_ has to exist by now.
    const std::int32_t listHeight =
        kContentBottom - kTitleHeight - pageArrows_->GetHeight() - WindowLayout::kDescriptionHeight;
    ruleList_.reset(new CGuiList(true, false, bren::CenterOffset(kScreenWidth, kRuleListWidth), listY, kRuleListWidth,
                                 listHeight, skin));
    const std::int32_t areaMid = listY + listHeight / 2;

    menu_.reset(new CGuiList(false, true, bren::CenterOffset(kScreenWidth, kPopupWidth), listY, kPopupWidth,
                             kPopupMaxHeight, skin));

    const std::int32_t blockY = areaMid - (kSelectorHeight + WindowLayout::kGap + kChoiceHeight) / 2;
    const std::int32_t choiceX = bren::CenterOffset(kScreenWidth, kChoiceWidth);
    selector_.reset(new CGuiSelector(choiceX, blockY, kChoiceWidth, kSelectorHeight, LookupText("aiif"), "large", skin));
    selector_->SetChoices(LookupText("aiifkinds"));
    selector_->wrap = true;
    conditionList_.reset(new CGuiList(true, true, choiceX, blockY + kSelectorHeight + WindowLayout::kGap, kChoiceWidth,
                                      kChoiceHeight, skin));

    // As many lists as the selector has kinds; the fourteen tabled ones filled.
    choices_ = BuildAiChoiceLists(*definition_);
    // A selector with more kinds gets empty lists for the extra ones. With fewer kinds the size
    // stays at kKindCount, so the fixed indexes used below remain valid.
    choices_.resize(std::max<std::size_t>(selector_->GetChoices().size(), kKindCount));
    // The groups hold plain pointers to items owned by choices_, so choices_ must keep these items
    // as long as the groups are used. Group B is the reactions; group A is the rates and the
    // COND_SELFINVIN entries.
    for (const AiChoiceRef& row : choices_[13])
        groupB_.push_back(row.get());
    for (const AiChoiceRef& row : choices_[12])
        groupA_.push_back(row.get());
    for (const AiChoiceRef& row : choices_[11])
        if (row->GetSpec().type == COND_SELFINVIN)
            groupA_.push_back(row.get());

    targetList_.reset(new CGuiList(true, true, choiceX, listY, kPopupWidth, kPopupMaxHeight, skin));
    for (std::uint32_t bits : AiTargetChoices())
        targetList_->AppendItem(ListItemRef(new CAiTargetItem(bits)));
    actionList_.reset(new CGuiList(true, true, choiceX, listY, kPopupWidth, kPopupMaxHeight, skin));
    for (const auto& action : BuildAiActionChoices(*definition_))
        actionList_->AppendItem(ListItemRef(new CAiActionItem(action.first, action.second)));
    // The contents of these two lists do not change later, so they are sized and placed once. The
    // menu differs at each opening and is refitted in BuildMenu.
    for (CGuiList* popup : {targetList_.get(), actionList_.get()}) {
        Refit(*popup, kPopupMaxHeight);
        popup->SetPosition(bren::CenterOffset(kScreenWidth, popup->GetWidth()), areaMid - popup->GetHeight() / 2);
    }

    for (CGuiWidget* hidden : std::initializer_list<CGuiWidget*>{menu_.get(), selector_.get(), conditionList_.get(),
                                                                 targetList_.get(), actionList_.get()}) {
        hidden->SetActive(false);
        hidden->SetAlpha(0);
    }
    ipLabel_->SetActive(true);
    title_->SetActive(true);
    infoPanel_->SetActive(true);
    ruleList_->SetActive(true);

    for (std::int32_t i = 0; i < definition_->RuleCount(); ++i)
        if (const AiSchemeRef rule = definition_->GetRule(i))
            ruleList_->AppendItem(ListItemRef(new CAiRuleRow(definition_, rule)));
    ruleList_->Select(0);

    AddHandle(ipLabel_);
    AddHandle(title_);
    AddHandle(infoPanel_);
    AddHandle(pageArrows_);
    AddHandle(ruleList_);
    AddHandle(menu_);
    AddHandle(selector_);
    AddHandle(conditionList_);
    AddHandle(targetList_);
    AddHandle(actionList_);
    CDescriptionPager::ShowArrows(static_cast<std::int32_t>(pages_.size()), *pageArrows_);
    SetState(&CAiEditWindow::OnRuleList);
}

CAiEditWindow::~CAiEditWindow() = default;

bren::ref_object<CAiEditWindow> CAiEditWindow::Create(CPlayerBase& player, const AimlRef& definition,
                                                      std::vector<InfoPanelRef> pages)
{
    return bren::ref_object<CAiEditWindow>(new CAiEditWindow(player, definition, std::move(pages)));
}

// Index -1 stands for the selected row. An empty list or an item of another type gives null, so
// callers that can run without rules have to test the result.
CAiRuleRow* CAiEditWindow::RuleRow(std::int32_t i) const
{
    return ruleList_->IsEmpty() ? nullptr : dynamic_cast<CAiRuleRow*>(ruleList_->GetItem(i).pointer());
}

void CAiEditWindow::ReadInput()
{
    bren::CInputDevice& input = GetInput();
    PollMenuInput(input);
    bits_ = input.GetCommandBits(true, 10);
    pageUp_ = input.IsKeyTriggeredOrRepeated(0x21, 10);
    pageDown_ = input.IsKeyTriggeredOrRepeated(0x22, 10);
    // The handlers look at bits_ and the info pages at menuBits_. The page keys are added only to
    // the second; in bits_ they would turn the condition selector as left and right do.
    menuBits_ = bits_ | (pageUp_ ? kCommandLeft : 0u) | (pageDown_ ? kCommandRight : 0u) |
                (input.GetHeldPadButtons(10) & (kCommandPageBack | kCommandPageForward));
}

void CAiEditWindow::Update()
{
    // Read before the handler runs, so the frame that starts the closing still counts as open.
    // From the next frame on no input is read, and the bits are cleared so that old ones do not
    // act again.
    const bool closing = IsState(&CAiEditWindow::OnClose);
    if (!closing)
        ReadInput();
    else
        bits_ = menuBits_ = 0;
    if (GetStateHandler() != nullptr)
        (this->*GetStateHandler())();
    // OnClose may just have released the window, and then the widgets are left alone.
    if (IsReleased())
        return;
    // Numbers come from the position in the list each frame, so swapping, inserting and deleting
    // need not renumber.
    for (std::int32_t i = 0; i < ruleList_->GetCount(); ++i)
        if (CAiRuleRow* row = RuleRow(i))
            row->SetNumber(i + 1);
    // The page buttons step the info pages; without two pages there is nothing to step.
    const std::int32_t count = static_cast<std::int32_t>(pages_.size());
    if (!closing && count >= 2) {
        const std::int32_t step =
            (menuBits_ & kCommandPageBack) ? -1 : (menuBits_ & kCommandPageForward) ? 1 : 0;
        if (step != 0 && StepIndex(*pageArrows_, page_, count, step, true))
            PlaySe(kSeCursor);
    }
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
}

void CAiEditWindow::Draw(std::int32_t x, std::int32_t y)
{
    // The points are counted afresh at each draw, so the figure follows an edit without being
    // told; the label is set only when its text differs.
    const std::string ip =
        bren::FormatString("IP %3d/%3d", definition_->CountRulePoints(), definition_->GetRulePointCapacity());
    if (ip != ipLabel_->GetText())
        ipLabel_->SetText(ip);
    CScriptWindow::Draw(x, y);
}

void CAiEditWindow::DrawOverlays()
{
    if (page_ < 0 || page_ >= static_cast<std::int32_t>(pages_.size()) || pages_[std::size_t(page_)].empty())
        return;
    // The page borrows the alpha of ipLabel_, so it fades out with the window when that closes.
    pages_[std::size_t(page_)]->Draw(infoPanel_->GetX() + infoPanel_->LeftBorder(),
                                     infoPanel_->GetY() + infoPanel_->TopBorder(), ipLabel_->GetDrawAlpha());
}

// ---- states ----

void CAiEditWindow::OnRuleList()
{
    if (bits_ & kCommandConfirm) {
        BuildMenu();
    } else if (bits_ & kCommandCancel) {
        // This only starts the closing: the widgets are told to fade, and OnClose releases the
        // window once they are done.
        BroadcastFade(0, kFade);
        pageArrows_->SetActive(false);
        pageArrows_->FadeTo(0, 5);
        PlaySe(kSeBack);
        SetState(&CAiEditWindow::OnClose);
    } else if (GetInput().GetPadWord(0) & kHeldMove) {
        const std::int32_t delta = (bits_ & kCommandUp) ? -1 : (bits_ & kCommandDown) ? 1 : 0;
        if (delta == 0)
            return;
        const std::int32_t selected = ruleList_->GetCurrentIndex();
        // Up from index 0 gives -1 and down from the last row gives the row count; both are
        // refused before the program is touched.
        const std::int32_t to = selected + delta;
        if (ruleList_->IsEmpty() || to < 0 || to >= ruleList_->GetCount()) {
            PlaySe(kSeRefused);
            return;
        }
        SwapSelected(delta);
        PlaySe(kSeCursor);
    } else if (!ruleList_->IsEmpty() && ruleList_->HandleCursorKeys(bits_, false)) {
        PlaySe(kSeCursor);
    }
}

void CAiEditWindow::OnClose()
{
    // One widget still fading puts the release off to a later frame. Entries that are not widgets
    // are passed over.
    for (const auto& node : GetWidgets())
        if (const CGuiWidget* w = AsWidget(node.get()); w && !w->IsFadeDone())
            return;
    SetStateHandler(nullptr);
    ReleaseHandle();
}

void CAiEditWindow::BuildMenu()
{
    // Each condition and each action takes one point. With 1 left an entry can still be added to a
    // rule, but a new rule needs 2.
    const std::int32_t remaining = definition_->GetRulePointCapacity() - definition_->CountRulePoints();
    menu_->Clear();
    const auto add = [this](std::int32_t kind, std::int32_t index) {
        menu_->AppendItem(ListItemRef(new CAiMenuItem(AiEditCode(kind, index))));
    };
    // A new rule costs a condition and an action.
    const bool roomForRule = remaining >= 2;
    if (ruleList_->IsEmpty()) {
        if (roomForRule)
            add(kAiEditNewRule, 0);
    } else {
        const CAiScheme& rule = *RuleRow(-1)->GetRule();
        const std::int32_t selected = ruleList_->GetCurrentIndex();
        const std::int32_t conditions = rule.GetConditionCount();
        const std::int32_t actions = rule.GetCommandCount();
        for (std::int32_t i = 0; i < conditions; ++i)
            add(kAiEditCondition, i);
        if (remaining > 0 && conditions < CAiScheme::kEntryLimit)
            add(kAiEditAddCondition, 0);
        // Removal starts at index 1, here and for the actions below, so a rule keeps its first
        // condition and first action. Those go only with the whole rule.
        for (std::int32_t i = 1; i < conditions; ++i)
            add(kAiEditDeleteCondition, i);
        for (std::int32_t i = 0; i < actions; ++i)
            add(kAiEditAction, i);
        if (remaining > 0 && actions < CAiScheme::kEntryLimit)
            add(kAiEditAddAction, 0);
        for (std::int32_t i = 1; i < actions; ++i)
            add(kAiEditDeleteAction, i);
        if (selected > 0)
            add(kAiEditMoveUp, 0);
        if (selected < ruleList_->GetCount() - 1)
            add(kAiEditMoveDown, 0);
        if (roomForRule)
            add(kAiEditNewRule, 0);
        add(kAiEditDeleteRule, 0);
    }
    // This happens only without rules and with fewer than 2 points left, since an existing rule
    // can at least be deleted.
    if (menu_->IsEmpty()) {
        PlaySe(kSeRefused);
        return;
    }
    // The menu is sized before it is placed, because both offsets depend on its new width and
    // height.
    Refit(*menu_, kPopupMaxHeight);
    menu_->SetPosition(bren::CenterOffset(kScreenWidth, menu_->GetWidth()),
                       ruleList_->GetY() + bren::CenterOffset(ruleList_->GetHeight(), menu_->GetHeight()));
    menu_->Select(0);
    FadeIn(*menu_);
    // The rule list stays inactive while a popup is open; ReturnToList wakes it again.
    ruleList_->SetActive(false);
    PlaySe(kSeAccept);
    SetState(&CAiEditWindow::OnMenu);
}

void CAiEditWindow::Refit(CGuiList& list, std::int32_t maxHeight)
{
    list.LayoutRows();
    list.SizeToContent();
    // Room for the cursor's bob and the last row's descent.
    list.SetContentWidth(list.GetContentWidth() + kPopupMargin);
    list.SetContentHeight(list.GetContentHeight() + kPopupMargin / 2);
    // The limit is applied after the margins were added, so they cannot push the popup beyond it.
    if (list.GetHeight() > maxHeight)
        list.SetHeight(maxHeight);
    list.Refresh();
}


// On confirm the accept function itself decides what fades and which state follows. Cancel leaves
// the program as it was even halfway through, because a new rule or a new first condition is held
// in chosen_ until its last step.
void CAiEditWindow::RunPopup(CGuiList& list, void (CAiEditWindow::*accept)())
{
    if (bits_ & kCommandConfirm) {
        (this->*accept)();
    } else if (bits_ & kCommandCancel) {
        FadeOut(list);
        PlaySe(kSeBack);
        ReturnToList();
    } else if (list.HandleCursorKeys(bits_, false)) {
        PlaySe(kSeCursor);
    }
}

void CAiEditWindow::OnMenu() { RunPopup(*menu_, &CAiEditWindow::RunMenuEntry); }

void CAiEditWindow::OnTarget() { RunPopup(*targetList_, &CAiEditWindow::AcceptTarget); }

void CAiEditWindow::OnAction() { RunPopup(*actionList_, &CAiEditWindow::AcceptAction); }

void CAiEditWindow::SwapSelected(std::int32_t delta)
{
    const std::int32_t selected = ruleList_->GetCurrentIndex();
    // The rows move only when the program's rules did.
    if (!definition_->SwapSchemeGroups(selected, delta))
        return;
    // This reference keeps the row alive between removal and insertion. The selection moves with
    // it, so holding the button down carries the same rule further.
    const ListItemRef row = ruleList_->GetItem(selected);
    ruleList_->RemoveItem(selected);
    ruleList_->InsertItem(selected + delta, row);
    ruleList_->Select(selected + delta);
}

void CAiEditWindow::RunMenuEntry()
{
    const auto* item = dynamic_cast<CAiMenuItem*>(menu_->GetItem(-1).pointer());
    if (item == nullptr)
        return;
    // The code and the mode outlive the menu: the accept functions read from them which entry is
    // being edited and whether it is added or replaced.
    menuCode_ = item->GetCode();
    mode_ = kModeEdit;
    const std::int32_t i = AiEditIndex(menuCode_);
    const std::int32_t kind = AiEditKind(menuCode_);
    CAiRuleRow* row = RuleRow(-1);
    bool toCondition = false;
    switch (kind) {
    case kAiEditMoveUp:
    case kAiEditMoveDown:
        SwapSelected(kind == kAiEditMoveUp ? -1 : 1);
        ReturnToList();
        break;
    case kAiEditNewRule:
        mode_ = kModeNewRule;
        EnterCondition(false, true);
        toCondition = true;
        break;
    case kAiEditDeleteRule: {
        const std::int32_t selected = ruleList_->GetCurrentIndex();
        // The list works with positions and the definition with keys, so the key is looked up
        // first, while both still hold the rule.
        const std::int32_t key = KeyAt(*definition_, selected);
        if (key >= 0)
            definition_->RemoveSchemeGroup(key, true);
        ruleList_->RemoveItem(selected);
        ruleList_->Refresh();
        ReturnToList();
        break;
    }
    case kAiEditCondition:
    case kAiEditAddCondition: {
        // The first condition may come from group B but not from group A. A later one may use
        // group A, and group B only when the rule's first target includes enemies. An added
        // condition carries index 0 and gets both groups.
        const bool groupA = kind == kAiEditAddCondition || i > 0;
        const bool groupB =
            i == 0 || (kind == kAiEditCondition && row && (row->GetRule()->GetFirstTarget() & TARGET_ENEMY));
        mode_ = kind == kAiEditAddCondition ? kModeAddCondition : kModeEdit;
        EnterCondition(groupA, groupB);
        toCondition = true;
        break;
    }
    case kAiEditDeleteCondition:
    case kAiEditDeleteAction:
        if (row) {
            if (kind == kAiEditDeleteCondition)
                row->RemoveCondition(i);
            else
                row->RemoveAction(i);
            ruleList_->Refresh();
        }
        ReturnToList();
        break;
    case kAiEditAction:
    case kAiEditAddAction:
        mode_ = kind == kAiEditAddAction ? kModeAddAction : kModeEdit;
        actionList_->Select(0);
        FadeIn(*actionList_);
        SetState(&CAiEditWindow::OnAction);
        break;
    default:
        break;
    }
    if (toCondition)
        FillConditionList();
    FadeOut(*menu_);
    PlaySe(kSeAccept);
}

void CAiEditWindow::EnterCondition(bool groupA, bool groupB)
{
    // The flags sit on the items themselves, so they hold for all kinds at once and still apply
    // after the selector moves to another list.
    for (CAiChoiceItem* choice : groupA_)
        choice->enabled = groupA;
    for (CAiChoiceItem* choice : groupB_)
        choice->enabled = groupB;
    FadeIn(*selector_);
    FadeIn(*conditionList_);
    SetState(&CAiEditWindow::OnCondition);
}

void CAiEditWindow::FillConditionList()
{
    conditionList_->Clear();
    // A negative index counts as kind 0, and a kind past the last list leaves the popup empty.
    const std::size_t kind = static_cast<std::size_t>(std::max(selector_->index, 0));
    if (kind < choices_.size())
        for (const AiChoiceRef& choice : choices_[kind])
            conditionList_->AppendItem(ListItemRef(choice));
    conditionList_->Refresh();
}

void CAiEditWindow::OnCondition()
{
    if (bits_ & kCommandConfirm) {
        AcceptCondition();
        return;
    }
    if (bits_ & kCommandCancel) {
        FadeOut(*selector_);
        FadeOut(*conditionList_);
        PlaySe(kSeBack);
        ReturnToList();
        return;
    }
    // The old kind tells a real change from a key that the selector merely handled; only a change
    // refills the list.
    const std::int32_t kind = selector_->index;
    if ((bits_ & (kCommandLeft | kCommandRight)) && selector_->HandleKeys(bits_)) {
        if (selector_->index != kind)
            FillConditionList();
        PlaySe(kSeCursor);
        return;
    }
    // Paging is done by an event whose outcome is not returned here, so comparing the index before
    // and after decides on the sound.
    const std::int32_t before = conditionList_->GetCurrentIndex();
    if (pageUp_)
        conditionList_->RaiseEvent(CGuiListBase::EVENT_PAGE_UP);
    else if (pageDown_)
        conditionList_->RaiseEvent(CGuiListBase::EVENT_PAGE_DOWN);
    else
        conditionList_->HandleCursorKeys(bits_ & (kCommandUp | kCommandDown), false);
    if (conditionList_->GetCurrentIndex() != before)
        PlaySe(kSeCursor);
}

void CAiEditWindow::ReturnToList()
{
    ruleList_->SetActive(true);
    SetState(&CAiEditWindow::OnRuleList);
}

void CAiEditWindow::BackToList(CGuiWidget& shown)
{
    FadeOut(shown);
    PlaySe(kSeAccept);
    ReturnToList();
}

void CAiEditWindow::AcceptCondition()
{
    const auto* choice = dynamic_cast<CAiChoiceItem*>(conditionList_->GetItem(-1).pointer());
    // The cursor can stand on a dimmed item, so the choice is refused here.
    if (choice == nullptr || !choice->enabled) {
        PlaySe(kSeRefused);
        return;
    }
    const AiConditionSpec& spec = choice->GetSpec();
    const std::int32_t i = AiEditIndex(menuCode_);
    CAiRuleRow* row = RuleRow(-1);
    FadeOut(*selector_);
    // A first condition needs a target as well, so it is only remembered in chosen_ and the target
    // list opens next. Any other condition goes into the rule at once.
    if (mode_ == kModeNewRule || (mode_ == kModeEdit && i == 0)) {
        chosen_ = spec;
        FadeOut(*conditionList_);
        const bool enemiesOnly = spec.type >= kKindWithEnemyTargetsOnly;
        // The flags are written anew each time, in both directions, so that a limit set by an
        // earlier condition does not linger.
        for (std::int32_t t = 0; t < targetList_->GetCount(); ++t)
            if (auto* target = dynamic_cast<CAiTargetItem*>(targetList_->GetItem(t).pointer()))
                target->enabled = !enemiesOnly || (target->GetBits() & TARGET_ENEMY);
        targetList_->Select(0);
        FadeIn(*targetList_);
        PlaySe(kSeAccept);
        SetState(&CAiEditWindow::OnTarget);
        return;
    }
    if (row) {
        if (mode_ == kModeAddCondition)
            row->AddCondition(spec);
        else
            row->ReplaceCondition(i, spec);
        ruleList_->Refresh();
    }
    BackToList(*conditionList_);
}


void CAiEditWindow::AcceptTarget()
{
    const auto* target = dynamic_cast<CAiTargetItem*>(targetList_->GetItem(-1).pointer());
    if (target == nullptr || !target->enabled) {
        PlaySe(kSeRefused);
        return;
    }
    const std::uint32_t bits = target->GetBits();
    if (mode_ == kModeNewRule) {
        chosen_.target = bits;
        actionList_->Select(0);
        FadeIn(*actionList_);
        SetState(&CAiEditWindow::OnAction);
    } else {
        if (CAiRuleRow* row = RuleRow(-1)) {
            // The condition is replaced before SetTarget runs, because on this path chosen_ did
            // not get the new target; Retarget then works on a rule that already holds the new
            // condition.
            if (AiEditKind(menuCode_) == kAiEditCondition && AiEditIndex(menuCode_) == 0)
                row->ReplaceCondition(0, chosen_);
            row->SetTarget(bits);
        }
        ReturnToList();
    }
    FadeOut(*targetList_);
    PlaySe(kSeAccept);
}


void CAiEditWindow::AcceptAction()
{
    const auto* choice = dynamic_cast<CAiActionItem*>(actionList_->GetItem(-1).pointer());
    if (choice == nullptr)
        return;
    const SchemeCommandRef action(new CRuleCommand(choice->GetSpec(), *definition_));
    CAiRuleRow* row = RuleRow(-1);
    if (mode_ == kModeNewRule) {
        AiSchemeRef rule(new CAiScheme(1));
        rule->AddCondition(MakeConditionNode(chosen_));
        rule->AddCommand(action);
        // The new rule goes right behind the selected one: with index 2 selected it lands at 3,
        // and in an empty list at 0. The definition and the list use the same position, so row
        // numbers keep pointing at the right rules.
        const std::int32_t position = ruleList_->IsEmpty() ? 0 : ruleList_->GetCurrentIndex() + 1;
        definition_->InsertSchemeGroup(position, SchemeList{rule});
        ruleList_->InsertItem(position, ListItemRef(new CAiRuleRow(definition_, rule)));
        ruleList_->Refresh();
        ruleList_->Select(position);
    } else if (row) {
        if (mode_ == kModeAddAction)
            row->AddAction(action);
        else
            row->ReplaceAction(AiEditIndex(menuCode_), action);
        ruleList_->Refresh();
    }
    BackToList(*actionList_);
}

} // namespace thv
