#pragma once
// The pieces of a smashed effect, made only by "Smash": a lock element, one polygon per detached
// triangle and an unlock element, kept in that order in the smashed effect's children. None
// draws: the smashed effect draws its model as always, and the polygons rewrite the positions
// of their own triangles in its vertex buffer between the lock and the unlock, so the buffer is
// taken once a frame for all of them.
#include <array>
#include <cstdint>

#include "framework/effect/effect.h"

namespace bren {

// Where the lock element leaves the locked vertices for the polygons of one smashed effect;
// null outside a lock/unlock pair. Owned by the "Smash" command.
using VertexHolder = ModelVertex*;

// What the three elements share: no node, never pooled, finishing touches nothing else.
class CEffectElement : public CEffect {
public:
    explicit CEffectElement(VertexHolder* holder) : vertexHolder(holder) {}
    void Attach(CEffectManager*) override {}
    bool IsPoolable() const override { return false; }
    void Finish() override { finished = true; }

    VertexHolder* vertexHolder;
};

// Locks the smashed model's vertices once a frame and leaves them in the holder.
class CEffectVertexLock final : public CEffectElement {
public:
    CEffectVertexLock(CModel* smashed, VertexHolder* holder);
    void Update(CEffectView& view) override;
};

// Releases them again, and keeps view culling off the burst model, whose triangles fly far
// beyond its bounds.
class CEffectVertexUnlock final : public CEffectElement {
public:
    CEffectVertexUnlock(CModel* smashed, VertexHolder* holder);
    void Update(CEffectView& view) override;
};

// Unlocks a model's vertices as the unlock element does: no bounds recomputed, the sphere set
// to cover everything, the holder cleared. Also the way out when a polygon's update throws.
void ReleaseSmashedVertices(CModel* model, VertexHolder* holder);

inline constexpr float kSmashedSphereRadius = 100000.0f;

// One detached triangle running an effect definition of its own. Its axis and velocity start
// as the triangle's face normal. Constructed only while the vertices are locked into the holder.
class CEffectPolygon final : public CEffectElement {
public:
    // The definition must be held by the parent's manager (the null-reference error otherwise).
    CEffectPolygon(std::uint32_t definitionId, CEffect* parent, const WORD* indices, VertexHolder* holder);
    std::uint16_t GetTriangleCount() const override { return 1; }
    // Runs the commands of its frame (those that need a node are skipped: a polygon has none),
    // advances, and finishes at its frame count. Should a command throw, the vertices are
    // released before the error leaves.
    void Update(CEffectView& view) override;

    // Vertex k (0..2) of the triangle in the locked buffer; null outside a lock or when the
    // index does not lie in the model's vertices.
    ModelVertex* Vertex(int k) const;

    std::array<WORD, 3> vertexIndices{};
    const CEffectDefinition* definition = nullptr;
};

} // namespace bren
