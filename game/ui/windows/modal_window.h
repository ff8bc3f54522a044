#pragma once
// The windows the game opens over play. A CWindowTask is what the head-up display keeps as its
// one current window and drives once a frame; it is finished when it has released its own
// handle. Most windows are CModalWindows, which read a copy of the opener's input device that
// starts with everything held, so the press that opened them cannot act in them. The caution
// dialog is the smallest: a framed text in the middle of the screen that closes on decide or
// cancel.
#include <climits>
#include <cstdint>
#include <string>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "framework/script/handle_object.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/game_task.h"

namespace thv {

class CPlayerBase;

class CWindowTask : public bren::CHandleObject {
public:
    // Windows with the top layer draw after every other element of the display.
    static constexpr std::int32_t kTopLayer = INT_MAX;

    virtual std::int32_t GetLayer() const { return 0; }
    virtual bool IsFinished() const { return IsReleased(); }
    virtual void Update() {}
    // The two arguments are the display's; windows ignore them.
    virtual void Draw(std::int32_t, std::int32_t) {}
    virtual void RequestClose() {}
};

using WindowRef = bren::ref_object<CWindowTask>;

class CModalWindow : public CWindowTask {
public:
    // Copies the owner's input device (name and bindings), reads it with every key and pad word
    // held; the owner's own device is not touched.
    CModalWindow(void* owner, const bren::CInputDevice& ownerInput);
    ~CModalWindow() override;

    void* GetOwner() const { return owner_; }
    bren::CInputDevice& GetInput() { return input_; }

private:
    void* owner_;
    bren::CInputDevice input_;
};

class CCautionWindow : public CModalWindow, public CSpriteHolder {
public:
    CCautionWindow(void* owner, const bren::CInputDevice& ownerInput, const std::string& text, const std::string& skin,
                   std::int32_t layer);
    ~CCautionWindow() override;

    static bren::ref_object<CCautionWindow> Create(void* owner, const bren::CInputDevice& ownerInput,
                                                   const std::string& text, const std::string& skin = "wnd00",
                                                   std::int32_t layer = kTopLayer);

    std::int32_t GetLayer() const override { return layer_; }
    void Update() override;
    void Draw(std::int32_t, std::int32_t) override;

    CGuiLabel& GetLabel() { return label_; }
    bool IsClosing() const { return state_ == &CCautionWindow::Closing; }

private:
    void WaitInput();
    void Closing();

    CGuiLabel label_;
    std::int32_t layer_;
    void (CCautionWindow::*state_)();
};

// The caution that the "opencaution" binding opens for a player: the window reads a copy of the
// player's input device. The binding hands it to the player's head-up display.
bren::ref_object<CCautionWindow> MakeCautionWindow(CPlayerBase& player, const std::string& text,
                                                   const std::string& skin = "wnd00",
                                                   std::int32_t layer = CWindowTask::kTopLayer);

} // namespace thv
