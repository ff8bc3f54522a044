/*
 * Runs the arena list as a set of states that hand over to each other. The constructor builds the
 * widgets and sends the first request; OnAwaitReply then polls the wait window, has the reply
 * turned into list rows, and OnShowResult returns to OnBrowse once the player confirms. From there
 * the player can ask for more rows, answer a delete or version prompt, or leave through OnFinish,
 * which writes a chosen entry to the script's variables. The panels don't follow the list by
 * themselves, so code that changes the current row must also refill them.
 */
#include "game/ui/online/arena_list_window.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/io/base64.h"
#include "framework/io/xml_reader.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/online/net_response.h"
#include "game/online/reply_limits.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/world/arena/arml.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenW = 640;
constexpr std::int32_t kWide = 512;
constexpr std::int32_t kLineHeight = 32;
constexpr std::int32_t kListHeight = 256;
// The 148 pixels of a group panel plus the 4-pixel gap above it.
constexpr std::int32_t kPanelsHeight = 152;
constexpr std::int32_t kWaitWidth = 256;
constexpr std::int32_t kButtonWidth = 128;
constexpr std::int32_t kNarrow = 256;
constexpr std::int32_t kGap = 4;
constexpr std::int32_t kFadeFrames = 4;
constexpr const char* kPanelSkin = "wnd05";
constexpr const char* kPanelFont = "small";
// Outcomes found on this side: Throttle and ReadReply produce them, and GetNetMessage turns them
// into text just like the flags of a reply.
constexpr std::uint32_t kFlagsBusy = 0x200000;
constexpr std::uint32_t kFlagsEmpty = 0x800000;
constexpr std::uint32_t kFlagsUnreadable = 0x40000000;

// The left edge that centres a width on the screen: 512 gives (640 - 512) / 2 = 64.
std::int32_t Centred(std::int32_t width) { return (kScreenW - width) / 2; }

std::string Decimal(std::int32_t value) { return bren::FormatString("%d", static_cast<int>(value)); }

// Sized in text cells: 18 columns by 3 rows gives 116 by 44 pixels. Centring is off so that lists
// and wrapped comments start at the top left.
bren::ref_object<CGuiLabel> PanelLabel(std::int32_t columns, std::int32_t rows)
{
    bren::ref_object<CGuiLabel> label(new CGuiLabel(0, 0, CArenaGroupPanel::LabelWidth(columns),
                                                    CArenaGroupPanel::LabelHeight(rows), "", kPanelFont, kPanelSkin));
    label->centreX = false;
    label->centreY = false;
    return label;
}

} // namespace

// The fixed columns of the two plain layouts both add up to 67 characters before the version (18 +
// 4 + 18 + 27 and 18 + 11 + 38), so dates end in the same column as long as no field outgrows its
// width.
std::string ArenaEntryText(const ArenaRound& round, bool duel)
{
    const CArenaGroup& first = round.front();
    if (round.size() >= 2) {
        const CArenaGroup& second = round[1];
        return bren::FormatString("%-18s vs %18s%27s(v%s)", first.GetOwner().c_str(), second.GetOwner().c_str(),
                                  first.GetDateText().c_str(), first.GetVersion().c_str());
    }
    if (duel) {
        // The dashes are as wide as the three-digit number they replace.
        const std::string level = first.GetLevel() == CArenaGroup::kNoLevel
                                      ? std::string("---")
                                      : bren::FormatString("%3d", static_cast<int>(first.GetLevel()));
        return FillTextFormatArgs(LookupText("_arn_duel"),
                                  {first.GetOwner(), Decimal(first.GetWin()), Decimal(first.GetLos()), level,
                                   first.GetDateText(), first.GetVersion()});
    }
    const std::string wins = first.GetWin() < 1
                                 ? LookupText("cwin_none")
                                 : bren::FormatString("%3d%s", static_cast<int>(first.GetWin()), LookupText("cwin").c_str());
    return bren::FormatString("%-18s%-11s%38s(v%s)", first.GetOwner().c_str(), wins.c_str(),
                              first.GetDateText().c_str(), first.GetVersion().c_str());
}

// The exact group count matters to MakeRows, which indexes the round by it. The owner is compared
// first, so the player's own groups are not validated at all.
bool IsListableArenaRound(const ArenaRound& round, std::size_t groups, std::uint8_t cap, const std::string& own)
{
    return round.size() == groups && std::none_of(round.begin(), round.end(), [&](const CArenaGroup& group) {
               return group.GetOwner() != own && group.Validate(cap) != 0;
           });
}

// ---- rows ----

CArenaEntryRow::CArenaEntryRow(const std::string& text, const ArenaRound& groups, const std::string& version)
    : CGuiTextItem(text, 0, 0), groups_(groups), version_(version)
{
    // A version difference takes precedence over the lock: a locked entry of another version shows
    // the older or newer colour. The lock colour needs a matching version, a single group and a
    // non-empty pass.
    const std::int32_t order = CompareWithVersion(version_);
    if (order < 0)
        colour_ = kOlder;
    else if (order > 0)
        colour_ = kNewer;
    else if (groups_.size() == 1 && !groups_[0].GetPass().empty())
        colour_ = kLocked;
    if (colour_ != 0)
        TextSprite().SetRgb(colour_, -1);
}

// ---- group panel ----

CArenaGroupPanel::CArenaGroupPanel(std::int32_t x, std::int32_t y, std::int32_t width, bool duel)
    : CGuiPanel(x, y, width, kHeight, std::string()), duel_(duel)
{
    // The parts are stacked from the real height of the one above: header, row labels, comment. In
    // the duel layout the three 116-pixel row labels sit side by side with 4-pixel gaps, 356
    // pixels in all.
    header_ = PanelLabel(kRowColumns, 1);
    header_->SetPosition(x, y);
    const std::int32_t rowY = y + header_->GetHeight() + kGap;
    std::int32_t rowX = x;
    for (int i = 0; i < (duel ? 3 : 1); ++i) {
        rows_.push_back(PanelLabel(kRowColumns, 3));
        rows_.back()->SetPosition(rowX, rowY);
        rowX += rows_.back()->GetWidth() + kGap;
    }
    comment_ = PanelLabel(duel ? kWideComment : kNarrowComment, 4);
    comment_->SetPosition(x, rowY + rows_[0]->GetHeight() + kGap);
}

// The panel holds its labels directly, so each override below has to pass its call on through
// here; a label left out would miss updates, drawing or fades.
template <class F>
void CArenaGroupPanel::ForEachPart(F f)
{
    f(*header_);
    for (auto& row : rows_)
        f(*row);
    f(*comment_);
}

// Replaces the text of every label, so nothing of the group shown before stays behind.
void CArenaGroupPanel::Fill(const CArenaGroup& group)
{
    header_->SetText(group.GetOwner(), kPanelFont);
    const ArenaItems& items = group.GetItems();
    // A label holds three cores; a group with more than the labels hold shows what fits.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A label is filled only from a complete triple: with six items, i = 1 finds index 5 and
        // lists three names, while i = 2 would need index 8 and stays blank. A null item leaves an
        // empty line, which keeps the others in their places.
        std::string names;
        if (3 * i + 2 < items.size())
            for (std::size_t k = 3 * i; k < 3 * i + 3; ++k)
                names += (k == 3 * i ? "" : "\n") + (items[k] ? items[k]->GetName() : std::string());
        rows_[i]->SetText(names, kPanelFont);
    }
    const std::string& comment = group.GetComment();
    if (comment.empty()) {
        comment_->SetText(LookupText("comment_empty"), kPanelFont);
    } else {
        // The duel comment wraps at 72 columns, inside the 79 its label has room for; the narrow
        // one uses all 36.
        const std::int32_t width = duel_ ? 2 * kNarrowComment : kNarrowComment;
        comment_->SetText(bren::WrapText(comment, width, "\n"), kPanelFont);
    }
}

// Leaves the comment blank too, unlike Fill, which puts a text there for a group without a
// comment.
void CArenaGroupPanel::Clear()
{
    ForEachPart([](CGuiLabel& part) { part.SetText("", kPanelFont); });
}

void CArenaGroupPanel::Update()
{
    CGuiPanel::Update();
    ForEachPart([](CGuiLabel& part) { part.Update(); });
}

void CArenaGroupPanel::DrawContent()
{
    ForEachPart([](CGuiLabel& part) { part.OnDrawEvent(); });
}

void CArenaGroupPanel::SetActive(bool on)
{
    CGuiPanel::SetActive(on);
    ForEachPart([on](CGuiLabel& part) { part.SetActive(on); });
}

void CArenaGroupPanel::SetAlpha(std::uint8_t alpha)
{
    CGuiPanel::SetAlpha(alpha);
    ForEachPart([alpha](CGuiLabel& part) { part.SetAlpha(alpha); });
}

// The labels get the same target and frame count as the panel, so the whole panel fades together.
void CArenaGroupPanel::FadeTo(std::uint8_t target, std::int32_t frames)
{
    CGuiPanel::FadeTo(target, frames);
    ForEachPart([=](CGuiLabel& part) { part.FadeTo(target, frames); });
}

// ---- the window ----

CArenaListWindow::CArenaListWindow(CPlayer& player, const std::string& mode, const std::string& kind,
                                   const std::vector<std::string>& variables)
    : COnlineWindow(player), player_(&player), mode_(mode), from_(kind == "result" ? "result" : "entry"),
      challenge_(kind == "challenge"), variables_(variables)
{
    const std::string skin = GetDefaultWindowSkin();
    title_.reset(new CGuiTickerLabel(Centred(kWide), 0, kWide, kLineHeight,
                                     LookupText(std::string("inf_arenalist") + (from_ == "result" ? "B" : "A")),
                                     "large", skin));
    title_->SetActive(true);
    AddHandle(title_);

    // The list and the panels are centred as one block below the title. With a title 32 high, t is
    // 36, the spare space is 444 - 408 = 36, and the list starts at 36 + 18 = 54.
    const std::int32_t t = title_->GetHeight() + kGap;
    list_.reset(new CGuiList(true, true, title_->GetX(), t + ((480 - t) - (kListHeight + kPanelsHeight)) / 2, kWide,
                             kListHeight, skin));
    list_->SetActive(true);
    AddHandle(list_);

    const std::int32_t panelY = list_->GetY() + list_->GetHeight() + kGap;
    // An entry has one group and gets one centred panel, twice as wide for a duel. A fought round
    // has two, shown side by side at x 64 and 320. Either way panels_[0] exists, which the delete
    // code relies on.
    if (from_ == "entry") {
        const std::int32_t width = IsDuel() ? kWide : kNarrow;
        panels_.emplace_back(new CArenaGroupPanel(Centred(width), panelY, width, IsDuel()));
    } else {
        panels_.emplace_back(new CArenaGroupPanel(list_->GetX(), panelY, kNarrow, false));
        panels_.emplace_back(new CArenaGroupPanel(list_->GetX() + kNarrow, panelY, kNarrow, false));
    }
    for (auto& panel : panels_) {
        panel->SetActive(true);
        AddHandle(panel);
    }

    // Centred in the space below the title and kept transparent; RequestList and RequestDelete
    // fade it in.
    wait_.reset(new CNetWaitWindow(Centred(kWaitWidth), 0, kWaitWidth, kLineHeight, "", "large", "wnd02"));
    wait_->SetPosition(wait_->GetX(), t + ((476 - title_->GetHeight()) - wait_->GetHeight()) / 2);
    wait_->SetActive(true);
    wait_->SetAlpha(0);
    AddHandle(wait_);

    // The buttons exist only in check mode and are null otherwise. They belong to the window and
    // also to buttons_, which handles their common fade and the choice between them; delete_ goes
    // in first and so has index 0.
    if (IsCheck()) {
        delete_.reset(new CGuiButton(Centred(kButtonWidth), 0, kButtonWidth, kLineHeight, LookupText("delete"), "large",
                                     "wnd02"));
        cancel_.reset(new CGuiButton(Centred(kButtonWidth), 0, kButtonWidth, kLineHeight, LookupText("cancel"), "large",
                                     skin));
        std::int32_t y = ((476 - title_->GetHeight()) - (delete_->GetHeight() + cancel_->GetHeight() + kGap)) / 2;
        for (CGuiButton* button : {delete_.get(), cancel_.get()}) {
            button->SetPosition(button->GetX(), y);
            button->SetAlpha(0);
            y += button->GetHeight() + kGap;
        }
        buttons_.AddHandle(delete_);
        buttons_.AddHandle(cancel_);
        AddHandle(delete_);
        AddHandle(cancel_);
    }

    // Transparent until OnBrowse meets an entry of another version.
    versionWarning_.reset(new CGuiLabel(Centred(kWide), 0, kWide, kLineHeight, LookupText("diff_ver"), "large", "wnd02"));
    versionWarning_->SetPosition(versionWarning_->GetX(), (480 - versionWarning_->GetHeight()) / 2);
    versionWarning_->SetActive(true);
    versionWarning_->SetAlpha(0);
    AddHandle(versionWarning_);

    // The state is set before the request because RequestList moves on to OnAwaitReply. The other
    // way round, the window would be browsing and the reply would not be collected.
    SetState(&CArenaListWindow::OnBrowse);
    RequestList();
}

CArenaListWindow::~CArenaListWindow() = default;

bren::ref_object<CArenaListWindow> CArenaListWindow::Create(CPlayer& player, const std::string& mode,
                                                            const std::string& kind,
                                                            const std::vector<std::string>& variables)
{
    return bren::ref_object<CArenaListWindow>(new CArenaListWindow(player, mode, kind, variables));
}

// An index of -1 stands for the current row. The result is null when the index is out of range, as
// in an empty list, or when the item is not an arena entry, so callers must check it.
CArenaEntryRow* CArenaListWindow::Row(std::int32_t i)
{
    if (i == -1)
        i = list_->GetCurrentIndex();
    return i >= 0 && i < list_->GetCount() ? dynamic_cast<CArenaEntryRow*>(list_->GetItem(i).pointer()) : nullptr;
}

// Base64 turns the bytes of the name into plain ASCII for the request field.
std::string CArenaListWindow::EncodedName() const
{
    const std::string name = player_->GetName();
    return bren::Base64EncodeToString(name.data(), static_cast<std::uint32_t>(name.size()), 76);
}

// Both requests pass through here. A refusal leaves lastRequestMs_ alone, so repeated presses do
// not lengthen the wait. With the last request at 10000, one at 12000 is refused and one at 13000
// goes out.
bool CArenaListWindow::Throttle()
{
    const std::uint32_t now = static_cast<std::uint32_t>(timeGetTime());
    // The first request always goes: a clock that started under 3 s ago must not refuse it.
    if (requested_) {
        const std::int64_t since = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(lastRequestMs_);
        if (since < static_cast<std::int64_t>(kThrottleMs)) {
            // The busy text takes the place of a reply. The callers have already started fading
            // the window in, and OnShowResult keeps the text up until the player confirms.
            wait_->DropRequest();
            wait_->SetText(GetNetMessage(kFlagsBusy), "large");
            SetState(&CArenaListWindow::OnShowResult);
            return false;
        }
    }
    requested_ = true;
    lastRequestMs_ = now;
    return true;
}

// deletePending_ is set only for a request that goes out; OnAwaitReply reads it to tell a delete
// from a list request.
bool CArenaListWindow::SendRequest(OnlineFieldsRef fields, bool remove)
{
    if (!Throttle())
        return false;
    deletePending_ = remove;
    wait_->Send(fields);
    SetState(&CArenaListWindow::OnAwaitReply);
    return true;
}

// The list and panels are inactive from here until OnShowResult, whether the request goes out or
// is refused.
bool CArenaListWindow::RequestList()
{
    ShowPanelsActive(false);
    wait_->FadeTo(255, kFadeFrames);
    OnlineFieldsRef fields(new OnlineFields{
        {"METHOD", "POST"},
        {"mode", mode_},
        {"from", from_},
        {"name", EncodedName()},
    });
    // Check mode asks for the player's entries without a range. Otherwise the range starts at the
    // rows already listed: an empty list sends 0 and 8, a list of eight sends 8 and 16.
    if (IsCheck()) {
        (*fields)["cmd"] = "check";
    } else {
        (*fields)["cmd"] = "get";
        (*fields)["begin"] = Decimal(list_->GetCount());
        (*fields)["end"] = Decimal(list_->GetCount() + kPageRows);
    }
    return SendRequest(fields, false);
}

// The key comes from the first group of the current row, or is -1 without one. The list and panel
// were already made inactive when OnBrowse opened the prompt.
bool CArenaListWindow::RequestDelete()
{
    const CArenaEntryRow* row = Row(-1);
    OnlineFieldsRef fields(new OnlineFields{
        {"METHOD", "POST"},
        {"mode", mode_},
        {"cmd", "delete"},
        {"from", from_},
        {"name", EncodedName()},
        {"key", Decimal(row && !row->GetGroups().empty() ? row->GetGroups()[0].GetKey() : -1)},
    });
    wait_->FadeTo(255, kFadeFrames);
    return SendRequest(fields, true);
}

void CArenaListWindow::ShowPanelsActive(bool on)
{
    list_->SetActive(on);
    for (auto& panel : panels_)
        panel->SetActive(on);
}

// The list is left untouched here; ReadReply adds the rows. The cap for the entry check is one
// above the game's own major version.
std::vector<ListItemRef> CArenaListWindow::MakeRows(CArml& document) const
{
    const std::size_t wanted = from_ == "result" ? 2 : 1;
    const std::uint8_t cap = static_cast<std::uint8_t>(GetVersionMajor() + 1);
    const std::string own = player_->GetName();
    std::vector<ListItemRef> rows;
    for (const ArenaRound& round : document.GetRounds()) {
        if (!IsListableArenaRound(round, wanted, cap, own))
            continue;
        // The filter above guarantees one or two groups here, so round[1] exists whenever the size
        // is not 1. A fought round takes its version, and with it its colour, from the second
        // group.
        const std::string& version = round.size() == 1 ? round[0].GetVersion() : round[1].GetVersion();
        rows.emplace_back(new CArenaEntryRow(ArenaEntryText(round, IsDuel()), round, version));
    }
    return rows;
}

std::uint32_t CArenaListWindow::ReadReply(const std::string& body)
{
    // A check reply replaces the rows, while a page is added below those already there. The list
    // is cleared before the body is examined, so a reply that fails in check mode leaves it empty.
    if (IsCheck())
        list_->Clear();
    // Only a document is read: a reply must not name a file of the installation.
    if (!bren::IsXmlText(body.data(), body.size()))
        return kFlagsUnreadable;
    try {
        CArml document;
        if (!document.Load(body))
            return kFlagsUnreadable;
        if (document.GetRounds().empty())
            return kFlagsEmpty;
        // Rounds may be present and still all be filtered out; that counts as empty, just like a
        // document without rounds.
        const std::vector<ListItemRef> rows = MakeRows(document);
        if (rows.empty())
            return kFlagsEmpty;
        // A service may answer with any number of rounds: the first ones are listed.
        const std::size_t shown = std::min(rows.size(), kMaxReplyRows);
        for (std::size_t i = 0; i < shown; ++i)
            list_->AppendItem(rows[i]);
        // The first page gives the list its first rows, and the panels need filling from the
        // current one.
        RefreshPanels();
        return kNetSuccess;
    } catch (...) {
        // An exception ends as an unreadable reply, so OnAwaitReply still finishes and the player
        // gets a message.
        bren::LogCaughtException();
        return kFlagsUnreadable;
    }
}

// Without a current row the panels keep their contents; only the delete path clears them. The loop
// stops at the shorter of panels and groups.
void CArenaListWindow::RefreshPanels()
{
    const CArenaEntryRow* row = Row(-1);
    if (row == nullptr)
        return;
    const ArenaRound& groups = row->GetGroups();
    for (std::size_t i = 0; i < panels_.size() && i < groups.size(); ++i)
        panels_[i]->Fill(groups[i]);
}

// Does nothing until the wait window is done, then settles the request in one pass.
void CArenaListWindow::OnAwaitReply()
{
    if (!wait_->IsDone())
        return;
    const NetRequestRef request = wait_->GetRequest();
    // A missing request is treated as an empty body.
    const std::string body = request ? request->GetReply().GetBody() : std::string();
    std::uint32_t flags = CNetResponse(body).resultFlags;
    // A list reply has to pass twice: the service reports success, then ReadReply replaces the
    // flags with its own result, so an empty or unreadable document still ends with the refused
    // sound. A delete reply has no rows to read.
    if (!deletePending_ && (flags & kNetSuccess))
        flags = ReadReply(body);
    if (flags & kNetSuccess) {
        if (deletePending_) {
            // After the removal another row may be current, so the panel is refilled from it, or
            // cleared when none is left.
            list_->RemoveItem(-1);
            if (const CArenaEntryRow* row = Row(-1); row && !row->GetGroups().empty())
                panels_[0]->Fill(row->GetGroups()[0]);
            else
                panels_[0]->Clear();
        }
        PlaySe(kSeDone);
    } else {
        PlaySe(kSeRefused);
    }
    wait_->Finish(GetNetMessage(flags));
    SetState(&CArenaListWindow::OnShowResult);
}

// Also reached when the throttle refuses a request. Only confirm leaves it, and it undoes what the
// request changed: the list and panels become active again and the wait window fades out.
void CArenaListWindow::OnShowResult()
{
    if (!(MenuCommands() & kCommandConfirm))
        return;
    PlaySe(kSeAccept);
    ShowPanelsActive(true);
    wait_->FadeTo(0, kFadeFrames);
    SetState(&CArenaListWindow::OnBrowse);
}

// Starts the fade and leaves the rest to OnFinish. The row is only tested for null; what is kept
// is the list's current item, so callers must pass the current row. Null means leaving without a
// choice.
void CArenaListWindow::Choose(CArenaEntryRow* row)
{
    BroadcastFade(0, kFadeFrames);
    selected_ = row ? list_->GetItem(list_->GetCurrentIndex()) : ListItemRef();
    SetState(&CArenaListWindow::OnFinish);
}

// Confirm is handled before cancel, and either one ends the pass before the cursor can move.
void CArenaListWindow::OnBrowse()
{
    const std::uint32_t bits = MenuCommands();
    CArenaEntryRow* row = Row(-1);
    if (bits & kCommandConfirm) {
        if (row == nullptr) {
            PlaySe(kSeRefused);
        } else if (IsCheck()) {
            list_->SetActive(false);
            panels_[0]->SetActive(false);
            buttons_.BroadcastFade(255, kFadeFrames);
            buttons_.SetActiveIndex(0);
            SetState(&CArenaListWindow::OnConfirmDelete);
        } else if (challenge_ && CompareWithVersion(row->GetVersion()) > 0) {
            Refuse(LookupText("err_diff"), 2);
        } else if (!IsDuel() && CompareWithVersion(row->GetVersion()) != 0) {
            versionWarning_->FadeTo(255, kFadeFrames);
            SetState(&CArenaListWindow::OnConfirmVersion);
            PlaySe(kSeAccept);
        } else {
            Choose(row);
            PlaySe(kSeAccept);
        }
        return;
    }
    if (bits & kCommandCancel) {
        Choose(nullptr);
        PlaySe(kSeBack);
        return;
    }
    // Paging starts from a last row, so an empty list cannot ask for more.
    if (row == nullptr)
        return;
    // Down on the last row asks for the next page instead of wrapping to the top.
    if ((bits & kCommandDown) && list_->GetCurrentIndex() == list_->GetCount() - 1) {
        // The sound tells whether the throttle let the request out; RequestList has already
        // changed the state. In check mode this fetches the entries afresh, since ReadReply clears
        // the list first.
        PlaySe(RequestList() ? kSeAccept : kSeRefused);
    } else if (list_->HandleCursorKeys(bits, false)) {
        RefreshPanels();
        PlaySe(kSeCursor);
    }
}

// Confirm on the delete button sends the request. Confirm on the other button and the cancel
// command share the way back to browsing.
void CArenaListWindow::OnConfirmDelete()
{
    const std::uint32_t bits = MenuCommands();
    const bool onDelete = buttons_.GetActiveWidget() == delete_.get();
    if ((bits & kCommandConfirm) && onDelete) {
        buttons_.BroadcastFade(0, kFadeFrames);
        // If the throttle refuses, the entry stays and the wait window shows the busy text. Either
        // way the next state is already set.
        PlaySe(RequestDelete() ? kSeAccept : kSeRefused);
    } else if ((bits & kCommandConfirm) || (bits & kCommandCancel)) {
        PlaySe(kSeBack);
        list_->SetActive(true);
        panels_[0]->SetActive(true);
        delete_->SetActive(false);
        cancel_->SetActive(false);
        buttons_.BroadcastFade(0, kFadeFrames);
        SetState(&CArenaListWindow::OnBrowse);
    } else if (buttons_.MoveActiveInList(bits & (kCommandLeft | kCommandRight), false)) {
        PlaySe(kSeCursor);
    }
}

// No cursor keys reach the list in this state, so Row(-1) is still the entry the warning was
// raised for. The third command accepts just as confirm does.
void CArenaListWindow::OnConfirmVersion()
{
    const std::uint32_t bits = MenuCommands();
    if (bits & (kCommandConfirm | kCommandThird)) {
        Choose(Row(-1));
        PlaySe(kSeAccept);
    } else if (bits & kCommandCancel) {
        versionWarning_->FadeTo(0, kFadeFrames);
        SetState(&CArenaListWindow::OnBrowse);
        PlaySe(kSeBack);
    }
}

// Waits for the fade that Choose started. The results are written before OnClosing, and a
// cancelled window leaves the variables as they were.
void CArenaListWindow::OnFinish()
{
    if (!IsFirstFadeDone())
        return;
    if (!selected_.empty())
        WriteResults();
    OnClosing();
}

void CArenaListWindow::WriteResults()
{
    const auto* row = dynamic_cast<const CArenaEntryRow*>(selected_.get());
    if (row == nullptr || row->GetGroups().empty() || variables_.empty())
        return;
    const CArenaGroup& first = row->GetGroups().front();
    const CArenaGroup& last = row->GetGroups().back();
    std::vector<std::string> values;
    // Five names ask for one group in detail: owner, key, items, level and an empty string. Any
    // other count gets owner and items of the first group, then of the last.
    if (variables_.size() == kMostVariables)
        values = {first.GetOwner(), Decimal(first.GetKey()), FormatHandleList(first.GetItems()),
                  Decimal(first.GetLevel()), std::string()};
    else
        values = {first.GetOwner(), FormatHandleList(first.GetItems()), last.GetOwner(),
                  FormatHandleList(last.GetItems())};
    // The shorter list sets the limit: two names receive only the first owner and items, and with
    // six names the last two keep their old values.
    for (std::size_t i = 0; i < variables_.size() && i < values.size(); ++i)
        player_->GetVariable(variables_[i]).SetString(values[i]);
}

} // namespace thv
