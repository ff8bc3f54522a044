#pragma once
// The motion commands: an effect's velocity is a movement per frame in the space of its node's
// parent; these commands set, add to and rescale it at their frames, and "Move" (listed at
// every frame) moves the node by it. "Translation" places the node directly. None keeps state
// per effect.
#include <cstdint>
#include <map>

#include "framework/effect/effect_command.h"

namespace bren {

// A vector of the key in the parent's space: unchanged with 'W', turned by the node's local
// matrix (rotation and scale, no translation) with 'L'.
D3DXVECTOR3 ToParentSpace(const CEffect& effect, char letter, const D3DXVECTOR3& v);
// No component above the float epsilon.
bool IsDegenerate(const D3DXVECTOR3& v);

// Moves the node by scale x velocity, every frame.
class CMoveCommand final : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t) const override { return true; }
};

// "SetVelocity" / "SetVelocityL": velocity := the key vector.
class CSetVelocityCommand final : public keyed_command<CSetVelocityCommand, CKeyVec3> {
public:
    explicit CSetVelocityCommand(char letter_) : letter(letter_) {}
    void Apply(CEffect& effect, const CKeyVec3& value) override;
    char letter;
};

// "AddVelocity" / "AddVelocityL": velocity += the interpolated vector.
class CAddVelocityCommand final : public track_command<CAddVelocityCommand, CKeyVec3, D3DXVECTOR3> {
public:
    explicit CAddVelocityCommand(char letter_) : letter(letter_) {}
    void Apply(CEffect& effect, const D3DXVECTOR3& value) override;
    char letter;
};

// Keeps the direction of the velocity and sets its length; a zero velocity stays.
class CScaleVelocityCommand final : public keyed_command<CScaleVelocityCommand, CKeyFloat> {
public:
    void Apply(CEffect& effect, const CKeyFloat& value) override;
};

// As "ScaleVelocity" with a length drawn from (low, high, step); a zero velocity draws nothing.
class CRandScaleVelocityCommand final : public keyed_command<CRandScaleVelocityCommand, CKeyVec3> {
public:
    void Apply(CEffect& effect, const CKeyVec3& value) override;
};

// "RandVelocity" / "RandVelocityL": velocity := a random direction times a speed (one-field
// column) or a random point of a box on a grid (seven-field column).
class CRandVelocityCommand final : public CEffectCommand {
public:
    explicit CRandVelocityCommand(char letter_) : letter(letter_) {}
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;

    char letter;
    ref_object<typed_key_table<CKeyFloat>> speedKeys{new typed_key_table<CKeyFloat>()};
    ref_object<typed_key_table<CKeyFloat7>> boxKeys{new typed_key_table<CKeyFloat7>()};
};

// Steers the velocity toward a point given relative to the effect's origin: (x, y, z, speed).
class CAddMoveToCommand final : public track_command<CAddMoveToCommand, CKeyFloat4, D3DXVECTOR4> {
public:
    void Apply(CEffect& effect, const D3DXVECTOR4& value) override;
};

// Node position := origin + scale x the interpolated vector.
class CTranslationCommand final : public track_command<CTranslationCommand, CKeyVec3, D3DXVECTOR3> {
public:
    void Apply(CEffect& effect, const D3DXVECTOR3& value) override;
};

// velocity += a random direction x a random speed, on every frame while a key is in force; a
// key whose two steps are zero ends it. The keys are spread over their frames at load so a
// step is one lookup.
class CAddRandVelocityCommand final : public CEffectCommand {
public:
    using HeldKeys = std::map<std::uint16_t, CKeyFloat10>;

    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override { return heldKeys->count(frame) != 0; }

    ref_object<HeldKeys> heldKeys{new HeldKeys()};
};

// Registers the motion commands in their registry order.
void RegisterMotionCommands(CEffectCommandRegistry& registry);

// Reads the row name, the record flag (0) and the field count (1 or 7) of the column at the
// stream's position and seeks back; throws "<what><record name>" on any failure.
std::uint8_t PeekFieldCount(const CMtaRow& record, CStream& stream, const char* what);

} // namespace bren
