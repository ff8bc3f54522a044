/*
 * Builds the route graph that path searches walk: points hold heaps of outgoing links, and a link
 * works out its weight and whether it can be passed. Adding a link marks the point's flat search
 * data stale, and the next getter call builds it again from the heap. The whole process shares the
 * edit count and the pool of search slots, from which a point draws one when made and returns it
 * when destroyed.
 */
#include "game/world/map/map_points.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"

namespace thv {

CBeginPoint::CBeginPoint(std::int32_t id, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                         const D3DXVECTOR3& eye)
    : id_(id), position_(position), direction_(direction), eye_(eye)
{
}

CRouteLink::CRouteLink(const MapPointRef& source, const MapPointRef& target, float length)
    : source_(source), target_(target), length_(length)
{
    // Single-precision product, truncated toward zero (the squared lengths of a map stay far
    // below the range where that could overflow; larger ones saturate).
    const float product = length * 100.0f;
    // 4294967040 is the largest float below 2^32, so the cast never meets a value it cannot hold.
    // A length of 2.5 gives 250; zero, negative and NaN lengths give 0.
    weight_ = product >= 4294967040.0f ? 0xFFFFFFFFu : product > 0.0f ? static_cast<std::uint32_t>(product) : 0u;
}

void CRouteLink::UpdatePassable(CScene& scene)
{
    // Without geography the flag keeps its last value, which is true for a new link.
    if (!scene.HasGeography())
        return;
    SetPassable(!scene.GetGeography().FindDynamicBlocker(source_->GetPosition(), target_->GetPosition()));
}

namespace {

// Process-wide: links and points do not know their map, and a map of another scene (a loader's)
// may change its links meanwhile; the count only ever makes classes again, never keeps stale ones.
std::atomic<std::uint64_t> g_routeGraphEdits{0};

// Search slots: handed out smallest free first, so the slots of the points alive stay dense.
std::mutex g_slotLock;
std::vector<std::uint32_t> g_freeSlots;
std::uint32_t g_slotCount = 0;

std::uint32_t TakeSearchSlot()
{
    std::lock_guard<std::mutex> hold(g_slotLock);
    // An empty heap means that no slot was given back, so the pool grows by one; the count itself
    // never falls.
    if (g_freeSlots.empty())
        return g_slotCount++;
    std::pop_heap(g_freeSlots.begin(), g_freeSlots.end(), std::greater<>());
    const std::uint32_t slot = g_freeSlots.back();
    g_freeSlots.pop_back();
    return slot;
}

void GiveSearchSlot(std::uint32_t slot)
{
    std::lock_guard<std::mutex> hold(g_slotLock);
    g_freeSlots.push_back(slot);
    std::push_heap(g_freeSlots.begin(), g_freeSlots.end(), std::greater<>());
}

} // namespace

std::uint64_t GetRouteGraphEdits() { return g_routeGraphEdits.load(std::memory_order_relaxed); }
void NoteRouteGraphEdit() { g_routeGraphEdits.fetch_add(1, std::memory_order_relaxed); }

CMapPoint::CMapPoint(std::int32_t id, std::int32_t level, const D3DXVECTOR3& position)
    : id_(id), level_(level), position_(position), slot_(TakeSearchSlot())
{
}

CMapPoint::~CMapPoint() { GiveSearchSlot(slot_); }

std::uint32_t CMapPoint::GetSearchSlotCount()
{
    std::lock_guard<std::mutex> hold(g_slotLock);
    return g_slotCount;
}

const std::vector<CMapPoint::SearchLink>& CMapPoint::GetSearchLinks() const
{
    if (targetsStale_) {
        targets_.clear();
        targets_.reserve(links_.size());
        std::uint32_t low = kNoSearchSlot;
        std::uint32_t high = 0;
        // A link without a target still gets an entry, so indexes match links_. The stored
        // pointers reach into link objects that links_ keeps alive.
        for (const RouteLinkBaseRef& link : links_) {
            const MapPointRef& target = link->GetTarget();
            const std::uint32_t slot = target.empty() ? kNoSearchSlot : target->GetSearchSlot();
            targets_.push_back({slot, target.empty() ? D3DXVECTOR3(0, 0, 0) : target->GetPosition(),
                                link->GetPassableFlag(), link.get(), &target});
            if (slot != kNoSearchSlot) {
                low = slot < low ? slot : low;
                high = slot > high ? slot : high;
            }
        }
        targetWords_.clear();
        firstTargetWord_ = 0;
        if (low != kNoSearchSlot) {
            firstTargetWord_ = low / 64;
            // Only the words between the lowest and highest slot are kept. Slots 70 and 200 give
            // first word 1 and three words: 70 sets bit 6 of word 0, 200 sets bit 8 of word 2.
            targetWords_.assign(high / 64 - firstTargetWord_ + 1, 0);
            for (const SearchLink& link : targets_)
                if (link.slot != kNoSearchSlot)
                    targetWords_[link.slot / 64 - firstTargetWord_] |= std::uint64_t(1) << (link.slot % 64);
        }
        targetsStale_ = false;
    }
    return targets_;
}

const std::vector<std::uint64_t>& CMapPoint::GetTargetWords() const
{
    // Called for its side effect: it refreshes the words if the links changed.
    GetSearchLinks();
    return targetWords_;
}

std::size_t CMapPoint::GetFirstTargetWord() const
{
    GetSearchLinks();
    return firstTargetWord_;
}

void CMapPoint::AddLink(const RouteLinkBaseRef& link)
{
    NoteRouteGraphEdit();
    targetsStale_ = true;
    links_.push_back(link);
    // Sifts the new link up until its parent is no heavier. Adding 5 to 10, 30, 20 swaps it with
    // 30, then with 10, giving 5, 10, 20, 30. Only the front is sure to be the cheapest; the rest
    // is not sorted.
    std::size_t i = links_.size() - 1;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (links_[parent]->GetWeight() <= links_[i]->GetWeight())
            break;
        std::swap(links_[parent], links_[i]);
        i = parent;
    }
}

bool CMapPoint::IsLinkPassable(const CMapPoint* point) const
{
    for (const RouteLinkBaseRef& link : links_)
        if (link->GetTarget().get() == point)
            return link->IsPassable();
    return false;
}

} // namespace thv
