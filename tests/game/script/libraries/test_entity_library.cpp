// The entity library: finding, placing, moving and turning map entities, names, points, doors
// and triggers.
#include <gtest/gtest.h>

#include <cmath>

#include "game/script/entity_library.h"
#include "game/world/map/map_points.h"
#include "game/world/map/script_entity.h"
#include "tests/game/script/libraries/map_lib_test.h"

namespace {

// Drives the entity library through Lua snippets and checks the map entities they find, place,
// move and turn. Each case puts its entities on the fixture's map under chosen ids and sets
// g_entity, the script's own entity. The snippets then name an entity by id or pointer, or pass
// nil to mean g_entity. Immediate functions are checked right after Run, while timed ones need
// Frame to advance them, even when they were given no frames. The entities belong to the map, so
// the raw pointers handed out here hold only while the map keeps them.
class EntityLibTest : public maplibtest::MapLibTest {
public:
    thv::CScriptEntity* Entity(std::int32_t id, const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
    {
        thv::ScriptEntityRef made = map->AddEntity(id, thv::EntityDefRef(new thv::CEntityDef()), "test.etml", position, direction,
                                                   D3DXVECTOR3(1, 1, 1));
        made->Place(position, direction);
        return made.get();
    }
    static float Angle(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
    {
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
        // so it is clamped first. The result is in degrees from 0 to 180 and does not tell the
        // turning direction.
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, D3DXVec3Dot(&a, &b)))) * 57.29578f;
    }
};

TEST_F(EntityLibTest, FindPositionsAndDirections)
{
    thv::CScriptEntity* e = Entity(7, D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 0, 1));
    SetPointer("g_entity", e);
    // select('#') counts results, which tells "returned nothing" from "returned nil". The last
    // line passes nil and so turns g_entity, which is entity 7 as well.
    ASSERT_EQ(Run("x, y, z = entity.getpos(7)\n"
                  "dx, dy, dz = entity.getdir(entity.find(7))\n"
                  "id = entity.getid(g_entity)\n"
                  "n = select('#', entity.getpos(99))\n"
                  "m = select('#', entity.getdir('me'))\n"
                  "entity.setpos(7, 4, 0, 5)\n"
                  "entity.setdir(nil, 1, 0, 0)"),
              0);
    EXPECT_EQ(Number("x"), 1);
    EXPECT_EQ(Number("z"), 2);
    EXPECT_EQ(Number("dz"), 1);
    EXPECT_EQ(Number("id"), 7);
    EXPECT_EQ(Number("n"), 0) << "no entity, no results";
    EXPECT_EQ(Number("m"), 0);
    EXPECT_EQ(e->GetNextFeet(), D3DXVECTOR3(4, 0, 5));
    EXPECT_NEAR(e->GetDirection().x, 1.0f, 1e-5f);
    // find raises an error for an unknown id, whereas getpos above just returns nothing.
    EXPECT_EQ(Error("entity.find(99)"), "CNullPointerException null");
    // The text is the third argument but position 2 is reported, where the vector of three numbers
    // starts.
    EXPECT_EQ(Error("entity.setpos(7, 1, 'y', 2)"), "Failedl:setpos 2");
    SetPointer("g_map", nullptr);
    EXPECT_EQ(Error("entity.getpos(7)"), "Failedg:getX g_map");
    EXPECT_EQ(Error("entity.setpos(7, 1, 2, 3)"), "") << "a failed fetch does nothing";
}

TEST_F(EntityLibTest, LoadTakesTheNextIdsAndNegatesTheDirection)
{
    // Entity 7 holds the highest id on the map, so the two loads take 8 and 9.
    SetPointer("g_entity", Entity(7, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)));
    ASSERT_EQ(Run("a = entity.load('none.etml', 0, 1, 2, 3, 0, 0, 1)\n"
                  "b = entity.load('none.etml', 1, 4, 5, 6, 1, 0, 0, 2, 2, 2)"),
              0);
    EXPECT_EQ(Number("a"), 8);
    EXPECT_EQ(Number("b"), 9);
    const auto& entities = map->GetEntities();
    ASSERT_EQ(entities.count(8), 1u);
    EXPECT_EQ(entities.at(8)->GetNextFeet(), D3DXVECTOR3(1, 2, 3));
    // The script gave +z and the entity faces -z. The scale was left out and becomes 1 on each
    // axis.
    EXPECT_NEAR(entities.at(8)->GetDirection().z, -1.0f, 1e-5f);
    EXPECT_EQ(entities.at(8)->GetScale(), D3DXVECTOR3(1, 1, 1));
    ASSERT_EQ(entities.count(9), 1u);
    EXPECT_NEAR(entities.at(9)->GetDirection().x, -1.0f, 1e-5f);
    EXPECT_EQ(entities.at(9)->GetScale(), D3DXVECTOR3(2, 2, 2));
    EXPECT_EQ(Error("entity.load('none.etml', 0, 1, 2, 3, 0, 'z', 1)"), "Failedl:load 6");
    // Deleting an id that is not on the map is no error.
    ASSERT_EQ(Run("entity.delete(8)\nentity.delete(99)"), 0);
    EXPECT_EQ(entities.count(8), 0u);
}

TEST_F(EntityLibTest, MoveToReachesTheEndOnItsLastStep)
{
    thv::CScriptEntity* e = Entity(3, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    SetPointer("g_entity", e);
    // 3 units in 30 frames is 0.1 a frame, so 29 frames bring it to 2.9. Run gives 1 because the
    // script waits for the move.
    ASSERT_EQ(Run("sys.wait(entity.moveto(3, 3, 0, 0, 30))\ndone = true"), 1);
    Frame(29);
    EXPECT_NEAR(e->GetNextFeet().x, 2.9f, 1e-4f);
    EXPECT_EQ(Text("done"), "nil");
    Frame(1);
    // Compared exactly: the last step must land on the target itself, with no rounding left over
    // from the steps before.
    EXPECT_EQ(e->GetNextFeet(), D3DXVECTOR3(3, 0, 0));
    // One more frame gives the waiting script its chance to go on past sys.wait.
    Frame(1);
    EXPECT_EQ(Text("done"), "true");

    ASSERT_EQ(Run("entity.moveto(3, 0, 0, 9, 0)"), 0);
    Frame(1);
    EXPECT_EQ(e->GetNextFeet(), D3DXVECTOR3(0, 0, 9)) << "no frames: at once";
    EXPECT_EQ(Error("entity.moveto(3, 0, 0, 9, 'soon')"), "Failedl:moveto 5");
}

TEST_F(EntityLibTest, RotationToTurnsEvenlyAndAtOnceWithoutFrames)
{
    thv::CScriptEntity* e = Entity(4, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    SetPointer("g_entity", e);
    // A copy, since every angle below is measured from the direction before the first turn.
    const D3DXVECTOR3 start = e->GetDirection();
    ASSERT_EQ(Run("entity.rotationto(4, 90, 3)"), 0);
    for (int step = 1; step <= 3; ++step) {
        Frame(1);
        EXPECT_NEAR(Angle(start, e->GetDirection()), 30.0f * step, 0.01f) << step;
    }
    // Frames after the third must not turn it any further than 90.
    Frame(2);
    EXPECT_NEAR(Angle(start, e->GetDirection()), 90.0f, 0.01f);
    ASSERT_EQ(Run("entity.rotationto(4, 90, 0)"), 0);
    Frame(1);
    EXPECT_NEAR(Angle(start, e->GetDirection()), 180.0f, 0.01f);
    // Works without a frame. The entity has turned 180 + 45 = 225 degrees in all, which Angle
    // measures the short way round as 360 - 225 = 135.
    ASSERT_EQ(Run("entity.rotation(4, 45)"), 0);
    EXPECT_NEAR(Angle(start, e->GetDirection()), 135.0f, 0.01f);
}

TEST_F(EntityLibTest, UniqueNamesAndTheirLength)
{
    // The name is joined from the given text, area, floor, inner and a last number: the id of
    // g_entity, 14, unless the script passes its own, as 5 in the second call.
    record.area = 2;
    record.floor = 0;
    record.inner = 1;
    SetPointer("g_entity", Entity(14, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1)));
    // A long text must come back whole, not cut to some fixed length.
    const std::string longName(80, 'l');
    ASSERT_EQ(Run("a = entity.get_unique_name('lamp')\nb = entity.get_unique_name('lamp', 5)\n"
                  "c = entity.get_unique_name('" + longName + "')"),
              0);
    EXPECT_EQ(Text("a"), "lamp_2_0_1_14");
    EXPECT_EQ(Text("b"), "lamp_2_0_1_5");
    EXPECT_EQ(Text("c"), longName + "_2_0_1_14");
    EXPECT_EQ(Error("entity.get_unique_name('lamp', 'x')"), "Failedl:get_unique_name 2");
}

TEST_F(EntityLibTest, AddedPointsTakeIdsFromTheCounterAndWrapBefore100000)
{
    thv::CScriptEntity* frame = Entity(1, D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 1));
    SetPointer("g_entity", frame);
    // Each call adds two points. 99998 + 2 would reach 100000, so numbering restarts at 90000;
    // 99997 + 2 = 99999 still fits and carries on.
    const struct {
        std::int32_t counter;
        std::int32_t first;
        std::int32_t second;
    } cases[] = {{99998, 90000, 90001}, {99997, 99997, 99998}};
    for (const auto& c : cases) {
        thv::AddedPointCounter() = c.counter;
        // Every three values make one point, and texts are read as numbers. The seventh value is
        // left over and makes no point, so the counter moves by 2.
        ASSERT_EQ(Run("entity.addNP({'1', '2', '3', '4', '5', '6', '7'})"), 0);
        ASSERT_FALSE(map->GetPoint(c.first).empty()) << c.counter;
        EXPECT_EQ(map->GetPoint(c.first)->GetPosition(), D3DXVECTOR3(1, 2, 3));
        ASSERT_FALSE(map->GetPoint(c.second).empty());
        EXPECT_EQ(map->GetPoint(c.second)->GetPosition(), D3DXVECTOR3(4, 5, 6));
        EXPECT_EQ(thv::AddedPointCounter(), c.first + 2);
    }
    // In the frame of an entity, with a level; an unknown frame leaves the point as given.
    thv::AddedPointCounter() = 95000;
    // Entity 1 stands at x = 10, so the point (1, 0, 0) in its frame lands at x = 11, with level
    // 2. Entity 77 does not exist, yet its point is still added and takes the next id.
    ASSERT_EQ(Run("entity.addNP(1, 0, 0, 1, 2)\nentity.addNP(1, 0, 0, 77)"), 0);
    ASSERT_FALSE(map->GetPoint(95000).empty());
    EXPECT_NEAR(map->GetPoint(95000)->GetPosition().x, 11.0f, 1e-5f);
    EXPECT_EQ(map->GetPoint(95000)->GetLevel(), 2);
    EXPECT_EQ(map->GetPoint(95001)->GetPosition(), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(Error("entity.addNP(1, 0, 0, 'frame')"), "Failedl:addNP 4");
}

TEST_F(EntityLibTest, DoorsCloseBehindAFacingCharacterAndTriggersOutsideTheirKindsGo)
{
    thv::CScriptEntity* door = Entity(2, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    SetPointer("g_entity", door);
    charlibtest::Character* c = Add(D3DXVECTOR3(0, 0, -2));
    SetPointer("who", c);
    // The door faces +z from the origin. Only a character on its -z side that also looks along +z
    // may close it; looking away, standing on the other side or standing beside it each gives
    // false.
    const struct {
        D3DXVECTOR3 feet;
        D3DXVECTOR3 facing;
        const char* closeable;
    } cases[] = {{{0, 0, -2}, {0, 0, 1}, "true"},
                 {{0, 0, -2}, {0, 0, -1}, "false"},
                 {{0, 0, 2}, {0, 0, -1}, "false"},
                 {{2, 0, 0}, {-1, 0, 0}, "false"}};
    for (const auto& k : cases) {
        c->Place(k.feet, k.facing);
        ASSERT_EQ(Run("r = entity.doorcloseable(who)"), 0);
        EXPECT_EQ(Text("r"), k.closeable) << k.feet.x << " " << k.feet.z;
    }
    for (int kind : {0, 12}) {
        // A trigger of kind 3 is set anew for each round, so that its removal by 0 or 12 can be
        // seen.
        ASSERT_EQ(Run("entity.setTrigger(3)"), 0);
        EXPECT_FALSE(door->GetTrigger().empty());
        ASSERT_EQ(Run("entity.setTrigger(" + std::to_string(kind) + ")"), 0);
        EXPECT_TRUE(door->GetTrigger().empty()) << kind;
    }
}

TEST_F(EntityLibTest, PointersThatAreNoEntityOfTheMapAreRefused)
{
    thv::CScriptEntity* e = Entity(7, D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 0, 1));
    SetPointer("g_entity", e);
    // A real address that is no entity, filled with zeros so that a write to its first element
    // would show at the end.
    std::int32_t stray[64] = {};
    SetPointer("stray", stray);
    SetPointer("who", Add(D3DXVECTOR3(0, 0, -2)));
    // Takes in both a plain buffer and a character of the scene. The getters must return no
    // results at all, and the setters and addNP must pass without an error.
    ASSERT_EQ(Run("p = select('#', entity.getpos(stray))\n"
                  "d = select('#', entity.getdir(who))\n"
                  "i = select('#', entity.getid(stray))\n"
                  "b = select('#', entity.getbindcharacter(stray))\n"
                  "c = select('#', entity.doorcloseable(stray))\n"
                  "entity.setpos(stray, 4, 0, 5)\n"
                  "entity.setdir(who, 1, 0, 0)\n"
                  "entity.addNP(1, 2, 3, stray)"),
              0);
    for (const char* name : {"p", "d", "i", "b", "c"})
        EXPECT_EQ(Number(name), 0) << name;
    EXPECT_EQ(e->GetNextFeet(), D3DXVECTOR3(1, 0, 2)) << "nothing was moved";
    EXPECT_EQ(stray[0], 0);
}

} // namespace
