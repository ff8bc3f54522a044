#pragma once
// Billboards: "exParticle" turns an effect's model to face the drawing camera fully, "exFixY"
// turns it only about the world's Y axis. Each column is a proxy that picks, when its
// definition loads, one of four implementations by whether the rows before it scale the effect
// ("SetScale", "RandScale") or take its axis from Z ("SetAxisFromZ"); every effect runs its own
// implementation, which installs a world-matrix modifier into the effect's node. The modifiers
// read the camera at draw time, so one node faces each camera it is drawn from.
#include "framework/core/ref_block.h"
#include "framework/effect/effect_command.h"
#include "framework/scene/camera.h"

namespace bren {

// Rotation := the camera's billboard rows (right, up, forward); translation kept.
class CBillboardModifier : public CTransformHook {
public:
    void Apply(D3DXMATRIX* world, CCamera* camera) override;
    CTransformHook* Clone() const override { return new CBillboardModifier(); }
};

// Rotation := own matrix x the camera's billboard rows; translation kept.
class CBillboardMatrixModifier : public CTransformHook {
public:
    CBillboardMatrixModifier();
    void Apply(D3DXMATRIX* world, CCamera* camera) override;
    CTransformHook* Clone() const override;
    D3DXMATRIX matrix;
};

// Rotation rows := (right of the camera, world up, their cross product); translation kept.
class CFixYBillboardModifier : public CTransformHook {
public:
    void Apply(D3DXMATRIX* world, CCamera* camera) override;
    CTransformHook* Clone() const override { return new CFixYBillboardModifier(); }
};

// Rotation := own matrix x the upright rows of CFixYBillboardModifier; translation kept.
class CFixYBillboardMatrixModifier : public CTransformHook {
public:
    CFixYBillboardMatrixModifier();
    void Apply(D3DXMATRIX* world, CCamera* camera) override;
    CTransformHook* Clone() const override;
    D3DXMATRIX matrix;
};

// The spin about the billboard's Z axis after one more frame of turn, kept within +-10000 by
// a plain subtraction or addition (not modulo 2 pi).
float AdvanceSpin(float spin, float angle);

// One effect's billboard: installs its modifier on the first step and, for the scaling or
// spinning kinds, refreshes the modifier's own matrix from the effect's scaleVector and angle
// every frame.
template <class Modifier, bool Scale, bool Spin>
class billboard_impl final : public CEffectCommand {
public:
    EffectCommandRef Create(const CMtaRow&, CStream&) const override { return EffectCommandRef(new billboard_impl()); }
    EffectCommandRef Clone() const override { return MakeRefObject<billboard_impl>(); }
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t) const override { return true; }
    bool IsShared() const override { return false; }

    ref_object<Modifier> modifier;
    float spinAngle = 0.0f;
};

using CExParticleScaleSpin = billboard_impl<CBillboardMatrixModifier, true, true>;
using CExParticleScale = billboard_impl<CBillboardMatrixModifier, true, false>;
using CExParticleSpin = billboard_impl<CBillboardMatrixModifier, false, true>;
using CExParticlePlain = billboard_impl<CBillboardModifier, false, false>;
using CExFixYScaleSpin = billboard_impl<CFixYBillboardMatrixModifier, true, true>;
using CExFixYScale = billboard_impl<CFixYBillboardMatrixModifier, true, false>;
using CExFixYSpin = billboard_impl<CFixYBillboardMatrixModifier, false, true>;
using CExFixYPlain = billboard_impl<CFixYBillboardModifier, false, false>;

// The column's proxy: reads nothing, chooses its implementation at Attach and hands every
// effect a fresh one.
class CBillboardProxyCommand : public CEffectCommand {
public:
    explicit CBillboardProxyCommand(bool fixY_) : fixY(fixY_) {}
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    EffectCommandRef Clone() const override;
    void Execute(CEffect& effect) override;
    bool HasKeyAt(std::uint16_t) const override { return true; }
    bool Attach(CEffectDefinition& definition) override;
    bool IsShared() const override { return impl ? impl->IsShared() : false; }

    const EffectCommandRef& GetImplementation() const { return impl; }

    bool fixY;
    EffectCommandRef impl;
};

class CExParticleCommand final : public CBillboardProxyCommand {
public:
    CExParticleCommand() : CBillboardProxyCommand(false) {}
};

class CExFixYCommand final : public CBillboardProxyCommand {
public:
    CExFixYCommand() : CBillboardProxyCommand(true) {}
};

// Registers "exParticle" and "exFixY", in that order.
void RegisterBillboardCommands(CEffectCommandRegistry& registry);

} // namespace bren
