/*
 * Sets an effect's axis, angle and scale, and turns or rescales its node by them. Axis and angle
 * are only stored on the effect until CPoseCommand applies them, so a change counts for a pose
 * that runs after it. The random commands draw kRandomVariants complete sets in Create, and each
 * clone picks one set by index. Playing an effect then only looks up values by frame and draws
 * nothing more.
 */
#include "framework/effect/orientation_commands.h"

#include "framework/core/ref_block.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_random.h"
#include "framework/effect/motion_commands.h"
#include "framework/scene/maths.h"

namespace bren {

EffectCommandRef CPoseCommand::Create(const CMtaRow&, CStream&) const
{
    return EffectCommandRef(new CPoseCommand());
}

void CPoseCommand::Execute(CEffect& effect)
{
    if (!effect.node)
        return;
    // Turn about an axis through the node's own position, given in the parent's space.
    const D3DXVECTOR3 p = MatrixRow(effect.node->GetLocalMatrix(), 3);
    // With the translation still in place, the rotation would also swing the node around the
    // parent's origin. The position is taken out first and put back from the copy in p, so only
    // the axes turn. The turn comes on top of the present orientation, so effect.angle is the
    // amount per run and not a final angle.
    effect.node->SetPosition(0.0f, 0.0f, 0.0f);
    D3DXMATRIX turn;
    MatrixRotationAxis(&turn, &effect.axis, effect.angle);
    effect.node->MultiplyMatrix(turn, false);
    effect.node->SetPosition(p);
}

void CSetAxisCommand::Apply(CEffect& effect, const CKeyVec3& value)
{
    // A key vector used directly is stored with the length it has in the data. Only the 'L' path
    // normalizes, because the local matrix carries the node's scale into the turned vector.
    if (letter != kLocalFrame || !effect.node) {
        effect.axis = value.value;
        return;
    }
    D3DXVECTOR3 turned;
    Vec3TransformNormal(&turned, &value.value, &effect.node->GetLocalMatrix());
    Vec3Normalize(&effect.axis, &turned);
}

// Replaces the node's scale instead of adding to it. Normalizing the axis rows removes the earlier
// scale, so a call with 2 followed by one with 3 ends at 3 and not 6, at an effect scale of 1. The
// scaling matrix stands on the left and thus multiplies the three axis rows, leaving the
// translation row alone. scaleVector is recorded even without a node.
void ScaleNodeAxes(CEffect& effect, const D3DXVECTOR3& v)
{
    const D3DXVECTOR3 s(effect.scale * v.x, effect.scale * v.y, effect.scale * v.z);
    effect.scaleVector = s;
    if (!effect.node)
        return;
    D3DXMATRIX m = effect.node->GetLocalMatrix();
    NormalizeAxisRows(&m);
    D3DXMATRIX scaling, out;
    MatrixScaling(&scaling, s.x, s.y, s.z);
    MatrixMultiply(&out, &scaling, &m);
    effect.node->SetMatrix(out);
}

bool CSetScaleCommand::Attach(CEffectDefinition& definition)
{
    // The flag is set on the definition at load. Returning true keeps the command, unlike the
    // load-only flow commands, which return false.
    definition.scaleUsed = true;
    return true;
}

void CSetScaleCommand::Apply(CEffect& effect, const D3DXVECTOR3& value)
{
    ScaleNodeAxes(effect, value);
}

// Each clone costs one draw from the effect generator, so the order in which effects are cloned
// influences later draws. The modulo matches the number of sets that each Create builds; a change
// to one needs the other.
template <class Variant>
template <class Derived>
EffectCommandRef random_variant_command<Variant>::CloneWithDrawnVariant(const Derived& self) const
{
    ref_object<Derived> copy = MakeRefObject<Derived>(self);
    copy->variant = GetEffectRandom().Next() % kRandomVariants;
    return copy;
}

namespace {

// The variant's slot, or null for a prototype without variants.
template <class Variants>
const typename Variants::value_type* VariantAt(const Variants& variants, std::size_t index)
{
    // An empty list gives null for any index, so HasKeyAt answers false and Execute does nothing.
    return index < variants.size() ? &variants[index] : nullptr;
}

} // namespace

EffectCommandRef CRandAngleCommand::Create(const CMtaRow& record, CStream& stream) const
{
    typed_key_table<CKeyVec3> keys;
    keys.Read(stream, std::string());
    ref_object<CRandAngleCommand> command(new CRandAngleCommand());
    // Each variant draws its own value per key before Fill interpolates between them. A key of (0,
    // 90, 45) gives 0, 45 or 90 degrees, converted to radians before it is stored. A key beyond
    // the record length still draws, since the value is computed before SetKey drops it.
    for (std::size_t i = 0; i < kRandomVariants; ++i) {
        frame_track<float> track("RandAngle", record.length);
        keys.ForEach([&](std::uint16_t frame, const CKeyVec3& k) {
            track.SetKey(frame, RandomStep(k.value.x, k.value.y, k.value.z) * kDegreesToRadians);
        });
        track.Fill();
        command->variants->push_back(std::move(track));
    }
    return command;
}

bool CRandAngleCommand::HasKeyAt(std::uint16_t frame) const
{
    const auto* track = VariantAt(*variants, variant);
    // After Fill the frames between two keys count as keyed too, so the angle is written on each
    // of them. A track with a single key is set at that frame only.
    return track && track->IsSet(frame);
}

void CRandAngleCommand::Execute(CEffect& effect)
{
    const auto* track = VariantAt(*variants, variant);
    if (track && track->IsSet(effect.frame))
        effect.angle = track->Get(effect.frame);
}

EffectCommandRef CRandAxisCommand::Create(const CMtaRow& record, CStream& stream) const
{
    const std::uint8_t fields = PeekFieldCount(record, stream, "Failed RandRotationAxis Read:");
    ref_object<CRandAxisCommand> command(new CRandAxisCommand());
    command->variants->resize(kRandomVariants);
    if (fields == 1) {
        typed_key_table<CKeyByte> keys;
        keys.Read(stream, std::string());
        for (auto& vectors : *command->variants)
            keys.ForEach([&](std::uint16_t frame, const CKeyByte& k) {
                // A value other than 1 creates no entry, so HasKeyAt stays false for that frame.
                if (k.v[0] == 1)
                    RandomUnitVector(&vectors[frame], &GetEffectRandom());
            });
    } else {
        typed_key_table<CKeyFloat7> keys;
        keys.Read(stream, std::string());
        for (auto& vectors : *command->variants)
            keys.ForEach([&](std::uint16_t frame, const CKeyFloat7& k) {
                const float* b = k.v;
                D3DXVECTOR3 v;
                // The components are drawn x, y, z here, while RandomStepVec3 draws z first.
                // Replacing these lines by that call would give other axes for the same seed.
                v.x = RandomStep(b[0], b[3], b[6]);
                v.y = RandomStep(b[1], b[4], b[6]);
                v.z = RandomStep(b[2], b[5], b[6]);
                // A box can yield a vector near zero, which has no direction to normalize, so a
                // random direction takes its place at the cost of further draws.
                if (IsDegenerate(v))
                    RandomUnitVector(&vectors[frame], &GetEffectRandom());
                else
                    Vec3Normalize(&vectors[frame], &v);
            });
    }
    return command;
}

bool CRandAxisCommand::HasKeyAt(std::uint16_t frame) const
{
    const auto* vectors = VariantAt(*variants, variant);
    return vectors && vectors->count(frame) != 0;
}

void CRandAxisCommand::Execute(CEffect& effect)
{
    const auto* vectors = VariantAt(*variants, variant);
    if (!vectors)
        return;
    auto it = vectors->find(effect.frame);
    // Axes are not interpolated. On frames without an entry the effect keeps the axis it had.
    if (it != vectors->end())
        effect.axis = it->second;
}

EffectCommandRef CRandScaleCommand::Create(const CMtaRow& record, CStream& stream) const
{
    typed_key_table<CKeyFloat7> keys;
    keys.Read(stream, std::string());
    ref_object<CRandScaleCommand> command(new CRandScaleCommand());
    for (std::size_t i = 0; i < kRandomVariants; ++i) {
        frame_track<D3DXVECTOR3> track("RandScale", record.length);
        keys.ForEach([&](std::uint16_t frame, const CKeyFloat7& k) {
            const float* b = k.v;
            // All three components share the step b[6]. With equal corners the scale is fixed and
            // no draw is made.
            track.SetKey(frame, RandomStepVec3(D3DXVECTOR3(b[0], b[1], b[2]), D3DXVECTOR3(b[3], b[4], b[5]), b[6]));
        });
        track.Fill();
        command->variants->push_back(std::move(track));
    }
    return command;
}

bool CRandScaleCommand::Attach(CEffectDefinition& definition)
{
    definition.scaleUsed = true;
    return true;
}

bool CRandScaleCommand::HasKeyAt(std::uint16_t frame) const
{
    const auto* track = VariantAt(*variants, variant);
    return track && track->IsSet(frame);
}

void CRandScaleCommand::Execute(CEffect& effect)
{
    const auto* track = VariantAt(*variants, variant);
    // The stored vector is free of the effect's own scale, which ScaleNodeAxes multiplies in at
    // this point.
    if (track && track->IsSet(effect.frame))
        ScaleNodeAxes(effect, track->Get(effect.frame));
}

EffectCommandRef CRandPoseCommand::Create(const CMtaRow&, CStream& stream) const
{
    typed_key_table<CKeyByte> keys;
    keys.Read(stream, std::string());
    ref_object<CRandPoseCommand> command(new CRandPoseCommand());
    command->variants->resize(kRandomVariants);
    // The rotations are drawn at load, one per variant and key with value 1, and are kept
    // unscaled.
    for (auto& matrices : *command->variants)
        keys.ForEach([&](std::uint16_t frame, const CKeyByte& k) {
            if (k.v[0] == 1)
                RandomRotationMatrix(&matrices[frame], nullptr, nullptr, nullptr, &GetEffectRandom());
        });
    return command;
}

bool CRandPoseCommand::HasKeyAt(std::uint16_t frame) const
{
    const auto* matrices = VariantAt(*variants, variant);
    return matrices && matrices->count(frame) != 0;
}

void CRandPoseCommand::Execute(CEffect& effect)
{
    const auto* matrices = VariantAt(*variants, variant);
    if (!matrices || !effect.node)
        return;
    auto it = matrices->find(effect.frame);
    if (it == matrices->end())
        return;
    // Works on a copy so that the stored rotation stays unscaled for later runs. The loop scales
    // the whole matrix, including the last row, which is then overwritten with the node's present
    // position and 1. The node's earlier orientation and any per-axis scale are replaced.
    D3DXMATRIX m = it->second;
    for (auto& row : m.m)
        for (float& x : row)
            x *= effect.scale;
    const D3DXMATRIX& local = effect.node->GetLocalMatrix();
    m._41 = local._41;
    m._42 = local._42;
    m._43 = local._43;
    m._44 = 1.0f;
    effect.node->SetMatrix(m);
}

EffectCommandRef CSetAxisFromCommand::Create(const CMtaRow&, CStream& stream) const
{
    typed_key_table<CKeyByte> keys;
    keys.Read(stream, std::string());
    // The row comes from the prototype and has to be passed on, as it tells the three registered
    // names apart.
    ref_object<CSetAxisFromCommand> command(new CSetAxisFromCommand(row));
    keys.ForEach([&](std::uint16_t frame, const CKeyByte& k) {
        if (k.v[0] == 1)
            (*command->keyFrames)[frame] = 1;
    });
    return command;
}

void CSetAxisFromCommand::Execute(CEffect& effect)
{
    if (!effect.node || keyFrames->count(effect.frame) == 0)
        return;
    // The row is read when the command runs, so it reflects turns already made in this frame.
    // Normalizing takes the node's scale out of the axis.
    const D3DXVECTOR3 v = MatrixRow(effect.node->GetLocalMatrix(), row);
    Vec3Normalize(&effect.axis, &v);
}

bool CSetAxisFromCommand::Attach(CEffectDefinition& definition)
{
    // Only the variant that reads row 2 marks the definition; the other two load without a trace
    // there.
    if (row == 2)
        definition.axisFromZUsed = true;
    return true;
}

void RegisterOrientationCommands(CEffectCommandRegistry& registry)
{
    registry.Register("Pose", EffectCommandRef(new CPoseCommand()));
    registry.Register("SetAngle", EffectCommandRef(new CSetAngleCommand()));
    registry.Register("RandAngle", EffectCommandRef(new CRandAngleCommand()));
    registry.Register("SetAxis", EffectCommandRef(new CSetAxisCommand(kWorldFrame)));
    registry.Register("SetAxisL", EffectCommandRef(new CSetAxisCommand(kLocalFrame)));
    registry.Register("RandAxis", EffectCommandRef(new CRandAxisCommand()));
    registry.Register("SetScale", EffectCommandRef(new CSetScaleCommand()));
    registry.Register("RandScale", EffectCommandRef(new CRandScaleCommand()));
    registry.Register("RandPose", EffectCommandRef(new CRandPoseCommand()));
    registry.Register("SetAxisFromX", EffectCommandRef(new CSetAxisFromCommand(0)));
    registry.Register("SetAxisFromY", EffectCommandRef(new CSetAxisFromCommand(1)));
    registry.Register("SetAxisFromZ", EffectCommandRef(new CSetAxisFromCommand(2)));
}

} // namespace bren
