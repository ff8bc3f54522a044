#pragma once
// The script library "camera": event and map scripts direct the game camera of the running map
// (g_map, g_camera): automatic or script mode, the eye and focus placed, moved in lines or along
// splines, field of view, bank, shake, blur and a trace of a character's point. Timed changes
// are camera actions whose ids scripts wait on; the shake's id names a wait object of its own.
#include <cstdint>

#include "framework/script/handle_object.h"
#include "game/world/map/camera.h"

namespace bren {
class CLuaState;
}

namespace thv {

bool OpenCameraLibrary(bren::CLuaState& state);

// What a script waits on for camera.shake: done once the shake's count has run out; cancelling
// it stops the shake at once.
class CCameraShakeWait final : public bren::CHandleObject {
public:
    explicit CCameraShakeWait(const CameraShakeRef& shake) : shake_(shake) {}
    void Tick() override;
    void Cancel() override;

private:
    CameraShakeRef shake_;
};

} // namespace thv
