#pragma once
// The frame of the online windows: the window's own input is polled once every frame, whatever
// the state, so a press made while a request ran is read as new when the state first looks.
#include <cstdint>

#include "game/app/game_data.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/windows/script_window.h"

namespace thv {

class COnlineWindow : public CScriptWindow {
public:
    using CScriptWindow::CScriptWindow;

    void Update() override
    {
        PollMenuInput(GetInput());
        CScriptWindow::Update();
    }

protected:
    // This frame's new presses, the directions repeating after 10 frames.
    std::uint32_t Commands() { return GetInput().GetCommandBits(true, 10); }
    // The same with the page keys and the held page buttons.
    std::uint32_t MenuCommands() { return GetMenuInput(GetInput(), true, true); }
};

} // namespace thv
