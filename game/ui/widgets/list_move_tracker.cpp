/*
 * Runs a small state machine on heldFrames_: 0 is idle, a press starts a move at 1, held frames
 * count up, and a release ends the move and picks one of three release hooks.
 */
#include "game/ui/widgets/list_move_tracker.h"

#include "framework/app/input_device.h"
#include "game/app/game_data.h"

namespace thv {

bool CListMoveTracker::Process(const bren::CInputDevice& device, CGuiListBase& list)
{
    const bool pressed = (device.GetButtonEdges(true) & kDecide) != 0;
    const bool released = (device.GetButtonEdges(false) & kDecide) != 0;
    const bool held = (device.GetPadWord(0) & device.GetPadWord(1) & kDecide) != 0;
    if (pressed && heldFrames_ == 0) {
        heldFrames_ = 1;
        list.ToggleMove(true, -1);
        OnPress(list);
    } else if (heldFrames_ > 0) {
        // Still on the anchor row means nothing was dragged, so the move ends without commit. A
        // count of 14 makes it a short release, 15 a long one.
        if (released && list.GetCurrentIndex() == list.GetMoveAnchor()) {
            list.ToggleMove(false, -1);
            if (heldFrames_ < kLongPress)
                OnShortRelease(list);
            else
                OnLongRelease(list);
            heldFrames_ = 0;
        } else if (released) {
            const IndexPair result = list.ToggleMove(true, -1);
            OnMovedRelease(list, result);
            heldFrames_ = 0;
        } else if (held) {
            ++heldFrames_;
        }
    }
    if (pressed || released || held)
        return true;
    heldFrames_ = 0;
    return false;
}

void CListMoveTracker::OnPress(CGuiListBase&) { PlaySe(kSePickUp); }

void CListMoveTracker::OnMovedRelease(CGuiListBase&, IndexPair) { PlaySe(kSeDrop); }

void CListMoveTracker::OnLongRelease(CGuiListBase&) { PlaySe(kSeDrop); }

} // namespace thv
