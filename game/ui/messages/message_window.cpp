/*
 * Runs message commands one after another over four widgets: a name plate, a text panel, a header
 * and a choice list. Text enters through Say, which fetches it from a message file, or directly
 * through Enqueue; the parser turns it into commands that join the back of queue_. Update drives
 * the front command once a call, and Draw paints whatever is visible afterwards. Commands act on
 * the window through its labels, its one-shot values and the shared printing flag, so they need
 * the window's widgets alive while they run.
 */
#include "game/ui/messages/message_window.h"

#include <cstdlib>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"

namespace thv {

// The qualified call draws the plain widget and passes by any drawing of the label classes in
// between. The text comes second so that it lies on top, clipped to the active rectangle.
void CMessageTextLabel::DrawContent()
{
    CGuiWidget::Draw();
    if (text_.GetText().empty())
        return;
    RECT inner{};
    GetContentRect(inner);
    text_.Draw(static_cast<float>(inner.left + 8), static_cast<float>(inner.top + 10), 16, GetActiveClipRect(), true);
}

namespace {

// Faded out, active, its state fade finished: ready to fade in when a command asks.
template <class Widget>
void Prepare(Widget& widget)
{
    widget.SetAlpha(0);
    widget.SetActive(true);
    widget.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
}

} // namespace

CMessageWindow::CMessageWindow(void* owner, const bren::CInputDevice& ownerInput)
    : owner_(owner), input_(8), buttonIcon_(LoadWidgetImage("button.tml")), printing_(bren::MakeByteArray(1))
{
    input_.Assign(ownerInput);
    input_.SetState(7);

    textLabel_.reset(new CMessageTextLabel(0, 0, kTextWidth, 0, "", "large", GetDefaultWindowSkin()));
    textLabel_->SetContentHeight(kTextInnerHeight);
    // The position depends on the final height, so the height must be set first: the panel's
    // bottom edge then lands on 480. The name plate below is placed from this panel and has to
    // follow it.
    textLabel_->SetPosition(bren::CenterOffset(640, textLabel_->GetWidth()), 480 - textLabel_->GetHeight());
    Prepare(*textLabel_);

    nameLabel_.reset(new CGuiLabel(0, 0, 0, 0, "", "large", GetDefaultWindowSkin()));
    nameLabel_->SetContentWidth(kNameInnerWidth);
    nameLabel_->SetContentHeight(kLabelInnerHeight);
    nameLabel_->SetPosition(textLabel_->GetX(), textLabel_->GetY() - nameLabel_->GetHeight());
    Prepare(*nameLabel_);

    headerLabel_.reset(new CGuiLabel(0, 0, 0, 0, "", "large", GetDefaultWindowSkin()));
    headerLabel_->SetContentHeight(kLabelInnerHeight);
    Prepare(*headerLabel_);

    choiceList_.reset(new CMessageChoiceList());
    Prepare(*choiceList_);
}

CMessageWindow::~CMessageWindow()
{
    // The queued commands go as they stand, after everything they might reach.
    buttonIndicator_ = bren::HandleEntry();
    printing_.release();
    choiceList_.release();
    headerLabel_.release();
    textLabel_.release();
    nameLabel_.release();
    recent_.clear();
    // No OnRemoved is called here, unlike in RunQueue. The labels are already released, so a
    // command destroyed now must not reach for them through the window.
    queue_.clear();
}

void CMessageWindow::PollInput() { input_.Poll(nullptr); }

void CMessageWindow::Update()
{
    // Renewed before the queue runs, because a command may take the token while it steps. The
    // widgets are updated after the queue, so they see this frame's changes at once.
    buttonToken_ = true;
    RunQueue();
    nameLabel_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    textLabel_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    headerLabel_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    choiceList_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

void CMessageWindow::RunQueue()
{
    if (queue_.empty())
        return;
    PollInput();
    // A live front command gets one step and ends the call. Finished ones are removed in the same
    // call, and the next is started and, if still alive, stepped without losing a frame. With A
    // finished and B alive, one call removes A, then starts and steps B.
    while (true) {
        // Held here too: a command may queue or clear while it steps.
        MessageCommandRef front = queue_.front();
        if (front->IsAlive()) {
            front->Step(*this);
            return;
        }
        front->OnRemoved(*this);
        queue_.pop_front();
        if (queue_.empty())
            return;
        StartCaught(*queue_.front());
    }
}

void CMessageWindow::StartCaught(CMessageCommand& command)
{
    try {
        command.Start(*this);
    } catch (...) {
        // Reported, and the queue goes on as if the command had started.
        bren::ReportCaughtException();
    }
}

void CMessageWindow::Draw(std::int32_t, std::int32_t)
{
    for (CGuiWidget* widget : {static_cast<CGuiWidget*>(nameLabel_.get()), static_cast<CGuiWidget*>(textLabel_.get()),
                               static_cast<CGuiWidget*>(headerLabel_.get()), static_cast<CGuiWidget*>(choiceList_.get())})
        if (widget->GetDrawAlpha() > 0)
            widget->RaiseEvent(CGuiWidget::EVENT_DRAW);
    CButtonIndicator* indicator = GetButtonIndicator();
    if (indicator == nullptr)
        return;
    // The sign picks the icon frame and the size counts draws, so the blink follows calls of Draw
    // and not of Update. From 1 the counter climbs to 21 over 20 draws with offset 32; the next
    // draw turns it to -1, and 20 draws with offset 0 take it to -21, after which it returns to 1.
    std::int32_t& c = indicator->counter;
    if (std::abs(c) > 20)
        c = c > 0 ? -1 : 1;
    const float frame = c < 0 ? 0.0f : 32.0f;
    c = c < 0 ? c - 1 : c + 1;
    RECT inner{};
    textLabel_->GetContentRect(inner);
    buttonIcon_.DrawPart(static_cast<float>(inner.right - 32), static_cast<float>(inner.bottom - 32), 32.0f, 32.0f,
                         frame, 0.0f, nullptr, true);
}

MsgRef CMessageWindow::FindRecentFile(const std::string& fullName)
{
    // The list is kept with the latest used file first. A hit is moved to the front by relinking
    // its node, and a seventh file pushes out the last one. A load that throws leaves the list as
    // it was, since the insertion comes after it.
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if ((*it)->GetName() != fullName)
            continue;
        if (it != recent_.begin())
            recent_.splice(recent_.begin(), recent_, it);
        return recent_.front();
    }
    MsgRef file = GetMsgCache().Get(fullName);
    recent_.push_front(file);
    if (recent_.size() > kRecentFiles)
        recent_.pop_back();
    return file;
}

bren::HandleEntry CMessageWindow::Say(bren::CScriptState* state, const std::string& fileName, const std::string& key)
{
    // A message file a mod lost shows nothing (logged), and the talk's script goes on.
    MsgRef file;
    try {
        file = FindRecentFile(fileName + ".msg");
    } catch (const bren::Common::CException&) {
        bren::WriteLog("Failed Say:" + fileName + ".msg " + key, "");
        return {};
    }
    // Outside the try block, so a missing key is not treated like a missing file. A text that
    // could not be read comes back as a short failure message and is queued like any other text.
    bren::ByteArray text = file->Get(key);
    if (!text)
        throw bren::Common::CNullPointerException("null");
    return Enqueue(state, reinterpret_cast<const char*>(text.get()), text.size());
}

bren::HandleEntry CMessageWindow::Enqueue(bren::CScriptState* state, const char* text, std::size_t length)
{
    // The parser takes the length as an int, so anything longer is refused before the cast.
    if (length > 0x7FFFFFFFu)
        return {};
    CMessageParser parser;
    if (!parser.Parse(state, text, static_cast<int>(length)))
        return {};
    // Must be read before the commands are added, as the queue is no longer empty afterwards. On a
    // busy queue nothing is started here; RunQueue starts each command when it reaches the front.
    const bool wasIdle = queue_.empty();
    for (const MessageCommandRef& command : parser.GetCommands())
        queue_.push_back(command);
    if (wasIdle && !queue_.empty())
        queue_.front()->Start(*this);
    return parser.GetCompletionHandle();
}

bren::HandleEntry CMessageWindow::Clear()
{
    // This reference keeps the command alive through Start and until its handle has been taken.
    // Even when started at once it is queued, so that RunQueue steps and removes it like the
    // others.
    bren::ref_object<CMessageClearCommand> command(new CMessageClearCommand());
    if (queue_.empty())
        command->Start(*this);
    queue_.push_back(MessageCommandRef(command));
    return command->GetHandle();
}

// The byte counts only while somebody besides the window holds the flag. Once that holder lets go,
// the use count is 1 and a value left behind no longer reads as printing.
bool CMessageWindow::IsPrinting() const { return printing_.use_count() != 1 && printing_[0] != 0; }

// Hands out true once per Update: the first caller gets it, and later callers in the same frame
// get false.
bool CMessageWindow::TakeButtonToken()
{
    const bool token = buttonToken_;
    buttonToken_ = false;
    return token;
}

// Clearing is put off: SetClearPending leaves the old text on screen until this is called. Without
// a pending request the text stays untouched.
void CMessageWindow::ClearPendingText()
{
    if (!clearPending_)
        return;
    clearPending_ = false;
    textLabel_->SetText("", "large");
}

// A reserved value serves one taker and then falls back to 0, so a reserved 0 cannot be told from
// none.
std::int32_t CMessageWindow::TakeReservedIndex()
{
    const std::int32_t index = reservedIndex_;
    reservedIndex_ = 0;
    return index;
}

std::string CMessageWindow::TakeReservedHeader()
{
    std::string header;
    header.swap(reservedHeader_);
    return header;
}

// The window keeps just a handle, and the caller owns the indicator. When the last reference goes,
// GetButtonIndicator answers null and Draw stops showing the icon.
bren::ref_object<CButtonIndicator> CMessageWindow::StartButtonIndicator()
{
    bren::ref_object<CButtonIndicator> indicator(new CButtonIndicator());
    buttonIndicator_ = indicator->GetHandle();
    return indicator;
}

CButtonIndicator* CMessageWindow::GetButtonIndicator() const
{
    // The cast holds because StartButtonIndicator is the one place that fills this handle, always
    // with a CButtonIndicator.
    return static_cast<CButtonIndicator*>(bren::GetHandleTarget(buttonIndicator_));
}

} // namespace thv
