#pragma once
// The slide-in menus of the field: a framed list with a framed title on top, anchored to the
// bottom-left corner, sliding in from 32 pixels to the left while fading in, driven by a copy of
// the player's input device. The side menu is the first of them: it picks one of the hero's five
// containers and opens the container menu on it.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CPlayerBase;
class CBagMenu;

class CMenuPanel {
public:
    virtual ~CMenuPanel() = default;
    virtual bool IsShown() const = 0;
    virtual bool IsHiddenOrHiding() const = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual void Update() = 0;
    virtual void Draw() = 0;
};

class CSlideMenu : public CMenuPanel {
public:
    static constexpr std::int32_t kSlide = 32;
    static constexpr std::int32_t kSlideFrames = 5;

    CSlideMenu(const bren::CInputDevice& device, const std::string& title, std::int32_t width, std::int32_t rows,
               std::int32_t rowHeight, std::int32_t titleHeight);

    bool Open() override;
    bool Close() override;
    void Update() override;
    void Draw() override;
    virtual void Reset();

    bren::CInputDevice& GetInput() { return *input_; }
    CGuiLabel& GetTitle() { return *title_; }
    CGuiListBase& GetList() { return *list_; }

protected:
    // Menu input: the command bits with the keyboard, hold threshold 10.
    std::uint32_t PollCommandBits();
    // A subclass with its own list puts it in place of the plain one.
    void ReplaceList(const bren::ref_object<CGuiListBase>& list, std::int32_t innerHeight);
    void PlaceList(std::int32_t innerHeight);

    bren::ref_object<bren::CInputDevice> input_;
    bren::ref_object<CGuiLabel> title_;
    bren::ref_object<CGuiListBase> list_;
};

// How the field menus read their device once a frame: a poll; tests feed pad words here.
std::function<void(bren::CInputDevice&)>& MenuInputPoll();
void PollMenuInput(bren::CInputDevice& device);

// Suspends a character's input device for 4 frames, so a press that closed a menu does not act.
void SuspendCharacterInput(CPlayerBase& player);

class CSideMenu : public CSlideMenu {
public:
    explicit CSideMenu(CPlayerBase* owner);
    ~CSideMenu() override;

    bool IsShown() const override;
    bool IsHiddenOrHiding() const override;
    bool IsHidden() const override;
    bool IsOpen() const override { return state_ == &CSideMenu::HandleInput; }
    bool Open() override;
    bool Close() override;
    void Update() override;
    void Draw() override;
    void Reset() override;

    CPlayerBase& GetPlayer() { return *owner_; }
    const bren::ref_object<CBagMenu>& GetSubMenu() const { return subMenu_; }
    bool IsIdle() const { return state_ == nullptr; }
    bool IsOpening() const { return state_ == &CSideMenu::WaitOpened; }
    bool IsClosing() const { return state_ == &CSideMenu::WaitHidden; }

private:
    void HandleInput();
    void WaitOpened();
    void WaitHidden();

    CPlayerBase* owner_;
    bren::ref_object<CBagMenu> subMenu_;
    void (CSideMenu::*state_)() = nullptr;
};

} // namespace thv
