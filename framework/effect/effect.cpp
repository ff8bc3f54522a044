/*
 * Runs an effect from creation to its return to the pool. CreateEffect hands out a pooled effect
 * restarted through Init, or builds a new one; both still need Attach, which finds the definition,
 * places the node and sets up the model. Update then follows the followed node, runs the commands
 * listed for the current frame and either finishes the effect or steps its children. Finish cuts
 * the ties to the scene, and Release offers the effect to the pool.
 */
#include "framework/effect/effect.h"

#include <algorithm>
#include <stdexcept>

#include "framework/core/ref_block.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_manager.h"
#include "framework/effect/effect_random.h"
#include "framework/scene/maths.h"

namespace bren {

namespace {

// Effects below this many vertices are never kept for reuse.
constexpr WORD kPoolableVertices = 50;
// The render preset of every effect model.
constexpr WORD kEffectMaterialCode = 2100;

D3DXVECTOR3 Row(const D3DXMATRIX& m, int r)
{
    return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

} // namespace

CEffectCommandTable& CEffectCommandTable::operator=(const std::vector<CEffectCommand*>& commands)
{
    // Storage is settled before the copy, because data() picks the heap block or the inline array
    // by whether spill_ is set. Eight commands stay inline and nine go to the heap; going back to
    // eight or fewer frees the block.
    spill_.reset(commands.size() > kInline ? new CEffectCommand*[commands.size()] : nullptr);
    size_ = commands.size();
    std::copy(commands.begin(), commands.end(), data());
    return *this;
}

CEffectCommand*& CEffectCommandTable::at(std::size_t i)
{
    if (i >= size_)
        throw std::out_of_range("effect command table");
    return data()[i];
}

void CEffectCommandTable::clear()
{
    spill_.reset();
    size_ = 0;
}

CEffect::CEffect(std::uint32_t id_, const TransformNodeRef& followNode_, CEffect* parent_, const D3DXMATRIX& placement_,
                 float scale_)
    : followNode(followNode_.get()),
      node(CreateTransformNode("ef", bren::IdentityMatrix())),
      scale(scale_),
      scaleVector(scale_, scale_, scale_),
      origin(Row(placement_, 3)),
      id(id_),
      parent(parent_),
      placement(placement_),
      followHeld_(followNode_)
{
}

CEffect::CEffect() : placement(bren::IdentityMatrix()) {}

CEffect::~CEffect()
{
    // In this order whatever the layout of the fields: the own command copies, the table, the
    // children (neither finished nor released), then the node.
    clones.clear();
    commandTable.clear();
    children.Clear();
    node.release();
}

std::uint16_t CEffect::GetTriangleCount() const
{
    if (!model || model->mesh.empty() || model->subsets.empty())
        return 0;
    return static_cast<std::uint16_t>(model->subsets->GetFaceCount());
}

void CEffect::ChooseStartCell(std::uint16_t startCell)
{
    if (startCell != kRandomStartCell) {
        cell = startCell;
        return;
    }
    // A random first cell of a sheet without cells would divide by zero: start at cell 0.
    const std::uint32_t r = GetEffectRandom().Next();
    // The remainder keeps the cell within 0 to cellCount - 1: with 16 cells, r = 35 gives cell 3.
    cell = cellCount == 0 ? 0 : static_cast<std::uint16_t>(r % cellCount);
}

void CEffect::Attach(CEffectManager* manager_)
{
    // The definition first, so an unknown id leaves no node hanging in the scene graph.
    CEffectDefinition& d = manager_->FindDefinition(id);
    manager = manager_;

    if (node) {
        // A parent without a node of its own cannot carry this one, so the manager's root takes
        // it.
        CTransformNode* under = parent && parent->node ? parent->node.get() : manager->rootNode;
        if (under)
            under->AddChild(node);
    }

    if (followNode) {
        // With a followed node, the placement's position counts as relative to that node. It is
        // kept in offset so that Update can work origin out again each frame; this must come
        // before the matrix below takes origin.
        offset = origin;
        followNode->TransformVector(&origin, offset, true);
    }

    if (node) {
        D3DXMATRIX m = placement;
        // Unit axes drop any length the placement brought along, so the size comes from scale
        // alone, applied at the end.
        NormalizeAxisRows(&m);
        m._41 = origin.x;
        m._42 = origin.y;
        m._43 = origin.z;
        m._44 = 1.0f;
        node->SetMatrix(m);
    }

    // Init puts the caller's scale back, so a reused effect takes the definition's factor once per
    // run: 2 with a definition scale of 1.5 gives 3.
    scale *= d.scale;
    scaleVector.x *= scale;
    scaleVector.y *= scale;
    scaleVector.z *= scale;

    // Only a first attach builds the command table and copies the definition's values. A restarted
    // effect still has them, and instantiating again would append a second set of clones.
    if (!restarted) {
        d.Instantiate(*this);
        frameCount = d.frameCount;
        viewRadius = d.GetViewRadius();
        if (d.modelKind != EFFECT_MODEL_NONE)
            AttachModel(d.model);
        if (d.modelKind == EFFECT_MODEL_MSH_ANI) {
            sheetLayout = d.sheetLayout;
            cellCount = d.cellCount;
            // Needs cellCount from the line above, since a random start is taken modulo it.
            ChooseStartCell(d.startCell);
            // Points into the definition's own vertices, so the definition must outlive the
            // effect.
            baseVertices = d.vertexCopy.empty() ? nullptr : d.vertexCopy.data();
        }
    } else {
        switch (d.modelKind) {
        case EFFECT_MODEL_MSH:
        case EFFECT_MODEL_MSH_ANI:
            // A mesh model is swapped for a fresh copy, which drops what commands changed on the
            // old one during the last run.
            if (node && model)
                node->DetachModel(model);
            model = nullptr;
            AttachModel(d.model);
            if (d.modelKind == EFFECT_MODEL_MSH_ANI)
                ChooseStartCell(d.startCell);
            break;
        case EFFECT_MODEL_TOB:
            // A model with animations is kept and only rewound to frame 0 of its first one.
            if (model && !model->animationList.empty() && !model->animationList->entries.empty()) {
                model->animation = 0;
                model->SetFrame(0);
            }
            break;
        default:
            break;
        }
    }

    if (model) {
        // Withdraws the flag but never grants it: 49 vertices rule pooling out, 50 leave the flag
        // as it was, and so does having no model.
        if (model->mesh.empty() || model->mesh->GetVertexCount() < kPoolableVertices)
            SetPoolable(false);
        model->SetMaterialCode(kEffectMaterialCode, -1);
    }

    if (node) {
        // Scales the three axis rows only; the translation row is left out, so the effect grows in
        // place instead of moving away from its parent's origin.
        D3DXMATRIX m = node->GetLocalMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m.m[r][c] *= scale;
        m._44 = 1.0f;
        node->SetMatrix(m);
    }
}

void CEffect::AttachModel(CModel& definitionModel)
{
    // Every effect model is drawn with the effect preset: the record's model takes it first, so
    // the copies share their materials with it until a command changes them.
    definitionModel.SetMaterialCode(kEffectMaterialCode, -1);
    model = node ? node->AttachModel(definitionModel) : nullptr;
}

void CEffect::Init(const TransformNodeRef& followNode_, CEffect* parent_, const D3DXMATRIX& placement_, float scale_)
{
    // The reference is taken first, and the raw pointer then comes from the held one, so it stays
    // valid until Finish.
    followHeld_ = followNode_;
    followNode = followHeld_.get();
    parent = parent_;
    placement = placement_;
    scale = scale_;
    manager = nullptr;
    makers.clear();
    finished = false;
    // Sends the next Attach down its restart branch. The command table, clones, frame lists and
    // model are left in place for it to reuse.
    restarted = true;
    frame = 0;
    axis = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    angle = 0.0f;
    origin = Row(placement, 3);
    offset = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // Empty slots are possible, because the table starts from the definition's shared commands,
    // where per-effect ones are null until cloned.
    for (CEffectCommand* command : commandTable)
        if (command)
            command->Reset();
}

void CEffect::Update(CEffectView& view)
{
    // Done before the commands, so they see this frame's origin.
    if (followNode) {
        followNode->TransformVector(&origin, offset, true);
        if (node)
            node->SetPositionIn(nullptr, origin);
    }
    // A command can set frame past the last list, in which case nothing runs.
    if (frameLists && frame < frameLists->size()) {
        // The list is chosen once: a command may move `frame` while it runs.
        const std::vector<std::uint16_t>& list = (*frameLists)[frame];
        for (std::uint16_t index : list)
            if (index < commandTable.size() && commandTable[index])
                commandTable[index]->Execute(*this);
    }
    // Counts on from wherever the commands left frame. With frameCount 30, frames 0 to 29 run and
    // the update that ran frame 29 also finishes the effect; its children are then finished rather
    // than stepped.
    frame = static_cast<std::uint16_t>(frame + 1);
    if (frame >= frameCount) {
        Finish();
        return;
    }
    children.Update(view);
}

void CEffect::Finish()
{
    if (IsFinished())
        return;
    children.FinishAll();
    // The raw pointer goes before the reference that keeps its node alive, so it never outlasts
    // the node.
    followNode = nullptr;
    followHeld_.release();
    if (node)
        node->Detach();
    finished = true;
}

void CEffect::Release(const ref_object<CEffect>& self)
{
    if (IsPoolable())
        GetEffectPool().Put(self);
}

ref_object<CEffect> CEffect::CreateChild(std::uint32_t id_, const TransformNodeRef& followNode_, CEffect* parent_,
                                         const D3DXMATRIX& placement_, float scale_)
{
    return CreateEffect(id_, followNode_, parent_, placement_, scale_);
}

ref_object<CEffect> CreateEffect(std::uint32_t id, const TransformNodeRef& followNode, CEffect* parent,
                                 const D3DXMATRIX& placement, float scale)
{
    // An empty result means the pool has nothing for this id, and a new effect is made below.
    if (ref_object<CEffect> pooled = GetEffectPool().Take(id)) {
        pooled->Init(followNode, parent, placement, scale);
        return pooled;
    }
    // The effect in one heap block with its count: dozens are made and dropped every frame.
    return MakeRefObject<CEffect>(id, followNode, parent, placement, scale);
}

void NormalizeAxisRows(D3DXMATRIX* m)
{
    for (int r = 0; r < 3; ++r) {
        D3DXVECTOR3 row = MatrixRow(*m, r);
        Vec3Normalize(&row, &row);
        // The fourth column is not written, so only the axis directions change.
        m->m[r][0] = row.x;
        m->m[r][1] = row.y;
        m->m[r][2] = row.z;
    }
}

D3DXMATRIX BuildPlacement(const D3DXVECTOR3& p, const D3DXVECTOR3& d)
{
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 right;
    D3DXVECTOR3 upAgain;
    // For d = (0, 0, 2) this gives right = (2, 0, 0) and then upAgain = (0, 4, 0): the axes are
    // perpendicular but differ in length until Attach normalises them.
    Vec3Cross(&right, &up, &d);
    Vec3Cross(&upAgain, &d, &right);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR3 rows[4] = {right, upAgain, d, p};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return m;
}

} // namespace bren
