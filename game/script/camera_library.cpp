/*
 * Lua functions that steer the game camera. A binding fetches g_map and g_camera, checks its
 * arguments and then either changes the camera at once or starts a timed action, registers it with
 * the calling script state and returns its id. The eye and focus versions of a movement share one
 * body and differ by a flag. shake hands out the id of a separate wait object instead, which
 * shares the shake with the camera and ends when the counter runs out or the wait is cancelled.
 */
#include "game/script/camera_library.h"

#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/saturate.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"
#include "game/script/char_library.h"
#include "game/script/library_args.h"
#include "game/world/characters/character.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene.h"
#include "game/world/motion/behavior_key.h"

namespace thv {

namespace {

// Both globals, each missing one logged under the binding's name; null when either is missing.
CGameCamera* GetCameraGlobals(lua_State* L, const char* binding, CScene** scene = nullptr)
{
    auto* map = static_cast<CScene*>(bren::GetScriptGlobal(L, "g_map", binding));
    if (!map)
        return nullptr;
    // Written before the camera is looked up, so the scene may be set although the result is null.
    // Callers test the returned camera before using either.
    if (scene)
        *scene = map;
    return static_cast<CGameCamera*>(bren::GetScriptGlobal(L, "g_camera", binding));
}

int PushId(lua_State* L, bren::CScriptState& state, bren::CHandleObject& object)
{
    lua_pushnumber(L, state.RegisterObject(object.GetHandle()));
    return 1;
}

D3DXVECTOR3 PointArg(lua_State* L, const char* binding)
{
    // Read one by one into locals because C++ leaves the order of evaluating call arguments open;
    // this way the first wrong coordinate is the one reported.
    const float x = bren::CheckFloatArg(L, 1, binding);
    const float y = bren::CheckFloatArg(L, 2, binding);
    const float z = bren::CheckFloatArg(L, 3, binding);
    return D3DXVECTOR3(x, y, z);
}

// The map's own field of view for a negative value.
float MapFov(const CScene& scene, float degrees)
{
    // 45 stays 45 and 0 stays 0; -1 gives the map's angle, or 60 while the scene has no map.
    if (degrees >= 0.0f)
        return degrees;
    return scene.GetMap().empty() ? 60.0f : scene.GetMap()->GetAngle();
}

int SetMode(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "setmode");
    if (!camera)
        return 0;
    // Only the exact text "auto" turns automatic mode on; any other, "Auto" included, turns it
    // off. The std::string makes this a comparison of characters, not of pointers.
    camera->SetAuto(std::string(bren::CheckStringArg(L, 1, "setmode")) == "auto");
    return 0;
}

int SetPosEye(lua_State* L)
{
    // Argument errors name "setpos" for both the eye and the focus version.
    if (CGameCamera* camera = GetCameraGlobals(L, "setpos"))
        SetEyePosition(*camera, PointArg(L, "setpos"));
    return 0;
}

int SetPosFocus(lua_State* L)
{
    if (CGameCamera* camera = GetCameraGlobals(L, "setpos"))
        SetTargetPosition(*camera, PointArg(L, "setpos"));
    return 0;
}

int GetPosEye(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "getpos_eye");
    if (!camera)
        return 0;
    // The world position is returned as three separate values, so a script writes x, y, z =
    // camera.getpos_eye().
    PushVector(L, GetNodeWorldPosition(*camera->GetEyeNode()));
    return 3;
}

int GetPosFocus(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "getpos_focus");
    if (!camera)
        return 0;
    PushVector(L, GetNodeWorldPosition(*camera->GetTargetNode()));
    return 3;
}

int MoveTo(lua_State* L, bool eye)
{
    static const char* const kName = "moveto";
    CGameCamera* camera = GetCameraGlobals(L, kName);
    if (!camera)
        return 0;
    const D3DXVECTOR3 goal = PointArg(L, kName);
    const std::int32_t frames = bren::CheckIntArg(L, 4, kName);
    const bool smooth = lua_gettop(L) == 5 ? bren::CheckBoolArg(L, 5, kName) : true;
    // The script state is fetched before the movement starts, so a failure here leaves the camera
    // as it was.
    bren::CScriptState& state = StateOf(L);
    CameraActionRef action = eye ? MoveEyeTo(*camera, goal, frames, smooth) : MoveFocusTo(*camera, goal, frames, smooth);
    return PushId(L, state, *action);
}

int MoveToEye(lua_State* L) { return MoveTo(L, true); }
int MoveToFocus(lua_State* L) { return MoveTo(L, false); }

// The points table as texts read as floats ("%f"); a text that does not read counts as 0.
std::vector<float> Coordinates(lua_State* L)
{
    // Anything but a table gives an empty list and no error. The numbers stay one flat row;
    // grouping them into points is left to SplineEye and SplineFocus.
    std::vector<float> out;
    if (!lua_istable(L, 1))
        return out;
    std::vector<std::string> texts;
    bren::CLuaState::ReadStringArray(L, 1, texts);
    for (const std::string& text : texts) {
        // Set anew for each text, so one that does not parse cannot take over the number before
        // it.
        float v = 0.0f;
        bren::ParseFloat(text.c_str(), v);
        out.push_back(v);
    }
    return out;
}

int Spline(lua_State* L, bool eye)
{
    static const char* const kName = "spline";
    CGameCamera* camera = GetCameraGlobals(L, kName);
    if (!camera)
        return 0;
    const int count = lua_gettop(L);
    const std::vector<float> coordinates = Coordinates(L);
    const std::int32_t frames = bren::CheckIntArg(L, 2, kName);
    const bool loop = count >= 3 ? bren::CheckBoolArg(L, 3, kName) : false;
    // The repeat count matters only for a loop with exactly four arguments: spline_eye(p, 60,
    // true, 3) passes 3. spline_eye(p, 60, false, 3) passes -1 and does not even check the last
    // argument.
    const std::int32_t repeats = loop && count == 4 ? bren::CheckIntArg(L, 4, kName) : -1;
    bren::CScriptState& state = StateOf(L);
    CameraActionRef action = eye ? SplineEye(*camera, coordinates, frames, loop, repeats)
                                 : SplineFocus(*camera, coordinates, frames, loop, repeats);
    return PushId(L, state, *action);
}

int SplineEyeBinding(lua_State* L) { return Spline(L, true); }
int SplineFocusBinding(lua_State* L) { return Spline(L, false); }

int SetFov(lua_State* L)
{
    CScene* scene = nullptr;
    CGameCamera* camera = GetCameraGlobals(L, "setfov", &scene);
    if (!camera)
        return 0;
    // Without exactly one argument the value is -1, which MapFov turns into the map's own angle.
    // setfov() therefore undoes an earlier setfov(45).
    const float degrees = lua_gettop(L) == 1 ? bren::CheckFloatArg(L, 1, "setfov") : -1.0f;
    camera->SetFov(MapFov(*scene, degrees));
    camera->RefreshView();
    return 0;
}

int SetFovToBinding(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "setfovto");
    if (!camera)
        return 0;
    // Not passed through MapFov: here a negative number does not stand for the map's angle and
    // goes on unchanged.
    const float degrees = bren::CheckFloatArg(L, 1, "setfovto");
    const std::int32_t frames = bren::CheckIntArg(L, 2, "setfovto");
    const bool smooth = lua_gettop(L) == 3 ? bren::CheckBoolArg(L, 3, "setfovto") : true;
    bren::CScriptState& state = StateOf(L);
    // A reference returned by value lives until the end of this statement, so the action still
    // exists while PushId registers its handle.
    return PushId(L, state, *SetFovTo(*camera, degrees, frames, smooth));
}

int SetBank(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "setbank");
    if (!camera)
        return 0;
    const float degrees = lua_gettop(L) == 1 ? bren::CheckFloatArg(L, 1, "setbank") : 0.0f;
    // Scripts give degrees and SetBank takes radians: 90 becomes about 1.571, and setbank()
    // without an argument levels the camera. setbankto passes its degrees on unconverted.
    camera->SetBank(degrees * kDegreesToRadians);
    return 0;
}

int SetBankToBinding(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "setbankto");
    if (!camera)
        return 0;
    const float degrees = bren::CheckFloatArg(L, 1, "setbankto");
    const std::int32_t frames = bren::CheckIntArg(L, 2, "setbankto");
    const bool smooth = lua_gettop(L) == 3 ? bren::CheckBoolArg(L, 3, "setbankto") : true;
    bren::CScriptState& state = StateOf(L);
    return PushId(L, state, *SetBankTo(*camera, degrees, frames, smooth));
}

int Shake(lua_State* L)
{
    CGameCamera* camera = GetCameraGlobals(L, "shake");
    if (!camera)
        return 0;
    const std::int32_t strength = bren::CheckIntArg(L, 1, "shake");
    const std::int32_t frames = lua_gettop(L) == 2 ? bren::CheckIntArg(L, 2, "shake") : 2;
    bren::CScriptState& state = StateOf(L);
    CameraShakeRef shake(new CCameraShake(strength, frames));
    camera->SetShake(shake, true);
    // A second object that shares the shake with the camera, so it can read the counter and stop
    // the shake. The local reference keeps it alive until its id has been issued.
    bren::ref_object<bren::CHandleObject> wait(new CCameraShakeWait(shake));
    state.AddWaiting(wait);
    return PushId(L, state, *wait);
}

// A colour number as its low 32 bits (0xA0FFFFFF is above the signed range); a number beyond
// 64 bits is held at the end of the range.
std::uint32_t ColourArg(lua_State* L, int position, const char* binding)
{
    const double value = bren::CheckNumberArg(L, position, binding);
    // Converting a double outside the target's range directly to an unsigned type is undefined in
    // C++, so the value goes through 64 bits first. 0xA0FFFFFF arrives as 2701131775 and keeps its
    // bits; -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(bren::SaturateToInt64(value));
}

int BlurBinding(lua_State* L)
{
    static const char* const kName = "blur";
    CGameCamera* camera = GetCameraGlobals(L, kName);
    if (!camera)
        return 0;
    const int count = lua_gettop(L);
    const std::int32_t frames = bren::CheckIntArg(L, 1, kName);
    const float scale = count >= 2 ? bren::CheckFloatArg(L, 2, kName) : kBlurDefaultScale;
    const std::uint32_t colour = count >= 3 ? ColourArg(L, 3, kName) : kBlurDefaultColour;
    float centre[2] = {kBlurDefaultCentre, kBlurDefaultCentre};
    // The centre is taken only as a pair: with four arguments the fourth is ignored and both
    // defaults stay.
    if (count >= 5) {
        centre[0] = bren::CheckFloatArg(L, 4, kName);
        centre[1] = bren::CheckFloatArg(L, 5, kName);
    }
    bren::CScriptState& state = StateOf(L);
    return PushId(L, state, *Blur(*camera, frames, scale, colour, centre));
}

int TraceBinding(lua_State* L)
{
    static const char* const kName = "trace";
    CScene* scene = nullptr;
    CGameCamera* camera = GetCameraGlobals(L, kName, &scene);
    if (!camera)
        return 0;
    // Arguments 2 to 5 are all required and are checked before the character is resolved, so a
    // wrong one is reported even when the character is gone. In that case no trace starts and the
    // script gets no id.
    const std::int32_t point = bren::CheckIntArg(L, 2, kName);
    const std::int32_t frames = bren::CheckIntArg(L, 3, kName);
    const bool focus = bren::CheckBoolArg(L, 4, kName);
    const float rate = bren::CheckFloatArg(L, 5, kName);
    CCharacter* character = ResolveCharArgument(L, *scene, 1);
    if (!character)
        return 0;
    bren::CScriptState& state = StateOf(L);
    return PushId(L, state, *Trace(*camera, character->GetWorldSelf(), point, frames, focus, rate));
}

constexpr luaL_Reg kCamera[] = {
    {"setmode", &SetMode},
    {"setpos_eye", &SetPosEye},
    {"setpos_focus", &SetPosFocus},
    {"getpos_eye", &GetPosEye},
    {"getpos_focus", &GetPosFocus},
    {"moveto_eye", &MoveToEye},
    {"moveto_focus", &MoveToFocus},
    {"spline_eye", &SplineEyeBinding},
    {"spline_focus", &SplineFocusBinding},
    {"setfov", &SetFov},
    {"setfovto", &SetFovToBinding},
    {"setbank", &SetBank},
    {"setbankto", &SetBankToBinding},
    {"shake", &Shake},
    {"blur", &BlurBinding},
    {"trace", &TraceBinding},
    {nullptr, nullptr},
};

} // namespace

void CCameraShakeWait::Tick()
{
    // A counter of 3 keeps the script waiting, and 0 ends the wait. An empty reference counts as
    // run out, so a wait without a shake ends at its first tick.
    if (shake_.empty() || shake_->GetCounter() <= 0) {
        shake_.release();
        ReleaseHandle();
    }
}

void CCameraShakeWait::Cancel()
{
    // Stopping needs the reference, so it must come before the release. Once the reference is
    // dropped, a second call finds nothing to stop.
    if (!shake_.empty())
        shake_->Stop();
    shake_.release();
    ReleaseHandle();
}

bool OpenCameraLibrary(bren::CLuaState& state)
{
    state.Register<kCamera>("camera");
    return true;
}

} // namespace thv
