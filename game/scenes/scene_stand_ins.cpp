#include "game/scenes/scene_stand_ins.h"

#include "framework/core/delegate.h"
#include "framework/core/log.h"

namespace thv {

CStandInScene::CStandInScene(const char* name)
{
    SetFlagsProvider(bren::ref_object<bren::CTask::FlagsProvider>(bren::make_result_delegate(this, &CStandInScene::Step)));
    bren::WriteLog(name);
}

bool CStandInScene::Update() { return DrawVirtualScreen(); }

void CFieldTask::Begin(const std::string& map, const std::string& spawnText, const std::string& entry, bool local)
{
    mapName = map;
    spawn = spawnText;
    transition = entry;
    localOnly = local;
}

void CFieldTask::BeginArena(const std::vector<std::string>& arguments) { arenaArguments = arguments; }

} // namespace thv
