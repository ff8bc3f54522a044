/*
 * Logs a request for the arena list window with its arguments in quotes and answers an empty
 * WindowRef; the player is not used.
 */
#include "game/ui/window_stand_ins.h"

#include "framework/core/log.h"
#include "framework/core/text.h"

namespace thv {

namespace {

std::string Quoted(const std::vector<std::string>& texts)
{
    std::string out;
    // The texts a and b become "a", "b", and an empty list gives an empty string.
    for (const std::string& text : texts)
        out += (out.empty() ? "\"" : ", \"") + text + "\"";
    return out;
}

} // namespace

WindowRef ArenaListWindowStandIn(CPlayer&, const std::string& first, const std::string& second,
                                 const std::vector<std::string>& more)
{
    bren::WriteLog("arena list window not built yet (" + Quoted({first, second}) + ", [" + Quoted(more) + "])");
    return WindowRef();
}


} // namespace thv
