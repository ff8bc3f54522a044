/*
 * Makes models face the camera by replacing the rotation in their world matrix as they are drawn.
 * Attach fixes the kind of billboard for a definition, Clone gives an effect its own, and Execute
 * prepares the modifier that drawing later calls through Apply. The modifier's matrix is the link
 * between the two: Execute writes scale and spin into it, and Apply combines it with the rows of
 * the camera in use.
 */
#include "framework/effect/billboard_commands.h"

#include "framework/core/exception.h"
#include "framework/effect/effect_definition.h"
#include "framework/scene/maths.h"

namespace bren {

namespace {

// Replaces everything of the world matrix but its translation.
void ReplaceRotation(D3DXMATRIX* world, const D3DXMATRIX& rotation)
{
    // Saved first, because the assignment overwrites the whole matrix. Any scale in the old rows
    // is lost too, which is why the scaling kinds carry it in their own matrix.
    const float x = world->_41, y = world->_42, z = world->_43;
    *world = rotation;
    world->_41 = x;
    world->_42 = y;
    world->_43 = z;
}

// The camera's rows right, up, forward without translation. Models face -z, so these rows
// turn a model's front towards the camera and keep its left on the left; the flipped rows
// would show its back, mirrored.
const D3DXMATRIX& FacingRows(CCamera& camera)
{
    return camera.GetBillboardMatrix();
}

D3DXMATRIX UprightRows(CCamera& camera)
{
    const D3DXMATRIX& facing = FacingRows(camera);
    const D3DXVECTOR3 side = MatrixRow(facing, 0);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 third;
    // The cross product with (0, 1, 0) has no vertical part, so the model does not tilt when the
    // camera looks up or down. A right row of (1, 0, 0) gives (0, 0, 1).
    Vec3Cross(&third, &side, &up);
    D3DXMATRIX m = bren::IdentityMatrix();
    m._11 = side.x, m._12 = side.y, m._13 = side.z;
    m._21 = up.x, m._22 = up.y, m._23 = up.z;
    m._31 = third.x, m._32 = third.y, m._33 = third.z;
    return m;
}

} // namespace

void CBillboardModifier::Apply(D3DXMATRIX* world, CCamera* camera)
{
    if (world && camera)
        ReplaceRotation(world, FacingRows(*camera));
}

CBillboardMatrixModifier::CBillboardMatrixModifier() : matrix(bren::IdentityMatrix()) {}

void CBillboardMatrixModifier::Apply(D3DXMATRIX* world, CCamera* camera)
{
    if (!world || !camera)
        return;
    D3DXMATRIX m;
    // With row vectors the left factor acts first, so scale and spin happen in the model's own
    // axes before it is turned to the camera.
    MatrixMultiply(&m, &matrix, &FacingRows(*camera));
    ReplaceRotation(world, m);
}

CTransformHook* CBillboardMatrixModifier::Clone() const
{
    auto* copy = new CBillboardMatrixModifier();
    // The copy starts with the present scale and turn; later changes to either matrix do not reach
    // the other.
    copy->matrix = matrix;
    return copy;
}

void CFixYBillboardModifier::Apply(D3DXMATRIX* world, CCamera* camera)
{
    if (world && camera)
        ReplaceRotation(world, UprightRows(*camera));
}

CFixYBillboardMatrixModifier::CFixYBillboardMatrixModifier() : matrix(bren::IdentityMatrix()) {}

void CFixYBillboardMatrixModifier::Apply(D3DXMATRIX* world, CCamera* camera)
{
    if (!world || !camera)
        return;
    const D3DXMATRIX rows = UprightRows(*camera);
    D3DXMATRIX m;
    MatrixMultiply(&m, &matrix, &rows);
    ReplaceRotation(world, m);
}

CTransformHook* CFixYBillboardMatrixModifier::Clone() const
{
    auto* copy = new CFixYBillboardMatrixModifier();
    copy->matrix = matrix;
    return copy;
}

// One correction is enough while the angle itself stays within 10000 either way: 9999 plus 2 gives
// 10001 and so 1. Exactly 10000 is kept.
float AdvanceSpin(float spin, float angle)
{
    spin += angle;
    if (spin > 10000.0f)
        spin -= 10000.0f;
    else if (spin < -10000.0f)
        spin += 10000.0f;
    return spin;
}

template <class Modifier, bool Scale, bool Spin>
void billboard_impl<Modifier, Scale, Spin>::Execute(CEffect& effect)
{
    // A null modifier marks the first step, the only one that needs the node. Later steps reach
    // the installed modifier through this reference.
    if (!modifier) {
        if (!effect.node)
            throw Common::CNullPointerException("null");
        modifier = MakeRefObject<Modifier>();
        effect.node->SetHook(modifier);
    }
    // The plain modifiers have no matrix member, so this block must be discarded at compile time;
    // an ordinary if would not compile for them.
    if constexpr (Scale || Spin) {
        D3DXMATRIX scaling = bren::IdentityMatrix();
        if constexpr (Scale)
            MatrixScaling(&scaling, effect.scaleVector.x, effect.scaleVector.y, effect.scaleVector.z);
        if constexpr (Spin) {
            spinAngle = AdvanceSpin(spinAngle, effect.angle);
            D3DXMATRIX turn;
            MatrixRotationZ(&turn, spinAngle);
            // Scale comes before the turn; in the other order an uneven scale would skew the
            // picture as it spins.
            MatrixMultiply(&modifier->matrix, &scaling, &turn);
        } else {
            modifier->matrix = scaling;
        }
    }
}

// Execute is defined in this file only, so each kind named in the header is instantiated here. A
// new combination needs its own line.
template class billboard_impl<CBillboardMatrixModifier, true, true>;
template class billboard_impl<CBillboardMatrixModifier, true, false>;
template class billboard_impl<CBillboardMatrixModifier, false, true>;
template class billboard_impl<CBillboardModifier, false, false>;
template class billboard_impl<CFixYBillboardMatrixModifier, true, true>;
template class billboard_impl<CFixYBillboardMatrixModifier, true, false>;
template class billboard_impl<CFixYBillboardMatrixModifier, false, true>;
template class billboard_impl<CFixYBillboardModifier, false, false>;

EffectCommandRef CBillboardProxyCommand::Create(const CMtaRow&, CStream&) const
{
    // Gives another proxy and not an implementation, since the choice has to wait for Attach.
    if (fixY)
        return EffectCommandRef(new CExFixYCommand());
    return EffectCommandRef(new CExParticleCommand());
}

EffectCommandRef CBillboardProxyCommand::Clone() const
{
    // A definition always attaches its commands before making effects.
    if (!impl)
        throw Common::CNullPointerException("null");
    return impl->Clone();
}

void CBillboardProxyCommand::Execute(CEffect& effect)
{
    // A proxy that was not attached does nothing here, whereas Clone throws.
    if (impl)
        impl->Execute(effect);
}

bool CBillboardProxyCommand::Attach(CEffectDefinition& definition)
{
    const bool scale = definition.scaleUsed;
    const bool spin = definition.axisFromZUsed;
    CEffectCommand* made = nullptr;
    if (fixY)
        made = scale ? (spin ? static_cast<CEffectCommand*>(new CExFixYScaleSpin()) : new CExFixYScale())
                     : (spin ? static_cast<CEffectCommand*>(new CExFixYSpin()) : new CExFixYPlain());
    else
        made = scale ? (spin ? static_cast<CEffectCommand*>(new CExParticleScaleSpin()) : new CExParticleScale())
                     : (spin ? static_cast<CEffectCommand*>(new CExParticleSpin()) : new CExParticlePlain());
    // Attaching again replaces the earlier choice; effects that already have their clone keep it.
    impl = EffectCommandRef(made);
    return true;
}

void RegisterBillboardCommands(CEffectCommandRegistry& registry)
{
    registry.Register("exParticle", EffectCommandRef(new CExParticleCommand()));
    registry.Register("exFixY", EffectCommandRef(new CExFixYCommand()));
}

} // namespace bren
