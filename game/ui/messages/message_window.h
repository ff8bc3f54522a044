#pragma once
// The conversation box of the head-up display: a text panel along the bottom of the screen, a
// speaker-name plate above it, a choice list with an optional header in the middle, and a
// blinking button icon. It runs a queue of message commands strictly one after another; every
// call returns a handle that empties when its part of the queue has been shown.
#include <cstdint>
#include <list>
#include <string>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/ui/messages/message_markup.h"
#include "game/ui/messages/msg_file.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"

namespace bren {
class CScriptState;
}

namespace thv {

// The text panel: its text starts at the inner corner + (8, 10) with a 16-pixel line pitch; line
// breaks come from the text.
class CMessageTextLabel : public CGuiLabel {
public:
    using CGuiLabel::CGuiLabel;
    void DrawContent() override;
};

// The choice list, whose scroll arrows show only when the choices need more than a page.
class CMessageChoiceList : public CGuiList {
public:
    CMessageChoiceList() : CGuiList(true, true, 0, 0, 0, 0) {}
    void SetShowArrows(bool on) { showArrows_ = on; }
    bool GetShowArrows() const { return showArrows_; }
};

class CMessageWindowBase {
public:
    virtual ~CMessageWindowBase() = default;
    // Reads the window's own input device (once a frame while something is queued).
    virtual void PollInput() {}
};

class CMessageWindow : public CMessageWindowBase {
public:
    static constexpr std::size_t kRecentFiles = 6;
    static constexpr std::int32_t kTextWidth = 476;
    static constexpr std::int32_t kTextInnerHeight = 84;
    static constexpr std::int32_t kNameInnerWidth = 196;
    static constexpr std::int32_t kLabelInnerHeight = 16;

    // The owner's input device is copied once; the copy is put into state 7.
    CMessageWindow(void* owner, const bren::CInputDevice& ownerInput);
    ~CMessageWindow() override;
    CMessageWindow(const CMessageWindow&) = delete;
    CMessageWindow& operator=(const CMessageWindow&) = delete;

    void PollInput() override;
    virtual void Update();
    virtual void Draw(std::int32_t x, std::int32_t y);

    // The key's text from file name + ".msg" (through the six recent files and the cache "msg"),
    // queued. A key that no file of the include tree holds throws CNullPointerException; a file
    // that cannot be loaded is logged ("Failed Say:") and answers an empty handle.
    bren::HandleEntry Say(bren::CScriptState* state, const std::string& fileName, const std::string& key);
    // Parses the markup and queues its commands (the first starts at once on an idle queue); an
    // empty handle, and nothing queued, when it does not parse.
    bren::HandleEntry Enqueue(bren::CScriptState* state, const char* text, std::size_t length);
    // Queues a clear command (started at once on an idle queue).
    bren::HandleEntry Clear();
    void SetReservedIndex(std::int32_t index) { reservedIndex_ = index; }
    void SetReservedHeader(const std::string& header) { reservedHeader_ = header; }
    // True while ordinary characters are being typed.
    bool IsPrinting() const;

    // What the commands use.
    CGuiLabel& GetNameLabel() { return *nameLabel_; }
    CMessageTextLabel& GetTextLabel() { return *textLabel_; }
    CGuiLabel& GetHeaderLabel() { return *headerLabel_; }
    CMessageChoiceList& GetChoiceList() { return *choiceList_; }
    bren::CInputDevice& GetInput() { return input_; }
    bren::ref_object<std::uint8_t> GetPrintingFlag() const { return printing_; }
    bool TakeButtonToken();
    void SetClearPending() { clearPending_ = true; }
    void ClearPendingText();
    std::int32_t TakeReservedIndex();
    std::string TakeReservedHeader();
    bren::ref_object<CButtonIndicator> StartButtonIndicator();

    // Tests and diagnostics.
    void* GetOwner() const { return owner_; }
    std::size_t GetQueueLength() const { return queue_.size(); }
    const std::list<MsgRef>& GetRecentFiles() const { return recent_; }
    // The indicator counter while a button command waits, else null.
    CButtonIndicator* GetButtonIndicator() const;
    const bren::CSprite2D& GetButtonIcon() const { return buttonIcon_; }

private:
    MsgRef FindRecentFile(const std::string& fullName);
    // Removes finished commands from the front and starts the next; steps the live front one.
    void RunQueue();
    void StartCaught(CMessageCommand& command);

    std::list<MessageCommandRef> queue_;
    void* owner_;
    bren::CInputDevice input_;
    std::list<MsgRef> recent_;
    bren::ref_object<CGuiLabel> nameLabel_;
    bren::ref_object<CMessageTextLabel> textLabel_;
    bren::ref_object<CGuiLabel> headerLabel_;
    bren::ref_object<CMessageChoiceList> choiceList_;
    bren::HandleEntry buttonIndicator_;
    bren::CSprite2D buttonIcon_;
    bren::ref_object<std::uint8_t> printing_;
    std::int32_t reservedIndex_ = 0;
    std::string reservedHeader_;
    bool buttonToken_ = true;
    bool clearPending_ = false;
};

} // namespace thv
