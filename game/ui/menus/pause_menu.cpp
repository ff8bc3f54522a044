/*
 * Runs the pause menu as a window with a sliding entry list, a party status table and at most one
 * open page. Choosing an entry goes from the panel's HandleInput to OpenPage, which hides the
 * status; OnPageClosed brings it back. Started with a page kind other than -1, the menu has no
 * entry list and closes along with that page. The window's state is a member function pointer:
 * UpdatePage while in use, WaitClosed once Close has started the fades. The window releases itself
 * only when fade and slide are both over.
 */
#include "game/ui/menus/pause_menu.h"

#include "framework/app/task_manager.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_light.h"
#include "game/player/roster_entry.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/menus/map_info_task.h"
#include "game/ui/menus/pause_info_pages.h"
#include "game/ui/menus/pause_pages.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// Indexed by entry kind, so the order must agree with the kPause constants and the length with
// kEntryCount. The keys also form text names, such as "info_option" for the info line.
constexpr const char* kEntryKeys[] = {"status", "map",    "important", "quest",  "aiedit",
                                      "aihelp", "bbs",    "option",    "select", "title"};
constexpr std::int32_t kEntryCount = 10;

std::string InfoTextOf(std::int32_t kind) { return LookupText("info_" + PauseMenuEntryKey(kind)); }

// Whether a partner row is shown at the visibility value.
bool IsPartnerShown(std::int32_t visibility, const CRosterEntry& entry)
{
    // At 2 or more every partner is shown, at 1 only those with the event flag. Callers rule out 0
    // and below themselves, because an event partner would pass here even then.
    return visibility >= 2 || (entry.GetKinds() & kRosterEvent) != 0;
}

// A summoned partner is excluded even if it also carries the hero flag.
bool IsPartnerAiEditable(std::uint8_t kinds) { return (kinds & kRosterHero) && !(kinds & kRosterSummon); }

ListItemRef TextRow(const std::string& text) { return ListItemRef(new CGuiTextItem(text, 2, 2)); }

} // namespace

std::string PauseMenuEntryKey(std::int32_t kind)
{
    // A kind outside the table, such as the -1 of an empty list, gives an empty key.
    return kind >= 0 && kind < kEntryCount ? kEntryKeys[kind] : std::string();
}

// Collects the kinds in display order. Status, important items and everything from kPauseAiHelp on
// are unconditional; map, quest and AI editing depend on the player's state.
std::vector<std::int32_t> ShownPauseEntries(CPlayerBase& player)
{
    std::vector<std::int32_t> kinds{kPauseStatus};
    if (Is2DMapEnabled(player))
        kinds.push_back(kPauseMap);
    kinds.push_back(kPauseImportant);
    if (player.GetGameMode() == 2)
        kinds.push_back(kPauseQuest);
    const std::int32_t visibility = GetHidePartnerMode(player);
    if (visibility > 0 && !player.GetActiveHeroRef().empty()) {
        for (const RosterRef& entry : player.GetActiveHero().GetPartnerList()) {
            // One partner that is both shown and editable is enough; the break keeps the entry
            // from being added twice.
            if (!entry.empty() && IsPartnerShown(visibility, *entry) && IsPartnerAiEditable(entry->GetKinds())) {
                kinds.push_back(kPauseAiEdit);
                break;
            }
        }
    }
    for (std::int32_t kind = kPauseAiHelp; kind < kEntryCount; ++kind)
        kinds.push_back(kind);
    return kinds;
}

std::string RechargeText(std::int32_t frames)
{
    // Counts 30 frames to the second and rounds down: 95 frames show 3, and 1 to 29 frames show 0
    // while the skill is still not reported as usable.
    if (frames >= 1)
        return LookupText("ato") + bren::FormatString(" %4d", frames / 30) + LookupText("sec");
    return LookupText("useable");
}

std::string LeaderStatusLine(CHero& hero)
{
    // A hero without a character keeps these zeros, so the line shows level 0, 0/0 HP and the
    // usable text.
    std::int32_t level = 0, current = 0, maximum = 0, recharge = 0;
    if (CCharacter* character = hero.GetCharacter()) {
        CParamBlock& params = character->GetParamBlock();
        level = params.GetSlot(kStatLevel).GetEffective();
        CParamSlot& hp = params.GetSlot(kStatHp);
        maximum = hp.GetEffective();
        current = hp.current;
        recharge = character->GetRechargeFrames();
    }
    // The widths follow the header row in BuildPartyList: 18 characters and a space fill its
    // 19-wide columns, and "%4d/%4d " fills the 10 of the HP column. Change both together.
    return bren::FormatString("%-18s %-18s %2d(%s) %4d/%4d %s", hero.GetName().c_str(), JobName(hero.GetJob()).c_str(),
                              level, hero.FormatJobExp().c_str(), current, maximum, RechargeText(recharge).c_str());
}

// ---------------------------------------------------------------------------------------------

void CGuiLineItem::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    y_ = y;
    bren::CSprite2D bar(1, 0);
    // Alpha goes into the top byte over a fixed grey: an alpha of 128 gives 0x80808080.
    bar.SetColor((static_cast<D3DCOLOR>(alpha_) << 24) + 0x808080u, -1);
    bar.Draw(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width_), static_cast<float>(height_), clip,
             true);
}

std::string CPauseMenuEntry::LookupKey(std::int32_t kind) { return LookupText(PauseMenuEntryKey(kind)); }

// ---------------------------------------------------------------------------------------------

CPauseMenuPanel::CPauseMenuPanel(CPauseMenu* owner, const bren::CInputDevice& device, std::int32_t rows)
    : CSlideMenu(device, LookupText("pausemenu"), 164, rows, 16, 28), owner_(owner)
{
}

CPauseMenuPanel::~CPauseMenuPanel() = default;

// Returns -1 for an empty list or a row that is not a menu entry.
std::int32_t CPauseMenuPanel::GetCurrentKind() const
{
    if (list_->IsEmpty())
        return -1;
    auto* entry = dynamic_cast<CPauseMenuEntry*>(list_->GetItem(list_->GetCurrentIndex()).get());
    return entry ? entry->GetKind() : -1;
}

std::string CPauseMenuPanel::GetCurrentInfoText() const
{
    const std::int32_t kind = GetCurrentKind();
    return kind < 0 ? std::string() : InfoTextOf(kind);
}

bool CPauseMenuPanel::Open()
{
    CSlideMenu::Open();
    // Input is not handled until WaitOpened sees that the slide has ended.
    state_ = &CPauseMenuPanel::WaitOpened;
    owner_->SetInfoText(GetCurrentInfoText());
    return true;
}

bool CPauseMenuPanel::Close()
{
    CSlideMenu::Close();
    state_ = &CPauseMenuPanel::WaitHidden;
    return true;
}

void CPauseMenuPanel::Update()
{
    // Polled before the state runs, so HandleInput works on this frame's keys.
    PollMenuInput(*input_);
    if (state_)
        (this->*state_)();
    CSlideMenu::Update();
}

void CPauseMenuPanel::Draw() { CSlideMenu::Draw(); }

void CPauseMenuPanel::WaitOpened()
{
    if (list_->IsMoveDone())
        state_ = &CPauseMenuPanel::HandleInput;
}

// Ends with no state at all, so a hidden panel handles no input until Open sets one again.
void CPauseMenuPanel::WaitHidden()
{
    if (list_->IsMoveDone())
        state_ = nullptr;
}

void CPauseMenuPanel::HandleInput()
{
    // The list stays open behind the map page but takes no input while a page runs.
    if (!owner_->GetCurrentPage().empty())
        return;
    const std::uint32_t bits = input_->GetCommandBits(true, 10);
    if (bits & 0x10) {
        owner_->OpenPage(GetCurrentKind());
    } else if (bits & (0x20 | 0x100)) {
        // The panel closes first; the owner's Close then finds it already hiding and does not
        // close it a second time.
        Close();
        owner_->Close();
        PlaySe(kSeBack);
    } else if (list_->HandleCursorKeys(bits, true)) {
        owner_->SetInfoText(GetCurrentInfoText());
        PlaySe(kSeCursor);
    }
}

// ---------------------------------------------------------------------------------------------

CSubPauseMenu::CSubPauseMenu(std::int32_t playerNumber)
    : dimmer_(""), label_(224, 224, 192, 32, FillTextFormatArgs(LookupText("_subpause"), {std::to_string(playerNumber + 1)}))
{
    // Darkens from 0 to 128 in 4 steps; RequestClose runs the same fade backwards. The label's
    // player number is counted from 1, so player 0 reads as 1.
    dimmer_.FadeColor(0xFF000000u, 0, 128, 4);
    label_.SetActive(true);
}

CSubPauseMenu::~CSubPauseMenu() { ReleaseHandle(); }

void CSubPauseMenu::Update()
{
    dimmer_.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    label_.RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

void CSubPauseMenu::Draw(std::int32_t, std::int32_t)
{
    dimmer_.RaiseEvent(CGuiWidget::EVENT_DRAW);
    label_.RaiseEvent(CGuiWidget::EVENT_DRAW);
}

void CSubPauseMenu::RequestClose()
{
    // The menu may ask twice, from Close and again from its destructor. A second request would
    // restart the fade from 128.
    if (closing_)
        return;
    closing_ = true;
    label_.FadeTo(0, 4);
    dimmer_.FadeColor(0xFF000000u, 128, 0, 4);
}

// ---------------------------------------------------------------------------------------------

CPauseMenu::CPauseMenu(CPlayerBase* owner, std::int32_t pageKind)
    : CModalWindow(owner, owner->GetInputDevice()), player_(owner), dimmer_(""), pageKind_(pageKind),
      infoLine_(0, 0, 512, 32, ""), clockLabel_(0, 0, 256, 32, ""), playTimeLabel_(0, 0, 256, 32, ""),
      partyList_(new CGuiList(false, false, 0, 0, 256, 256)), state_(&CPauseMenu::UpdatePage)
{
    SetWrap(true);
    // Matched by the call in the destructor, so the flag is set for as long as the window exists.
    SetPauseMenuOpen(true);
    dimmer_.FadeColor(0xFF000000u, 0, 128, 4);
    // Added ahead of all other widgets, which makes its fade the first one.
    Add(&dimmer_);
    infoLine_.SetPosition(bren::CenterOffset(640, infoLine_.GetWidth()), 0);
    infoLine_.SetActive(true);
    Add(&infoLine_);
    // A direct start shows the one page only: no entry list is made and the status table stays
    // unfilled.
    if (pageKind_ != -1) {
        OpenPage(pageKind_);
        return;
    }
    const std::vector<std::int32_t> kinds = ShownPauseEntries(*player_);
    // The panel is made with exactly as many rows as there are entries.
    menuPanel_.reset(new CPauseMenuPanel(this, GetInput(), static_cast<std::int32_t>(kinds.size())));
    for (std::int32_t kind : kinds)
        menuPanel_->GetList().AppendItem(ListItemRef(new CPauseMenuEntry(kind)));
    // Opened only after the entries are in, because Open takes the info text from the current
    // entry.
    menuPanel_->Open();
    BuildPartyList();
    // The list must have its final size before LayoutStatus centres it.
    partyList_->SizeToContent();
    LayoutStatus();
}

CPauseMenu::~CPauseMenu()
{
    // The page goes first: it may still call back while it is destroyed.
    currentPage_.release();
    // Dropped without closing (its display replaced it, its player left): the notices on the
    // other displays must not stay for ever.
    for (const auto& window : subWindows_)
        window->RequestClose();
    SetPauseMenuOpen(false);
}

void CPauseMenu::BuildPartyList()
{
    partyList_->AppendItem(TextRow(bren::FormatString("%-19s%-19s%-14s%-10s%s", LookupText("name").c_str(),
                                                      LookupText("job").c_str(), "Lv", "HP",
                                                      LookupText("recharge").c_str())));
    partyList_->AppendItem(ListItemRef(new CGuiLineItem(436, 1)));
    // A status table: no row is the current one.
    partyList_->highlightCurrent = false;
    // Without an active hero the table consists of the headings and the line.
    if (player_->GetActiveHeroRef().empty())
        return;
    CHero& hero = player_->GetActiveHero();
    partyList_->AppendItem(TextRow(LeaderStatusLine(hero)));
    const std::int32_t visibility = GetHidePartnerMode(*player_);
    // At 0 or below the partners are left out and the leader stands alone.
    if (visibility <= 0)
        return;
    for (const RosterRef& entry : hero.GetPartnerList())
        if (!entry.empty() && IsPartnerShown(visibility, *entry))
            partyList_->AppendItem(TextRow(entry->Describe()));
}

void CPauseMenu::LayoutStatus()
{
    partyList_->SetActive(true);
    const std::int32_t hp = partyList_->GetHeight();
    const std::int32_t hc = clockLabel_.GetHeight();
    // Centres the table and both labels as one block with gaps of 4. With a table 100 high and
    // labels of 32 the block is 172: it starts at 154, the clock is at 258, the play time at 294,
    // and it ends at 326.
    const std::int32_t y0 = bren::CenterOffset(480, hp + 2 * hc + 8);
    partyList_->SetPosition(bren::CenterOffset(640, partyList_->GetWidth()), y0);
    const std::int32_t xc = bren::CenterOffset(640, clockLabel_.GetWidth());
    const std::int32_t y1 = y0 + hp + 4;
    clockLabel_.SetPosition(xc, y1);
    playTimeLabel_.SetPosition(xc, y1 + hc + 4);
    clockLabel_.SetActive(true);
    playTimeLabel_.SetActive(true);
    const auto& widgets = GetWidgets();
    // Looks for the table among the widgets, so that a repeated layout moves the three parts
    // without adding them again.
    bool added = false;
    for (const auto& w : widgets)
        added = added || w.get() == partyList_.get();
    if (!added) {
        AddHandle(partyList_);
        Add(&clockLabel_);
        Add(&playTimeLabel_);
    }
}

void CPauseMenu::Update()
{
    PollMenuInput(GetInput());
    // The panel runs before the window's state, so a page opened by this frame's key gets its
    // first update in the same frame.
    if (pageKind_ == -1 && !menuPanel_.empty())
        menuPanel_->Update();
    for (const auto& window : subWindows_)
        window->Update();
    (this->*state_)();
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
}

void CPauseMenu::Draw(std::int32_t, std::int32_t)
{
    // Widgets are drawn first, then the entry list, then the page, which therefore lies on top.
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    if (pageKind_ == -1 && !menuPanel_.empty()) {
        menuPanel_->Draw();
        clockLabel_.SetText(FillTextFormat(LookupText("_nowtime"), bren::DateTimeText(true)));
        // A further seat's menu shows its user's play time too.
        playTimeLabel_.SetText(FillTextFormat(LookupText("_playtime"), FormatPlayTimeOf(*player_, true)));
    }
    if (!currentPage_.empty())
        currentPage_->Render();
}

void CPauseMenu::UpdatePage()
{
    if (currentPage_.empty())
        return;
    // A finished page is dropped here, on a later pass, and not from within its own Update, so it
    // is never destroyed while its code is running.
    if (currentPage_->IsRunning())
        currentPage_->Update();
    else
        currentPage_.release();
}

void CPauseMenu::OpenPage(std::int32_t kind)
{
    if (kind == kPauseMap) {
        // If the map cannot start, the menu stays as it was, without the accept sound.
        if (!OpenMapPage())
            return;
    } else {
        currentPage_ = MakePauseMenuPage(*this, kind);
    }
    PlaySe(kSeAccept);
    if (pageKind_ == -1 && !menuPanel_.empty()) {
        // The map leaves the entry list open behind it; any other page makes it slide out.
        if (kind != kPauseMap)
            menuPanel_->Close();
        partyList_->RaiseEvent(CGuiWidget::EVENT_HIDE);
        clockLabel_.RaiseEvent(CGuiWidget::EVENT_HIDE);
        playTimeLabel_.RaiseEvent(CGuiWidget::EVENT_HIDE);
    }
}

bool CPauseMenu::OpenMapPage()
{
    // The map task runs just before the hero's scene.
    auto* task = new CMapInfoTask(this);
    bren::ref_object<bren::ITask> handle = bren::MakeTaskHandle(task);
    // The scene may be missing, and then there is no place in the task order for the map.
    bren::ITask* scene = HeroSceneTask(*player_);
    if (!scene || !bren::GetTaskManager().InsertBefore(scene, handle)) {
        // Mended: a task that never runs would keep the page, and the input, for ever.
        task->Detach();
        PlaySe(kSeRefused);
        // A direct start has nothing else to show once the map is refused, so the whole menu
        // closes.
        if (pageKind_ != -1)
            Close();
        return false;
    }
    // The page shares the handle with the task list, so the task outlives its removal from that
    // list for as long as the page exists.
    currentPage_.reset(new CMapPage(*this, handle, *task));
    return true;
}

void CPauseMenu::OnPageClosed()
{
    // Without an entry list there is nothing to return to.
    if (pageKind_ != -1 || menuPanel_.empty()) {
        Close();
        return;
    }
    // After an ordinary page the list has slid out and must be opened again. After the map it is
    // still open, so only its input is overwritten.
    if (menuPanel_->IsHiddenOrHiding())
        menuPanel_->Open();
    else
        menuPanel_->GetInput().Fill(128, 128, 0xFFFF);
    partyList_->RaiseEvent(CGuiWidget::EVENT_SHOW);
    clockLabel_.RaiseEvent(CGuiWidget::EVENT_SHOW);
    playTimeLabel_.RaiseEvent(CGuiWidget::EVENT_SHOW);
}

void CPauseMenu::SetInfoText(const std::string& text) { infoLine_.SetText(text); }

void CPauseMenu::Close()
{
    // The notices on the other displays fade out together with the menu.
    for (const auto& window : subWindows_)
        window->RequestClose();
    // Closed from elsewhere than the list's cancel: the list slides out too.
    if (!menuPanel_.empty() && !menuPanel_->IsHiddenOrHiding())
        menuPanel_->Close();
    BroadcastFade(0, 4);
    // The broadcast reaches the dimmer too, as it is one of the widgets. Its own fade has to come
    // afterwards and start from 128, the level it was darkened to.
    dimmer_.FadeColor(0xFF000000u, 128, 0, 4);
    // From here on UpdatePage no longer runs, so a page still open gets no further updates.
    state_ = &CPauseMenu::WaitClosed;
}

void CPauseMenu::WaitClosed()
{
    if (!IsFirstFadeDone())
        return;
    // The list's slide (5 frames) outlasts the fade (4): the window waits for both.
    if (!menuPanel_.empty() && !menuPanel_->IsHidden())
        return;
    // A page that is still going (a direct start's page closing the menu) goes with the menu.
    ReleaseHandle();
}

// The menu updates these windows and asks them to close, but its Draw does not draw them.
void CPauseMenu::AddSubWindow(const bren::ref_object<CSubPauseMenu>& window) { subWindows_.push_back(window); }

} // namespace thv
