#include "game/ui/window_stand_ins.h"

#include "framework/core/log.h"
#include "framework/core/text.h"

namespace thv {

namespace {

std::string Quoted(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "\"" : ", \"") + text + "\"";
    return out;
}

} // namespace

WindowRef SelectMobCoreWindowStandIn(CPlayer&, std::int32_t first, std::int32_t second, std::int32_t third,
                                     const std::vector<std::string>& texts)
{
    bren::WriteLog(bren::FormatString("mob-core selection window not built yet (%d, %d, %d, ", first, second, third) +
                   Quoted(texts) + ")");
    return WindowRef();
}

WindowRef ArenaListWindowStandIn(CPlayer&, const std::string& first, const std::string& second,
                                 const std::vector<std::string>& more)
{
    bren::WriteLog("arena list window not built yet (" + Quoted({first, second}) + ", [" + Quoted(more) + "])");
    return WindowRef();
}

WindowRef ComboLibraryWindowStandIn(CPlayer&, bool flag)
{
    bren::WriteLog(std::string("combo library window not built yet (") + (flag ? "true" : "false") + ")");
    return WindowRef();
}

} // namespace thv
