/*
 * Runs a character through a reduced frame: Step clears the evasion list, then StepMotion updates
 * the damage handler, runs the behaviour tracks and advances the visual.
 */
#include "game/world/combat/preview_actor.h"

#include "game/world/motion/behavior_key.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/visual/visual.h"

namespace thv {

CPreviewActor::CPreviewActor(CEffectManager* effectManager) : CCharacter(2, 0, 2), effectManager_(effectManager)
{
    SetRadius(0.6f);
    CParamSlot& hp = GetParamBlock().GetSlot(kStatHp);
    hp.base = 1;
    // Needs base set first: with no bonus or modifiers, current becomes 1.
    hp.current = hp.base + hp.GetTotal();
}

CPreviewActor::~CPreviewActor() = default;

void CPreviewActor::Step()
{
    GetDamageHandler().SetEvasionList(nullptr);
    StepMotion();
}

void CPreviewActor::StepMotion()
{
    RequestRethink();
    // A false result ends the step before the tracks and the visual advance.
    if (!GetDamageHandler().Update())
        return;
    if (!GetBehaviorTracks().empty())
        GetBehaviorTracks()->Run(*this);
    GetVisual()->StepFrame(false);
}

std::int32_t CPreviewActor::ChangeMotionTo(std::uint8_t flags, const NameListEntry& entry, std::int32_t number,
                                           CMotionCondition* condition)
{
    if (!flags)
        return 0;
    // A null condition counts as met.
    if (condition && !condition->Test(this))
        return 0;
    SetMotion(entry.name, number);
    return kMotionChanged;
}

} // namespace thv
