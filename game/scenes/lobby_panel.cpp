/*
 * Runs one column of the lobby as a state machine: wait for a join, pick a user, pick a hero,
 * stand ready. Each update advances the widgets, counts down the message, polls the column's input
 * and then calls the current state, which reads the command bits and may set the state for the
 * next frame. Column 0 starts at the hero list with the lobby's first player; the others start at
 * the join prompt. The owner scene answers whether a join succeeds, which heroes are accepted and
 * free, and whether the lobby can start.
 */
#include "game/scenes/lobby_panel.h"

#include "framework/core/log.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/data/hero_tables.h"
#include "game/scenes/character_select.h"
#include "game/scenes/multi_select.h"
#include "game/scenes/user_select.h"
#include "game/world/visual/model_visual.h"

namespace thv {

namespace {

constexpr std::uint32_t kDecide = 0x10;
constexpr std::uint32_t kCancel = 0x20;
constexpr std::int32_t kFadeFrames = 4;
constexpr std::uint8_t kMessageFrames = 60;

std::string HeroNameOf(CHeroRecord& record, CPlayer* player)
{
    std::string name;
    return GetHeroName(record, name, player);
}

} // namespace

CLobbyHeroItem::CLobbyHeroItem(CHeroRecord& record, CPlayer* player)
    : CGuiTextItem(HeroNameOf(record, player), 2, 2, "large"), record_(&record)
{
}

CLobbyPanel::CLobbyPanel(CMultiSelectTask& owner, std::int32_t number, std::int32_t x, std::int32_t y,
                         std::int32_t width, std::int32_t height)
    : CGuiWidget(0, 0, 0, 0), owner_(owner), number_(number), input_(10),
      keyButton_(x + 2, y + 224, 156, 32, LookupText("multi_" + std::string("key")), "large"),
      preview_(new CGuiModelView(static_cast<float>(x) / 640.0f, static_cast<float>(y) / 480.0f,
                                 static_cast<float>(width) / 640.0f, static_cast<float>(height) / 480.0f)),
      list_(true, true, x + 2, 444 - 128, 156, 128),
      messageLabel_(x + 2, y + 224, 156, 32, std::string(), "large", "wnd02")
{
    input_.Assign(GetInputDevice(number));
    const std::string wait = LookupText("multi_" + std::string("wait"));
    // The host's wait label is a button: its highlight shows when the host may start.
    if (number == 0)
        waitLabel_.reset(new CGuiButton(x + 2, y + 224, 156, 32, wait, "large"));
    else
        waitLabel_.reset(new CGuiLabel(x + 2, y + 224, 156, 32, wait, "large"));
    // Anchors the bottom edge at y 444 with the height the list really has; a height of 128 puts
    // the top at 316.
    list_.SetPosition(x + 2, 444 - list_.GetHeight());

    // The camera looks down a little at the hero's waist, so the whole hero stands above the
    // list in the tall column.
    const D3DXVECTOR3 focus(0.0f, 0.75f, 0.0f);
    preview_->GetFocusNode().SetPosition(focus);
    // Half a unit above the focus and four away from it tilts the view down by about 7 degrees.
    // The position is set before LookAt, which aims from it.
    preview_->GetCameraNode().SetPosition(0.0f, 1.25f, -4.0f);
    preview_->GetCameraNode().LookAt(&preview_->GetCameraRig(), focus, bren::CTransformNode::LookAtZ);
    AttachPreviewShadow(*preview_);

    if (number != 0) {
        list_.SetAlpha(0);
        state_ = &CLobbyPanel::WaitJoin;
    } else {
        keyButton_.SetAlpha(0);
        // The lobby must already hold its first player when panel 0 is built, since front() of an
        // empty container is undefined. FillHeroList then reads player_.
        player_ = owner_.GetLobbyPlayers().front();
        FillHeroList();
        ShowCurrentHero();
        state_ = &CLobbyPanel::ChooseHero;
    }
    // Being active and being visible are separate here: all four are activated, and alpha alone
    // decides which of them is seen.
    for (CGuiWidget* widget : {static_cast<CGuiWidget*>(&keyButton_), static_cast<CGuiWidget*>(&list_),
                               static_cast<CGuiWidget*>(waitLabel_.get()), static_cast<CGuiWidget*>(&messageLabel_)})
        widget->SetActive(true);
    waitLabel_->SetAlpha(0);
    messageLabel_.SetAlpha(0);
}

CLobbyPanel::~CLobbyPanel() = default;

void CLobbyPanel::Update()
{
    CGuiWidget::Update();
    for (CGuiWidget* widget : {static_cast<CGuiWidget*>(preview_.get()), static_cast<CGuiWidget*>(&keyButton_),
                               static_cast<CGuiWidget*>(&list_), static_cast<CGuiWidget*>(waitLabel_.get()),
                               static_cast<CGuiWidget*>(&messageLabel_)})
        widget->RaiseEvent(EVENT_UPDATE);
    // Set to 60, the counter goes from 1 to 0 on the 60th update, which starts the fade-out. The
    // test for 0 comes first so that the unsigned value does not wrap.
    if (messageFrames_ != 0 && messageFrames_-- == 1)
        messageLabel_.FadeTo(0, kFadeFrames);
    input_.Poll(nullptr);
    // After Stop the state is null: the widgets still animate, but input no longer has any effect.
    if (state_)
        (this->*state_)();
}

void CLobbyPanel::OnDrawEvent()
{
    // Sprites queued so far go out before the preview is drawn, so they keep their place beneath
    // it.
    if (!player_.empty()) {
        bren::FlushSprites();
        DrawPreview(*preview_);
    }
    for (CGuiWidget* widget : {static_cast<CGuiWidget*>(&keyButton_), static_cast<CGuiWidget*>(&list_),
                               static_cast<CGuiWidget*>(waitLabel_.get()), static_cast<CGuiWidget*>(&messageLabel_)})
        widget->RaiseEvent(EVENT_DRAW);
}

// Only the device's own buttons count: Enter and Backspace are no decide and cancel here.
std::uint32_t CLobbyPanel::CommandBits() const { return input_.GetCommandBits(false, 10); }

void CLobbyPanel::WaitJoin()
{
    if (!(CommandBits() & kDecide))
        return;
    FillUserList();
    keyButton_.FadeTo(0, kFadeFrames);
    PlaySe(kSeAccept);
}

// Sets the state itself, so WaitJoin and Leave both reach ChooseUser through this call.
void CLobbyPanel::FillUserList()
{
    list_.Clear();
    list_.FadeTo(255, kFadeFrames);
    for (const bren::ref_object<CPlayerLight>& light : owner_.GetLightSaves()) {
        bren::ref_object<CUserListItem> row(new CUserListItem(std::string()));
        row->Bind(light);
        row->ShowUserName();
        list_.AppendItem(ListItemRef(row));
    }
    state_ = &CLobbyPanel::ChooseUser;
}

// Needs player_ to be filled and leaves the state to the caller. A hero is listed only when the
// lobby accepts it and the user has it defined, so the list can end up empty.
void CLobbyPanel::FillHeroList()
{
    list_.Clear();
    list_.FadeTo(255, kFadeFrames);
    CPlayer& user = *player_.user;
    for (CHeroRecord* record : HeroRecordsOf(user))
        if (owner_.AcceptsHero(record->id) && user.IsHeroDefined(record->id))
            list_.AppendItem(ListItemRef(new CLobbyHeroItem(*record, &user)));
}

void CLobbyPanel::ChooseUser()
{
    const std::uint32_t bits = CommandBits();
    if (bits & kDecide) {
        if (list_.IsEmpty()) {
            ShowMessage("empty");
            return;
        }
        auto* row = dynamic_cast<CUserListItem*>(list_.GetItem(list_.GetCurrentIndex()).pointer());
        CLobbyMember joined;
        // A throw leaves joined empty, so a failing load and a refused join take the same path
        // below: the row is marked broken, a message shows and the person can pick another user.
        try {
            joined = owner_.JoinUser(row ? row->GetLight() : bren::ref_object<CPlayerLight>(), number_);
        } catch (...) {
            bren::LogCaughtException();
        }
        if (joined.empty()) {
            if (row)
                row->SetBroken();
            ShowMessage("bad");
            return;
        }
        // Must come before the two calls below, which read the heroes and the visual from player_.
        player_ = joined;
        FillHeroList();
        ShowCurrentHero();
        state_ = &CLobbyPanel::ChooseHero;
        PlaySe(kSeAccept);
    } else if (bits & kCancel) {
        keyButton_.FadeTo(255, kFadeFrames);
        list_.FadeTo(0, kFadeFrames);
        state_ = &CLobbyPanel::WaitJoin;
        PlaySe(kSeBack);
    } else if (list_.HandleCursorKeys(bits, true)) {
        PlaySe(kSeCursor);
    }
}

void CLobbyPanel::ChooseHero()
{
    const std::uint32_t bits = CommandBits();
    if (bits & kDecide) {
        CLobbyHeroItem* row = CurrentHero();
        if (!row) {
            ShowMessage("empty");
        } else if (!owner_.IsHeroFree(row->GetRecord())) {
            ShowMessage("used");
        } else {
            // The record belongs to the user; the panel only points to it. The list is faded but
            // not cleared, so cancelling in Ready returns to the same row.
            chosenHero_ = &row->GetRecord();
            list_.FadeTo(0, kFadeFrames);
            waitLabel_->FadeTo(255, kFadeFrames);
            state_ = &CLobbyPanel::Ready;
            PlaySe(kSeAccept);
        }
    } else if (bits & kCancel) {
        // Columns 1 to 3 give up only their own place; column 0 cancels the lobby as a whole.
        if (number_ != 0) {
            Leave();
        } else {
            chosenHero_ = nullptr;
            owner_.Cancel();
        }
        PlaySe(kSeBack);
    } else if (list_.HandleCursorKeys(bits, true)) {
        ShowCurrentHero();
        PlaySe(kSeCursor);
    }
}

void CLobbyPanel::Ready()
{
    const std::uint32_t bits = CommandBits();
    // Asked again each frame, because other columns can become ready or step back while the host
    // waits. For the other columns decide does nothing in this state.
    if (number_ == 0) {
        const bool ready = owner_.AllPanelsReady();
        waitLabel_->SetActive(ready);
        waitLabel_->SetText(LookupText("multi_" + std::string(ready ? "ready" : "waitother")), "large");
        if (bits & kDecide) {
            if (ready) {
                owner_.Start();
                PlaySe(kSeAccept);
            } else {
                PlaySe(kSeRefused);
            }
            // Decide ends the step, so a cancel arriving in the same frame is dropped.
            return;
        }
    }
    if (bits & kCancel) {
        chosenHero_ = nullptr;
        list_.FadeTo(255, kFadeFrames);
        waitLabel_->FadeTo(0, kFadeFrames);
        state_ = &CLobbyPanel::ChooseHero;
        PlaySe(kSeBack);
    }
}

// player_ is emptied last, so the owner can still read the member through GetPlayer while it takes
// the panel out.
void CLobbyPanel::Leave()
{
    chosenHero_ = nullptr;
    ShowNoHero();
    waitLabel_->FadeTo(0, kFadeFrames);
    FillUserList();
    owner_.LeavePanel(number_);
    player_ = CLobbyMember();
}

// The reason completes the text key: "bad" looks up "multi_err_bad". A new message during an old
// one restarts the 60 frames.
void CLobbyPanel::ShowMessage(const std::string& reason)
{
    messageLabel_.SetText(LookupText("multi_err_" + reason), "large");
    messageFrames_ = kMessageFrames;
    messageLabel_.FadeTo(255, kFadeFrames);
    PlaySe(kSeRefused);
}

// Null for an empty list and also while the list holds user rows, because the cast then fails.
CLobbyHeroItem* CLobbyPanel::CurrentHero() const
{
    if (list_.IsEmpty())
        return nullptr;
    return dynamic_cast<CLobbyHeroItem*>(list_.GetItem(list_.GetCurrentIndex()).pointer());
}

// Shows an empty visual in place of the last hero, so the preview does not keep a hero that is no
// longer current.
void CLobbyPanel::ShowNoHero() { preview_->SetVisual(VisualRef(new CModelVisual())); }

void CLobbyPanel::ShowCurrentHero()
{
    const CLobbyHeroItem* row = CurrentHero();
    if (!row || player_.empty()) {
        ShowNoHero();
        return;
    }
    VisualRef visual;
    try {
        player_.user->BuildHeroVisual(visual, row->GetRecord().id, VmodRef());
    } catch (const bren::Common::CException&) {
        // A hero whose model does not load stands invisible; the row still works.
        bren::LogCaughtException();
        // Drops whatever was stored before the throw, so the test below falls through to
        // ShowNoHero.
        visual.release();
    }
    if (visual)
        preview_->SetVisual(visual);
    else
        ShowNoHero();
}

} // namespace thv
