#pragma once
// The town NPC: the plain humanoid that story and event scripts place in a map to stand, walk,
// talk and play motions. One hit point, push type 255, no footsteps or other sounds of the range
// 1000 to 1199, the script name "npc". The `char` library's `load` makes one with LoadTownNpc.
#include <cstdint>
#include <string>

#include "game/world/characters/humanoid.h"

struct lua_State;

namespace thv {

inline constexpr std::uint8_t kTownNpcPushType = 255;

class CTownNpc : public CHumanoid {
public:
    CTownNpc(std::int32_t side, std::uint32_t explicitId);
    ~CTownNpc() override;

    // The humanoid's step; while active also the motion step.
    void Step() override;
    const std::string& GetName() override;
    // Ids 1000 to 1199 are silent.
    void PlaySound(std::uint32_t number) override;
};

// The `char` library's `load` (visual name, [vmod name], [AI name]): a new town NPC of side 2
// with the visual, the optional modification and, for a non-empty AI name, a script brain of
// that definition, added to the scene of the script's "g_map"; answers its id (nothing without
// a scene). A wrong visual or modification argument throws "Failedl:load <position>"; an AI
// argument that is not a text is ignored.
int LoadTownNpc(lua_State* state);

} // namespace thv
