/*
 * Answers two questions about the points of a map: which point of a level lies nearest a place and
 * passes the caller's test, and whether links lead from one point to another. For the first,
 * points are split by level and bucketed into square cells, which a search visits in widening
 * rings while a heap holds back points not yet known to be next. For the second, points are
 * grouped into classes that can all reach one another, with a bit row per class for what it
 * reaches. The classes are built on the first such question and again once the graph's edit count
 * has changed. Handles point into the caller's map, so its entries must outlive the index.
 */
#include "game/world/map/route_index.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace thv {

namespace {

constexpr std::int32_t kFirstRoutePointId = 90000;
// Places and points farther out than this go through the plain walk: their squared distances
// could leave the float range, where the walk's order is its own.
constexpr float kFarOutCoordinate = 1e6f;

float SquaredLength(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// NaN fails these comparisons, so a place or point holding one also counts as far out.
bool WithinFarOut(const D3DXVECTOR3& v)
{
    return std::fabs(v.x) < kFarOutCoordinate && std::fabs(v.y) < kFarOutCoordinate && std::fabs(v.z) < kFarOutCoordinate;
}

struct Offer {
    float distance;
    std::int32_t id;
    const MapPointRef* handle;
};

// A heap with the nearest (then lowest id) on top.
bool FartherOffer(const Offer& a, const Offer& b)
{
    // The standard heap keeps its greatest element on top, hence the reversed order: of distances
    // 9 and 4 the 4 surfaces, and at equal distance id 90001 comes before 90002.
    return a.distance != b.distance ? a.distance > b.distance : a.id > b.id;
}

} // namespace

// Level and position are copied here, so a point that moves later is still searched for at its old
// place.
CRoutePointCells::CRoutePointCells(const std::map<std::int32_t, MapPointRef>& points) : points_(&points)
{
    for (auto it = points.lower_bound(kFirstRoutePointId); it != points.end(); ++it)
        if (it->second)
            levels_[it->second->GetLevel()].points.push_back({it->first, &it->second, it->second->GetPosition()});
    for (auto& [number, level] : levels_)
        MakeCells(level);
}

// A counting sort puts the level's points into one flat array ordered by cell. A single far-out
// point leaves the whole level without cells, and FindNearest then walks all its points.
void CRoutePointCells::MakeCells(Level& level)
{
    double minX = DBL_MAX, minZ = DBL_MAX, maxX = -DBL_MAX, maxZ = -DBL_MAX;
    for (const Point& p : level.points) {
        if (!WithinFarOut(p.position))
            return;
        minX = std::min(minX, double(p.position.x));
        maxX = std::max(maxX, double(p.position.x));
        minZ = std::min(minZ, double(p.position.z));
        maxZ = std::max(maxZ, double(p.position.z));
    }
    // About two points a cell where they spread evenly.
    const double count = double(level.points.size());
    // The lower bounds keep the cell size above zero when points coincide or share a line. For 200
    // points over 100 x 100 the size is sqrt(2 * 10000 / 200) = 10.
    const double area = std::max((maxX - minX) * (maxZ - minZ), 1e-6);
    // A line of 100 points 1000 long starts at 0.25 with 4001 cells; doubling stops at size 4,
    // whose 251 cells are within the limit of 416.
    double cell = std::max(std::sqrt(2.0 * area / count), 0.25);
    // Points along a line make a thin box: its cells stay as many as the points.
    while (std::floor((maxX - minX) / cell + 1) * std::floor((maxZ - minZ) / cell + 1) > 4 * count + 16)
        cell *= 2;
    level.minX = minX;
    level.minZ = minZ;
    level.cell = cell;
    level.columns = std::int64_t((maxX - minX) / cell) + 1;
    level.rows = std::int64_t((maxZ - minZ) / cell) + 1;
    const auto cellOf = [&](const Point& p) {
        const std::int64_t column = std::min(std::int64_t((p.position.x - minX) / cell), level.columns - 1);
        const std::int64_t row = std::min(std::int64_t((p.position.z - minZ) / cell), level.rows - 1);
        return std::size_t(row * level.columns + column);
    };
    // Counts go one entry late so that the running sum leaves each cell's start at its own index
    // and its end at the next: cells of 2, 0 and 3 points give 0, 2, 2, 5.
    level.first.assign(std::size_t(level.columns * level.rows) + 1, 0);
    for (const Point& p : level.points)
        ++level.first[cellOf(p) + 1];
    for (std::size_t i = 1; i < level.first.size(); ++i)
        level.first[i] += level.first[i - 1];
    level.members.resize(level.points.size());
    // A copy serves as the write cursors, because the search still needs the starts in `first`.
    std::vector<std::uint32_t> next(level.first.begin(), level.first.end() - 1);
    for (const Point& p : level.points)
        level.members[next[cellOf(p)]++] = p;
    level.celled = true;
}

const MapPointRef* CRoutePointCells::WalkAll(const Level& level, const D3DXVECTOR3& from,
                                             const std::function<bool(const MapPointRef&)>& take)
{
    std::vector<Offer> candidates;
    candidates.reserve(level.points.size());
    for (const Point& p : level.points)
        candidates.push_back({SquaredLength(from - p.position), p.id, p.handle});
    // Making the heap takes linear time and each candidate tried costs one pop, so an early
    // acceptance avoids sorting the rest.
    std::make_heap(candidates.begin(), candidates.end(), FartherOffer);
    while (!candidates.empty()) {
        std::pop_heap(candidates.begin(), candidates.end(), FartherOffer);
        const Offer candidate = candidates.back();
        candidates.pop_back();
        // Candidates come nearest first, so once a squared distance has overflowed, as for points
        // 1e20 apart, the remaining ones are no better.
        if (!(candidate.distance < FLT_MAX))
            break;
        if (take(*candidate.handle))
            return candidate.handle;
    }
    return nullptr;
}

// Offers points to `take` by rising distance, then id, and returns the first accepted; null when
// the level is unknown or every offer is refused.
const MapPointRef* CRoutePointCells::FindNearest(const D3DXVECTOR3& from, std::int32_t level,
                                                 const std::function<bool(const MapPointRef&)>& take) const
{
    const auto found = levels_.find(level);
    if (found == levels_.end())
        return nullptr;
    const Level& cells = found->second;
    if (!cells.celled || !WithinFarOut(from))
        return WalkAll(cells, from, take);
    // Rings of cells around the place's own (the nearest cell when it stands off them). After
    // ring k every point not yet seen lies beyond the block's edge, at least `reach` away
    // sideways, so a seen point nearer than that comes before all of them: the order is the
    // plain walk's, and so is the point taken.
    const auto clampTo = [](double v, std::int64_t count) {
        // Clamping happens before the cast, so a place off the grid starts at a border cell: with
        // 5 columns, -3.2 gives 0 and 7.9 gives 4.
        return std::int64_t(std::clamp(std::floor(v), 0.0, double(count - 1)));
    };
    const std::int64_t column = clampTo((from.x - cells.minX) / cells.cell, cells.columns);
    const std::int64_t row = clampTo((from.z - cells.minZ) / cells.cell, cells.rows);
    // Kept across rings: a point too far to be offered after one ring waits here for a later one.
    std::vector<Offer> heap;
    const auto addCell = [&](std::int64_t c, std::int64_t r) {
        const std::size_t at = std::size_t(r * cells.columns + c);
        for (std::uint32_t i = cells.first[at]; i < cells.first[at + 1]; ++i) {
            const Point& p = cells.members[i];
            heap.push_back({SquaredLength(from - p.position), p.id, p.handle});
            std::push_heap(heap.begin(), heap.end(), FartherOffer);
        }
    };
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t c0 = column - k, c1 = column + k, r0 = row - k, r1 = row + k;
        for (std::int64_t c = std::max<std::int64_t>(c0, 0); c <= std::min(c1, cells.columns - 1); ++c) {
            if (r0 >= 0)
                addCell(c, r0);
            // In ring 0 both rows are the same one, and its cell must not be added twice.
            if (r1 < cells.rows && r1 != r0)
                addCell(c, r1);
        }
        // The corners went in with the rows, so the sides leave them out: ring 1 takes three cells
        // above, three below and one on either side.
        for (std::int64_t r = std::max<std::int64_t>(r0 + 1, 0); r <= std::min(r1 - 1, cells.rows - 1); ++r) {
            if (c0 >= 0)
                addCell(c0, r);
            if (c1 < cells.columns && c1 != c0)
                addCell(c1, r);
        }
        // How far the unseen points are at least: the nearest edge of the block that has cells
        // beyond it.
        double reach = DBL_MAX;
        // A side already at the grid's border has nothing beyond it and does not limit the reach.
        if (c0 > 0)
            reach = std::min(reach, from.x - (cells.minX + double(c0) * cells.cell));
        if (c1 < cells.columns - 1)
            reach = std::min(reach, cells.minX + double(c1 + 1) * cells.cell - from.x);
        if (r0 > 0)
            reach = std::min(reach, from.z - (cells.minZ + double(r0) * cells.cell));
        if (r1 < cells.rows - 1)
            reach = std::min(reach, cells.minZ + double(r1 + 1) * cells.cell - from.z);
        // No side limited the reach, so the block covers the grid and the heap can be emptied
        // without a bound.
        const bool all = reach == DBL_MAX;
        // A margin for the float rounding of the distances.
        const double sure = reach - 1e-3;
        // A reach of 5 gives about 24.9898: a point 4.99 away (24.9001) is offered now, one 4.9995
        // away waits. The -1 lets nothing through, as squared distances are not negative.
        const double below = sure > 0 ? sure * sure * (1.0 - 1e-5) : -1.0;
        while (!heap.empty() && (all || double(heap.front().distance) < below)) {
            std::pop_heap(heap.begin(), heap.end(), FartherOffer);
            const Offer candidate = heap.back();
            heap.pop_back();
            if (take(*candidate.handle))
                return candidate.handle;
        }
        if (all)
            return nullptr;
    }
}

// The edit count is stored with the classes so that CRoutePointCells::Leads can tell when they are
// out of date.
CRouteClasses::CRouteClasses(const std::map<std::int32_t, MapPointRef>& points) : edits_(GetRouteGraphEdits())
{
    // Tarjan's strongly connected components, without recursion: a point's class is settled when
    // the walk leaves the first point of its class.
    std::unordered_map<const CMapPoint*, std::uint32_t> order;
    std::vector<const CMapPoint*> nodes;
    // The lowest entry number a point is known to reach among the points still open; `nodes`,
    // `low` and `open` share the entry number as index.
    std::vector<std::uint32_t> low;
    std::vector<bool> open;
    std::vector<std::uint32_t> stack;
    // A suspended step of the walk: the point and the index of the link to look at next.
    struct Call {
        std::uint32_t node;
        std::size_t next;
    };
    std::vector<Call> calls;
    std::uint32_t classCount = 0;
    const auto enter = [&](const CMapPoint* point) {
        const std::uint32_t at = std::uint32_t(nodes.size());
        order.emplace(point, at);
        nodes.push_back(point);
        low.push_back(at);
        open.push_back(true);
        stack.push_back(at);
        calls.push_back({at, 0});
    };
    for (auto it = points.lower_bound(kFirstRoutePointId); it != points.end(); ++it) {
        if (!it->second || order.count(it->second.get()) != 0)
            continue;
        enter(it->second.get());
        while (!calls.empty()) {
            const std::uint32_t node = calls.back().node;
            const std::vector<CMapPoint::SearchLink>& links = nodes[node]->GetSearchLinks();
            if (calls.back().next < links.size()) {
                // The index advances before `enter` can grow `calls` and move its elements.
                const CMapPoint::SearchLink& link = links[calls.back().next++];
                if (link.slot == CMapPoint::kNoSearchSlot)
                    continue;
                if (!link.passable) {
                    // A link that answers its passage only when asked may answer otherwise later.
                    known_ = false;
                    classes_.clear();
                    return;
                }
                if (!*link.passable)
                    continue;
                // Targets are entered whatever their id, so classes can also hold points below the
                // first route id.
                const CMapPoint* target = link.target->get();
                const auto seen = order.find(target);
                // A target whose class is settled is passed over, since it cannot lead back to
                // this point.
                if (seen == order.end())
                    enter(target);
                else if (open[seen->second])
                    low[node] = std::min(low[node], seen->second);
                continue;
            }
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().node] = std::min(low[calls.back().node], low[node]);
            // With A to B, B to C and C back to B, C's low becomes B's number, so C waits; B then
            // settles class 0 with C, and A becomes class 1.
            if (low[node] != node)
                continue;
            for (;;) {
                const std::uint32_t member = stack.back();
                stack.pop_back();
                open[member] = false;
                classes_.emplace(nodes[member], classCount);
                if (member == node)
                    break;
            }
            ++classCount;
        }
    }
    // The rows grow with the square of the class count. Without them Leads still answers within a
    // class and toward later classes.
    if (classCount > kMostReachRows)
        return;
    // A class is settled after every class it reaches, so the rows of the classes a class links
    // to are whole before its own is made.
    std::vector<std::vector<std::uint32_t>> next(classCount);
    // Every passable target was entered by the walk, so the lookups by `at` succeed; repeated
    // links merely set the same bits again.
    for (const CMapPoint* point : nodes) {
        const std::uint32_t from = classes_.at(point);
        for (const CMapPoint::SearchLink& link : point->GetSearchLinks()) {
            if (link.slot == CMapPoint::kNoSearchSlot || !*link.passable)
                continue;
            const std::uint32_t to = classes_.at(link.target->get());
            if (to != from)
                next[from].push_back(to);
        }
    }
    // Rounded up to whole words: 65 classes need two.
    words_ = (std::size_t(classCount) + 63) / 64;
    reach_.assign(std::size_t(classCount) * words_, 0);
    for (std::uint32_t k = 0; k < classCount; ++k) {
        std::uint64_t* row = &reach_[std::size_t(k) * words_];
        row[k / 64] |= std::uint64_t(1) << (k % 64);
        for (const std::uint32_t to : next[k]) {
            const std::uint64_t* other = &reach_[std::size_t(to) * words_];
            for (std::size_t w = 0; w < words_; ++w)
                row[w] |= other[w];
        }
    }
}

RouteReach CRouteClasses::Leads(const CMapPoint& a, const CMapPoint& b) const
{
    if (!known_)
        return RouteReach::kUnknown;
    const auto first = classes_.find(&a);
    const auto second = classes_.find(&b);
    if (first == classes_.end() || second == classes_.end())
        return RouteReach::kUnknown;
    if (first->second == second->second)
        return RouteReach::kYes;
    // A class is numbered after all those it reaches, so a higher number is out of its reach.
    if (second->second > first->second)
        return RouteReach::kNo;
    if (reach_.empty())
        return RouteReach::kUnknown;
    // Class 70, for instance, is bit 6 of the row's word 1.
    const std::uint64_t word = reach_[std::size_t(first->second) * words_ + second->second / 64];
    return (word >> (second->second % 64)) & 1u ? RouteReach::kYes : RouteReach::kNo;
}

// Only the classes are remade after an edit, from the caller's map as it then stands; the cells
// stay as the constructor made them.
RouteReach CRoutePointCells::Leads(const CMapPoint& a, const CMapPoint& b) const
{
    if (!classes_ || classes_->GetEdits() != GetRouteGraphEdits())
        classes_ = std::make_shared<const CRouteClasses>(*points_);
    return classes_->Leads(a, b);
}

} // namespace thv
