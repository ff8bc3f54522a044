/*
 * Breaks an effect's model into loose triangles and lets polygon effects move them. The first key
 * swaps the model for one with separate triangles and adds a lock child and an unlock child to the
 * effect; this and later keys insert polygon children between those two. The polygons and the two
 * children share one vertex pointer, lockedVertices, which is null while the buffer is not locked.
 * Step commands run on a polygon, reach its three vertices through that pointer and write them in
 * place, so their changes add up from frame to frame.
 */
#include "framework/effect/smash_commands.h"

#include <string>

#include "framework/core/log.h"
#include "framework/effect/effect_manager.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"

namespace bren {

namespace {

// Unlocks on every way out of a detaching step.
class CDetachLock {
public:
    // Takes the vertices first and the indices second. The holder belongs to the command, so
    // polygons built while this object lives see the locked pointer.
    CDetachLock(CModel& model, VertexHolder& holder) : model_(model), holder_(holder)
    {
        holder_ = reinterpret_cast<ModelVertex*>(model_.GetVerticesForWrite(0));
        // Indices are locked only when the vertices were obtained, so a null here means there is
        // nothing to unlock.
        indices_ = holder_ ? model_.LockIndices() : nullptr;
    }
    ~CDetachLock()
    {
        if (indices_)
            model_.UnlockIndices();
        if (holder_)
            model_.ReleaseVertices(0, false);
        // Cleared after the release so that polygons holding the address of this pointer find null
        // and not a stale buffer.
        holder_ = nullptr;
    }
    CDetachLock(const CDetachLock&) = delete;
    CDetachLock& operator=(const CDetachLock&) = delete;

    const WORD* Indices() const { return indices_; }

private:
    CModel& model_;
    VertexHolder& holder_;
    const WORD* indices_ = nullptr;
};

bool HasDefinition(const CEffectManager& manager, std::uint32_t id)
{
    auto it = manager.definitions.find(id);
    return it != manager.definitions.end() && it->second;
}

} // namespace

// Keys and reported ids are shared with the source. The progress fields keep their defaults, and
// no separated model is handed over, so a copy builds its own at its first key.
EffectCommandRef CSmashCommand::Clone() const
{
    ref_object<CSmashCommand> copy(new CSmashCommand());
    copy->keyTable = keyTable;
    copy->reportedIds = reportedIds;
    return copy;
}

void CSmashCommand::Loaded(const CMtaRow&)
{
    reportedIds = ref_object<std::set<std::uint32_t>>(new std::set<std::uint32_t>());
}

// Keeps separatedModel: a replay starts again at triangle 0 but reuses the mesh already split.
void CSmashCommand::Reset()
{
    started = false;
    detached = 0;
    lockedVertices = nullptr;
}

void CSmashCommand::Separate(CEffect& effect)
{
    CModel& m = *effect.model;
    if (!separatedModel) {
        separatedModel = ref_object<CModel>(new CModel());
        const bool animated = !m.animationList.empty() && !m.animationList->entries.empty();
        if (animated) {
            // A still copy of the current frame (nearer key, no blending) breaks apart.
            CModel still;
            // The snapshot lives just long enough to be expanded; an animated model itself is not
            // split.
            m.Snapshot(still, false, false, -1, -1, false);
            still.ExpandFaces(*separatedModel);
        } else {
            m.ExpandFaces(*separatedModel);
        }
        separatedModel->SetLightingMode(ref_object<CMaterialLighting>(new CEmissiveLighting()));
    }
    // The effect's model shares the separated mesh; the definition's stays whole.
    m = *separatedModel;
    started = true;
    // Both children get the address of lockedVertices, not its value, because the pointer changes
    // with each lock. Polygons go in before unlockPosition and so stay between lock and unlock in
    // the list.
    effect.AddChild(EffectRef(new CEffectVertexLock(effect.model, &lockedVertices)));
    unlockPosition = effect.AddChild(EffectRef(new CEffectVertexUnlock(effect.model, &lockedVertices)));
    effect.SetPoolable(false);
}

void CSmashCommand::Apply(CEffect& effect, const CKeyIntShort& value)
{
    if (!effect.model)
        return;
    // The key's count is read as unsigned 16-bit, so -1 becomes 65535 and takes all that remains,
    // as 0 does.
    const std::uint32_t id = static_cast<std::uint32_t>(value.i);
    const std::uint16_t count = static_cast<std::uint16_t>(value.s);
    if (!started)
        Separate(effect);

    CModel& m = *effect.model;
    const std::uint16_t total =
        m.mesh.empty() || m.subsets.empty() ? std::uint16_t(0) : static_cast<std::uint16_t>(m.subsets->GetFaceCount());
    if (detached >= total)
        return;
    // The pieces' definition is checked before anything is locked or detached: an unknown one
    // detaches nothing for this key.
    if (!effect.manager || !HasDefinition(*effect.manager, id)) {
        // insert reports true just for a new id, so an unknown definition is logged once per
        // column, not at each key.
        if (reportedIds->insert(id).second)
            WriteLog("Smash: no effect " + std::to_string(id) + " for the pieces of " + std::to_string(effect.id));
        return;
    }
    // With 10 faces, 8 detached and a count of 5, n stays 2; with 3 detached and the same count it
    // becomes 5.
    std::uint16_t n = static_cast<std::uint16_t>(total - detached);
    if (count != 0 && count < n)
        n = count;

    CDetachLock lock(m, lockedVertices);
    const WORD* indices = lock.Indices();
    // A failed lock leaves detached as it was, so the triangles are still there for a later key.
    if (!lockedVertices || !indices)
        return;
    // Triangle k starts at index 3 * k, so triangle 8 uses indices 24 to 26.
    for (std::uint32_t k = detached; k < std::uint32_t(detached) + n; ++k)
        effect.children.InsertBefore(unlockPosition,
                                     EffectRef(new CEffectPolygon(id, &effect, indices + 3 * k, &lockedVertices)));
    detached = static_cast<std::uint16_t>(detached + n);
}

// Make supplies the derived type, so one reader serves both step commands. Frames whose key is not
// 1 are dropped, which lets HasKeyAt test mere presence.
EffectCommandRef CPolygonStepCommand::Create(const CMtaRow&, CStream& stream) const
{
    typed_key_table<CKeyByte> keys;
    keys.Read(stream, std::string());
    ref_object<CPolygonStepCommand> command(Make());
    keys.ForEach([&](std::uint16_t frame, const CKeyByte& k) {
        if (k.v[0] == 1)
            (*command->keyFrames)[frame] = 1;
    });
    return command;
}

namespace {

// The polygon whose triangle a "Poly" command moves, with all three vertices reachable.
CEffectPolygon* PolygonOf(CEffect& effect, ModelVertex* (&v)[3])
{
    auto* polygon = dynamic_cast<CEffectPolygon*>(&effect);
    if (!polygon)
        return nullptr;
    // On failure v may be partly filled, so callers must test the returned pointer before using
    // it.
    for (int k = 0; k < 3; ++k)
        if (!(v[k] = polygon->Vertex(k)))
            return nullptr;
    return polygon;
}

} // namespace

void CPolyMoveCommand::Execute(CEffect& effect)
{
    ModelVertex* v[3];
    if (keyFrames->count(effect.frame) == 0 || !PolygonOf(effect, v))
        return;
    for (ModelVertex* p : v) {
        p->x += effect.velocity.x;
        p->y += effect.velocity.y;
        p->z += effect.velocity.z;
    }
}

void CPolyPoseCommand::Execute(CEffect& effect)
{
    ModelVertex* v[3];
    if (keyFrames->count(effect.frame) == 0 || !PolygonOf(effect, v))
        return;
    // The corners are copied first because the centre needs all three before one of them is
    // overwritten.
    D3DXVECTOR3 p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = D3DXVECTOR3(v[k]->x, v[k]->y, v[k]->z);
    const D3DXVECTOR3 centre = (p[0] + p[1] + p[2]) * kPolygonCentreWeight;
    D3DXMATRIX turn;
    MatrixRotationAxis(&turn, &effect.axis, effect.angle);
    for (int k = 0; k < 3; ++k) {
        // Turning the arm from the centre, not the corner itself, keeps the triangle in place.
        // Corner x values 0, 3 and 6 give a centre of 2.999997.
        const D3DXVECTOR3 arm = p[k] - centre;
        D3DXVECTOR3 turned;
        Vec3TransformNormal(&turned, &arm, &turn);
        v[k]->x = turned.x + centre.x;
        v[k]->y = turned.y + centre.y;
        v[k]->z = turned.z + centre.z;
    }
}

void CPolyAddVelocityCommand::Apply(CEffect& effect, const D3DXVECTOR3& value)
{
    // The polygon's parent is the smashed effect; without its node there is no space to convert
    // into.
    if (!effect.parent || !effect.parent->node)
        return;
    const D3DXMATRIX* inverse = effect.parent->node->GetInverseWorldMatrix();
    if (!inverse)
        return;
    D3DXVECTOR3 local;
    // Transformed as a direction, so the parent's position does not enter the velocity, while its
    // turn and scale do.
    Vec3TransformNormal(&local, &value, inverse);
    effect.velocity += local;
}

void RegisterSmashCommand(CEffectCommandRegistry& registry)
{
    registry.Register("Smash", EffectCommandRef(new CSmashCommand()));
}

void RegisterPolygonCommands(CEffectCommandRegistry& registry)
{
    registry.Register("PolyMove", EffectCommandRef(new CPolyMoveCommand()));
    registry.Register("PolyPose", EffectCommandRef(new CPolyPoseCommand()));
    registry.Register("PolyAddVelocity", EffectCommandRef(new CPolyAddVelocityCommand()));
}

} // namespace bren
