#pragma once
// Message markup: a small XML document ("page", "speed", "name", "wait", "clear", "switch",
// "case") read into message commands that the message window runs one after another, one step a
// frame. Each command is a handle object: it ends by releasing its own handle, which is how a
// script waiting on it learns that its part of the message has been shown.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/script/handle_object.h"

namespace bren {
class CScriptState;
}

namespace thv {

class CMessageWindow;

// Pad bits the commands read: the confirm button and the button that also skips text.
inline constexpr std::uint16_t kPadConfirm = 0x10;
inline constexpr std::uint16_t kPadSkip = 0x20;
inline constexpr std::int32_t kMessageFadeFrames = 4;
inline constexpr std::int32_t kDefaultTypingSpeed = 2;
inline constexpr std::int32_t kMaxChoicePageSize = 12;

class CMessageCommand : public bren::CHandleObject {
public:
    // While the command still holds its own handle.
    virtual bool IsAlive() const { return !IsReleased(); }
    virtual void Start(CMessageWindow&) {}
    virtual void OnRemoved(CMessageWindow&) {}
    virtual void Step(CMessageWindow&) {}
};

using MessageCommandRef = bren::ref_object<CMessageCommand>;

// Types its text into the text panel, one character (one or two bytes) every speed frames.
class CMessageTextCommand : public CMessageCommand {
public:
    // A negative speed is the default 2.
    CMessageTextCommand(const std::string& text, std::int32_t speed);
    void Start(CMessageWindow& window) override;
    void Step(CMessageWindow& window) override { (this->*state_)(window); }

    const std::string& GetText() const { return text_; }
    std::int32_t GetSpeed() const { return speed_; }

private:
    void WaitForPanel(CMessageWindow& window);
    void Type(CMessageWindow& window);
    void Done();

    std::string text_;
    std::int32_t speed_;
    std::size_t position_ = 0;
    std::int32_t countdown_ = 0;
    bren::ref_object<std::uint8_t> printing_;
    bool typing_ = false;
    void (CMessageTextCommand::*state_)(CMessageWindow&) = &CMessageTextCommand::Type;
};

// Shows a speaker name on the name plate ("!" looks it up in the speaker table, "$" refreshes an
// unchanged name).
class CMessageNameCommand : public CMessageCommand {
public:
    // The value with its prefix characters.
    explicit CMessageNameCommand(const std::string& value);
    void Start(CMessageWindow& window) override;
    void Step(CMessageWindow& window) override { (this->*state_)(window); }

    const std::string& GetName() const { return name_; }
    bool HasTableFlag() const { return table_; }
    bool HasRefreshFlag() const { return refresh_; }

private:
    void FinishNow(CMessageWindow&) { ReleaseHandle(); }
    void FadeOutThenShow(CMessageWindow& window);
    void WaitFade(CMessageWindow& window);
    void Show(CMessageWindow& window);

    std::string name_;
    bool table_ = false;
    bool refresh_ = false;
    void (CMessageNameCommand::*state_)(CMessageWindow&) = &CMessageNameCommand::FinishNow;
};

// Waits a number of frames (the skip button ends it at once).
class CMessageWaitCommand : public CMessageCommand {
public:
    explicit CMessageWaitCommand(std::int32_t frames) : frames_(frames) {}
    void Step(CMessageWindow& window) override;
    std::int32_t GetFrames() const { return frames_; }

private:
    std::int32_t frames_;
};

// The counter of the blinking button icon: the window draws the icon while one lives.
class CButtonIndicator : public bren::CHandleObject {
public:
    std::int32_t counter = 0;
};

// Waits for a button of its mask, taking the window's once-a-frame button token.
class CMessageButtonCommand : public CMessageCommand {
public:
    explicit CMessageButtonCommand(std::uint16_t mask) : mask_(mask) {}
    // "A" 0x10, "B" 0x20, "C" 0x40, "D" 0x80, anything else (an empty value too) 0x10.
    static std::uint16_t MaskOfLetter(const std::string& value);
    void Start(CMessageWindow& window) override;
    void Step(CMessageWindow& window) override;
    std::uint16_t GetMask() const { return mask_; }

private:
    std::uint16_t mask_;
    bren::ref_object<CButtonIndicator> indicator_;
};

// The end of a page: waits for confirm, then lets the next text start on an empty panel.
class CMessagePageEndCommand : public CMessageCommand {
public:
    CMessagePageEndCommand() : button_(kPadConfirm) {}
    void Start(CMessageWindow& window) override { button_.Start(window); }
    void Step(CMessageWindow& window) override;

private:
    CMessageButtonCommand button_;
};

// Fades out the name plate and the text panel.
class CMessageClearCommand : public CMessageCommand {
public:
    void Start(CMessageWindow& window) override;
    void Step(CMessageWindow& window) override;
};

// Offers a choice list; the row picked (-1 for a cancel) goes to the script's global "g_switch".
class CMessageSwitchCommand : public CMessageCommand {
public:
    // The page size is kept within 1 to 12.
    CMessageSwitchCommand(bren::CScriptState* state, const std::string& header, std::int32_t pageSize, bool cancelable);
    ~CMessageSwitchCommand() override;
    void AddChoice(const std::string& text) { choices_.push_back(text); }
    void Start(CMessageWindow& window) override;
    void Step(CMessageWindow& window) override { (this->*state_)(window); }

    const std::vector<std::string>& GetChoices() const { return choices_; }
    const std::string& GetHeader() const { return header_; }
    std::int32_t GetPageSize() const { return pageSize_; }
    bool IsCancelable() const { return cancelable_; }

private:
    void WaitShown(CMessageWindow& window);
    void Choose(CMessageWindow& window);
    void Closing(CMessageWindow& window);
    // Writes "g_switch" when the script state still lives.
    void SetResult(std::int32_t value);

    // Empties when the script state goes (a scene change before the choice).
    bren::HandleEntry stateAlive_;
    bren::CScriptState* scriptState_ = nullptr;
    std::string header_;
    std::int32_t pageSize_;
    bool cancelable_;
    std::vector<std::string> choices_;
    void (CMessageSwitchCommand::*state_)(CMessageWindow&) = &CMessageSwitchCommand::WaitShown;
};

// The last command of every parsed text: its handle empties when the window reaches it.
class CMessageEndCommand : public CMessageCommand {
public:
    void Start(CMessageWindow&) override { ReleaseHandle(); }
};

// Reads one markup text into commands.
class CMessageParser : public bren::CXmlReader {
public:
    // False when the reader rejects the text (the caller drops the commands).
    bool Parse(bren::CScriptState* state, const char* text, int length);
    // A handle to the final end command; empty before a successful parse.
    bren::HandleEntry GetCompletionHandle() const { return completion_; }
    std::vector<MessageCommandRef>& GetCommands() { return commands_; }

    void OnStartElement(const char* name, const char** attributes) override;
    bool OnTextBeforeStart(const char* name, const std::string& text) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

private:
    void Append(CMessageCommand* command) { commands_.push_back(MessageCommandRef(command)); }

    bren::CScriptState* state_ = nullptr;
    std::vector<MessageCommandRef> commands_;
    bool pageOpen_ = false;
    std::int32_t speed_ = -1;
    bren::ref_object<CMessageSwitchCommand> switch_;
    bren::HandleEntry completion_;
};

} // namespace thv
