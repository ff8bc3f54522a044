#include "framework/scene/render_queue_node.h"

#include <algorithm>

namespace bren {

void CRenderQueueNode::Add(const RenderQueueItemRef& item)
{
    if (!item)
        return;
    item->Attach(*this);
    items_.push_back(item);
}

bool CRenderQueueNode::Remove(CRenderQueueItem* item)
{
    const auto it =
        std::find_if(items_.begin(), items_.end(), [item](const RenderQueueItemRef& i) { return i.get() == item; });
    if (it == items_.end())
        return false;
    // The list may hold the last reference: keep the item alive through its Detach.
    const RenderQueueItemRef keep = *it;
    items_.erase(it);
    keep->Detach(*this);
    return true;
}

void CRenderQueueNode::Update()
{
    // Items may add or remove items while they are stepped: walk a copy, which also keeps each
    // one alive through its own call.
    const std::vector<RenderQueueItemRef> items = items_;
    for (const RenderQueueItemRef& item : items) {
        if (item->enabled != 0) {
            item->Update(*this);
            continue;
        }
        const auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end())
            continue;
        items_.erase(it);
        item->Detach(*this);
    }
}

} // namespace bren
