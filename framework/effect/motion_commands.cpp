/*
 * Turns key data into changes of effect.velocity and moves the effect's node by the result. The
 * velocity commands write in the parent's space, and CMoveCommand applies whatever velocity stands
 * when it runs, so the order of commands within a frame matters. Random variants draw from the
 * shared effect generator while the effect plays, which makes each draw part of the replayed
 * sequence.
 */
#include "framework/effect/motion_commands.h"

#include <cmath>

#include "framework/core/exception.h"
#include "framework/effect/effect_random.h"
#include "framework/scene/maths.h"

namespace bren {

D3DXVECTOR3 ToParentSpace(const CEffect& effect, char letter, const D3DXVECTOR3& v)
{
    // Without a node an 'L' vector passes through unturned. With one, the node's scale also
    // changes its length: (0, 0, 1) under a uniform scale of 2 comes out with length 2.
    if (letter != kLocalFrame || !effect.node)
        return v;
    D3DXVECTOR3 out;
    Vec3TransformNormal(&out, &v, &effect.node->GetLocalMatrix());
    return out;
}

bool IsDegenerate(const D3DXVECTOR3& v)
{
    // The comparisons are negated so that a NaN component also counts as within the epsilon.
    return !(std::fabs(v.x) > DegenerateEpsilon) && !(std::fabs(v.y) > DegenerateEpsilon) &&
           !(std::fabs(v.z) > DegenerateEpsilon);
}

std::uint8_t PeekFieldCount(const CMtaRow& record, CStream& stream, const char* what)
{
    const DWORD start = stream.Tell();
    std::string name;
    BYTE flag = 0xFF;
    BYTE count = 0;
    // The && chain reads the fields in stream order and stops at the first failure. Name and flag
    // are read only to reach the count. The seek back lets the key table read the same column from
    // its start; on failure the stream stays where it stopped.
    const bool ok = stream.ReadString16(name, 255) && stream.ReadU8(flag) && flag == 0 && stream.ReadU8(count) &&
                    (count == 1 || count == 7) && stream.Seek(static_cast<LONG>(start), STREAM_SEEK_BEGIN);
    if (!ok)
        throw Common::CException(std::string(what) + record.name);
    return count;
}

namespace {

// velocity := unit(velocity) x length, unless the velocity is zero.
void SetSpeed(CEffect& effect, float length)
{
    // Callers test IsDegenerate first, since a zero velocity has no direction to keep. A negative
    // length reverses the motion.
    D3DXVECTOR3 unit;
    Vec3Normalize(&unit, &effect.velocity);
    effect.velocity = unit * length;
}

} // namespace

EffectCommandRef CMoveCommand::Create(const CMtaRow&, CStream&) const
{
    return EffectCommandRef(new CMoveCommand());
}

void CMoveCommand::Execute(CEffect& effect)
{
    if (!effect.node)
        return;
    // The scale is applied to the step and not stored in the velocity: a velocity of (0, 0, 2) at
    // scale 0.5 moves the node by 1 per frame, and a changed scale counts from the next step.
    const D3DXVECTOR3 step = effect.velocity * effect.scale;
    effect.node->Translate(step.x, step.y, step.z, false);
}

void CSetVelocityCommand::Apply(CEffect& effect, const CKeyVec3& value)
{
    effect.velocity = ToParentSpace(effect, letter, value.value);
}

void CAddVelocityCommand::Apply(CEffect& effect, const D3DXVECTOR3& value)
{
    effect.velocity = effect.velocity + ToParentSpace(effect, letter, value);
}

void CScaleVelocityCommand::Apply(CEffect& effect, const CKeyFloat& value)
{
    if (!IsDegenerate(effect.velocity))
        SetSpeed(effect, value.v[0]);
}

void CRandScaleVelocityCommand::Apply(CEffect& effect, const CKeyVec3& value)
{
    // The key's x, y and z serve as low, high and step: (1, 3, 0.5) gives a length of 1, 1.5, 2,
    // 2.5 or 3.
    if (!IsDegenerate(effect.velocity))
        SetSpeed(effect, RandomStep(value.value.x, value.value.y, value.value.z));
}

EffectCommandRef CRandVelocityCommand::Create(const CMtaRow& record, CStream& stream) const
{
    // The field count has to be known before reading, because the two column kinds need different
    // key types. Only one table is filled, and whether speedKeys has keys then selects the mode in
    // HasKeyAt and Execute.
    const std::uint8_t count = PeekFieldCount(record, stream, "Failed RandMoveVector Read:");
    ref_object<CRandVelocityCommand> command(new CRandVelocityCommand(letter));
    if (count == 1)
        command->speedKeys->Read(stream, std::string());
    else
        command->boxKeys->Read(stream, std::string());
    return command;
}

bool CRandVelocityCommand::HasKeyAt(std::uint16_t frame) const
{
    if (speedKeys->GetKeyCount() != 0)
        return speedKeys->HasKey(frame);
    return boxKeys->HasKey(frame);
}

void CRandVelocityCommand::Execute(CEffect& effect)
{
    D3DXVECTOR3 v;
    if (speedKeys->GetKeyCount() != 0) {
        const CKeyFloat* speed = speedKeys->Find(effect.frame);
        if (!speed)
            return;
        RandomUnitVector(&v, &GetEffectRandom());
        v = v * speed->v[0];
    } else {
        const CKeyFloat7* box = boxKeys->Find(effect.frame);
        if (!box)
            return;
        const float* b = box->v;
        // The first three values are one corner, the next three the opposite one and the last the
        // step. A step below 0.01 yields the first corner without a draw.
        v = RandomStepVec3(D3DXVECTOR3(b[0], b[1], b[2]), D3DXVECTOR3(b[3], b[4], b[5]), b[6]);
    }
    effect.velocity = ToParentSpace(effect, letter, v);
}

void CAddMoveToCommand::Apply(CEffect& effect, const D3DXVECTOR4& value)
{
    if (!effect.node)
        return;
    const D3DXMATRIX& local = effect.node->GetLocalMatrix();
    // This is the way from the node's present position to the target. With the origin at zero, a
    // key of (0, 0, 10, 0.5) and the node at (0, 0, 4), d is (0, 0, 6) and the velocity gains (0,
    // 0, 0.5). At the target d has no direction, so the velocity is left as it is.
    const D3DXVECTOR3 d = effect.origin + D3DXVECTOR3(value.x, value.y, value.z) - MatrixRow(local, 3);
    if (IsDegenerate(d))
        return;
    D3DXVECTOR3 unit;
    Vec3Normalize(&unit, &d);
    effect.velocity = effect.velocity + unit * value.w;
}

void CTranslationCommand::Apply(CEffect& effect, const D3DXVECTOR3& value)
{
    if (effect.node)
        effect.node->SetPosition(effect.origin + value * effect.scale);
}

EffectCommandRef CAddRandVelocityCommand::Create(const CMtaRow& record, CStream& stream) const
{
    typed_key_table<CKeyFloat10> keys;
    keys.Read(stream, std::string());
    ref_object<CAddRandVelocityCommand> command(new CAddRandVelocityCommand());
    bool active = false;
    const CKeyFloat10* last = nullptr;
    // An active key is copied to each frame up to the next key. With a length of 8, an active key
    // at 2 and one with zero steps at 5, frames 2, 3 and 4 are held. Keys at or beyond the length
    // are not visited. The pointer last refers into the local table, so the map stores copies.
    for (std::uint32_t f = 0; f < record.length; ++f) {
        const auto frame = static_cast<std::uint16_t>(f);
        if (const CKeyFloat10* key = keys.Find(frame)) {
            // rest: direction step, lowest speed, highest speed, speed step.
            active = std::fabs(key->rest[3]) > DegenerateEpsilon || std::fabs(key->rest[0]) > DegenerateEpsilon;
            if (active) {
                (*command->heldKeys)[frame] = *key;
                last = key;
            }
        } else if (active && last) {
            (*command->heldKeys)[frame] = *last;
        }
    }
    return command;
}

void CAddRandVelocityCommand::Execute(CEffect& effect)
{
    auto it = heldKeys->find(effect.frame);
    if (it == heldKeys->end())
        return;
    const CKeyFloat10& k = it->second;
    // Direction is drawn before speed, and swapping them would change the replayed sequence. One
    // non-zero step is enough to keep a key active: with rest[0] at 0 the direction is always that
    // of k.first while the speed still varies.
    const D3DXVECTOR3 drawn = RandomStepVec3(k.first, k.second, k.rest[0]);
    D3DXVECTOR3 direction;
    Vec3Normalize(&direction, &drawn);
    const float speed = RandomStep(k.rest[1], k.rest[2], k.rest[3]);
    effect.velocity = effect.velocity + direction * speed;
}

void RegisterMotionCommands(CEffectCommandRegistry& registry)
{
    // The registered objects act as prototypes. The paired names share one class and differ only
    // in the letter, which Create has to pass on, as CRandVelocityCommand does.
    registry.Register("Move", EffectCommandRef(new CMoveCommand()));
    registry.Register("SetVelocity", EffectCommandRef(new CSetVelocityCommand(kWorldFrame)));
    registry.Register("SetVelocityL", EffectCommandRef(new CSetVelocityCommand(kLocalFrame)));
    registry.Register("AddVelocity", EffectCommandRef(new CAddVelocityCommand(kWorldFrame)));
    registry.Register("AddVelocityL", EffectCommandRef(new CAddVelocityCommand(kLocalFrame)));
    registry.Register("ScaleVelocity", EffectCommandRef(new CScaleVelocityCommand()));
    registry.Register("RandScaleVelocity", EffectCommandRef(new CRandScaleVelocityCommand()));
    registry.Register("RandVelocity", EffectCommandRef(new CRandVelocityCommand(kWorldFrame)));
    registry.Register("RandVelocityL", EffectCommandRef(new CRandVelocityCommand(kLocalFrame)));
    registry.Register("AddMoveTo", EffectCommandRef(new CAddMoveToCommand()));
    registry.Register("Translation", EffectCommandRef(new CTranslationCommand()));
    registry.Register("AddRandVelocity", EffectCommandRef(new CAddRandVelocityCommand()));
}

} // namespace bren
