/*
 * Turns message markup into a list of commands and carries each one out as a small state machine.
 * The parser's callbacks append commands in document order and finish with an end command whose
 * handle tells a waiting script that the text is through. Most commands prepare the window's
 * labels or list in Start, then advance in Step, often through a member pointer to the current
 * state, until they release their own handle. The commands share the window's widgets, input
 * device and pending clear, so they rely on running one after another. A switch also reports its
 * result to the script state.
 */
#include "game/ui/messages/message_markup.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/core/saturate.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/player/xml_attributes.h"
#include "game/ui/messages/message_window.h"
#include "game/ui/messages/name_table.h"

extern "C" {
#include <lua.h>
}

namespace thv {

namespace {

// The first-byte ranges of two-byte Shift_JIS characters. The gap from 0xA0 to 0xDF holds the
// single-byte half-width kana, which must not swallow the byte after them.
bool IsLeadByte(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool IsVisible(const CGuiWidget& widget) { return widget.GetDrawAlpha() > 0; }

bool SkipHeld(CMessageWindow& window) { return (window.GetInput().GetPadWord(0) & kPadSkip) != 0; }

// Lives in the script state's waiting list while a switch waits on it; the state's end ends it,
// which empties the switch's handle.
class CStateWitness : public bren::CHandleObject {};

} // namespace

// ---- text ----

CMessageTextCommand::CMessageTextCommand(const std::string& text, std::int32_t speed)
    : text_(text), speed_(speed < 0 ? kDefaultTypingSpeed : speed)
{
}

// A hidden panel is faded in before typing begins, while one with any alpha is typed into
// directly. No character is added here; that starts with Step.
void CMessageTextCommand::Start(CMessageWindow& window)
{
    if (IsVisible(window.GetTextLabel())) {
        state_ = &CMessageTextCommand::Type;
        return;
    }
    window.GetTextLabel().FadeTo(255, kMessageFadeFrames);
    state_ = &CMessageTextCommand::WaitForPanel;
}

void CMessageTextCommand::WaitForPanel(CMessageWindow& window)
{
    if (!window.GetTextLabel().IsFadeDone())
        return;
    state_ = &CMessageTextCommand::Type;
    // Typing starts in the same step that finds the fade done, so no frame is lost between the
    // two.
    Type(window);
}

void CMessageTextCommand::Done()
{
    printing_.release();
    ReleaseHandle();
}

void CMessageTextCommand::Type(CMessageWindow& window)
{
    // Marks the first typing step with its own bool because the flag from the window may be empty.
    // The flag is fetched here and not in Start, so it is not held during the panel's fade.
    if (!typing_) {
        typing_ = true;
        printing_ = window.GetPrintingFlag();
    }
    // Carries out the clear that a page end left pending. It has to come before any append, or the
    // new page would follow on from the old text.
    window.ClearPendingText();
    bren::CTextSprite& sprite = window.GetTextLabel().GetTextSprite();
    // Skip puts the whole remainder on the panel and ends the command in the same step, without
    // regard to the countdown.
    if (SkipHeld(window)) {
        if (position_ < text_.size())
            sprite.AppendText(text_.substr(position_));
        position_ = text_.size();
        Done();
        return;
    }
    // The countdown starts at 0, so the first character appears at once. At speed 2 it then goes
    // 2, 1, 0 and the next character comes two steps later; speeds 0 and 1 both type one a step.
    // The pause also runs after the last character, before the command ends.
    if (--countdown_ > 0)
        return;
    if (position_ >= text_.size()) {
        Done();
        return;
    }
    const auto lead = static_cast<std::uint8_t>(text_[position_]);
    // A lead byte at the very end of the text has no partner and is taken as a single byte, which
    // keeps position_ within the text.
    const std::size_t length = IsLeadByte(lead) && position_ + 1 < text_.size() ? 2 : 1;
    const std::string character = text_.substr(position_, length);
    position_ += length;
    sprite.AppendText(character);
    // The flag is lowered first and raised again only for ordinary characters, so it stays 0
    // throughout a punctuation pause.
    if (printing_)
        printing_[0] = 0;
    // Pauses after Japanese punctuation: full stop; comma, middle dot, question and exclamation marks.
    if (character == "\x81\x42") {
        // At speed 2 a full stop holds for 12 steps and the marks below for 8. The product is
        // taken as a double and saturated, because a large speed from the markup would overflow an
        // int.
        countdown_ = bren::SaturateToInt32(6.0 * speed_);
    } else if (character == "\x81\x41" || character == "\x81\x45" || character == "\x81\x48" || character == "\x81\x49") {
        countdown_ = bren::SaturateToInt32(4.0 * speed_);
    } else {
        if (printing_)
            printing_[0] = 1;
        countdown_ = speed_;
    }
}

// ---- name ----

CMessageNameCommand::CMessageNameCommand(const std::string& value)
{
    // Prefix characters may come in any order and number, and the first other character starts the
    // name: "$!guide" sets both flags and leaves "guide". A value of prefixes alone leaves an
    // empty name, which hides the plate.
    std::size_t i = 0;
    for (; i < value.size(); ++i) {
        if (value[i] == '!')
            table_ = true;
        else if (value[i] == '$')
            refresh_ = true;
        else
            break;
    }
    name_ = value.substr(i);
}

// A visible plate fades out first, for an empty name as well as for a different one; a hidden
// plate shows a name at once. The same name without the refresh flag, or an empty name on a hidden
// plate, ends on the first step. The comparison uses the name as written, before any table lookup.
void CMessageNameCommand::Start(CMessageWindow& window)
{
    CGuiLabel& label = window.GetNameLabel();
    if (IsVisible(label)) {
        if (name_.empty()) {
            label.FadeTo(0, kMessageFadeFrames);
            state_ = &CMessageNameCommand::WaitFade;
        } else if (label.GetText() == name_ && !refresh_) {
            state_ = &CMessageNameCommand::FinishNow;
        } else {
            label.FadeTo(0, kMessageFadeFrames);
            state_ = &CMessageNameCommand::FadeOutThenShow;
        }
        return;
    }
    if (name_.empty()) {
        state_ = &CMessageNameCommand::FinishNow;
        return;
    }
    Show(window);
}

// Reached only with the plate hidden or its fade-out done, so the text does not change in view.
// The speaker table is consulted now, not when the markup is parsed.
void CMessageNameCommand::Show(CMessageWindow& window)
{
    CGuiLabel& label = window.GetNameLabel();
    label.SetText(GetSpeakerDisplayName(name_, table_), "large");
    label.FadeTo(255, kMessageFadeFrames);
    state_ = &CMessageNameCommand::WaitFade;
}

void CMessageNameCommand::FadeOutThenShow(CMessageWindow& window)
{
    if (window.GetNameLabel().IsFadeDone())
        Show(window);
}

// Serves the final fade in both directions, in after Show and out for an empty name.
void CMessageNameCommand::WaitFade(CMessageWindow& window)
{
    if (window.GetNameLabel().IsFadeDone())
        ReleaseHandle();
}

// ---- wait, button, page end, clear ----

void CMessageWaitCommand::Step(CMessageWindow& window)
{
    // With 3 frames the command ends on its third step; zero or a negative count ends it on the
    // first.
    if (SkipHeld(window) || --frames_ <= 0)
        ReleaseHandle();
}

// Only the first character counts, and its case matters: "Bx" gives 0x20, but "b" falls to the
// default 0x10.
std::uint16_t CMessageButtonCommand::MaskOfLetter(const std::string& value)
{
    switch (value.empty() ? 'A' : value[0]) {
    case 'B':
        return 0x20;
    case 'C':
        return 0x40;
    case 'D':
        return 0x80;
    default:
        return 0x10;
    }
}

// The window draws the icon for as long as this reference keeps the indicator alive.
void CMessageButtonCommand::Start(CMessageWindow& window) { indicator_ = window.StartButtonIndicator(); }

void CMessageButtonCommand::Step(CMessageWindow& window)
{
    bren::CInputDevice& input = window.GetInput();
    std::uint16_t pressed = input.GetButtonEdges(true);
    // Skip held with confirm held long runs through the pages.
    if ((mask_ & kPadConfirm) && (input.GetPadWord(0) & kPadSkip)) {
        const std::uint16_t held = input.GetHeldPadButtons(10);
        if (held & kPadConfirm)
            pressed = static_cast<std::uint16_t>(pressed | held);
    }
    // The token is asked for last, so a step without a matching button does not use it up, and one
    // press cannot satisfy two waiting commands in the same frame.
    if ((pressed & mask_) == 0 || !window.TakeButtonToken())
        return;
    indicator_.release();
    PlaySe(kSeMessageNext);
    ReleaseHandle();
}

// The inner button command is stepped by hand, and its released handle is the sign that confirm
// was pressed. The clear is only marked as pending, so the finished page stays readable until the
// next text begins to type.
void CMessagePageEndCommand::Step(CMessageWindow& window)
{
    button_.Step(window);
    if (button_.IsAlive())
        return;
    window.SetClearPending();
    ReleaseHandle();
}

void CMessageClearCommand::Start(CMessageWindow& window)
{
    window.GetNameLabel().FadeTo(0, kMessageFadeFrames);
    window.GetTextLabel().FadeTo(0, kMessageFadeFrames);
}

// The text goes only after both fades are done, so it does not vanish while still in view.
void CMessageClearCommand::Step(CMessageWindow& window)
{
    if (!window.GetNameLabel().IsFadeDone() || !window.GetTextLabel().IsFadeDone())
        return;
    window.ClearPendingText();
    ReleaseHandle();
}

// ---- switch ----

CMessageSwitchCommand::CMessageSwitchCommand(bren::CScriptState* state, const std::string& header,
                                             std::int32_t pageSize, bool cancelable)
    : scriptState_(state), header_(header), pageSize_(std::clamp(pageSize, 1, kMaxChoicePageSize)),
      cancelable_(cancelable)
{
    // The state owns the witness through its waiting list while the switch keeps just a handle, so
    // neither keeps the other alive. Without a state there is no handle, and SetResult writes
    // nothing.
    if (state != nullptr) {
        bren::ref_object<CStateWitness> witness(new CStateWitness());
        stateAlive_ = witness->GetHandle();
        state->AddWaiting(bren::ref_object<bren::CHandleObject>(witness));
    }
}

// A switch destroyed before its state releases the witness, so the state does not go on waiting
// for it. If the state ended first, the handle has no target and nothing is left to do.
CMessageSwitchCommand::~CMessageSwitchCommand()
{
    // The state drops the witness on its next tick.
    if (bren::CHandleObject* witness = bren::GetHandleTarget(stateAlive_))
        witness->ReleaseHandle();
}

void CMessageSwitchCommand::Start(CMessageWindow& window)
{
    CMessageChoiceList& list = window.GetChoiceList();
    // The list belongs to the window and may still hold the rows of an earlier switch.
    list.Clear();
    for (const std::string& choice : choices_)
        list.AppendItem(ListItemRef(new CGuiTextItem(choice, 0, 2, "large")));
    const std::int32_t count = static_cast<std::int32_t>(choices_.size());
    const std::int32_t rowHeight = count > 0 ? list.GetItem(0)->GetHeight() : 0;
    // With 15 choices and a page size of 12, 12 rows are visible and the arrows appear.
    // SizeToContent must come before the height is cut to those rows, and the centring after both,
    // since it uses the final size.
    const std::int32_t visible = std::min(count, pageSize_);
    list.SetShowArrows(count > pageSize_);
    list.SizeToContent();
    list.SetContentHeight(visible * rowHeight);
    list.SetPosition(bren::CenterOffset(640, list.GetWidth()), bren::CenterOffset(480, list.GetHeight()));
    list.Select(window.TakeReservedIndex());

    std::string header = window.TakeReservedHeader();
    // A header reserved in the window takes precedence over the one from the markup.
    if (header.empty())
        header = header_;
    if (!header.empty()) {
        CGuiLabel& label = window.GetHeaderLabel();
        label.SetText(header, "large");
        SIZE size{0, 0};
        label.GetTextSprite().GetTextSize(size, -1);
        label.SetContentWidth(size.cx);
        // Sits 4 pixels above the list, so the list needs its final position first; the width was
        // measured from the text just set.
        label.SetPosition(bren::CenterOffset(640, label.GetWidth()), list.GetY() - label.GetHeight() - 4);
        label.FadeTo(255, kMessageFadeFrames);
    }
    list.FadeTo(255, kMessageFadeFrames);
    state_ = &CMessageSwitchCommand::WaitShown;
}

// Input is not read until the list has faded in, so a press during the fade picks nothing.
void CMessageSwitchCommand::WaitShown(CMessageWindow& window)
{
    if (window.GetChoiceList().IsFadeDone())
        state_ = &CMessageSwitchCommand::Choose;
}

// Confirm is tested first and wins over skip. Skip on a switch that cannot be cancelled falls
// through to the cursor keys. The result is written at the moment of choice, but the handle goes
// only after the fade-out, so a script woken by it finds "g_switch" already set.
void CMessageSwitchCommand::Choose(CMessageWindow& window)
{
    CMessageChoiceList& list = window.GetChoiceList();
    const std::uint32_t bits = GetMenuInput(window.GetInput(), true, true);
    if (bits & kPadConfirm) {
        PlaySe(kSeMessageNext);
        SetResult(list.GetCurrentIndex());
    } else if ((bits & kPadSkip) && cancelable_) {
        PlaySe(kSeBack);
        SetResult(-1);
    } else {
        if (list.HandleCursorKeys(bits, true))
            PlaySe(kSeCursor);
        return;
    }
    window.GetHeaderLabel().FadeTo(0, kMessageFadeFrames);
    list.FadeTo(0, kMessageFadeFrames);
    state_ = &CMessageSwitchCommand::Closing;
}

void CMessageSwitchCommand::Closing(CMessageWindow& window)
{
    if (window.GetChoiceList().IsFadeDone())
        ReleaseHandle();
}

void CMessageSwitchCommand::SetResult(std::int32_t value)
{
    // The plain state pointer may dangle after a scene change, so the handle has to be checked
    // before it is used.
    if (scriptState_ == nullptr || !stateAlive_)
        return;
    lua_State* L = scriptState_->GetState();
    lua_pushnumber(L, static_cast<lua_Number>(value));
    lua_setglobal(L, "g_switch");
}

// ---- parser ----

bool CMessageParser::Parse(bren::CScriptState* state, const char* text, int length)
{
    // Set before the reader runs, because a switch element takes the state in its constructor. The
    // commands, the speed and the last switch are not reset here, so one parser object serves one
    // text.
    state_ = state;
    pageOpen_ = false;
    // The reader is not told the block is final: an unclosed root shows what came before it.
    const int status = CXmlReader::Parse(text, length, false);
    // Failures kept by RunGuarded inside the callbacks surface here, after the reader has
    // returned. If the status is not 1, the commands read so far remain in the list without an end
    // command.
    RethrowFailure();
    if (status != 1)
        return false;
    bren::ref_object<CMessageEndCommand> end(new CMessageEndCommand());
    completion_ = end->GetHandle();
    commands_.push_back(MessageCommandRef(end));
    return true;
}

void CMessageParser::OnStartElement(const char* name, const char** attributes)
{
    RunGuarded([&] {
        if (std::strcmp(name, "page") == 0) {
            pageOpen_ = true;
        } else if (std::strcmp(name, "name") == 0) {
            std::string value;
            GetAttribute(attributes, "value", value);
            Append(new CMessageNameCommand(value));
        } else if (std::strcmp(name, "speed") == 0) {
            std::int32_t frames = -1;
            // Kept until the element closes, when its text is appended; a missing or unreadable
            // frame gives -1 and so the default speed.
            speed_ = GetAttributeInt(*this, attributes, "frame", frames) ? frames : -1;
        } else if (std::strcmp(name, "clear") == 0) {
            Append(new CMessageClearCommand());
        } else if (std::strcmp(name, "wait") == 0) {
            std::string value;
            std::int32_t frames = 0;
            // A readable frame count wins over a button. With neither attribute the element adds
            // no command.
            if (GetAttribute(attributes, "frame", value) && bren::ParseInt(value.c_str(), frames))
                Append(new CMessageWaitCommand(frames));
            else if (GetAttribute(attributes, "button", value))
                Append(new CMessageButtonCommand(CMessageButtonCommand::MaskOfLetter(value)));
        } else if (std::strcmp(name, "switch") == 0) {
            // INT_MAX stands for no page size in the markup; the switch's constructor brings it
            // down to 12.
            std::int32_t pageSize = INT_MAX;
            if (!GetAttributeInt(*this, attributes, "pagesize", pageSize))
                pageSize = INT_MAX;
            bool cancelable = false;
            if (!GetAttributeBool(*this, attributes, "cancelable", cancelable))
                cancelable = false;
            std::string header;
            GetAttributeStringDefault(*this, attributes, "header", header, "");
            // The switch takes its place in the list now and is also remembered, so the case
            // elements that follow can still add choices to it. A later switch takes over that
            // role.
            switch_ = bren::ref_object<CMessageSwitchCommand>(new CMessageSwitchCommand(state_, header, pageSize, cancelable));
            commands_.push_back(MessageCommandRef(switch_));
        }
    });
}

// Text ahead of a child element becomes a command of its own, which keeps the order: a page with
// "Hello", a wait and "bye" gives text, wait, text, page end. Text outside a page is dropped.
bool CMessageParser::OnTextBeforeStart(const char*, const std::string& text)
{
    RunGuarded([&] {
        if (pageOpen_)
            Append(new CMessageTextCommand(text, -1));
    });
    return true;
}

bool CMessageParser::OnTextBeforeEnd(const char* name, const std::string& text)
{
    RunGuarded([&] {
        if (std::strcmp(name, "page") == 0) {
            // Added even when the text is empty, and ahead of the page end, so the wait for
            // confirm comes after the last words.
            Append(new CMessageTextCommand(text, -1));
            Append(new CMessagePageEndCommand());
            pageOpen_ = false;
        } else if (std::strcmp(name, "speed") == 0) {
            Append(new CMessageTextCommand(text, speed_));
        } else if (std::strcmp(name, "case") == 0) {
            // A case before any switch has nothing to join.
            if (switch_)
                switch_->AddChoice(text);
        }
    });
    return true;
}

} // namespace thv
