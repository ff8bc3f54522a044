#include "framework/scene/attached_object.h"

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
        // An entry emptied during a walk has left already.
        if (it->get() == address && (address || walking_ == 0)) {
            DropEntry(it);
            return true;
        }
    }
    return false;
}

void CAttachedObjectContainer::ClearAttachedObjects()
{
    if (walking_ == 0) {
        attached_.clear();
        return;
    }
    for (auto it = attached_.begin(); it != attached_.end(); ++it)
        DropEntry(it);
}

void CAttachedObjectContainer::DropEntry(std::list<AttachedObjectRef>::iterator entry)
{
    if (walking_ == 0)
        attached_.erase(entry);
    else
        entry->release(); // the walk may hold this node next
}

void CAttachedObjectContainer::UpdateAttachedObjects()
{
    // Entries attached during the walk are updated in it too; none is erased until it ends.
    struct Walk {
        CAttachedObjectContainer& c;
        explicit Walk(CAttachedObjectContainer& container) : c(container) { ++c.walking_; }
        ~Walk()
        {
            if (--c.walking_ == 0)
                c.attached_.remove_if([](const AttachedObjectRef& entry) { return entry.empty(); });
        }
    } walk(*this);
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->empty())
            continue;
        AttachedObjectRef keep = *it;
        if (keep->active) {
            keep->Update(this);
        } else {
            keep->OnDetach(this);
            DropEntry(it);
        }
    }
}

} // namespace bren
