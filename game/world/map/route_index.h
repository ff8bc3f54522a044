#pragma once
// What the map keeps of its route points (ids from 90000) for the searches every frame makes:
// the points of each level in square cells on the ground plane, so the nearest route point of a
// place is found among the cells around it instead of among every point; and the classes of
// points that reach each other along passable links, so most reachability questions need no
// route search.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/world/map/map_points.h"

namespace thv {

// What the classes know of whether links lead from one route point to another.
enum class RouteReach { kYes, kNo, kUnknown };

class CRouteClasses {
public:
    // The links as they are now (GetRouteGraphEdits tells when they change).
    explicit CRouteClasses(const std::map<std::int32_t, MapPointRef>& points);

    // Yes when a and b are of one class (links lead there and back) or a's class reaches b's;
    // no when it does not (a class is settled only after every class it reaches); unknown for a
    // point the classes do not hold, when a link keeps no passage flag, or when there are too
    // many classes to keep what each reaches.
    RouteReach Leads(const CMapPoint& a, const CMapPoint& b) const;
    // The count of route graph edits the classes were made at.
    std::uint64_t GetEdits() const { return edits_; }

private:
    // Each point's class, numbered in the order the classes were settled.
    std::unordered_map<const CMapPoint*, std::uint32_t> classes_;
    // Bit c of row k (words_ words a row): class k reaches class c. Empty past kMostReachRows.
    static constexpr std::uint32_t kMostReachRows = 4096;
    std::vector<std::uint64_t> reach_;
    std::size_t words_ = 0;
    bool known_ = true;
    std::uint64_t edits_ = 0;
};

class CRoutePointCells {
public:
    // The route points as the map holds them now; the handles must stay where they are (the map
    // makes the cells again after its points change).
    explicit CRoutePointCells(const std::map<std::int32_t, MapPointRef>& points);

    // Offers the route points of the level to `take`, nearest to `from` first (squared distance,
    // the lower id first among equally near ones), until it takes one: that one, or null. A
    // point whose distance is not a finite number ends the walk, as does the last point.
    const MapPointRef* FindNearest(const D3DXVECTOR3& from, std::int32_t level,
                                   const std::function<bool(const MapPointRef&)>& take) const;
    // Whether links lead from a to b, from the classes of the links as they are (made again
    // after the route graph changed).
    RouteReach Leads(const CMapPoint& a, const CMapPoint& b) const;

private:
    struct Point {
        std::int32_t id;
        const MapPointRef* handle;
        D3DXVECTOR3 position;
    };
    struct Level {
        // Every point of the level, in ascending id: the plain walk for places off the cells.
        std::vector<Point> points;
        bool celled = false;
        double minX = 0, minZ = 0, cell = 1;
        std::int64_t columns = 0, rows = 0;
        // The points of cell (column, row) are members[first[row * columns + column] ..
        // first[... + 1]).
        std::vector<std::uint32_t> first;
        std::vector<Point> members;
    };

    static void MakeCells(Level& level);
    static const MapPointRef* WalkAll(const Level& level, const D3DXVECTOR3& from,
                                      const std::function<bool(const MapPointRef&)>& take);

    std::map<std::int32_t, Level> levels_;
    const std::map<std::int32_t, MapPointRef>* points_;
    mutable std::shared_ptr<const CRouteClasses> classes_;
};


} // namespace thv
