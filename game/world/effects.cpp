#include "game/world/effects.h"

#include "framework/scene/mta_table.h"
#include "game/data/placeholder_table.h"

namespace thv {

namespace {
std::size_t g_preparedRows = 0;
}

void CEffectManager::RegisterCommand(const std::string& name, CEffectCommand* command)
{
    commands_[name] = bren::ref_object<CEffectCommand>(command);
}

bool CEffectManager::LoadTable(const bren::StreamRef& stream)
{
    if (stream.empty())
        return false;
    bren::CMtaTable table(*stream);
    rows_ = table.IsLoaded() ? table.GetRowCount() : 0;
    return table.IsLoaded();
}

void ResetPreparedEffectRows(std::size_t count) { g_preparedRows = count; }
std::size_t GetPreparedEffectRowCount() { return g_preparedRows; }

void LoadEffectDefinitions() { LoadPlaceholderTable("efd.tbl"); }

void CacheEffectRows() {}

} // namespace thv
