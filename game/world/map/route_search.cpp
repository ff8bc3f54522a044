// Route search over the map's route points: the nearest visible route point of a level (among
// the map's cells of route points), and a greedy best-first search along passable links towards
// a goal point.
#include <algorithm>
#include <cfloat>
#include <deque>
#include <vector>

#include "framework/scene/collision.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/map.h"
#include "game/world/map/route_index.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr std::size_t kFirstPoolSize = 128;

struct RouteNode {
    const MapPointRef* point = nullptr;
    const RouteNode* parent = nullptr;
    std::int32_t cost = 0;
};

// Search nodes live in one process-wide pool; a deque keeps them in place while it grows, so
// parent links stay valid. Each search overwrites them from the start.
std::deque<RouteNode>& NodePool()
{
    static std::deque<RouteNode> pool;
    return pool;
}

class NodeTaker {
public:
    NodeTaker()
    {
        if (NodePool().empty())
            NodePool().resize(kFirstPoolSize);
    }
    RouteNode* Take(const MapPointRef* point, const RouteNode* parent, std::int32_t cost)
    {
        std::deque<RouteNode>& pool = NodePool();
        if (next_ == pool.size())
            pool.resize(pool.size() * 3);
        RouteNode& node = pool[next_++];
        node = {point, parent, cost};
        return &node;
    }

private:
    std::size_t next_ = 0;
};

float Squared(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Smallest cost first; equal costs in the order they were opened.
struct OpenEntry {
    std::int32_t cost;
    std::uint32_t order;
    RouteNode* node;
};
struct LaterFirst {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const
    {
        return a.cost != b.cost ? a.cost > b.cost : a.order > b.order;
    }
};

} // namespace

std::size_t GetRouteNodePoolSize() { return NodePool().size(); }

MapPointRef CScene::FindNearestRoutePoint(const D3DXVECTOR3& position, std::int32_t level)
{
    if (!map_)
        return {};
    const D3DXVECTOR3 p(position.x, position.y + 0.1f, position.z);
    // The nearest point seen from p, the lower id among equally near ones. Candidates come
    // nearest first, so the costly sight test runs only until one is seen.
    const MapPointRef* seen = map_->GetRoutePointCells().FindNearest(p, level, [&](const MapPointRef& point) {
        return geography_.empty() || geography_->IsSightClear(p, point->GetPosition(), false);
    });
    return seen ? *seen : MapPointRef();
}

void CScene::FindRoute(std::int32_t startId, std::int32_t goalId, RouteList& route)
{
    if (!map_)
        return;
    const MapPointRef start = map_->GetPoint(startId);
    const MapPointRef goal = map_->GetPoint(goalId);
    const D3DXVECTOR3 goalPosition = goal->GetPosition();

    NodeTaker nodes;
    std::vector<OpenEntry> open;
    std::uint32_t opened = 0;
    // Points that have a node already, open or closed, have the bit of their slot set. A point
    // whose link targets all have theirs is passed over without reading its links: in a dense
    // network that is most points the search opens.
    static std::vector<std::uint64_t> marked;
    marked.assign((CMapPoint::GetSearchSlotCount() + 63) / 64, 0);
    const auto mark = [](std::uint32_t slot) { marked[slot / 64] |= std::uint64_t(1) << (slot % 64); };
    const auto isMarked = [](std::uint32_t slot) { return (marked[slot / 64] >> (slot % 64)) & 1u; };
    open.push_back({0, opened++, nodes.Take(&start, nullptr, 0)});
    mark(start->GetSearchSlot());
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), LaterFirst());
        RouteNode* node = open.back().node;
        open.pop_back();
        const CMapPoint* point = node->point->get();
        if (point == goal.get()) {
            for (const RouteNode* at = node; at; at = at->parent)
                route.push_front(*at->point);
            return;
        }
        const std::vector<std::uint64_t>& targets = point->GetTargetWords();
        const std::uint64_t* reached = marked.data() + point->GetFirstTargetWord();
        bool fresh = false;
        for (std::size_t w = 0; w < targets.size() && !fresh; ++w)
            fresh = (targets[w] & ~reached[w]) != 0;
        if (!fresh)
            continue;
        const D3DXVECTOR3 c = point->GetPosition();
        for (const CMapPoint::SearchLink& link : point->GetSearchLinks()) {
            if (link.slot == CMapPoint::kNoSearchSlot || isMarked(link.slot))
                continue;
            if (!(link.passable ? *link.passable : link.link->IsPassable()))
                continue;
            mark(link.slot);
            const D3DXVECTOR3& t = link.position;
            D3DXVECTOR3 toGoal = goalPosition - t;
            toGoal.y *= 0.3f;
            const float cost = 100.0f * (Squared(c - t) + Squared(toGoal));
            const std::int32_t whole = cost < 2147483647.0f ? static_cast<std::int32_t>(cost) : 2147483647;
            open.push_back({whole, opened++, nodes.Take(link.target, node, whole)});
            std::push_heap(open.begin(), open.end(), LaterFirst());
        }
    }
}

void CScene::FindRouteBetween(const D3DXVECTOR3& from, std::int32_t fromLevel, const D3DXVECTOR3& to,
                              std::int32_t toLevel, RouteList& route)
{
    const MapPointRef a = FindNearestRoutePoint(from, fromLevel);
    if (!a)
        return;
    const MapPointRef b = FindNearestRoutePoint(to, toLevel);
    if (!b)
        return;
    FindRoute(a->GetId(), b->GetId(), route);
}

bool CScene::HasRouteBetween(const D3DXVECTOR3& from, std::int32_t fromLevel, const D3DXVECTOR3& to,
                             std::int32_t toLevel)
{
    const MapPointRef a = FindNearestRoutePoint(from, fromLevel);
    if (!a)
        return false;
    const MapPointRef b = FindNearestRoutePoint(to, toLevel);
    if (!b)
        return false;
    if (a.get() == b.get())
        return true;
    // Most questions are answered from the classes of points the links join; the others search.
    const RouteReach known = map_->GetRoutePointCells().Leads(*a, *b);
    if (known != RouteReach::kUnknown)
        return known == RouteReach::kYes;
    RouteList route;
    FindRoute(a->GetId(), b->GetId(), route);
    return !route.empty();
}

void CScene::FindRouteAlong(const D3DXVECTOR3& position, std::int32_t level, const std::vector<std::int32_t>& ids,
                            RouteList& route)
{
    const MapPointRef s = FindNearestRoutePoint(position, level);
    if (!s || ids.empty())
        return;
    const auto& points = map_->GetPoints();
    std::size_t nearest = ids.size();
    float bestDistance = FLT_MAX;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto it = points.find(ids[i]);
        if (it == points.end())
            continue;
        const float d = Squared(it->second->GetPosition() - s->GetPosition());
        if (nearest == ids.size() || d < bestDistance) {
            nearest = i;
            bestDistance = d;
        }
    }
    if (nearest == ids.size())
        return;
    FindRoute(s->GetId(), ids[nearest], route);

    auto append = [&](std::size_t i) {
        auto it = points.find(ids[i]);
        if (it != points.end())
            route.push_back(it->second);
    };
    const std::size_t last = ids.size() - 1;
    if (ids.front() == ids.back()) {
        for (std::size_t i = nearest == last ? 1 : nearest + 1; i <= last; ++i)
            append(i);
    } else if (nearest != last) {
        for (std::size_t i = nearest + 1; i <= last; ++i)
            append(i);
    } else {
        for (std::size_t i = last; i-- > 0;)
            append(i);
    }
}

bool CScene::FindGround(const D3DXVECTOR3& position, D3DXVECTOR3& contact)
{
    if (geography_.empty())
        return false;
    bren::CSphereSweep probe;
    probe.position = position;
    probe.radius = 0.5f;
    if (!geography_->TestGround(probe, nullptr))
        return false;
    contact = probe.groundPoint;
    return true;
}

} // namespace thv
