#pragma once
// Objects that hand out weak handles to themselves, and objects passed around as text.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"

namespace bren {

class CHandleObject;

// A weak handle: the cell that holds the object's address. Every handle reads empty once the
// object has released itself; a handle never keeps the object alive.
using HandleEntry = ref_entry<void*>;

// The object a handle names, or null when the handle is empty.
CHandleObject* GetHandleTarget(const ref_object<void*>& handle);

class CHandleObject {
public:
    CHandleObject();
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;
    virtual ~CHandleObject();

    // A new handle; an empty one once the object is released.
    virtual HandleEntry GetHandle();
    // Stops the object's work (base: releases the handle).
    virtual void Cancel();
    virtual bool IsReleased() const;
    // One frame of the object's work (base: nothing).
    virtual void Tick();
    // Ends the object's work (base: releases the handle).
    virtual void Finish();

    // Frees the cell and empties every handle given out; later calls do nothing.
    void ReleaseHandle();

private:
    ref_object<void*> self_;
};

// One registered object of a text handle. The countdown runs down once per sweep.
class CHandleLease {
public:
    explicit CHandleLease(std::uint32_t id) : id_(id) {}
    virtual ~CHandleLease() = default;
    // Lowers the countdown; true when it has run out.
    virtual bool Tick() { return --countdown_ <= 0; }
    std::uint32_t GetId() const { return id_; }

private:
    std::int8_t countdown_ = 5;
    std::uint32_t id_;
};

template <class T>
class CHandleLeaseOf final : public CHandleLease {
public:
    CHandleLeaseOf(std::uint32_t id, const ref_object<T>& object) : CHandleLease(id), object_(object) {}
    ref_object<T>* GetObject() { return &object_; }

private:
    ref_object<T> object_;
};

// Keeps objects alive for five sweeps and names each by a decimal id. A text names an entry of
// this list, never an address: an id that was never issued, that belongs to another type of
// object or whose lease has been swept resolves to nothing.
class CTextHandleRegistry {
public:
    static CTextHandleRegistry& Instance();

    // Registers the object; answers its id as unsigned decimal text (callers add their prefix).
    template <class T>
    std::string Add(const ref_object<T>& object)
    {
        std::uint32_t id = NextId();
        leases_.emplace_back(new CHandleLeaseOf<T>(id, object));
        return IdText(id);
    }

    // The registered reference of that id and type, or null.
    template <class T>
    ref_object<T>* Find(std::uint32_t id)
    {
        auto* lease = dynamic_cast<CHandleLeaseOf<T>*>(FindLease(id));
        return lease ? lease->GetObject() : nullptr;
    }

    // Ticks every lease in order and removes those whose countdown has run out.
    void Sweep();
    // A map scene was built: from the eleventh build of the process on, every build sweeps.
    void OnSceneBuilt();
    std::size_t GetCount() const { return leases_.size(); }
    // Drops every lease and restarts the scene-build count (process exit, tests).
    void Clear();

private:
    std::uint32_t NextId();
    static std::string IdText(std::uint32_t id);
    CHandleLease* FindLease(std::uint32_t id);

    std::vector<ref_object<CHandleLease>> leases_;
    std::uint32_t lastId_ = 0;
    std::uint32_t sceneBuilds_ = 0;
};

// Reads the id of a text handle: the text must start with the prefix (an empty prefix takes the
// whole text), and the rest is an unsigned number, hexadecimal after "0x". False otherwise.
bool ParseTextHandleId(const std::string& text, const std::string& prefix, std::uint32_t& id);

// The registered reference that the text names, or null; the caller copies it.
template <class T>
ref_object<T>* ParseTextHandle(const std::string& text, const std::string& prefix)
{
    std::uint32_t id = 0;
    if (!ParseTextHandleId(text, prefix, id))
        return nullptr;
    return CTextHandleRegistry::Instance().Find<T>(id);
}

} // namespace bren
