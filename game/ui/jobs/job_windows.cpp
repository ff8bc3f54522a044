/*
 * Builds and runs the script windows that change the hero's job, fill its job-skill slots and set
 * its passives. Each constructor creates its widgets, fills list rows from the active hero and
 * installs a state handler; that handler reads the menu commands, asks the hero for the change and
 * then refreshes the texts that depend on it. Rows keep pointers or references to the game's
 * records, and the detail panels are handed the record of the row under the cursor. Windows built
 * for the status page start hidden and wait in OnEmbedded for their fade before they take input or
 * go idle.
 */
#include "game/ui/jobs/job_windows.h"

#include <algorithm>
#include <map>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/item/info_panel.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/widgets/gui_images.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;
constexpr std::int32_t kRowHeight = 16;
constexpr std::int32_t kVisibleJobs = 8;
// Job and passive rows shift their text by 14: this width plus the 2 pixel inset used in DrawIcon.
constexpr std::int32_t kIconSize = 12;
// The in-page windows lay out under the status page's name label.
constexpr std::int32_t kPageTop = 72;
// Holds no alpha byte; CJobSkillRow::Draw combines it with the alpha the text already has.
constexpr std::uint32_t kSkillRefusedColour = 0xFF4040;

// Callers subtract the result from 6 to find the starting row of a text that must end on row 6.
// Two line feeds make three lines, which start on row 4 and fill rows 4, 5 and 6. A line feed at
// the very end counts too and moves the text up one row.
std::int32_t LineFeeds(const std::string& text)
{
    return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
}

// Makes a new skin on each call, so the widgets given one here do not share it.
bren::ref_object<bren::CGuiFrame> FrameSkin(std::uint8_t halfSide)
{
    return bren::ref_object<bren::CGuiFrame>(new CGuiFrameSkin(halfSide, "wnd00"));
}

// The description box of the job windows: 84 high at the bottom, text from its top left.
template <class Box>
void PlaceDetailBox(Box& box)
{
    // The height is set first because the y position is derived from it: 480 - 84 puts the top at
    // 396. The width must be final before the call, since the x position centres it.
    box.SetHeight(WindowLayout::kDescriptionHeight);
    box.SetPosition(bren::CenterOffset(kScreenWidth, box.GetWidth()), kScreenHeight - box.GetHeight());
    box.centreX = false;
    box.centreY = false;
    box.SetActive(true);
}

// The icon covers x + 2 to x + 14, exactly the strip that the rows leave free before their text.
void DrawIcon(bren::CSprite2D& icon, std::int32_t x, std::int32_t y, const RECT* clip)
{
    icon.DrawPart(static_cast<float>(x + 2), static_cast<float>(y + 2), static_cast<float>(kIconSize),
                  static_cast<float>(kIconSize), 0.0f, 0.0f, clip, true);
}

// A page built hidden: every widget at alpha 0 at once, its fade finished.
void HideAtOnce(CSpriteHolder& group)
{
    // SetTabActive(false) has just started a fade of 4 frames. Setting alpha 0 and ending that
    // fade here keeps the page from showing for those frames when it is built. Nodes that are not
    // widgets are skipped.
    for (const auto& node : group.GetWidgets())
        if (CGuiWidget* w = AsWidget(node.pointer()))
            w->SetAlpha(0);
    group.BroadcastEvent(CGuiWidget::EVENT_FINISH_FADE);
}

} // namespace

std::string JobLevelText(std::uint8_t level)
{
    return level == 255 ? std::string("---") : bren::FormatString("Lv%d", static_cast<int>(level));
}

template <class Record>
bren::CTextSprite& CRecordPanel<Record>::Text()
{
    // One sprite serves all the texts of a panel: DrawTextAt gives it new text before each draw,
    // so nothing may rely on its content between calls.
    if (text_.empty())
        text_.reset(new bren::CTextSprite(WidgetFont("large"), "", 0));
    return *text_;
}

// The position counts from inside the frame's borders, not from the box's corner. The alpha is
// taken from the box on every draw so that the text fades together with its frame.
template <class Record>
void CRecordPanel<Record>::DrawTextAt(const std::string& text, std::int32_t x, std::int32_t y)
{
    bren::CTextSprite& sprite = Text();
    sprite.SetText(text);
    sprite.SetAlpha(GetDrawAlpha(), -1);
    sprite.Draw(static_cast<float>(GetX() + LeftBorder() + x), static_cast<float>(GetY() + TopBorder() + y), -1,
                nullptr, true);
}

// The template's members are defined in this source file, so other sources can link only to the
// versions instantiated here. A panel for another record type needs its own line.
template class CRecordPanel<CJobRecord>;
template class CRecordPanel<CJobSkillRecord>;

// ---- job change ------------------------------------------------------------------------------

std::string CJobInfoPanel::SummaryText() const
{
    const CJobRecord* record = GetRecord();
    if (record == nullptr)
        return std::string();
    // The order of the arguments is what the "_jb" text relies on: name, code, then one level text
    // for each byte of equipKinds in array order. A byte of 255 becomes "---".
    std::vector<std::string> args{record->text1, JobCode(record->job)};
    for (std::uint8_t level : record->equipKinds)
        args.push_back(JobLevelText(level));
    return FillTextFormatArgs(LookupText("_jb"), args);
}

void CJobInfoPanel::DrawContent()
{
    // The base draw comes before the record test, so a panel without a record still draws its
    // empty box.
    CGuiWidget::Draw();
    const CJobRecord* record = GetRecord();
    if (record == nullptr)
        return;
    DrawTextAt(SummaryText(), 0, 0);
    // The description's last line sits on row 6.
    DrawTextAt(record->text3, 146, TextRowY(6 - LineFeeds(record->text3)));
}

// The row stores addresses of the player and the record, so both must outlive it. The level is
// formatted once, here, and the row's text does not follow later changes.
CJobRow::CJobRow(CPlayerBase& player, const CJobRecord& record)
    : CGuiTextItem("", 2, 2), player_(&player), record_(&record), icon_(1, 0)
{
    icon_.LoadNamed("i_equ0.tml");
    const auto level = static_cast<std::uint8_t>(player.GetActiveHero().GetJobLevel(record.job));
    TextSprite().SetText(bren::FormatString("%-20sLv%2d", record.text1.c_str(), static_cast<int>(level)));
}

// Adds the 14 pixels by which Draw moves the text to the right, so the reported width covers the
// icon strip as well.
std::int32_t CJobRow::GetWidth() const { return CGuiTextItem::GetWidth() + 2 + 12; }

void CJobRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    CGuiTextItem::Draw(x + 14, y, clip);
    // The current job is looked up on each draw, not stored. After a job change the icon therefore
    // moves to the new row without the list being rebuilt.
    iconDrawn_ = record_->job == player_->GetActiveHero().GetJob();
    if (iconDrawn_)
        DrawIcon(icon_, x, y, clip);
}

// The icon is a separate sprite that the base class does not know about; without the second call
// it would keep its old alpha while the text fades.
void CJobRow::SetAlpha(std::uint8_t alpha)
{
    CGuiTextItem::SetAlpha(alpha);
    icon_.SetAlpha(alpha, -1);
}

CJobChangeWindow::CJobChangeWindow(CPlayerBase& player) : CScriptWindow(player)
{
    detail_.reset(new CJobInfoPanel());
    // The ticker and the detail box are made first because their heights decide how much space is
    // left for the caption and list.
    ticker_ = MakeHelpTicker(LookupText("info_jobchange"));
    AddHandle(ticker_);
    PlaceDetailBox(*detail_);
    AddHandle(detail_);

    caption_.reset(new CGuiLabel(WindowLayout::SingleColumnX(), 0, WindowLayout::kColumnWidth,
                                 WindowLayout::kTickerHeight, LookupText("joblist")));
    AddHandle(caption_);
    // Created with no height and at y 0; both are set below, once the number of rows is known.
    list_.reset(new CGuiList(false, true, caption_->GetX(), 0, WindowLayout::kColumnWidth, 0));
    AddHandle(list_);

    for (const CJobRecord* record : player.GetActiveHero().GetJobRecords())
        list_->AppendItem(ListItemRef(new CJobRow(player, *record)));
    // At most eight rows show; the cursor moves the view through the rest. The placement counts
    // the rows' height, the list's frame goes round them.
    list_->SetContentHeight(kRowHeight * std::min(list_->GetCount(), kVisibleJobs));

    // The caption, gap and visible rows are centred as one block in the space that the ticker and
    // detail box leave. Three jobs count as 48 pixels of rows, and nine count as 128 because of
    // the limit of eight.
    const std::int32_t space = 476 - ticker_->GetHeight() - detail_->GetHeight();
    const std::int32_t captionY =
        bren::CenterOffset(space, caption_->GetHeight() + list_->GetContentHeight() + WindowLayout::kGap) +
        ticker_->GetY();
    caption_->SetY(captionY);
    list_->SetY(captionY + caption_->GetHeight() + WindowLayout::kGap);
    caption_->SetActive(true);
    list_->SetActive(true);

    // Fills the detail box for the starting cursor position; later updates come only from cursor
    // moves.
    ShowCurrentJob();
    SetState(&CJobChangeWindow::OnMain);
}

bren::ref_object<CJobChangeWindow> CJobChangeWindow::Create(CPlayerBase& player)
{
    return bren::ref_object<CJobChangeWindow>(new CJobChangeWindow(player));
}

CJobRow* CJobChangeWindow::CurrentRow() const
{
    if (list_->IsEmpty())
        return nullptr;
    // Index -1 asks the list for the item under its cursor, which is why the empty list is ruled
    // out first.
    return dynamic_cast<CJobRow*>(list_->GetItem(-1).pointer());
}

// Without a row the panel gets null and draws only its frame, so it cannot keep showing an old
// record.
void CJobChangeWindow::ShowCurrentJob()
{
    const CJobRow* row = CurrentRow();
    detail_->SetRecord(row ? &row->GetRecord() : nullptr);
}

// Handles at most one command per call: confirm wins over cancel, and cancel over the cursor keys.
void CJobChangeWindow::OnMain()
{
    const std::uint32_t flags = ReadMenuCommands();
    if (flags & kCommandConfirm) {
        const CJobRow* row = CurrentRow();
        // No learned job: nothing to change to.
        if (row == nullptr) {
            Refuse();
            return;
        }
        const CJobRecord& record = row->GetRecord();
        CHero& hero = GetPlayer().GetActiveHero();
        // Choosing the job the hero already has is refused before any notice is posted or the hero
        // is touched.
        if (record.job == hero.GetJob()) {
            Refuse(LookupText("currentjob"), 2);
            return;
        }
        // The notice queue is cleared before the two new lines are posted. A player without a HUD
        // skips only the clearing.
        bren::ref_object<CHud> hud = GetPlayer().GetHud();
        if (!hud.empty())
            hud->GetNotices().Clear(-1);
        Notify(FillTextFormat(LookupText("_jobchanged"), record.text1), 0);
        Notify(LookupText("allremoved"), 0);
        // The change refreshes the hero's derived values and its live character.
        hero.ChangeJob(record.job, true);
        // The window stays open after a change, so the player can go on to pick another job.
        PlaySe(kSeSet);
        return;
    }
    if (flags & kCommandCancel) {
        BeginClose();
        return;
    }
    if (list_->HandleCursorKeys(flags, true)) {
        ShowCurrentJob();
        PlaySe(kSeCursor);
    }
}

// ---- job skills ------------------------------------------------------------------------------

std::string CJobSkillInfoPanel::DetailText() const
{
    const CJobSkillRecord* record = GetRecord();
    if (record == nullptr)
        return std::string();
    // byte1 counts slots from 0 and is shown from 1, so 0 reads as 1. value4 is divided by 30 as
    // an integer, which drops the remainder: 100 reads as 3.
    return FillTextFormatArgs(LookupText("_js"), {std::to_string(record->byte1 + 1), std::to_string(record->value2),
                                                std::to_string(record->value3), std::to_string(record->value4 / 30)});
}

void CJobSkillInfoPanel::DrawContent()
{
    CGuiWidget::Draw();
    const CJobSkillRecord* record = GetRecord();
    if (record == nullptr)
        return;
    DrawTextAt(record->text1, 0, TextRowY(0));
    DrawTextAt(DetailText(), 0, TextRowY(3));
    DrawTextAt(record->text2, 128, TextRowY(6 - LineFeeds(record->text2)));
}

// The row keeps its window because Draw has to ask which slot is selected; the window must outlive
// its rows.
CJobSkillRow::CJobSkillRow(CJobSkillWindow& window, std::int32_t slot)
    : CGuiTextItem("", 2, 2), window_(&window), slot_(slot)
{
}

void CJobSkillRow::SetSkill(const CJobSkillRecord* record)
{
    record_ = record;
    // A row of the skill list shows the bare name. A slot row carries its number counted from 1,
    // so slot 2 reads "Lv3", and an empty slot shows 24 dashes in place of a name.
    if (slot_ < 0) {
        TextSprite().SetText(record ? record->text1 : std::string());
        return;
    }
    const std::string name = record ? record->text1 : std::string(24, '-');
    TextSprite().SetText(bren::FormatString("Lv%d    %-s", slot_ + 1, name.c_str()));
}

void CJobSkillRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    // byte1 is the lowest slot index that accepts the skill. With slot 1 selected a skill of byte1
    // 2 is drawn red, and with slot 2 or higher it is white. OnSkills refuses by the same
    // comparison, so the two must change together.
    const bool misfit = slot_ < 0 && record_ != nullptr && record_->byte1 > window_->SelectedSlot();
    drawnColour_ = misfit ? kSkillRefusedColour : 0xFFFFFFu;
    bren::CTextSprite& text = TextSprite();
    // Takes the present alpha from the first vertex, because the colour set next replaces the
    // alpha byte too. Leaving it out would make the text transparent.
    const std::uint32_t alpha = text.vertices[0].diffuse & 0xFF000000u;
    text.SetColor(alpha | drawnColour_, -1);
    if (held)
        text.SetAlpha(255, -1);
    CGuiTextItem::Draw(x, y, clip);
    // Puts back the alpha saved above, so the full brightness of a held row lasts for this draw
    // only. A saved value of 0x80000000 shifts down to 128.
    if (held)
        text.SetAlpha(static_cast<std::uint8_t>(alpha >> 24), -1);
}

CJobSkillWindow::CJobSkillWindow(CPlayerBase& player, bool inPage) : CScriptWindow(player), inPage_(inPage)
{
    detail_.reset(new CJobSkillInfoPanel());
    // The status page has no skill list, so its slots take the single centred column; otherwise
    // they go left and leave room for the list beside them.
    const std::int32_t columnX = inPage ? WindowLayout::SingleColumnX() : WindowLayout::LeftColumnX();
    if (!inPage) {
        ticker_ = MakeHelpTicker(LookupText("info_jobskill"));
        AddHandle(ticker_);
    }
    PlaceDetailBox(*detail_);
    AddHandle(detail_);

    caption_.reset(new CGuiLabel(columnX, 0, WindowLayout::kColumnWidth, WindowLayout::kTickerHeight,
                                 LookupText("equiped_jobskill")));
    caption_->SetDrawer(FrameSkin(3));
    caption_->SetHeight(28);
    AddHandle(caption_);
    slots_.reset(new CGuiList(false, true, caption_->GetX(), 0, WindowLayout::kColumnWidth, 0));
    slots_->SetDrawer(FrameSkin(2));
    // Room for the five rows inside the frame.
    slots_->SetContentHeight(kRowHeight * static_cast<std::int32_t>(CHero::kJobSkillSlots));
    AddHandle(slots_);
    CHero& hero = Hero();
    // Every slot gets a row, even an empty one, so a row's index equals its slot number.
    // SelectedSlot depends on this.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(CHero::kJobSkillSlots); ++i) {
        auto* row = new CJobSkillRow(*this, i);
        row->SetSkill(hero.GetJobSkillSlot(i));
        slots_->AppendItem(ListItemRef(row));
    }

    // ticker_ is empty in the status page, so its height may be read only in the other branch.
    if (inPage) {
        caption_->SetY(kPageTop);
    } else {
        const std::int32_t space = 472 - ticker_->GetHeight() - detail_->GetHeight();
        caption_->SetY(bren::CenterOffset(space, caption_->GetHeight() + slots_->GetContentHeight()) +
                       ticker_->GetHeight() + WindowLayout::kGap);
    }
    slots_->SetY(caption_->GetY() + caption_->GetHeight());

    if (!inPage) {
        // Made after the slots are placed, since its position and height come from the caption and
        // slot list. In the status page skills_ stays empty, and code that can run there must test
        // it before use.
        skills_.reset(new CGuiList(true, true, caption_->GetX() + caption_->GetWidth(), caption_->GetY(),
                                   WindowLayout::kColumnWidth,
                                   caption_->GetHeight() + slots_->GetHeight() + WindowLayout::kGap));
        AddHandle(skills_);
        for (const CJobSkillRecord* record : hero.GetLearnedJobSkills()) {
            auto* row = new CJobSkillRow(*this, -1);
            row->SetSkill(record);
            skills_->AppendItem(ListItemRef(row));
        }
    }
    slots_->SetActive(true);
    caption_->SetActive(true);

    // Comes after the widgets are added, because the fade goes to those the window already holds.
    // It also picks the state for a status page window; a standalone one gets its state at the
    // end.
    SetTabActive(!inPage);
    if (!tabActive_)
        HideAtOnce(*this);
    ShowSlotSkill();
    if (!inPage)
        SetState(&CJobSkillWindow::OnSlots);
}

bren::ref_object<CJobSkillWindow> CJobSkillWindow::Create(CPlayerBase& player, bool inPage)
{
    return bren::ref_object<CJobSkillWindow>(new CJobSkillWindow(player, inPage));
}

// In the status page each switch goes through OnEmbedded, so no input is read while the widgets
// fade. A standalone window keeps the state it has.
void CJobSkillWindow::SetTabActive(bool on)
{
    tabActive_ = on;
    BroadcastFade(on ? 255 : 0, 4);
    if (inPage_)
        SetState(&CJobSkillWindow::OnEmbedded);
}

CHero& CJobSkillWindow::Hero() const { return GetPlayer().GetActiveHero(); }

std::int32_t CJobSkillWindow::SelectedSlot() const { return slots_->GetCurrentIndex(); }

CJobSkillRow* CJobSkillWindow::CurrentSlotRow() const
{
    return dynamic_cast<CJobSkillRow*>(slots_->GetItem(-1).pointer());
}

CJobSkillRow* CJobSkillWindow::CurrentSkillRow() const
{
    // Two cases give null: the status page, which has no skill list, and a hero with no learned
    // job skill.
    if (skills_.empty() || skills_->IsEmpty())
        return nullptr;
    return dynamic_cast<CJobSkillRow*>(skills_->GetItem(-1).pointer());
}

void CJobSkillWindow::ShowSlotSkill()
{
    const CJobSkillRow* row = CurrentSlotRow();
    detail_->SetRecord(row ? row->GetRecord() : nullptr);
}

void CJobSkillWindow::ShowListSkill()
{
    const CJobSkillRow* row = CurrentSkillRow();
    detail_->SetRecord(row ? row->GetRecord() : nullptr);
}

// Needs skills_ to exist. That holds because OnSkills is its only caller, and that state is
// entered only after OnSlots has found a list with rows.
void CJobSkillWindow::FocusSlots()
{
    caption_->SetActive(true);
    slots_->SetActive(true);
    skills_->SetActive(false);
    if (CJobSkillRow* row = CurrentSlotRow())
        row->held = false;
    SetState(&CJobSkillWindow::OnSlots);
}

void CJobSkillWindow::OnSlots()
{
    std::uint32_t flags = ReadMenuCommands();
    // In the status page the slots are only looked at.
    if (inPage_)
        flags &= 0x8F;
    if (flags & kCommandConfirm) {
        // With no skill to choose from, the focus stays on the slots.
        if (skills_.empty() || skills_->IsEmpty()) {
            Refuse();
            return;
        }
        caption_->SetActive(false);
        slots_->SetActive(false);
        skills_->SetActive(true);
        // The held row stays at full alpha while its list is inactive, showing which slot is about
        // to be filled.
        if (CJobSkillRow* row = CurrentSlotRow())
            row->held = true;
        SetState(&CJobSkillWindow::OnSkills);
        PlaySe(kSeAccept);
        return;
    }
    if (flags & kCommandCancel) {
        BeginClose();
        return;
    }
    if (flags & kCommandThird) {
        // The hero reports whether the slot was cleared; if not, nothing changes and no sound
        // plays. The row keeps its own record pointer, so it must be reset by hand along with the
        // detail box.
        if (Hero().ClearJobSkillSlot(SelectedSlot())) {
            CurrentSlotRow()->SetSkill(nullptr);
            ShowSlotSkill();
            PlaySe(kSeCleared);
        }
        return;
    }
    if (slots_->HandleCursorKeys(flags, false)) {
        ShowSlotSkill();
        PlaySe(kSeCursor);
    }
}

void CJobSkillWindow::OnSkills()
{
    const std::uint32_t flags = ReadMenuCommands();
    if (flags & kCommandConfirm) {
        const CJobSkillRow* skill = CurrentSkillRow();
        // A skill of byte1 3 fits slot index 3, shown as "Lv4", and those above it. A refusal
        // leaves the player in the skill list to choose again.
        if (skill == nullptr || skill->GetRecord() == nullptr || skill->GetRecord()->byte1 > SelectedSlot()) {
            Refuse();
            return;
        }
        const CJobSkillRecord* record = skill->GetRecord();
        Hero().SetJobSkillSlot(SelectedSlot(), record->id);
        FocusSlots();
        // The record is read back from the hero, so the row shows what the slot really holds after
        // the call. The slot list keeps its cursor throughout, so SelectedSlot still names the
        // slot being filled.
        CurrentSlotRow()->SetSkill(Hero().GetJobSkillSlot(SelectedSlot()));
        ShowSlotSkill();
        PlaySe(kSeSet);
        return;
    }
    if (flags & kCommandCancel) {
        // Cancel here only steps back to the slots, and the detail box returns to the held slot's
        // skill. Closing takes a second cancel in OnSlots.
        FocusSlots();
        ShowSlotSkill();
        PlaySe(kSeBack);
        return;
    }
    if (skills_->HandleCursorKeys(flags, true)) {
        ShowListSkill();
        PlaySe(kSeCursor);
    }
}

void CJobSkillWindow::OnEmbedded()
{
    // The fades start together and run equally long, so the first one stands for the rest.
    // tabActive_ is read only afterwards, so the latest switch decides the next state.
    if (!IsFirstFadeDone())
        return;
    if (tabActive_)
        SetState(&CJobSkillWindow::OnSlots);
    else
        SetState(&CJobSkillWindow::OnIdle);
}

// ---- passives --------------------------------------------------------------------------------

CPassiveRow::CPassiveRow(const PassiveRef& entry) : CGuiTextItem("", 2, 2), entry_(entry), icon_(1, 0)
{
    icon_.LoadNamed("i_equ0.tml");
    // An entry may lack a record; its row then has a blank name and a cost of 0.
    const CPassiveRecord* record = entry_->record;
    TextSprite().SetText(bren::FormatString("%-34s%3d pt", record ? record->text1.c_str() : "",
                                            record ? static_cast<int>(record->byte2) : 0));
}

void CPassiveRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    CGuiTextItem::Draw(x + 14, y, clip);
    // Read from the entry on every draw, so the icon follows equipping and unequipping while the
    // row's text stays as built.
    iconDrawn_ = entry_->equipped != 0;
    if (iconDrawn_)
        DrawIcon(icon_, x, y, clip);
}

void CPassiveRow::SetAlpha(std::uint8_t alpha)
{
    CGuiTextItem::SetAlpha(alpha);
    icon_.SetAlpha(alpha, -1);
}

CPassiveWindow::CPassiveWindow(CPlayerBase& player, bool inPage) : CScriptWindow(player), inPage_(inPage)
{
    const std::int32_t top = inPage ? 68 : 32;
    const std::int32_t gap = inPage ? 3 : 2;
    const std::vector<PassiveRef> entries = Hero().GetLearnedPassives();
    // Decides how the list is built and guards later access: an empty window holds one plain text
    // row, which is not a CPassiveRow.
    empty_ = entries.empty();

    points_.reset(new CGuiLabel(0, 0, 0, 0, std::string()));
    description_.reset(new CGuiLabel(0, 0, 0, 0, std::string()));
    list_.reset(new CGuiList(!empty_, !empty_, 0, 0, 0, 0));

    if (!inPage) {
        ticker_ = MakeHelpTicker(LookupText("info_passive"));
        AddHandle(ticker_);
    }
    // The label was created with no width, so this has to come before PlaceDetailBox centres it.
    description_->SetWidth(WindowLayout::kDescriptionWidth);
    PlaceDetailBox(*description_);
    AddHandle(description_);

    points_->SetDrawer(FrameSkin(3));
    points_->SetSize(312, 28);
    points_->SetPosition(bren::CenterOffset(kScreenWidth, points_->GetWidth()), top + 4);
    points_->SetActive(true);
    AddHandle(points_);

    list_->SetDrawer(FrameSkin(2));
    // Takes the height left over by the other parts. With a points line of 28 and a description of
    // 84 that is 480 - 8 - 32 - 28 - 84 = 328 standalone, and 480 - 12 - 68 - 28 - 84 = 288 in the
    // status page.
    list_->SetSize(points_->GetWidth(),
                   kScreenHeight - 4 * gap - top - points_->GetHeight() - description_->GetHeight());
    list_->SetPosition(bren::CenterOffset(kScreenWidth, list_->GetWidth()), points_->GetY() + points_->GetHeight());
    list_->SetActive(true);
    for (const PassiveRef& entry : entries)
        list_->AppendItem(ListItemRef(new CPassiveRow(entry)));
    // The first passive's description is set here because OnMain writes it only when the cursor
    // moves.
    if (empty_)
        list_->AppendItem(ListItemRef(new CGuiTextItem(LookupText("passive_empty"), 2, 2)));
    else if (entries.front()->record)
        description_->SetText(entries.front()->record->text2);
    AddHandle(list_);

    SetTabActive(!inPage);
    if (!tabActive_)
        HideAtOnce(*this);
    ShowPoints(Hero().GetPassiveCapacity(), Hero().GetPassiveCostUsed());
    if (!inPage)
        SetState(&CPassiveWindow::OnMain);
}

bren::ref_object<CPassiveWindow> CPassiveWindow::Create(CPlayerBase& player, bool inPage)
{
    return bren::ref_object<CPassiveWindow>(new CPassiveWindow(player, inPage));
}

CHero& CPassiveWindow::Hero() const { return GetPlayer().GetActiveHero(); }

void CPassiveWindow::SetTabActive(bool on)
{
    tabActive_ = on;
    BroadcastFade(on ? 255 : 0, 4);
    if (inPage_)
        SetState(&CPassiveWindow::OnEmbedded);
}

void CPassiveWindow::ShowPoints(std::int32_t capacity, std::int32_t used)
{
    // The used points come first, although the capacity is the first parameter: 5 used of 20 reads
    // "  5/ 20".
    points_->SetText(FillTextFormat(LookupText("_passivept"), bren::FormatString("%3d/%3d", used, capacity)));
}

CPassiveRow* CPassiveWindow::CurrentRow() const
{
    if (empty_ || list_->IsEmpty())
        return nullptr;
    return dynamic_cast<CPassiveRow*>(list_->GetItem(-1).pointer());
}

void CPassiveWindow::OnMain()
{
    const std::uint32_t flags = ReadMenuCommands();
    CHero& hero = Hero();
    // Both numbers are noted before the command runs and compared at the end, so the points line
    // is rewritten only when one of them changed.
    const std::int32_t capacity = hero.GetPassiveCapacity();
    const std::int32_t used = hero.GetPassiveCostUsed();
    // A null row in the status page turns confirm into a command without effect, while cancel and
    // the cursor keys still work.
    const CPassiveRow* row = inPage_ ? nullptr : CurrentRow();
    if (row != nullptr && row->GetEntry()->record != nullptr && (flags & kCommandConfirm)) {
        const std::uint32_t id = row->GetEntry()->record->id;
        // Confirm toggles the passive. The hero makes the decision, and a false result changes
        // only the sound.
        if (!row->GetEntry()->equipped)
            PlaySe(hero.EquipPassive(id) ? kSeSet : kSeRefused);
        else
            PlaySe(hero.UnequipPassive(id) ? kSeCleared : kSeRefused);
    } else if (flags & kCommandCancel) {
        // SetTabActive starts the fade to 0 and, in the status page, also moves to OnEmbedded. A
        // standalone window has to be sent to OnClosing separately.
        SetTabActive(false);
        if (!inPage_)
            SetState(&CScriptWindow::OnClosing);
        PlaySe(kSeBack);
    } else if (!empty_ && list_->HandleCursorKeys(flags, true)) {
        if (const CPassiveRow* current = CurrentRow(); current && current->GetEntry()->record)
            description_->SetText(current->GetEntry()->record->text2);
        PlaySe(kSeCursor);
    }
    const std::int32_t nowCapacity = hero.GetPassiveCapacity();
    const std::int32_t nowUsed = hero.GetPassiveCostUsed();
    if (nowCapacity != capacity || nowUsed != used)
        ShowPoints(nowCapacity, nowUsed);
}

void CPassiveWindow::OnEmbedded()
{
    if (!IsFirstFadeDone())
        return;
    if (tabActive_)
        SetState(&CPassiveWindow::OnMain);
    else
        SetState(&CPassiveWindow::OnIdle);
}

} // namespace thv
