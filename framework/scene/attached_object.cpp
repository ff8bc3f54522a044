#include "framework/scene/attached_object.h"

#include <iterator>

namespace bren {

void CAttachedObjectContainer::AttachObject(const AttachedObjectRef& object)
{
    if (!object)
        return;
    object->OnAttach(this);
    attached_.push_back(object);
}

bool CAttachedObjectContainer::DetachObject(const AttachedObjectRef& object)
{
    // Keep the object alive while its entry goes.
    AttachedObjectRef keep = object;
    if (keep)
        keep->OnDetach(this);
    CAttachedObject* address = keep.get();
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->get() == address) {
            attached_.erase(it);
            return true;
        }
    }
    return false;
}

void CAttachedObjectContainer::ClearAttachedObjects() { attached_.clear(); }

void CAttachedObjectContainer::UpdateAttachedObjects()
{
    for (auto it = attached_.begin(); it != attached_.end();) {
        auto next = std::next(it);
        AttachedObjectRef keep = *it;
        if (keep->active) {
            keep->Update(this);
        } else {
            keep->OnDetach(this);
            attached_.erase(it);
        }
        it = next;
    }
}

} // namespace bren
