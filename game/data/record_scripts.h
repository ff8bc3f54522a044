#pragma once
// The text scripts that table records carry (an rpt record's info, a hero's name) answer the
// string they return; deciding scripts run through CPlayer::RunScript.
#include <string>

namespace bren {
class CScriptChunk;
}

namespace thv {

class CPlayer;

// The string the script returns; the default when the script is empty or fails.
std::string RunTextScript(CPlayer* player, bren::CScriptChunk& script, const std::string& defaultText);

} // namespace thv
