/*
 * Holds one skin name in a function-local static, built on first use, even during static
 * initialisation.
 */
#include "game/ui/window_skin.h"

namespace thv {

namespace {
std::string& Skin()
{
    static std::string name;
    return name;
}
} // namespace

void SetDefaultWindowSkin(const std::string& name) { Skin() = name; }
const std::string& GetDefaultWindowSkin() { return Skin(); }

} // namespace thv
