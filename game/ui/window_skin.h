#pragma once
// Stand-in: the game widget toolkit's skin handling replaces this name holder.
// The process-wide default window skin of the game's widgets.
#include <string>

namespace thv {

void SetDefaultWindowSkin(const std::string& name);
const std::string& GetDefaultWindowSkin();

} // namespace thv
