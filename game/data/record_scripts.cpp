#include "game/data/record_scripts.h"

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"

namespace thv {

namespace {

// Copies the string on top of the finished run's stack.
class CScriptTextResult : public bren::CScriptCallback {
public:
    explicit CScriptTextResult(std::string& text) : text_(text) {}
    void OnScriptFinished(bren::CScriptState& state, int stackBase) override
    {
        lua_State* L = state.GetState();
        if (lua_gettop(L) > stackBase && lua_type(L, -1) == LUA_TSTRING) {
            std::size_t size = 0;
            const char* bytes = lua_tolstring(L, -1, &size);
            text_.assign(bytes, size);
        }
    }

private:
    std::string& text_;
};

} // namespace

std::string RunTextScript(CPlayer* player, bren::CScriptChunk& script, const std::string& defaultText)
{
    // An empty script is a failure here: the default stands.
    if (script.IsEmpty())
        return defaultText;
    std::string text;
    if (!player->RunScript(script, bren::ref_object<bren::CScriptCallback>(new CScriptTextResult(text))))
        return defaultText;
    return text;
}

} // namespace thv
