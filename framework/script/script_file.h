#pragma once
// Where script files come from: the game's media mount list.
#include <string>

#include "framework/io/stream.h"

namespace bren {

// Opens a data file by name; an empty handle when no provider has it.
using ScriptFileOpener = StreamRef (*)(const std::string& name);

// The game installs its resource opener (the mount list) at start-up; until then no script file
// is found.
void SetScriptFileOpener(ScriptFileOpener opener);

// The named script file, or an empty handle when it is not found.
StreamRef OpenScriptFile(const std::string& name);

} // namespace bren
