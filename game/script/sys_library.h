#pragma once
// The script library "sys" in a game script state. So far it holds what the media registration
// script needs: "registresource" (folder, name) mounts an archive.
namespace bren {
class CScriptState;
}

namespace thv {

// Opens the base, math, string and table libraries and the "sys" table.
void OpenSysLibrary(bren::CScriptState& state);

} // namespace thv
