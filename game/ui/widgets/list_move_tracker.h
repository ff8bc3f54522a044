#pragma once
// Tells a short press of the decide button (choose the row) from holding it while the cursor
// moves (drag the row elsewhere). The owner hands it the input and the list each frame before
// its own key handling and skips its keys while Process answers true.
#include <cstdint>

#include "game/ui/widgets/gui_list.h"

namespace bren {
class CInputDevice;
}

namespace thv {

class CListMoveTracker {
public:
    // Pad button of the decide command.
    static constexpr std::uint16_t kDecide = 0x10;
    // Held frames from which a release counts as a long press.
    static constexpr std::int32_t kLongPress = 15;

    virtual ~CListMoveTracker() = default;
    virtual void Reset() { heldFrames_ = 0; }
    // True when the decide button was pressed, released or held this frame.
    virtual bool Process(const bren::CInputDevice& device, CGuiListBase& list);
    virtual void OnPress(CGuiListBase& list);
    virtual void OnMovedRelease(CGuiListBase& list, IndexPair result);
    virtual void OnShortRelease(CGuiListBase&) {}
    virtual void OnLongRelease(CGuiListBase& list);

    std::int32_t GetHeldFrames() const { return heldFrames_; }

private:
    std::int32_t heldFrames_ = 0;
};

} // namespace thv
