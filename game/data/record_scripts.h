#pragma once
// The scripts that table records carry: deciding scripts (conditions) answer a boolean, text
// scripts (an rpt record's info, a hero's name) answer the string they return.
#include <string>

namespace bren {
class CScriptChunk;
}

namespace thv {

class CPlayer;

// Stand-in: CPlayer::RunScript of the player object (issue 23) replaces this. True for an empty
// chunk; otherwise the chunk runs to its end in a temporary state with the player's condition
// libraries and g_player, and its boolean result is answered (true when it returns no boolean,
// false when it fails or yields). With a receiver, text receives the string the script returned
// (empty for any other value).
bool RunPlayerScript(CPlayer* player, bren::CScriptChunk& chunk, std::string* text = nullptr);

// The string the script returns; the default when the script is empty or fails.
std::string RunTextScript(CPlayer* player, bren::CScriptChunk& script, const std::string& defaultText);

} // namespace thv
