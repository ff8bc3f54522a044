#pragma once
// Where script files come from: the media mount list.
#include <string>

#include "framework/io/stream.h"

namespace bren {

// The named script file, or an empty handle when it is not found.
StreamRef OpenScriptFile(const std::string& name);

} // namespace bren
