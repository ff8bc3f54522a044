/*
 * Keeps one pause flag, reached only through its getter and setter.
 */
#include "game/ui/hud/hud_part.h"

namespace thv {

namespace {
bool g_pauseMenuOpen = false;
}

bool IsPauseMenuOpen() { return g_pauseMenuOpen; }

void SetPauseMenuOpen(bool open) { g_pauseMenuOpen = open; }

} // namespace thv
