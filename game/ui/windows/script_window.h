#pragma once
// The frame every full-screen window that a script opens is built on (shop, depot, dictionary,
// job windows and the rest): a modal window whose main group (the sprite holder base) is updated
// and drawn every frame, a state handler run once a frame, the shared reading of the window's own
// input, the help ticker, description box and page arrows at their fixed places, the closing fade
// and the refusal notices. The head-up display drives the window as its current one; a script
// waits on it by the id its opener registered.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "game/app/sound_effects.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/game_task.h"
#include "game/ui/windows/modal_window.h"

namespace thv {

class CPlayerBase;
class CInfoPanel;
class CItemSlotRow;
class CGuiSlotPanel;

// Command bits of the windows (CInputDevice::GetCommandBits and GetMenuInput).
enum : std::uint32_t {
    kCommandUp = 0x1,
    kCommandDown = 0x2,
    kCommandLeft = 0x4,
    kCommandRight = 0x8,
    kCommandDirections = 0xF,
    kCommandConfirm = 0x10,
    kCommandCancel = 0x20,
    kCommandThird = 0x40,
    kCommandLeave = 0x100,
    kCommandPageBack = 0x200,
    kCommandPageForward = 0x400,
};

// Places on the 640 x 480 screen.
struct WindowLayout {
    static constexpr std::int32_t kTickerWidth = 512;
    static constexpr std::int32_t kTickerHeight = 32;
    static constexpr std::int32_t kDescriptionWidth = 476;
    static constexpr std::int32_t kDescriptionHeight = 84;
    static constexpr std::int32_t kGap = 4;
    static constexpr std::int32_t kColumnWidth = 256;
    static constexpr std::int32_t kSelectorHeight = 32;

    static std::int32_t TickerX();       // 64
    static std::int32_t DescriptionX();  // 82
    static std::int32_t DescriptionY();  // 396
    // The top of content of that height centred between the ticker and the page arrows.
    static std::int32_t ContentTop(std::int32_t contentHeight, std::int32_t arrowsHeight);
    // One column of the column width centred (192); two columns start at 64 and 320.
    static std::int32_t SingleColumnX();
    static std::int32_t LeftColumnX() { return TickerX(); }
    static std::int32_t RightColumnX() { return TickerX() + kColumnWidth; }
};

// The first direction bit in the order up, down, left, right moves the slot board's cursor.
void MoveSlotCursor(CGuiSlotPanel& board, std::uint32_t bits);

class CScriptWindow : public CModalWindow, public CSpriteHolder {
public:
    using State = void (CScriptWindow::*)();

    explicit CScriptWindow(CPlayerBase& player);
    ~CScriptWindow() override;

    CPlayerBase& GetPlayer() const { return *player_; }

    // Runs the state handler, then the per-frame update of every widget of the main group.
    void Update() override;
    // Draws the main group in the order it was filled, then the window's overlays.
    void Draw(std::int32_t x, std::int32_t y) override;

    template <class W>
    void SetState(void (W::*state)())
    {
        state_ = static_cast<State>(state);
    }
    template <class W>
    bool IsState(void (W::*state)()) const
    {
        return state_ == static_cast<State>(state);
    }

    // The cancel of the top state: the main group fades out over 4 frames, then the window
    // releases itself (OnClosing).
    void BeginClose();
    // Waits for the first widget of the main group to finish its fade (an empty group has), then
    // closes the window.
    void OnClosing();

    // The help ticker, description box and page arrows of the frame: made here, placed at their
    // fixed places; the window adds them to its groups in its own order.
    static bren::ref_object<CGuiTickerLabel> MakeHelpTicker(const std::string& text);
    static bren::ref_object<CGuiLabel> MakeDescriptionBox();
    // Directly above the description box, as wide; hidden at first.
    static bren::ref_object<CGuiPageArrows> MakePageArrows();

protected:
    // Extras drawn after the main group (description page, slot board, child windows).
    virtual void DrawOverlays() {}
    // Called when the closing fade has ended, before the window releases itself.
    virtual void OnClosed() {}

    State GetStateHandler() const { return state_; }
    void SetStateHandler(State state) { state_ = state; }

    // Polls the window's device and reads new presses, the directions repeating after 10 frames.
    std::uint32_t ReadCommands();
    // The same with Page Up and Page Down as 0x4 and 0x8 and the held page buttons.
    std::uint32_t ReadMenuCommands();

    // A refusal: sound 25, with a notice of the text (kind 0, the flags) when there is one.
    void Refuse(const std::string& text = std::string(), std::int32_t flags = 2);
    // A notice without sound.
    void Notify(const std::string& text, std::int32_t flags);

private:
    CPlayerBase* player_;
    State state_ = nullptr;
};

// The description pages of the current row of a window's list: the page index, stepped by the
// page buttons with wrap-around, and the page drawn inside the description box.
class CDescriptionPager {
public:
    std::int32_t GetPage() const { return page_; }
    void Reset() { page_ = 0; }
    // 0x200 back, 0x400 forward through the current row's page count, wrapping; sound 4 when the
    // page changed. Without pages (no row) the page becomes 0. The arrows show only for two pages
    // or more. Whether the page changed.
    bool Turn(std::uint32_t bits, std::int32_t pageCount, CGuiPageArrows& arrows);
    // Shows the arrows (faded) for two pages or more, hides them otherwise.
    static void ShowArrows(std::int32_t pageCount, CGuiPageArrows& arrows);
    // The page count of a row, 0 for none.
    static std::int32_t PageCount(CItemSlotRow* row);
    // The row's page at the index (set back to 0 when not below the page count) inside the box.
    void Draw(CItemSlotRow* row, CGuiLabel& box);
    // The page a row shows while the index is kept: its last page when the index is past it.
    std::int32_t ShownPage(CItemSlotRow* row) const;
    // The row's shown page inside the box; the index stays as it is.
    void DrawKeepingIndex(CItemSlotRow* row, CGuiLabel& box);
    // A page of an item inside the box (slot descriptions); nothing for none.
    void DrawItemPage(CInfoPanel* page, CGuiLabel& box);

private:
    std::int32_t page_ = 0;
};

} // namespace thv
