/*
 * Runs two tasks that finish on their first run: one drops the scene it kept, the other hands over
 * to its stored task.
 */
#include "game/scenes/map_change_stand_in.h"

#include "framework/app/task_manager.h"
#include "game/world/map/scene.h"

namespace thv {

CMapChangeTask::CMapChangeTask(const std::string& mapName, const std::string& point, const std::string& fade,
                               bool event, const bren::ref_object<CScene>& kept)
    : mapName_(mapName), point_(point), fade_(fade), event_(event), kept_(kept)
{
}

DWORD CMapChangeTask::Run()
{
    kept_.release();
    return bren::kTaskRemove | bren::kTaskStop;
}

DWORD CFadeOutTask::Run()
{
    // Inserted while this task is still in the list, since it marks the place.
    if (action_)
        bren::GetTaskManager().InsertAfter(this, action_);
    action_.release();
    return bren::kTaskRemove | bren::kTaskStop;
}

} // namespace thv
