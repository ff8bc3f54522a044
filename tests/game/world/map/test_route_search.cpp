// Route search: the nearest route point of a level, greedy routes along passable links, routes
// along a list of points, and the process-wide node pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "game/world/map/map.h"
#include "game/world/map/route_index.h"
#include "game/world/map/scene.h"

namespace {

using thv::MapPointRef;
using thv::RouteList;

class RouteSearchTest : public ::testing::Test {
protected:
    void SetUp() override { map = thv::MapRef(new thv::CMap("")); }

    // Route points by id, then the scene attached (with no geography every point sees every
    // other) and the links it built replaced by the test's own.
    void Point(std::int32_t id, const D3DXVECTOR3& position, std::int32_t level = 0)
    {
        map->AddPoint(id, position, level);
    }
    void Attach(std::initializer_list<std::pair<std::int32_t, std::int32_t>> links)
    {
        ASSERT_TRUE(scene.SetMap(map));
        for (auto& [id, point] : map->GetPoints())
            point->ClearLinks();
        for (auto [from, to] : links)
            Link(from, to);
    }
    thv::RouteLinkRef Link(std::int32_t from, std::int32_t to)
    {
        MapPointRef a = map->GetPoint(from);
        MapPointRef b = map->GetPoint(to);
        thv::RouteLinkRef link(new thv::CRouteLink(a, b, 1.0f));
        a->AddLink(thv::RouteLinkBaseRef(link));
        return link;
    }
    static std::vector<std::int32_t> Ids(const RouteList& route)
    {
        std::vector<std::int32_t> ids;
        for (const MapPointRef& point : route)
            ids.push_back(point->GetId());
        return ids;
    }

    // Every ordered pair of points: the quick answer agrees with the search; returns the pairs reached.
    int ReachedPairs(const char* when)
    {
        int reached = 0;
        for (const auto& [a, pa] : map->GetPoints())
            for (const auto& [b, pb] : map->GetPoints()) {
                RouteList route;
                scene.FindRouteBetween(pa->GetPosition(), 0, pb->GetPosition(), 0, route);
                EXPECT_EQ(!route.empty(), scene.HasRouteBetween(pa->GetPosition(), 0, pb->GetPosition(), 0))
                    << when << ": " << a << " to " << b;
                reached += route.empty() ? 0 : 1;
            }
        return reached;
    }

    thv::MapRef map;
    thv::CScene scene;
};

TEST_F(RouteSearchTest, FindsAGreedyRouteAndPutsItInFront)
{
    Point(90000, {0, 0, 0});
    Point(90001, {5, 0, 0});
    Point(90002, {5, 0, 5});
    Point(90003, {0, 0, 5});
    Point(90004, {10, 0, 10});
    Attach({{90000, 90001}, {90001, 90002}, {90000, 90003}, {90003, 90002}, {90002, 90004}});
    RouteList route;
    route.push_back(map->GetPoint(90004));
    scene.FindRoute(90000, 90002, route);
    // 90001 and 90003 cost the same from 90000; the first opened goes first.
    EXPECT_EQ((std::vector<std::int32_t>{90000, 90001, 90002, 90004}), Ids(route));

    RouteList same;
    scene.FindRoute(90001, 90001, same);
    EXPECT_EQ((std::vector<std::int32_t>{90001}), Ids(same));
}

TEST_F(RouteSearchTest, AnUnreachableGoalLeavesTheRouteAsItWas)
{
    Point(90000, {0, 0, 0});
    Point(90001, {5, 0, 0});
    Point(90002, {9, 0, 0});
    Attach({{90000, 90001}, {90002, 90001}});
    thv::RouteLinkRef closed = Link(90001, 90002);
    closed->SetPassable(false);
    RouteList route;
    route.push_back(map->GetPoint(90000));
    scene.FindRoute(90000, 90002, route);
    EXPECT_EQ((std::vector<std::int32_t>{90000}), Ids(route));

    closed->SetPassable(true);
    RouteList open;
    scene.FindRoute(90000, 90002, open);
    EXPECT_EQ((std::vector<std::int32_t>{90000, 90001, 90002}), Ids(open));
}

TEST_F(RouteSearchTest, NearestRoutePointTakesTheLowerIdOnTiesAndOnlyItsLevel)
{
    Point(10, {0.5f, 0, 0}); // not a route point
    Point(90005, {2, 0, 0});
    Point(90003, {-2, 0, 0});
    Point(90004, {0, 0, 1}, 1);
    Point(90006, {0, 0, 3}, 2);
    Attach({});
    EXPECT_EQ(90003, scene.FindNearestRoutePoint({0, 0, 0}, 0)->GetId());
    EXPECT_EQ(90004, scene.FindNearestRoutePoint({0, 0, 0}, 1)->GetId());
    EXPECT_EQ(90006, scene.FindNearestRoutePoint({0, 0, 0}, 2)->GetId());
    EXPECT_TRUE(scene.FindNearestRoutePoint({0, 0, 0}, 3).empty());

    RouteList none;
    scene.FindRouteBetween({0, 0, 0}, 0, {0, 0, 0}, 3, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(RouteSearchTest, RouteAlongALoopGoesOnAfterTheNearestPoint)
{
    // A loop A B C A; the character stands nearest to route point S, which leads to B.
    Point(90000, {0, 0, 0});  // A
    Point(90001, {10, 0, 0}); // B
    Point(90002, {10, 0, 10}); // C
    Point(90009, {9, 0, -1}); // S
    Attach({{90009, 90001}, {90001, 90002}, {90002, 90000}, {90000, 90001}});
    RouteList route;
    scene.FindRouteAlong({9, 0, -1.5f}, 0, {90000, 90001, 90002, 90000}, route);
    EXPECT_EQ((std::vector<std::int32_t>{90009, 90001, 90002, 90000}), Ids(route));

    // The last element of a loop nearest: the walk starts over from the second element.
    RouteList fromEnd;
    scene.FindRouteAlong({9, 0, -1.5f}, 0, {90001, 90002, 90000, 90001}, fromEnd);
    EXPECT_EQ((std::vector<std::int32_t>{90009, 90001, 90002, 90000, 90001}), Ids(fromEnd));
}

TEST_F(RouteSearchTest, RouteAlongAnOpenListEndingNearestWalksItBack)
{
    Point(90000, {0, 0, 0});   // A
    Point(90001, {10, 0, 0});  // B
    Point(90002, {10, 0, 10}); // C
    Point(90009, {11, 0, 11}); // S
    Attach({{90009, 90002}, {90002, 90001}, {90001, 90000}});
    RouteList route;
    // 70000 is not held by the map: skipped.
    scene.FindRouteAlong({11, 0, 12}, 0, {90000, 70000, 90001, 90002}, route);
    EXPECT_EQ((std::vector<std::int32_t>{90009, 90002, 90001, 90000}), Ids(route));

    RouteList middle;
    scene.FindRouteAlong({11, 0, 12}, 0, {90002, 90001, 90000}, middle);
    EXPECT_EQ((std::vector<std::int32_t>{90009, 90002, 90001, 90000}), Ids(middle));
}

TEST_F(RouteSearchTest, ALongSearchGrowsTheNodePoolTo384)
{
    const int count = 200;
    for (int i = 0; i < count; ++i)
        Point(90000 + i, {static_cast<float>(i), 0, 0});
    Attach({});
    for (int i = 0; i + 1 < count; ++i)
        Link(90000 + i, 90000 + i + 1);
    RouteList route;
    scene.FindRoute(90000, 90000 + count - 1, route);
    ASSERT_EQ(static_cast<std::size_t>(count), route.size());
    EXPECT_EQ(90000 + count - 1, route.back()->GetId());
    EXPECT_EQ(384u, thv::GetRouteNodePoolSize());
}

// The map's cells offer route points in the order of a walk over every point of the level:
// nearest first, the lower id among equally near ones. Places inside the cells, on their corners,
// off each side, above, and far off; points in a grid with repeated places, scattered ones, a
// second level and a point that is no route point.
TEST(RoutePointCells, OfferThePointsInTheOrderOfAWalkOverAll)
{
    std::map<std::int32_t, MapPointRef> points;
    const auto add = [&](std::int32_t id, const D3DXVECTOR3& at, std::int32_t level) {
        points[id] = MapPointRef(new thv::CMapPoint(id, level, at));
    };
    std::uint32_t seed = 777;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 120; ++i)
        add(90000 + i, {-10.5f + 1.5f * float(i % 12), 0, -7.5f + 1.5f * float(i / 12)}, 0);
    for (int i = 0; i < 8; ++i) // the same places again, under higher ids
        add(90200 + i, {-10.5f + 1.5f * float(i), 0, -7.5f}, 0);
    for (int i = 0; i < 60; ++i)
        add(90300 + i, {float(next() % 600) / 10.0f - 30, float(next() % 20) / 10.0f, float(next() % 600) / 10.0f - 30},
            i % 3 == 0 ? 1 : 0);
    add(500, {0, 0, 0}, 0);
    const thv::CRoutePointCells cells(points);
    const D3DXVECTOR3 places[] = {{0, 0.1f, 0},     {-9.75f, 0.1f, -6.75f}, {-9, 0.1f, -6},  {7.3f, 2, 9.1f},
                                  {-40, 0.1f, 0},   {45, 0.1f, -3},         {2, 0.1f, -50}, {-1, 0.1f, 61},
                                  {-35, 0.1f, -35}, {3, 40, 3},             {2e6f, 0, 5},   {30, 0.1f, 30}};
    for (std::int32_t level : {0, 1, 2})
        for (const D3DXVECTOR3& from : places) {
            std::vector<std::pair<float, std::int32_t>> all;
            for (const auto& [id, point] : points)
                if (id >= 90000 && point->GetLevel() == level) {
                    const D3DXVECTOR3 d = from - point->GetPosition();
                    all.push_back({d.x * d.x + d.y * d.y + d.z * d.z, id});
                }
            std::sort(all.begin(), all.end());
            std::vector<std::int32_t> walk, offered;
            for (const auto& entry : all)
                walk.push_back(entry.second);
            const MapPointRef* taken = cells.FindNearest(from, level, [&](const MapPointRef& point) {
                offered.push_back(point->GetId());
                return false;
            });
            EXPECT_EQ(taken, nullptr);
            EXPECT_EQ(offered, walk) << "level " << level << " from " << from.x << "," << from.y << "," << from.z;
            // Taking the fifth offer ends the walk there.
            if (walk.size() < 5)
                continue;
            int offers = 0;
            taken = cells.FindNearest(from, level, [&](const MapPointRef&) { return ++offers == 5; });
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ((*taken)->GetId(), walk[4]);
        }
}

// Whether a route leads between two places answers as the route search does, for every pair of
// route points, while passages close and open and links come: the map's classes of points that
// reach each other are made again after each change.
TEST_F(RouteSearchTest, WhetherARouteLeadsAnswersAsTheSearchAsTheLinksChange)
{
    // Two rows, each joined both ways along itself; a one-way link from the first row to the
    // second, and a way back that closes and opens.
    const int row = 6;
    for (int i = 0; i < row; ++i) {
        Point(90000 + i, {float(3 * i), 0, 0});
        Point(90100 + i, {float(3 * i), 0, 20});
    }
    Attach({});
    for (int i = 0; i + 1 < row; ++i)
        for (std::int32_t first : {90000, 90100}) {
            Link(first + i, first + i + 1);
            Link(first + i + 1, first + i);
        }
    Link(90002, 90103);
    const thv::RouteLinkRef back = Link(90105, 90000);
    EXPECT_EQ(ReachedPairs("all open"), 4 * row * row);
    back->SetPassable(false);
    EXPECT_EQ(ReachedPairs("the way back closed"), 3 * row * row);
    back->SetPassable(true);
    EXPECT_EQ(ReachedPairs("open again"), 4 * row * row);
    back->SetPassable(false);
    EXPECT_EQ(ReachedPairs("closed again"), 3 * row * row);
    Link(90101, 90001);
    EXPECT_EQ(ReachedPairs("another way back"), 4 * row * row);
    EXPECT_FALSE(scene.HasRouteBetween({0, 0, 0}, 0, {0, 0, 20}, 3)) << "no route point on that level";
}

// What the classes answer for classes settled before the asking point's (so that order alone
// does not tell) is what the search finds: a row no link leads to, and rows joined one way in a
// chain, reached only through the row between, while the first link of the chain closes.
TEST_F(RouteSearchTest, ClassesSettledEarlierAnswerAsTheSearch)
{
    const int row = 3;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < row; ++i)
            Point(90000 + 100 * r + i, {float(3 * i), 0, float(20 * r)});
    Attach({});
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i + 1 < row; ++i) {
            Link(90000 + 100 * r + i, 90000 + 100 * r + i + 1);
            Link(90000 + 100 * r + i + 1, 90000 + 100 * r + i);
        }
    const thv::RouteLinkRef first = Link(90102, 90200);
    Link(90202, 90300);
    EXPECT_EQ(ReachedPairs("the chain open"), 7 * row * row);
    first->SetPassable(false);
    EXPECT_EQ(ReachedPairs("its first link closed"), 5 * row * row);
}

// A link that answers IsPassable from a switch of its own (no flag for the search to read).
class SwitchLink : public thv::CRouteLinkBase {
public:
    SwitchLink(const MapPointRef& target, const bool* open) : target_(target), open_(open) {}
    bool IsPassable() const override { return *open_; }
    const MapPointRef& GetTarget() const override { return target_; }
    std::uint32_t GetWeight() const override { return 1; }
    float GetLength() const override { return 1.0f; }

private:
    MapPointRef target_;
    const bool* open_;
};

// The search as written down: greedy on the cost, equal costs in the order opened, each point
// opened once, links in the point's order, the route from the goal back along the parents.
std::vector<std::int32_t> ReferenceRoute(thv::CMap& map, std::int32_t startId, std::int32_t goalId)
{
    struct Node {
        const thv::CMapPoint* point;
        int parent;
        std::int32_t cost;
        std::uint32_t order;
    };
    std::vector<Node> nodes{{map.GetPoint(startId).get(), -1, 0, 0}};
    std::vector<int> open{0};
    std::vector<const thv::CMapPoint*> seen{nodes[0].point};
    const D3DXVECTOR3 g = map.GetPoint(goalId)->GetPosition();
    const auto sq = [](const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
    while (!open.empty()) {
        auto best = open.begin();
        for (auto it = open.begin(); it != open.end(); ++it)
            if (nodes[*it].cost < nodes[*best].cost ||
                (nodes[*it].cost == nodes[*best].cost && nodes[*it].order < nodes[*best].order))
                best = it;
        const int at = *best;
        open.erase(best);
        if (nodes[at].point->GetId() == goalId) {
            std::vector<std::int32_t> ids;
            for (int n = at; n >= 0; n = nodes[n].parent)
                ids.insert(ids.begin(), nodes[n].point->GetId());
            return ids;
        }
        const D3DXVECTOR3 c = nodes[at].point->GetPosition();
        for (const thv::RouteLinkBaseRef& link : nodes[at].point->GetLinks()) {
            if (!link->IsPassable())
                continue;
            const thv::CMapPoint* t = link->GetTarget().get();
            if (std::find(seen.begin(), seen.end(), t) != seen.end())
                continue;
            seen.push_back(t);
            D3DXVECTOR3 toGoal = g - t->GetPosition();
            toGoal.y *= 0.3f;
            const float cost = 100.0f * (sq(c - t->GetPosition()) + sq(toGoal));
            nodes.push_back({t, at, static_cast<std::int32_t>(cost), static_cast<std::uint32_t>(nodes.size())});
            open.push_back(static_cast<int>(nodes.size()) - 1);
        }
    }
    return {};
}

TEST_F(RouteSearchTest, ADenseNetworkWithClosedLinksGivesTheRoutesOfTheSearchAsWrittenDown)
{
    // 150 points (their search slots span several words), each linked to most others; some links
    // closed, some answering through IsPassable alone, and one point reached only through those.
    const int count = 150;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < count; ++i)
        Point(90000 + i, {static_cast<float>(next() % 400) / 10.0f, static_cast<float>(next() % 30) / 10.0f,
                          static_cast<float>(next() % 400) / 10.0f});
    Attach({});
    bool open = false;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            if (i == j || next() % 4 == 0)
                continue;
            if (j == count - 1 || next() % 9 == 0) {
                map->GetPoint(90000 + i)->AddLink(
                    thv::RouteLinkBaseRef(new SwitchLink(map->GetPoint(90000 + j), &open)));
                continue;
            }
            Link(90000 + i, 90000 + j)->SetPassable(next() % 5 != 0);
        }
    std::size_t longest = 0;
    int missed = 0;
    for (bool state : {false, true}) {
        open = state;
        for (int k = 0; k < 60; ++k) {
            const std::int32_t from = 90000 + static_cast<std::int32_t>(next() % count);
            const std::int32_t to = 90000 + static_cast<std::int32_t>(k % 7 == 0 ? count - 1 : next() % count);
            RouteList route;
            scene.FindRoute(from, to, route);
            EXPECT_EQ(ReferenceRoute(*map, from, to), Ids(route)) << from << " to " << to << " open " << state;
            longest = std::max(longest, route.size());
            missed += route.empty() ? 1 : 0;
        }
    }
    EXPECT_GE(longest, 3u) << "some routes pass other points";
    EXPECT_GT(missed, 0) << "the last point is out of reach while its links are closed";
}

} // namespace
