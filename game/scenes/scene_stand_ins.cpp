/*
 * Logs its name once when built, then offers only a step that never asks for the scene to be
 * removed.
 */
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

} // namespace thv
