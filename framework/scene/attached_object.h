#pragma once
// Objects attached to a container (a map scene and its kind): told when they join and leave, and
// updated through the container until they turn inactive, when the update drops them.
#include <list>

#include "framework/core/ref_object.h"

namespace bren {

class CAttachedObjectContainer;

class CAttachedObject {
public:
    virtual ~CAttachedObject() = default;
    virtual void OnAttach(CAttachedObjectContainer* container) = 0;
    virtual void OnDetach(CAttachedObjectContainer* container) = 0;
    virtual void Update(CAttachedObjectContainer* container) = 0;

    bool active = true;
};

using AttachedObjectRef = ref_object<CAttachedObject>;

class CAttachedObjectContainer {
public:
    virtual ~CAttachedObjectContainer() = default;
    // An empty reference is ignored; the same object may be attached twice.
    virtual void AttachObject(const AttachedObjectRef& object);
    // OnDetach is called even for an object that is not attached; false then.
    virtual bool DetachObject(const AttachedObjectRef& object);
    // Drops every entry without notification.
    virtual void ClearAttachedObjects();
    // Updates the active objects; inactive ones get OnDetach and leave the list. An update may
    // attach, detach or clear: during the walk a leaving entry only lets go of its object (an
    // empty entry the walk skips), and the empty entries are swept out when the walk ends.
    virtual void UpdateAttachedObjects();

    // During a walk, entries that left are empty until the walk ends.
    const std::list<AttachedObjectRef>& GetAttachedObjects() const { return attached_; }

protected:
    // Takes the entry out, or during a walk empties it for the sweep.
    void DropEntry(std::list<AttachedObjectRef>::iterator entry);

    std::list<AttachedObjectRef> attached_;

private:
    int walking_ = 0;
};

} // namespace bren
