/*
 * Steps the detached triangles of a smashed model inside one shared vertex lock. The lock element
 * publishes the buffer pointer through the holder, polygon commands reach their corners through
 * Vertex, and the release nulls the holder again. Each polygon takes its commands and frame lists
 * from a definition found through its parent's manager. A null holder value means "not locked" to
 * every function here.
 */
#include "framework/effect/effect_elements.h"

#include "framework/core/log.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_manager.h"
#include "framework/scene/maths.h"

namespace bren {

CEffectVertexLock::CEffectVertexLock(CModel* smashed, VertexHolder* holder) : CEffectElement(holder)
{
    model = smashed;
}

void CEffectVertexLock::Update(CEffectView&)
{
    ModelVertex* vertices = nullptr;
    // Without a mesh the holder receives null, so Vertex answers null and the release skips the
    // unlock.
    if (model && model->mesh)
        vertices = reinterpret_cast<ModelVertex*>(model->GetVerticesForWrite(0));
    if (vertexHolder)
        *vertexHolder = vertices;
}

CEffectVertexUnlock::CEffectVertexUnlock(CModel* smashed, VertexHolder* holder) : CEffectElement(holder)
{
    model = smashed;
}

void CEffectVertexUnlock::Update(CEffectView&)
{
    ReleaseSmashedVertices(model, vertexHolder);
}

void ReleaseSmashedVertices(CModel* model, VertexHolder* holder)
{
    if (model) {
        // Only a lock is released: a model without a mesh was never locked.
        if (model->mesh && holder && *holder)
            model->ReleaseVertices(0, false);
        model->sphereCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        model->sphereRadius = kSmashedSphereRadius;
    }
    // Clearing the holder makes a second release harmless: after a polygon threw, the unlock
    // element finds null and does not unlock again.
    if (holder)
        *holder = nullptr;
}

CEffectPolygon::CEffectPolygon(std::uint32_t definitionId, CEffect* parent_, const WORD* indices, VertexHolder* holder)
    : CEffectElement(holder)
{
    id = definitionId;
    parent = parent_;
    if (parent) {
        model = parent->model;
        manager = parent->manager;
    }
    if (!manager)
        throw Common::CNullPointerException("null");
    const CEffectDefinition& d = manager->FindDefinition(id);
    definition = &d;
    frameCount = d.frameCount;
    d.Instantiate(*this);
    for (int k = 0; k < 3; ++k)
        vertexIndices[std::size_t(k)] = indices[k];

    // The corner order decides which way the normal points: (0,0,0), (2,0,0), (0,2,0) give edges
    // (2,0,0) and (0,2,0), and swapping the last two corners reverses it. If any corner is
    // unavailable, axis and velocity keep their earlier values.
    const ModelVertex* p[3] = {Vertex(0), Vertex(1), Vertex(2)};
    if (p[0] && p[1] && p[2]) {
        const D3DXVECTOR3 a(p[0]->x, p[0]->y, p[0]->z), b(p[1]->x, p[1]->y, p[1]->z), c(p[2]->x, p[2]->y, p[2]->z);
        const D3DXVECTOR3 ab = b - a, ac = c - a;
        D3DXVECTOR3 normal;
        Vec3CrossNormalized(&normal, &ab, &ac);
        axis = normal;
        velocity = normal;
    }
}

ModelVertex* CEffectPolygon::Vertex(int k) const
{
    if (!vertexHolder || !*vertexHolder || !model || !model->mesh)
        return nullptr;
    const WORD index = vertexIndices[std::size_t(k)];
    // With 24 vertices, index 23 is the last one accepted; 24 gives null instead of a pointer past
    // the buffer.
    if (index >= model->mesh->GetVertexCount())
        return nullptr;
    return *vertexHolder + index;
}

void CEffectPolygon::Update(CEffectView&)
{
    try {
        if (frameLists && frame < frameLists->size()) {
            const std::vector<std::uint16_t>& list = (*frameLists)[frame];
            for (std::uint16_t index : list) {
                if (index >= commandTable.size() || !commandTable[index])
                    continue;
                if (definition && index < definition->nodeCommands.size() && definition->nodeCommands[index]) {
                    // The flag sits on the shared definition, so many polygons of one definition
                    // log this once, not once per triangle or frame.
                    if (!definition->nodeCommandsReported) {
                        definition->nodeCommandsReported = true;
                        WriteLog("Polygon skips node commands:" + definition->name);
                    }
                    continue;
                }
                commandTable[index]->Execute(*this);
            }
        }
    } catch (...) {
        // The unlock element after us will not run in this pass: release the buffer here.
        ReleaseSmashedVertices(model, vertexHolder);
        throw;
    }
    // Advanced after the commands: with a frameCount of 3, frame 2 still runs its list, then the
    // counter reaches 3 and the polygon finishes in that same update.
    frame = static_cast<std::uint16_t>(frame + 1);
    if (frame >= frameCount)
        Finish();
}

} // namespace bren
