#pragma once
// The orientation and scale commands: an effect turns by `angle` radians about `axis` once per
// frame ("Pose", listed at every frame); the other commands set the axis or the angle at their
// frames, or write the node's axes directly (scale, random pose). The random commands draw 20
// variants of their curves at load; each effect's copy plays one of them.
#include <cstdint>
#include <map>
#include <vector>

#include "framework/effect/effect_command.h"

namespace bren {

// Degrees in the keys become radians when a column is read.
inline constexpr float kDegreesToRadians = 0.017453292f;
// Random variants drawn per command at load.
inline constexpr std::size_t kRandomVariants = 20;

// Turns the node by angle about axis, in the parent's space, every frame.
class CPoseCommand final : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t) const override { return true; }
};

// angle := the interpolated key in radians.
class CSetAngleCommand final : public track_command<CSetAngleCommand, CKeyFloat, float> {
public:
    void Apply(CEffect& effect, const float& value) override { effect.angle = value; }
    float ConvertKey(const CKeyFloat& key) const override { return key.v[0] * kDegreesToRadians; }
};

// "SetAxis" keeps the key as the axis; "SetAxisL" turns it by the node and normalises it.
class CSetAxisCommand final : public keyed_command<CSetAxisCommand, CKeyVec3> {
public:
    explicit CSetAxisCommand(char letter_) : letter(letter_) {}
    void Apply(CEffect& effect, const CKeyVec3& value) override;
    char letter;
};

// The node's axes scaled to scale x the interpolated vector; sets the definition's scale use.
class CSetScaleCommand final : public track_command<CSetScaleCommand, CKeyVec3, D3DXVECTOR3> {
public:
    bool Attach(CEffectDefinition& definition) override;
    void Apply(CEffect& effect, const D3DXVECTOR3& value) override;
};

// The absolute node scale of "SetScale" and "RandScale": axis rows of lengths scale x v, the
// position kept; scaleVector := scale x v.
void ScaleNodeAxes(CEffect& effect, const D3DXVECTOR3& v);

// The 20 variants of a random command, shared read-only by the command and its copies, and the
// variant a copy plays (chosen when the copy is made; Reset keeps it).
template <class Variant>
class random_variant_command : public CEffectCommand {
public:
    using Variants = std::vector<Variant>;

    bool IsShared() const override { return false; }

    const Variants& GetVariants() const { return *variants; }
    std::size_t GetVariantIndex() const { return variant; }

protected:
    // A copy playing the variant picked by one draw of the effect generator.
    template <class Derived>
    EffectCommandRef CloneWithDrawnVariant(const Derived& self) const;

    ref_object<Variants> variants{new Variants()};
    std::size_t variant = 0;
};

// angle := the effect's random track; keys (low, high, step) in degrees.
class CRandAngleCommand final : public random_variant_command<frame_track<float>> {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    EffectCommandRef Clone() const override { return CloneWithDrawnVariant(*this); }
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;
};

// axis := the effect's random unit vector for the frame: from a one-byte column (value 1: any
// direction) or a seven-float box (low, high, step).
class CRandAxisCommand final : public random_variant_command<std::map<std::uint16_t, D3DXVECTOR3>> {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    EffectCommandRef Clone() const override { return CloneWithDrawnVariant(*this); }
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;
};

// As "SetScale" with the effect's random track drawn from (low x, y, z, high x, y, z, step).
class CRandScaleCommand final : public random_variant_command<frame_track<D3DXVECTOR3>> {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    EffectCommandRef Clone() const override { return CloneWithDrawnVariant(*this); }
    bool Attach(CEffectDefinition& definition) override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;
};

// The node takes the effect's random orientation, uniformly scaled by scale, where it stands.
class CRandPoseCommand final : public random_variant_command<std::map<std::uint16_t, D3DXMATRIX>> {
public:
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    EffectCommandRef Clone() const override { return CloneWithDrawnVariant(*this); }
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override;
};

// axis := one normalised row of the node's local matrix (0 x, 1 y, 2 z) at the frames of the
// keys whose value is 1. The z kind marks the definition (billboards read it).
class CSetAxisFromCommand final : public CEffectCommand {
public:
    explicit CSetAxisFromCommand(int row_) : row(row_) {}
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t frame) const override { return keyFrames->count(frame) != 0; }
    bool Attach(CEffectDefinition& definition) override;

    int row;
    ref_object<std::map<std::uint16_t, std::uint8_t>> keyFrames{new std::map<std::uint16_t, std::uint8_t>()};
};

// Registers the orientation and scale commands in their registry order.
void RegisterOrientationCommands(CEffectCommandRegistry& registry);

} // namespace bren
