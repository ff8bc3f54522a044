#pragma once
// A running effect: its own transform node carrying a copy of its definition's model, the
// command state of its definition (per-frame lists, shared commands and its own copies of the
// commands that keep state), the values the commands read and change, and its child effects,
// which it steps inside its own update and finishes with itself.
//
// Life: construction (or a pooled effect's Init), Attach once, Update once per update of the
// list holding it, Finish (at the last frame or from outside; only the first call counts),
// Release when the list drops it, destruction with the last reference.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_list.h"
#include "framework/scene/model.h"
#include "framework/scene/transform_node.h"

namespace bren {

class CEffectCommand;
class CEffectManager;

// An effect's commands by column: its record's shared commands with its own copies in place of
// the ones that keep state. Kept inside the effect up to eight columns (nearly every record),
// where the walk reads it with the effect's other per-frame fields, instead of in a heap block
// of its own: one cache line less an effect and frame.
class CEffectCommandTable {
public:
    CEffectCommandTable() = default;
    CEffectCommandTable(const CEffectCommandTable&) = delete;
    CEffectCommandTable& operator=(const CEffectCommandTable&) = delete;
    CEffectCommandTable& operator=(const std::vector<CEffectCommand*>& commands);

    std::size_t size() const { return size_; }
    CEffectCommand* const& operator[](std::size_t i) const { return data()[i]; }
    CEffectCommand*& operator[](std::size_t i) { return data()[i]; }
    // Out of range throws std::out_of_range.
    CEffectCommand*& at(std::size_t i);
    CEffectCommand* const* begin() const { return data(); }
    CEffectCommand* const* end() const { return data() + size_; }
    void clear();

private:
    static constexpr std::size_t kInline = 8;
    CEffectCommand* const* data() const { return spill_ ? spill_.get() : inline_; }
    CEffectCommand** data() { return spill_ ? spill_.get() : inline_; }

    // The size and the spill first: every lookup reads both.
    std::size_t size_ = 0;
    std::unique_ptr<CEffectCommand*[]> spill_;
    CEffectCommand* inline_[kInline] = {};
};

class CEffect {
public:
    CEffect(std::uint32_t id, const TransformNodeRef& followNode, CEffect* parent, const D3DXMATRIX& placement,
            float scale);
    // No node, no follow node, no parent, scale 1, identity placement (the effect elements).
    CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;
    // Drops the command copies, the children (neither finished nor released) and the node.
    virtual ~CEffect();

    // Triangles of the model's mesh; 0 without one.
    virtual std::uint16_t GetTriangleCount() const;
    // Looks the definition up first (the null-reference error when the id has none, leaving
    // the effect untouched), then hangs the node under the parent's node or the manager's root,
    // places and scales it and sets up the commands and the model.
    virtual void Attach(CEffectManager* manager);
    // Restarts an effect taken from the pool.
    virtual void Init(const TransformNodeRef& followNode, CEffect* parent, const D3DXMATRIX& placement, float scale);
    // Runs the commands of the current frame, advances one frame, finishes at frameCount and
    // otherwise steps the children.
    virtual void Update(CEffectView& view);
    virtual bool IsViewCulled() const { return viewRadius > 0.0f; }
    virtual void SetViewRadius(float radius) { viewRadius = radius; }
    virtual bool IsPoolable() const { return poolable; }
    virtual void SetPoolable(bool on) { poolable = on; }
    // The list's reference, when the list drops the effect: into the pool when poolable.
    virtual void Release(const ref_object<CEffect>& self);
    virtual bool IsFinished() const { return finished; }
    // Finishes the children, stops following and takes the node out of the scene graph.
    virtual void Finish();
    virtual ref_object<CEffect> CreateChild(std::uint32_t id, const TransformNodeRef& followNode, CEffect* parent,
                                            const D3DXMATRIX& placement, float scale);

    // Appends; the position stays valid while the child is in the list.
    CEffectList::Position AddChild(const ref_object<CEffect>& child) { return children.Append(child); }
    // model := the node's own copy of the definition's model, which takes the effect preset.
    void AttachModel(CModel& definitionModel);

    // Read by every step of a list's walk (the finished and view tests, the frame step, the
    // follow test and the children) and by the commands each frame, packed from the object's
    // start: a crowd of effects keeps only these four or five cache lines of each from one
    // frame to the next.
    bool finished = false;
    std::uint16_t frame = 0;
    std::uint16_t frameCount = 0;
    std::uint16_t cell = 0;
    float viewRadius = 0.0f;
    std::uint16_t sheetLayout = 0;
    std::uint16_t cellCount = 0;
    // The node followed, held by followHeld_ (read here, beside the other per-frame fields).
    CTransformNode* followNode = nullptr;
    const EffectFrameLists* frameLists = nullptr;

private:
    friend class CEffectList;
    // The next entry of the list holding this effect.
    CEffect* listNext_ = nullptr;

public:
    CEffectList children;
    CModel* model = nullptr;
    TransformNodeRef node;
    CEffectCommandTable commandTable;
    float scale = 1.0f;
    D3DXVECTOR3 scaleVector{1.0f, 1.0f, 1.0f};
    D3DXVECTOR3 axis{0.0f, 1.0f, 0.0f};
    float angle = 0.0f;
    D3DXVECTOR3 origin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 offset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 velocity{0.0f, 0.0f, 0.0f};
    const ModelVertex* baseVertices = nullptr;

    std::uint32_t id = 0;
    bool poolable = false;
    bool restarted = false;
    CEffectManager* manager = nullptr;
    CEffect* parent = nullptr;
    // The ids of the effects that made this one through AddEffect or AddChild, first maker first:
    // a table naming an effect among its own makers would make effects without end.
    std::vector<std::uint32_t> makers;
    std::vector<ref_object<CEffectCommand>> clones;
    D3DXMATRIX placement;

private:
    void ChooseStartCell(std::uint16_t startCell);

    // The rest of the list's links, read only when entries come and go.
    CEffect* listPrev_ = nullptr;
    CEffectList* list_ = nullptr;
    CEffect* removalNext_ = nullptr;
    bool removalPending_ = false;
    // The list's reference to this effect while it is an entry.
    EffectRef listed_;
    // Keeps the followed node alive until the effect finishes: its owner (a visual replaced under
    // the effect) may drop it before the effect's next update, in whatever order the passes run.
    TransformNodeRef followHeld_;
};

// A new effect of the id, from the pool when one is there (restarted with Init), not attached
// and in no list.
ref_object<CEffect> CreateEffect(std::uint32_t id, const TransformNodeRef& followNode, CEffect* parent,
                                 const D3DXMATRIX& placement, float scale);

// Rows X, Y and Z of m each normalised in place; the translation row stays.
void NormalizeAxisRows(D3DXMATRIX* m);

// The placement of an effect at p facing d: rows (up x d), (d x (up x d)), d and p, with up the
// y axis. Not normalised (Attach does that); a d along the y axis gives zero rows.
D3DXMATRIX BuildPlacement(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);

} // namespace bren
