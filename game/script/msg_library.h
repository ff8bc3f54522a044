#pragma once
// The script library "msg": scripts show messages and choice lists in the player's message
// window through it and wait for them.
#include <string>
#include <vector>

namespace bren {
class CLuaState;
}

namespace thv {

// The choice list's tag text: a "switch" element (its header when not empty, "cancelable")
// with one "case" per row, as an XML document ("US-ASCII" when every byte is below 0x80, else
// "UTF-8"). False when it cannot be written.
bool BuildSwitchDocument(bool cancelable, const std::string& header, const std::vector<std::string>& rows,
                         std::string& out);

bool OpenMsgLibrary(bren::CLuaState& state);

} // namespace thv
