/*
 * Gives town NPCs their fixed traits and lets a map script create one. LoadTownNpc reads the scene
 * and arguments from the Lua state, finishes the NPC with visual and optional brain, and only then
 * adds it to the scene. Afterwards Step drives it, with motion advancing only while it is active.
 */
#include "game/world/characters/town_npc.h"

#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual_by_name.h"
#include "game/world/visual/vmod.h"

namespace thv {

CTownNpc::CTownNpc(std::int32_t side, std::uint32_t explicitId) : CHumanoid(explicitId, side)
{
    SetPushWeight(kTownNpcPushType);
    SetRadius(kHumanoidCentreHeight);
    CParamSlot& hp = GetParamBlock().GetSlot(kStatHp);
    hp.base = 1;
    // Taken after base is set, because the effective value is worked out from the slot.
    hp.current = hp.GetEffective();
}

CTownNpc::~CTownNpc() = default;

void CTownNpc::Step()
{
    CHumanoid::Step();
    if (IsActive())
        StepMotion();
}

const std::string& CTownNpc::GetName()
{
    static const std::string name = "npc";
    return name;
}

void CTownNpc::PlaySound(std::uint32_t number)
{
    // Both ends are included: 999 and 1200 still reach the humanoid's sound code.
    if (number >= 1000 && number <= 1199)
        return;
    CHumanoid::PlaySound(number);
}

int LoadTownNpc(lua_State* state)
{
    static const char* const kName = "load";
    auto* scene = static_cast<CScene*>(bren::GetScriptGlobal(state, "g_map", kName));
    if (!scene)
        return 0;
    const int count = lua_gettop(state);
    const std::string visualName = bren::CheckStringArg(state, 1, kName);
    VmodRef vmod;
    // A nil here lets a script skip the modification and still name an AI as third argument.
    if (count > 1 && !lua_isnil(state, 2)) {
        const std::string vmodName = bren::CheckStringArg(state, 2, kName);
        vmod = VmodRef(new CVmod());
        vmod->Load(vmodName);
    }
    bren::ref_object<CTownNpc> npc(new CTownNpc(2, 0));
    npc->SetVisual(LoadVisualByName(visualName, vmod));
    // A third argument that is not a text is ignored; an empty one names no AI.
    if (count > 2 && lua_type(state, 3) == LUA_TSTRING) {
        // The type test above also turns numbers away, which lua_tostring would otherwise convert
        // to text.
        const std::string aiName = lua_tostring(state, 3);
        if (!aiName.empty())
            npc->SetBrain(BrainRef(new CScriptAimlBrain(npc.get(), aiName)));
    }
    scene->AddEntity(ActorRef(npc));
    lua_pushnumber(state, static_cast<double>(npc->GetId()));
    return 1;
}

} // namespace thv
