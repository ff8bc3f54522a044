#include "framework/script/handle_object.h"

#include <algorithm>

#include "framework/core/text.h"

namespace bren {

CHandleObject* GetHandleTarget(const ref_object<void*>& handle)
{
    void** cell = handle.get();
    return cell ? static_cast<CHandleObject*>(*cell) : nullptr;
}

CHandleObject::CHandleObject()
{
    ref_registry* registry = ref_registry::Create(static_cast<CHandleObject*>(this));
    m_self.reset(static_cast<void**>(registry->pointee), true, 1, false, registry);
}

CHandleObject::~CHandleObject()
{
    ReleaseHandle();
}

HandleEntry CHandleObject::GetHandle()
{
    if (!m_self)
        return HandleEntry();
    return HandleEntry(m_self, static_cast<ref_registry*>(m_self.deleter()));
}

void CHandleObject::Cancel()
{
    ReleaseHandle();
}

bool CHandleObject::IsReleased() const
{
    return !m_self;
}

void CHandleObject::Tick() {}

void CHandleObject::Finish()
{
    ReleaseHandle();
}

void CHandleObject::ReleaseHandle()
{
    if (!m_self)
        return;
    // Handles count in the same block; emptying them first lets our own release end the block.
    static_cast<ref_registry*>(m_self.deleter())->Destroy();
    m_self.release();
}

CTextHandleRegistry& CTextHandleRegistry::Instance()
{
    static CTextHandleRegistry registry;
    return registry;
}

std::uint32_t CTextHandleRegistry::NextId()
{
    // Ids are never reused; 0 is never issued.
    if (++m_lastId == 0)
        ++m_lastId;
    return m_lastId;
}

std::string CTextHandleRegistry::IdText(std::uint32_t id)
{
    return UIntToString(id);
}

CHandleLease* CTextHandleRegistry::FindLease(std::uint32_t id)
{
    for (auto& lease : m_leases) {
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
    leases.swap(m_leases);
    std::vector<ref_object<CHandleLease>> kept;
    std::vector<ref_object<CHandleLease>> expired;
    for (auto& lease : leases)
        (lease->Tick() ? expired : kept).push_back(lease);
    leases.clear();
    kept.insert(kept.end(), m_leases.begin(), m_leases.end());
    m_leases.swap(kept);
    expired.clear();
}

void CTextHandleRegistry::OnSceneBuilt()
{
    if (++m_sceneBuilds > 10)
        Sweep();
}

void CTextHandleRegistry::Clear()
{
    std::vector<ref_object<CHandleLease>> leases;
    leases.swap(m_leases);
    leases.clear();
    m_sceneBuilds = 0;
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
