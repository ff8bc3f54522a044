/*
 * Moves mob cores one at a time from a list into line-ups, then hands the result to script
 * variables. The constructor builds the widgets and starts in OnSelect, which tests a pick against
 * the three rules, adds it to the current line-up and steps on when that one is full. Filling the
 * last line-up leads to OnOptions; agreeing there goes on to OnFinish, while a reset returns the
 * cores and goes back to OnSelect. picked_, lineUps_ and pickStack_ must change together on a pick
 * or an undo, and OnFinish reads picked_ to decide whether to write.
 */
#include "game/ui/online/select_mob_core_window.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/data/enemy_tables.h"
#include "game/item/item_stats.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/world/arena/arena_group.h"

namespace thv {

namespace {

constexpr std::int32_t kColumn = 256;
constexpr std::int32_t kCoreListHeight = 320;
constexpr std::int32_t kLineUpRowHeight = 16;
constexpr std::int32_t kBoxHeight = 54;
constexpr std::int32_t kRowHeight = 32;
constexpr std::uint32_t kRankFlag = 0x40000000u;
constexpr std::int32_t kEventReset = 1;

// Null while the device has no builder, so the text boxes are then created with a null window
// handle.
HWND DeviceWindow()
{
    bren::CD3D8& device = bren::CD3D8::GetInstance();
    return device.builder ? device.GetDeviceWindow() : nullptr;
}

// A line-up row: the core's name.
class CLineUpRow : public CGuiTextItem {
public:
    CLineUpRow(const std::string& text) : CGuiTextItem(text, 4, 0, "small") {}
};

} // namespace

// A core row greyed while its core fails one of the window's rules.
class CSelectMobCoreRow : public CMobCoreItem {
public:
    CSelectMobCoreRow(CPlayerBase* player, const CSelectMobCoreWindow* window)
        : CMobCoreItem(player, ItemRef()), window_(window)
    {
    }
    // A clone starts with no item but keeps the window pointer, since its own Refresh needs the
    // window's rules.
    ListItemRef Clone() const override { return ListItemRef(new CSelectMobCoreRow(GetPlayer(), window_)); }
    void Refresh() override
    {
        CMobCoreItem::Refresh();
        const ItemRef& core = GetItem();
        // One failed rule is enough, and a row without a core is left alone. The base Refresh has
        // to run first so that the grey is applied on top of its result. The mask drops the top
        // byte: 0x80808080 becomes 0x808080.
        if (core && (window_->IsDuplicate(core) || !window_->PassesRankRule(core) || !window_->PassesLevelRule(core)))
            TextSprite().SetRgb(CSelectMobCoreWindow::kRefusedColour & 0xFFFFFFu, -1);
    }

private:
    const CSelectMobCoreWindow* window_;
};

CSelectMobCoreWindow::CSelectMobCoreWindow(CPlayer& player, const SelectMobCoreArgs& args)
    : CScriptWindow(player), player_(&player), args_(args)
{
    // A size below 1 would give the line-ups no height and make the count label show a target that
    // the first pick already exceeds.
    args_.lineUpSize = std::max(args_.lineUpSize, 1);
    const std::string skin = GetDefaultWindowSkin();
    title_ = MakeHelpTicker(LookupText("info_selectmc"));
    infoLabel_ = MakeDescriptionBox();
    pageArrows_ = MakePageArrows();
    // Centres the stack in 472 pixels and steps below the title. With heights of 32, 64 and 16 for
    // title, description and arrows, 40 pixels stay free, so the list starts at 20 + 32 + 4 = 56.
    const std::int32_t listY = (472 - title_->GetHeight() - infoLabel_->GetHeight() - pageArrows_->GetHeight() -
                                kCoreListHeight) / 2 + title_->GetHeight() + 4;
    // The prototype row holds a plain pointer to this window. args_ is already set at this point
    // and picked_ is still empty, so the rules can be asked while the list is being built.
    coreList_.reset(new CGuiListView(ListItemRef(new CSelectMobCoreRow(&player, this)), true, true, 64, listY, kColumn, kCoreListHeight,
                                     skin));
    // Only the rank rule goes to the list builder; OnSelect still checks all three rules at the
    // moment of a pick.
    const MobCoreTest rankTest = [this](const ItemRef& core) { return PassesRankRule(core); };
    BuildMobCoreList(player, *coreList_, &rankTest);

    const std::int32_t rightX = 64 + kColumn;
    countLabel_.reset(new CGuiLabel(rightX, listY, kColumn, kRowHeight, std::string(), "large", skin));
    // The level variable alone decides the layout: without one there is a single line-up, with one
    // there are three and a level selector.
    const std::size_t lineUpCount = args_.levelVariable.empty() ? 1 : 3;
    std::int32_t y = listY + kRowHeight;
    for (std::size_t i = 0; i < lineUpCount; ++i) {
        bren::ref_object<CGuiList> lineUp(
            new CGuiList(false, false, rightX, y, kColumn, args_.lineUpSize * kLineUpRowHeight, skin));
        lineUp->SetActive(true);
        y += lineUp->GetHeight();
        lineUps_.push_back(lineUp);
    }
    picked_.resize(lineUpCount);

    const bool three = lineUpCount == 3;
    // With three line-ups the options start at the same height as the line-ups and overlap them,
    // which is why ShowOptions has to fade between the two. With one, they follow below it.
    std::int32_t optionY = three ? listY : y;
    // The order of these calls is also the order of the focus: comment, pass lock, level, then the
    // two buttons added further down.
    const auto place = [&](const bren::ref_object<CGuiWidget>& widget) {
        widget->SetPosition(rightX, optionY);
        optionY += widget->GetHeight() + 4;
        options_.AddHandle(widget);
    };
    if (!args_.commentVariable.empty()) {
        commentBox_.reset(
            new CGuiTextBox(DeviceWindow(), rightX, 0, kColumn, kBoxHeight, LookupText("comment"), "large", skin));
        commentBox_->GetEditWindow().SetMaxLength(kCommentLimit);
        commentBox_->Layout(1, 36, 6, 12);
        // Starts from the comment kept under "selectmob", which WriteResults replaces when a
        // non-empty one is entered.
        commentBox_->GetEditWindow().SetText(player.GetComment("selectmob"));
        commentBox_->SetInputDevice(&GetInput());
        if (three)
            commentBox_->SetAlpha(0);
        place(commentBox_);
    }
    if (!args_.passVariable.empty()) {
        passBox_.reset(
            new CGuiTextBox(DeviceWindow(), rightX, 0, kColumn, kBoxHeight, LookupText("passlock"), "large", skin));
        passBox_->GetEditWindow().SetMaxLength(kPassLimit);
        passBox_->Layout(1, kPassLimit, 6, 12);
        passBox_->SetInputDevice(&GetInput());
        place(passBox_);
    }
    if (three) {
        levelSelector_.reset(new CGuiSelector(rightX, 0, kColumn, kRowHeight, LookupText("arn_lv"), "large", skin));
        std::string choices;
        // A limit of 3 gives "1/2/3". The counter is wider than the 8-bit limit, so the loop also
        // ends for 255, which an 8-bit counter could never exceed.
        for (unsigned level = 1; level <= args_.levelLimit; ++level)
            choices += (level > 1 ? "/" : "") + bren::FormatString("%u", level);
        levelSelector_->SetChoices(choices);
        levelSelector_->SetAlpha(0);
        place(levelSelector_);
    }
    agree_.reset(new CGuiButton(rightX, 0, kColumn, kRowHeight, LookupText("agree"), "large", skin));
    reset_.reset(new CGuiButton(rightX, 0, kColumn, kRowHeight, LookupText("reset"), "large", skin));
    const std::int32_t listBottom = listY + kCoreListHeight;
    // Places the buttons upwards from the bottom edge of the core list. If that edge is at 376 and
    // both are 32 high, agree lands at 308 and reset at 344.
    agree_->SetPosition(rightX, listBottom - agree_->GetHeight() - reset_->GetHeight() - 4);
    reset_->SetPosition(rightX, agree_->GetY() + agree_->GetHeight() + 4);
    options_.AddHandle(agree_);
    options_.AddHandle(reset_);
    options_.SetWrap(false);

    title_->SetActive(true);
    infoLabel_->SetActive(true);
    coreList_->SetActive(true);
    countLabel_->SetActive(true);
    AddHandle(title_);
    AddHandle(infoLabel_);
    AddHandle(pageArrows_);
    AddHandle(coreList_);
    AddHandle(countLabel_);
    for (const auto& lineUp : lineUps_)
        AddHandle(lineUp);
    for (const auto& widget : options_.GetWidgets())
        AddHandle(widget);
    SetActiveFaded(*pageArrows_, !coreList_->IsEmpty());
    SetState(&CSelectMobCoreWindow::OnSelect);
}

CSelectMobCoreWindow::~CSelectMobCoreWindow() = default;

bren::ref_object<CSelectMobCoreWindow> CSelectMobCoreWindow::Create(CPlayer& player, const SelectMobCoreArgs& args)
{
    return bren::ref_object<CSelectMobCoreWindow>(new CSelectMobCoreWindow(player, args));
}

// Compares base ids across all line-ups, so a different core with the same base id as one picked
// earlier is a duplicate too, even when that one sits in another line-up.
bool CSelectMobCoreWindow::IsDuplicate(const ItemRef& core) const
{
    if (!core)
        return false;
    for (const auto& lineUp : picked_)
        for (const ItemRef& item : lineUp)
            if (item && item->GetBaseId() == core->GetBaseId())
                return true;
    return false;
}

bool CSelectMobCoreWindow::PassesRankRule(const ItemRef& core) const
{
    if (args_.rankRule <= 0)
        return true;
    const auto* stats = dynamic_cast<const CStatItem*>(core.get());
    if (stats == nullptr)
        return false;
    const CItemStatEntry& entry = EntryForFlagBit(stats->GetStats(), kRankFlag);
    const std::int32_t rank = entry.base + entry.bonus;
    // The rule is the wanted rank plus one, which leaves 0 free for "no rule": rule 3 asks for
    // rank 2. Rule 1 is the exception and asks for -1, not 0.
    return args_.rankRule == 1 ? rank == -1 : rank == args_.rankRule - 1;
}

bool CSelectMobCoreWindow::PassesLevelRule(const ItemRef& core) const
{
    // A limit of 255 switches off the whole rule, including the version test below.
    if (args_.levelLimit == 255)
        return true;
    const CMobCoreRecord* record = core ? core->AsMobCore() : nullptr;
    if (record == nullptr)
        return false;
    // Enemies of one major version ahead still pass: at major version 1, a required version of 2
    // is accepted and 3 is not.
    return record->GetEnemy().requiredVersion <= GetVersionMajor() + 1 &&
           record->GetEnemy().level <= args_.levelLimit;
}

std::string CSelectMobCoreWindow::CountText() const
{
    const std::size_t count = current_ < picked_.size() ? picked_[current_].size() : 0;
    return FillTextFormatArgs(LookupText("_arentry"), {std::to_string(count), std::to_string(args_.lineUpSize)});
}

void CSelectMobCoreWindow::OnSelect()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (bits & (kCommandConfirm | kCommandThird)) {
        if (coreList_->IsEmpty()) {
            Refuse();
            return;
        }
        // Held by value, because the core is still needed after RemoveEntry has taken it out of
        // the list.
        const ItemRef core = coreList_->GetEntry(-1);
        if (IsDuplicate(core)) {
            Refuse(LookupText("dupemc"));
            return;
        }
        if (!PassesRankRule(core)) {
            Refuse(FillTextFormatArgs(LookupText("_arrankbad"), {std::to_string(args_.rankRule)}));
            return;
        }
        if (!PassesLevelRule(core)) {
            Refuse(LookupText("_arlvbad"));
            return;
        }
        // The index has to be read before RemoveEntry changes the list. The stack holds one entry
        // for each picked core, and UndoLastPick takes an empty stack to mean that nothing is left
        // to undo.
        pickStack_.push_back(coreList_->GetCurrentIndex());
        coreList_->RemoveEntry(core);
        picked_[current_].push_back(core);
        lineUps_[current_]->AppendItem(ListItemRef(new CLineUpRow(core->GetName())));
        PlaySe(kSeAccept);
        if (static_cast<std::int32_t>(picked_[current_].size()) >= args_.lineUpSize) {
            // current_ stays on the last line-up when that is full, since OnFinish and
            // UndoLastPick look for its cores there. With three line-ups of two, picks two and
            // four advance current_ and pick six opens the options.
            if (current_ + 1 == lineUps_.size()) {
                coreList_->SetActive(false);
                options_.BroadcastEvent(kEventReset);
                options_.SetActiveIndex(0);
                SetActiveFaded(*pageArrows_, false);
                ShowOptions(true);
                SetState(&CSelectMobCoreWindow::OnOptions);
            } else {
                ++current_;
            }
        }
    } else if (bits & kCommandCancel) {
        // Cancel takes back one pick at a time and closes the window only once none is left, which
        // also means that OnFinish then finds nothing to write.
        if (!UndoLastPick()) {
            BroadcastFade(0, 4);
            SetState(&CSelectMobCoreWindow::OnFinish);
        }
        PlaySe(kSeBack);
    } else if (bits & (kCommandPageBack | kCommandPageForward)) {
        if (!coreList_->IsEmpty())
            pager_.Turn(bits, CDescriptionPager::PageCount(
                                  dynamic_cast<CItemSlotRow*>(coreList_->GetItem(-1).pointer())),
                        *pageArrows_);
    } else if (!coreList_->IsEmpty() && coreList_->HandleCursorKeys(bits, true)) {
        PlaySe(kSeCursor);
    }
}

bool CSelectMobCoreWindow::UndoLastPick()
{
    if (pickStack_.empty())
        return false;
    // The current line-up is empty right after the one before it was filled, so the last pick lies
    // one step back. One step is enough, because current_ only advances past a full line-up.
    if (picked_[current_].empty() && current_ > 0)
        --current_;
    if (picked_[current_].empty())
        return false;
    const ItemRef core = picked_[current_].back();
    picked_[current_].pop_back();
    lineUps_[current_]->RemoveItem(lineUps_[current_]->GetCount() - 1);
    coreList_->AddEntry(core);
    pickStack_.pop_back();
    return true;
}

void CSelectMobCoreWindow::ShowOptions(bool show)
{
    // A single line-up shares no space with the options, so nothing needs to be swapped.
    if (lineUps_.size() != 3)
        return;
    for (const auto& lineUp : lineUps_)
        lineUp->FadeTo(show ? 0 : 255, 4);
    for (const auto& widget : options_.GetWidgets())
        static_cast<CGuiWidget*>(widget.get())->FadeTo(show ? 255 : 0, 4);
    // While cores are being picked, only the comment box and the level selector stay hidden; the
    // buttons and the pass box come back to full opacity.
    if (!show) {
        agree_->FadeTo(255, 4);
        reset_->FadeTo(255, 4);
        if (passBox_)
            passBox_->FadeTo(255, 4);
    }
    countLabel_->SetShown(!show);
}

void CSelectMobCoreWindow::Reset()
{
    // Each call returns one core to the list, so the loop empties every line-up. It must run
    // before the page arrows are set from the list's state.
    while (UndoLastPick()) {
    }
    current_ = 0;
    SetActiveFaded(*pageArrows_, !coreList_->IsEmpty());
    options_.BroadcastEvent(kEventReset);
    for (CGuiTextBox* box : {commentBox_.get(), passBox_.get()})
        if (box)
            box->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    ShowOptions(false);
    coreList_->SetActive(true);
    SetState(&CSelectMobCoreWindow::OnSelect);
    PlaySe(kSeBack);
}

void CSelectMobCoreWindow::OnOptions()
{
    const std::uint32_t bits = ReadCommands();
    CGuiWidget* focus = options_.GetActiveWidget();
    if (bits & kCommandConfirm) {
        // The null test matters because a box that was not asked for is null as well, and a
        // missing focus would otherwise match it.
        if (focus != nullptr && (focus == commentBox_.get() || focus == passBox_.get())) {
            PlaySe(static_cast<CGuiTextBox*>(focus)->CheckEnter() ? kSePickUp : kSeDrop);
        } else if (focus == agree_.get()) {
            BroadcastFade(0, 4);
            SetState(&CSelectMobCoreWindow::OnFinish);
            PlaySe(kSeAccept);
        } else if (focus == reset_.get()) {
            Reset();
        }
    } else if (bits & kCommandCancel) {
        Reset();
    } else if (options_.MoveActiveInList(bits & (kCommandUp | kCommandDown), true)) {
        PlaySe(kSeCursor);
    } else if (focus != nullptr && focus == levelSelector_.get() &&
               levelSelector_->HandleKeys(bits & (kCommandLeft | kCommandRight))) {
        PlaySe(kSeCursor);
    }
}

void CSelectMobCoreWindow::OnFinish()
{
    if (!IsFirstFadeDone())
        return;
    // Agreeing leaves the last line-up full, while cancelling gets here only with all of them
    // empty, so this test tells the two apart.
    if (current_ < picked_.size() && !picked_[current_].empty())
        WriteResults();
    ReleaseHandle();
}

void CSelectMobCoreWindow::WriteResults()
{
    ArenaItems cores;
    // The line-ups follow each other without a mark between them. Each is full by now, so with a
    // size of 5 the first five entries are the first line-up.
    for (const auto& lineUp : picked_)
        cores.insert(cores.end(), lineUp.begin(), lineUp.end());
    player_->GetVariable(args_.coresVariable).SetString(JoinHandleList(cores, ","));
    if (commentBox_) {
        const std::string comment = commentBox_->GetEditWindow().GetBuffer().GetText();
        player_->GetVariable(args_.commentVariable).SetString(comment);
        // An empty comment reaches the script variable but does not replace the remembered one.
        if (!comment.empty())
            player_->SetComment("selectmob", comment);
    }
    if (passBox_)
        player_->GetVariable(args_.passVariable).SetString(passBox_->GetEditWindow().GetBuffer().GetText());
    // The choices start at level 1 and the index at 0.
    if (levelSelector_)
        player_->GetVariable(args_.levelVariable).SetInt(levelSelector_->index + 1);
}

void CSelectMobCoreWindow::Draw(std::int32_t x, std::int32_t y)
{
    // Taken afresh on each draw, so picks, undos and resets need not update the label themselves.
    countLabel_->SetText(CountText(), "large");
    CScriptWindow::Draw(x, y);
    if (!coreList_->IsEmpty() && IsState(&CSelectMobCoreWindow::OnSelect))
        pager_.Draw(dynamic_cast<CItemSlotRow*>(coreList_->GetItem(-1).pointer()), *infoLabel_);
}

} // namespace thv
