#pragma once
// A node of the scene's render tree that keeps an ordered list of items (shadows and the like):
// adding attaches an item, removing detaches it, and every scene update steps the enabled items
// and detaches and drops the others.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CCamera;
class CRenderQueueNode;

class CRenderQueueItem {
public:
    virtual ~CRenderQueueItem() = default;
    virtual void Attach(CRenderQueueNode&) {}
    virtual void Detach(CRenderQueueNode&) {}
    virtual void Update(CRenderQueueNode&) {}
    // The scene renderer's camera and context, and a flags word.
    virtual HRESULT Draw(CCamera*, void*, DWORD) { return D3D_OK; }

    // Zero: the item is no longer drawn and leaves the list at the next update.
    std::int32_t enabled = 1;
};

using RenderQueueItemRef = ref_object<CRenderQueueItem>;

class CRenderQueueNode {
public:
    explicit CRenderQueueNode(const TransformNodeRef& root) : root_(root) {}
    virtual ~CRenderQueueNode() = default;
    CRenderQueueNode(const CRenderQueueNode&) = delete;
    CRenderQueueNode& operator=(const CRenderQueueNode&) = delete;

    void Add(const RenderQueueItemRef& item);
    // False when the item is not listed.
    bool Remove(CRenderQueueItem* item);
    void Update();
    // Releases every item.
    void Clear() { items_.clear(); }

    const TransformNodeRef& GetRoot() const { return root_; }
    const std::vector<RenderQueueItemRef>& GetItems() const { return items_; }

protected:
    TransformNodeRef root_;
    std::vector<RenderQueueItemRef> items_;
};

} // namespace bren
