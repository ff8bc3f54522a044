// Route links between route nodes: the level rule, mirrored links, the heap of a point's links,
// weights and the round-robin stepping.
#include <gtest/gtest.h>

#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "tests/game/world/map/map_test_support.h"

namespace {

using thv::CMapPoint;
using thv::CRouteLink;
using thv::CRouteLinkBack;

// Builds small maps from generated markup, links their route nodes through a scene and checks what
// the map and its points then hold. A map has to go through BuildRouteLinks before its links,
// incoming-link flags or stepping cursor mean anything. The map's own list has one entry per
// linked pair, while each point keeps its own links with the cheapest in front.
class RouteLinkTest : public maptest::MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        Table({});
    }
    // A map of route nodes 90000, 90001, ... at x = 2 i with the given levels; no geography, so
    // every pair sees each other.
    thv::MapRef Nodes(const std::vector<int>& levels)
    {
        std::string body;
        for (std::size_t i = 0; i < levels.size(); ++i)
            body += "<point id=\"" + std::to_string(90000 + i) + "\" pos=\"" + std::to_string(2 * i) +
                    ":0:0\" lv=\"" + std::to_string(levels[i]) + "\"/>";
        // Point 5 stands where 90000 does but has no level, so a link on it would show that place
        // alone made it a route node.
        File("nodes.mpml", "<mpml><point id=\"5\" pos=\"0:0:0\"/>" + body + "</mpml>");
        return thv::MapRef(new thv::CMap("nodes.mpml"));
    }
    thv::CScene scene_;
};

TEST_F(RouteLinkTest, ALinkClimbsOneLevelAtMostAndIsMirrored)
{
    thv::MapRef map = Nodes({0, 1});
    map->BuildRouteLinks(scene_);
    // One entry for the pair although both ends hold a link: the mirrored one is found in b's list
    // alone.
    ASSERT_EQ(map->GetRouteLinks().size(), 1u);
    const thv::MapPointRef a = map->GetPoints().at(90000), b = map->GetPoints().at(90001);
    EXPECT_EQ(map->GetRouteLinks()[0]->GetSource().get(), a.get());
    EXPECT_EQ(map->GetRouteLinks()[0]->GetTarget().get(), b.get());
    ASSERT_EQ(b->GetLinks().size(), 1u);
    auto* back = dynamic_cast<CRouteLinkBack*>(b->GetLinks()[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTarget().get(), a.get());
    EXPECT_FALSE(a->HasNoIncomingLink());
    EXPECT_FALSE(b->HasNoIncomingLink());
    EXPECT_TRUE(map->GetPoints().at(5)->GetLinks().empty()) << "not a route node";

    // A climb of two levels is refused, so the pair is linked from 90001 down to 90000 and nothing
    // is mirrored.
    thv::MapRef steep = Nodes({0, 2});
    steep->BuildRouteLinks(scene_);
    ASSERT_EQ(steep->GetRouteLinks().size(), 1u);
    const thv::MapPointRef low = steep->GetPoints().at(90000), high = steep->GetPoints().at(90001);
    EXPECT_EQ(steep->GetRouteLinks()[0]->GetSource().get(), high.get());
    EXPECT_TRUE(low->GetLinks().empty());
    EXPECT_NE(dynamic_cast<CRouteLink*>(high->GetLinks()[0].get()), nullptr);
    EXPECT_TRUE(high->HasNoIncomingLink());
    EXPECT_FALSE(low->HasNoIncomingLink());
    EXPECT_TRUE(high->IsLinkPassable(low.get()));
    EXPECT_FALSE(low->IsLinkPassable(high.get()));
}

TEST_F(RouteLinkTest, WeightsAndTheCheapestFirstHeap)
{
    const thv::MapPointRef a(new CMapPoint(90000, 0, {0, 0, 0}));
    const thv::MapPointRef b(new CMapPoint(90001, 0, {3, 0, 0}));
    CRouteLink three(a, b, 9.0f);
    EXPECT_EQ(three.GetWeight(), 900u);
    EXPECT_FLOAT_EQ(three.GetLength(), 9.0f);
    // Only the front is read afterwards, since a heap promises no order behind it: of 5, 1 and 3,
    // the 1 must surface as weight 100.
    for (float length : {5.0f, 1.0f, 3.0f})
        a->AddLink(thv::RouteLinkBaseRef(new CRouteLink(a, b, length)));
    EXPECT_EQ(a->GetLinks()[0]->GetWeight(), 100u);
    a->ClearLinks();

    thv::MapRef map = Nodes({0, 0, 0});
    map->BuildRouteLinks(scene_);
    const thv::MapPointRef first = map->GetPoints().at(90000);
    ASSERT_EQ(first->GetLinks().size(), 2u);
    // Length is the squared distance and weight a hundred times that: x = 2 gives 4 and 400, x = 4
    // gives 16 and 1600.
    EXPECT_EQ(first->GetLinks()[0]->GetWeight(), 400u) << "2 apart: length 4";
    EXPECT_EQ(first->GetLinks()[1]->GetWeight(), 1600u);
}

TEST_F(RouteLinkTest, StepsThirtyLinksAFrameRoundRobin)
{
    thv::MapRef map = Nodes(std::vector<int>(10, 0));
    map->BuildRouteLinks(scene_);
    ASSERT_EQ(map->GetRouteLinks().size(), 45u);
    map->UpdateRouteLinks(scene_);
    EXPECT_EQ(map->GetRouteLinkCursor(), 30);
    map->UpdateRouteLinks(scene_);
    // Only 15 of the 45 links were left, so the frame stops at the end of the list; carrying on
    // from the start would leave the cursor at 15.
    EXPECT_EQ(map->GetRouteLinkCursor(), 0);
    map->UpdateRouteLinks(scene_);
    EXPECT_EQ(map->GetRouteLinkCursor(), 30);
}

} // namespace
