#pragma once
// The settings files the game needs, as the sample ships them: written into an installation that
// lacks one when no settings tool is there to make it.
#include <string>

namespace thv {

// The default text of "setting.ini" or "input00.ini"; null for any other name.
const char* DefaultSettingsText(const std::string& name);

} // namespace thv
