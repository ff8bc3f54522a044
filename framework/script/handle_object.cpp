/*
 * Gives objects weak handles that read empty after release, and keeps registered objects alive for
 * a while under ids passed as text. A CHandleObject sets up its cell on construction and shares it
 * through GetHandle; the base Cancel, Finish and the destructor all go through ReleaseHandle.
 * Leases wait in leases_ until Sweep, driven by scene builds, or Clear drops them.
 */
#include "framework/script/handle_object.h"

#include <algorithm>

#include "framework/core/text.h"

namespace bren {

CHandleObject* GetHandleTarget(const ref_object<void*>& handle)
{
    void** cell = handle.get();
    // The constructor stored the address as a CHandleObject*, so the cast back must name that same
    // type.
    return cell ? static_cast<CHandleObject*>(*cell) : nullptr;
}

CHandleObject::CHandleObject()
{
    ref_registry* registry = ref_registry::Create(static_cast<CHandleObject*>(this));
    self_.reset(static_cast<void**>(registry->pointee), true, 1, false, registry);
}

CHandleObject::~CHandleObject()
{
    // Runs after the derived destructors, so during those the handles still name the object unless
    // it was released earlier.
    ReleaseHandle();
}

HandleEntry CHandleObject::GetHandle()
{
    if (!self_)
        return HandleEntry();
    return HandleEntry(self_, static_cast<ref_registry*>(self_.deleter()));
}

void CHandleObject::Cancel()
{
    ReleaseHandle();
}

bool CHandleObject::IsReleased() const
{
    return !self_;
}

void CHandleObject::Tick() {}

void CHandleObject::Finish()
{
    ReleaseHandle();
}

void CHandleObject::ReleaseHandle()
{
    if (!self_)
        return;
    // Handles count in the same block; emptying them first lets our own release end the block.
    static_cast<ref_registry*>(self_.deleter())->Destroy();
    self_.release();
}

CTextHandleRegistry& CTextHandleRegistry::Instance()
{
    static CTextHandleRegistry registry;
    return registry;
}

std::uint32_t CTextHandleRegistry::NextId()
{
    // Ids are never reused; 0 is never issued.
    if (++lastId_ == 0)
        ++lastId_;
    return lastId_;
}

std::string CTextHandleRegistry::IdText(std::uint32_t id)
{
    return UIntToString(id);
}

CHandleLease* CTextHandleRegistry::FindLease(std::uint32_t id)
{
    for (auto& lease : leases_) {
        if (lease->GetId() == id)
            return lease.get();
    }
    return nullptr;
}

void CTextHandleRegistry::Sweep()
{
    // A lease's destruction may release an object that registers another lease; work on the
    // list taken out first.
    std::vector<ref_object<CHandleLease>> leases;
    leases.swap(leases_);
    std::vector<ref_object<CHandleLease>> kept;
    std::vector<ref_object<CHandleLease>> expired;
    // The countdown starts at 5: four ticks keep a lease, the fifth moves it to expired.
    for (auto& lease : leases)
        (lease->Tick() ? expired : kept).push_back(lease);
    leases.clear();
    kept.insert(kept.end(), leases_.begin(), leases_.end());
    leases_.swap(kept);
    // Comes last, with leases_ whole again, so a lease registered by a dying object joins the live
    // list.
    expired.clear();
}

void CTextHandleRegistry::OnSceneBuilt()
{
    if (++sceneBuilds_ > 10)
        Sweep();
}

void CTextHandleRegistry::Clear()
{
    std::vector<ref_object<CHandleLease>> leases;
    leases.swap(leases_);
    leases.clear();
    // lastId_ is not restarted, so texts from before the clear do not match the next objects
    // registered.
    sceneBuilds_ = 0;
}

bool ParseTextHandleId(const std::string& text, const std::string& prefix, std::uint32_t& id)
{
    if (text.size() < prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string rest = text.substr(prefix.size());
    std::uint32_t value = 0;
    if (!ParseUInt(rest.c_str(), value))
        return false;
    id = value;
    return true;
}

} // namespace bren
