#pragma once
// Stand-in: the AI brains (issue 56) replace these least bodies. They keep what the humanoid, the
// town NPC and the breakable hand over, so the callers run and tests can see what was asked for:
// - CreateAimlBrain: a brain that remembers its AI name and plans nothing.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/characters/brain_stand_in.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/visual/visual.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;

class CAimlBrain final : public CAiBrain {
public:
    CAimlBrain(CCharacter* owner, const std::string& name) : CAiBrain(owner), name_(name) {}
    const std::string& GetAimlName() const { return name_; }

private:
    std::string name_;
};

// A brain driven by the named AI definition.
BrainRef CreateAimlBrain(CCharacter* character, const std::string& name);

} // namespace thv
