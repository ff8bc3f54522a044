/*
 * Steers an effect's frame counter and starts further effects from key data. The holds work by
 * stepping the counter back, so that the advance between updates lands on the same frame again.
 * Commands that start effects first filter the ids through the manager and the list of makers,
 * then create, mark and attach the new effect before handing it to the manager or to the parent.
 * Load-time commands write to the definition instead and return false from Attach.
 */
#include "framework/effect/flow_commands.h"

#include <algorithm>

#include "framework/core/ref_block.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_manager.h"
#include "framework/effect/effect_random.h"
#include "framework/scene/maths.h"

namespace bren {

namespace {

// One hold step shared by "Wait" and "RandWait" once the counter is running.
void CountDown(CEffect& effect, std::uint16_t& counter)
{
    // The update that finds 1 ends the hold by leaving the frame alone. A count of 2 goes 2, 1, 0:
    // the arming update and the next one step the frame back, the third lets it advance. The cast
    // lets frame 0 wrap to 65535, which one 16-bit increment brings back to 0.
    const std::uint16_t old = counter;
    counter = static_cast<std::uint16_t>(counter - 1);
    if (old != 1)
        effect.frame = static_cast<std::uint16_t>(effect.frame - 1);
}

// A per-effect copy sharing the keys, with its hold count back at 0.
template <class Command>
EffectCommandRef FreshCopy(const Command& command)
{
    ref_object<Command> copy = MakeRefObject<Command>(command);
    copy->counter = 0;
    return copy;
}

} // namespace

bool CTypeInfoCommand::Attach(CEffectDefinition& definition)
{
    definition.SetupModel(*keyTable);
    return false;
}

bool CClippableCommand::Attach(CEffectDefinition& definition)
{
    // The callback cannot stop the walk over the keys, so this flag makes the later ones do
    // nothing.
    bool first = true;
    keyTable->ForEach([&](std::uint16_t, const CKeyFloat& key) {
        if (first)
            definition.SetViewRadius(key.v[0]);
        first = false;
    });
    return false;
}

void CSetTimeCommand::Apply(CEffect& effect, const CKeyShort& value)
{
    // The 16-bit value is taken as unsigned, so a key of -1 becomes 65535.
    effect.frame = static_cast<std::uint16_t>(value.v[0]);
}

EffectCommandRef CWaitCommand::Clone() const { return FreshCopy(*this); }

void CWaitCommand::Apply(CEffect& effect, const CKeyShort& value)
{
    // Zero means that no hold is running. A key value of 0 therefore leaves the counter unarmed
    // and steps the frame back again on each update, which is what holds it for good.
    if (counter == 0) {
        counter = static_cast<std::uint16_t>(value.v[0]);
        effect.frame = static_cast<std::uint16_t>(effect.frame - 1);
        return;
    }
    CountDown(effect, counter);
}

EffectCommandRef CRandWaitCommand::Clone() const { return FreshCopy(*this); }

void CRandWaitCommand::Apply(CEffect& effect, const CKeyShort2& value)
{
    if (counter == 0) {
        const std::uint32_t a = static_cast<std::uint16_t>(value.v[0]);
        const std::uint32_t b = static_cast<std::uint16_t>(value.v[1]);
        const std::uint32_t lo = std::min(a, b);
        const std::uint32_t hi = std::max(a, b);
        const std::uint32_t r = GetEffectRandom().Next();
        // Both ends are included and may come in either order: 5 and 2 give lo 2, hi 5 and r % 4,
        // so 2 to 5. The span reaches at most 65536, which the 32-bit arithmetic holds. A drawn 0
        // holds this update and leads to a new draw on the next.
        counter = static_cast<std::uint16_t>(lo + r % (hi - lo + 1));
        effect.frame = static_cast<std::uint16_t>(effect.frame - 1);
        return;
    }
    CountDown(effect, counter);
}

namespace {

// Whether the id is the effect's own or one of its makers': the table loops back on itself.
bool MadeBy(const CEffect& effect, std::uint32_t id)
{
    return id == effect.id || std::find(effect.makers.begin(), effect.makers.end(), id) != effect.makers.end();
}

// An id the effect may start: one the table holds, and not one of its own line.
bool MayMake(CEffect& effect, std::uint32_t id)
{
    // A missing manager refuses the id here, so the code after this check in both Apply methods
    // can dereference effect.manager.
    if (!effect.manager || !effect.manager->Knows(id))
        return false;
    if (MadeBy(effect, id)) {
        effect.manager->ReportLoop(effect.id, id);
        return false;
    }
    return true;
}

// The line is copied whole with the direct maker last. If 7 starts 9 and 9 starts 12, then 12
// carries 7 and 9, and a request by 12 for either is refused instead of looping without end.
void SetMakers(CEffect& made, const CEffect& maker)
{
    made.makers = maker.makers;
    made.makers.push_back(maker.id);
}

} // namespace

void CAddEffectCommand::Apply(CEffect& effect, const CKeyIntList& value)
{
    for (std::int32_t id : value.values) {
        // The ids are data: one the table lacks, or one of the effect's own line, is logged and
        // passed over.
        if (!MayMake(effect, static_cast<std::uint32_t>(id)))
            continue;
        D3DXMATRIX placement;
        D3DXMatrixIdentity(&placement);
        if (effect.node) {
            placement = effect.node->GetWorldMatrix();
            CTransformNode* root = effect.manager ? effect.manager->rootNode : nullptr;
            if (root)
                if (const D3DXMATRIX* inverse = root->GetInverseWorldMatrix())
                    MatrixMultiply(&placement, &placement, inverse);
        }
        // The new effect gets no parent to take scale from, so the scales up the chain are
        // multiplied in: 0.5 under a parent of 2 under one of 3 gives 3.
        float scale = effect.scale;
        for (CEffect* up = effect.parent; up; up = up->parent)
            scale *= up->scale;
        EffectRef made = effect.CreateChild(static_cast<std::uint32_t>(id), TransformNodeRef(), nullptr, placement, scale);
        SetMakers(*made, effect);
        made->Attach(effect.manager);
        effect.manager->Add(made);
    }
}

void CAddChildCommand::Apply(CEffect& effect, const CKeyIntList& value)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (std::int32_t id : value.values) {
        if (!MayMake(effect, static_cast<std::uint32_t>(id)))
            continue;
        // Identity and 1.0 are relative to the parent. The walk in CAddEffectCommand multiplies
        // the scales up the chain, so storing an accumulated scale here would count the parents
        // twice.
        EffectRef made = effect.CreateChild(static_cast<std::uint32_t>(id), TransformNodeRef(), &effect, identity, 1.0f);
        SetMakers(*made, effect);
        made->Attach(effect.manager);
        effect.AddChild(made);
    }
}

void RegisterFlowCommands(CEffectCommandRegistry& registry)
{
    registry.Register("TypeInfo", EffectCommandRef(new CTypeInfoCommand()));
    registry.Register("Clippable", EffectCommandRef(new CClippableCommand()));
    registry.Register("AddEffect", EffectCommandRef(new CAddEffectCommand()));
    registry.Register("AddChild", EffectCommandRef(new CAddChildCommand()));
    registry.Register("SetTime", EffectCommandRef(new CSetTimeCommand()));
    registry.Register("Wait", EffectCommandRef(new CWaitCommand()));
    registry.Register("RandWait", EffectCommandRef(new CRandWaitCommand()));
}

} // namespace bren
