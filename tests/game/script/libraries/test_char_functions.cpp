// The char functions that act at once: their arguments by exact count, their errors and their
// effects on a character of the scene.
#include <gtest/gtest.h>

#include <string>

#include "game/data/equip_mod_tables.h"
#include "game/player/player.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/town_npc.h"
#include "game/world/combat/extra_state.h"
#include "game/world/combat/param_block.h"
#include "tests/game/script/libraries/char_lib_test.h"

namespace {

using charlibtest::Character;
using charlibtest::CharLibTest;

// Runs short Lua snippets against the char library and checks what they leave behind, both in the
// script and on the C++ character. A case adds a character to the fixture's scene, pastes its id
// into the script text, and then compares the character's own state or the Lua globals the snippet
// assigned. Run gives 0 when a snippet ends without error, and Error gives the message text, empty
// if nothing was raised. The number closing a "Failedl" message is an argument position counted
// from 1, so the character itself is argument 1. Steps within a case often build on the state left
// by the step before.
struct PushCase {
    const char* args;
    int stored;
};

TEST_F(CharLibTest, PushTypeReadsItsValueOnlyWithExactlyTwoArguments)
{
    Character* c = Add({0, 0, 0});
    // The value is held to -10..10 and stored around 128: 15 gives 128 + 10 = 138, -15 gives 118
    // and 3 gives 131. With no value, or with one argument too many, the value is not read and 255
    // is stored, even though the 4 in ", 4, 1" would be valid.
    for (const PushCase& k : {PushCase{", 15", 138}, PushCase{", -15", 118}, PushCase{"", 255},
                              PushCase{", 4, 1", 255}, PushCase{", 3", 131}}) {
        // No case expects 0, so a call that stores nothing cannot pass on the value left by the
        // case before.
        c->SetPushWeight(0);
        ASSERT_EQ(Run("char.setpushtype(" + Id(c) + k.args + ")"), 0) << k.args;
        EXPECT_EQ(c->GetPushWeight(), k.stored) << k.args;
    }
    EXPECT_EQ(Error("char.setpushtype(" + Id(c) + ", 'x')"), "Failedl:setpushtype 2");
}

TEST_F(CharLibTest, CollisionModeSetsABitForEachFalseAndClearsItOtherwise)
{
    Character* c = Add({0, 0, 0});
    // Bound by reference, so each check below reads what the script has just written into the
    // character's own state.
    DWORD& flags = c->GetMotionState(true).flags;
    // 0x49 is the three mode bits 0x01, 0x08 and 0x40 together; 0x200 is a bit outside them that
    // must survive every call.
    flags = 0x49 | 0x200;
    ASSERT_EQ(Run("char.setcollisionmode(" + Id(c) + ")"), 0);
    EXPECT_EQ(flags, 0x200u);
    // Only a real false sets a bit. The number 1 and nil both count as "otherwise", so the first
    // argument alone adds 0x01.
    ASSERT_EQ(Run("char.setcollisionmode(" + Id(c) + ", false, 1, nil)"), 0);
    EXPECT_EQ(flags, 0x201u);
    // Starts from 0x201: true clears 0x01, and the two false values add 0x08 and 0x40, giving
    // 0x248.
    ASSERT_EQ(Run("char.setcollisionmode(" + Id(c) + ", true, false, false)"), 0);
    EXPECT_EQ(flags, 0x248u);
}

TEST_F(CharLibTest, PositionFacingAndNodes)
{
    Character* c = Add({1, 0, 2});
    // The radius separates the stored position from the feet: after a script places the feet at y
    // = 0, GetPosition().y reads 0.5.
    c->SetRadius(0.5f);
    c->Place({1, 0, 2}, {0, 0, -1});
    c->SetDirection({0, 0, -1});
    ASSERT_EQ(Run("x, y, z = char.getpos(" + Id(c) + ") dx, dy, dz = char.getdir(" + Id(c) + ")"), 0);
    EXPECT_EQ(Text("x") + Text("y") + Text("z"), "102") << "a script position is the feet";
    EXPECT_EQ(Number("dz"), -1);
    // The order matters: seen from (4, 0, 5) the target lies straight along +z, while from the old
    // place (1, 0, 2) the direction would have z of about 0.92 and fail the check.
    ASSERT_EQ(Run("char.setpos(" + Id(c) + ", 4, 0, 5) char.lookat(" + Id(c) + ", 4, 0, 9)"), 0);
    EXPECT_FLOAT_EQ(c->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(c->GetPosition().y, 0.5f);
    D3DXVECTOR3 f;
    c->GetDirection(f);
    EXPECT_NEAR(f.z, 1.0f, 1e-6f);
    ASSERT_EQ(Run("char.setdir(" + Id(c) + ", 1, 0, 0)"), 0);
    c->GetDirection(f);
    EXPECT_NEAR(f.x, 1.0f, 1e-6f);
    // Turning by setdir must leave the position where setpos put it.
    EXPECT_FLOAT_EQ(c->GetPosition().x, 4.0f);

    // The node is the last argument: (character, 0, 7) reads node 7.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    bren::TransformNodeRef node = bren::CreateTransformNode("n7", identity);
    node->SetPosition(0.25f, 1.5f, 0);
    // Eight slots make index 7 valid.
    c->visual->nodes.resize(8);
    c->visual->nodes[7] = node;
    ASSERT_EQ(Run("nx, ny = char.getpos(" + Id(c) + ", 0, 7)"), 0);
    // 0.25 and 1.5 are exact in binary, so plain equality holds. The height comes back as the node
    // has it, without the radius taken off.
    EXPECT_EQ(Number("nx"), 0.25);
    EXPECT_EQ(Number("ny"), 1.5);
    EXPECT_EQ(Error("char.getpos(" + Id(c) + ", 0, 'seven')"), "Failedl:getpos 3");
}

TEST_F(CharLibTest, CheckLRIsTrueOnOneSideOnlyAndFalseAheadAndBehind)
{
    Character* c = Add({0, 0, 0});
    std::string got;
    // Two points on the z axis, then two on the x axis. The first pair must both give false, the
    // second pair exactly one true.
    for (const char* point : {"0, 0, -5", "0, 0, 5", "3, 0, 0", "-3, 0, 0"}) {
        ASSERT_EQ(Run(std::string("r = char.checkLR(") + Id(c) + ", " + point + ")"), 0);
        got += Text("r") + " ";
    }
    // Either side may be the true one; the case only requires that the two sides differ.
    EXPECT_TRUE(got == "false false true false " || got == "false false false true ") << got;
}

TEST_F(CharLibTest, HitPointsAreTruncatedAndKeptBetweenZeroAndTheMaximum)
{
    Character* c = Add({0, 0, 0});
    thv::CParamSlot& hp = c->GetParamBlock().GetSlot(thv::kStatHp);
    // The maximum is base plus bonus, 40 + 10 = 50, so 70 is cut to 50 and 50 itself passes
    // unchanged. The fraction of 7.9 is dropped, not rounded.
    hp.base = 40;
    hp.bonus = 10;
    for (const auto& [value, stored] : std::vector<std::pair<const char*, int>>{
             {"-5", 0}, {"70", 50}, {"7.9", 7}, {"50", 50}}) {
        ASSERT_EQ(Run("char.sethp(" + Id(c) + ", " + value + ") r = char.gethp(" + Id(c) + ")"), 0);
        EXPECT_EQ(hp.current, stored) << value;
        EXPECT_EQ(Number("r"), stored) << value;
    }
}

TEST_F(CharLibTest, IdsAndLightUserdataNameOnlyCharactersOfTheScene)
{
    Character* c = Add({0, 0, 0});
    // A real character that is never added to the scene, so its pointer must be refused for not
    // belonging there.
    charharness::TestCharacter stray(2);
    // Light userdata carries a bare address with no type, so the pointer is converted to the base
    // class before it is stored.
    SetPointer("g_char", static_cast<thv::CCharacter*>(c));
    SetPointer("g_stray", static_cast<thv::CCharacter*>(&stray));
    SetPointer("g_odd", &scene);
    // An unknown pointer or id yields nil for the getters and does nothing in sethp; none of them
    // raises an error. A plain number given to getid is different: it fails as a wrong argument.
    ASSERT_EQ(Run("a = char.getid(g_char) b = char.getid(g_stray) c = char.getid(g_odd) "
                  "d = char.gethp(9999) char.sethp(g_stray, 1)"),
              0);
    EXPECT_EQ(Number("a"), c->GetId());
    EXPECT_EQ(Text("b"), "nil");
    EXPECT_EQ(Text("c"), "nil");
    EXPECT_EQ(Text("d"), "nil");
    EXPECT_EQ(Error("char.getid(5)"), "Failedl:getid 1");
}

TEST_F(CharLibTest, LoadMakesATownNpcWithModificationAndAi)
{
    // Four forms of the third argument: absent, a file name, a number and an empty text. Only the
    // file name may leave the brain enabled, and the number is passed over without an error.
    ASSERT_EQ(Run("plain = char.load('villager') guard = char.load('villager', nil, 'guard.aiml') "
                  "odd = char.load('villager', nil, 5) mod = char.load('villager', 'c2e_bt.vmod', '')"),
              0);
    for (const char* name : {"plain", "guard", "odd", "mod"}) {
        auto it = scene.GetEntities().find(static_cast<std::uint32_t>(Number(name)));
        ASSERT_NE(it, scene.GetEntities().end()) << name;
        auto* npc = dynamic_cast<thv::CTownNpc*>(it->second.get());
        ASSERT_NE(npc, nullptr) << name;
        EXPECT_EQ(npc->GetPushWeight(), 255);
        EXPECT_EQ(npc->GetBrain().IsEnabled(), std::string(name) == "guard") << name;
    }
    auto* guard = dynamic_cast<thv::CTownNpc*>(scene.GetEntities().at(static_cast<std::uint32_t>(Number("guard"))).get());
    EXPECT_NE(dynamic_cast<thv::CScriptAimlBrain*>(&guard->GetBrain()), nullptr);
    EXPECT_EQ(Error("char.load('villager', 3)"), "Failedl:load 2");
    // The entity has to be gone from the scene as soon as the call returns.
    ASSERT_EQ(Run("char.delete(plain)"), 0);
    EXPECT_EQ(scene.GetEntities().count(static_cast<std::uint32_t>(Number("plain"))), 0u);
}

TEST_F(CharLibTest, AiFunctionsNeedABrainThatDrivesTheCharacter)
{
    Character* c = Add({0, 0, 0});
    EXPECT_EQ(Error("char.aisuspend(" + Id(c) + ")"), "CNullPointerException null") << "a character without AI";
    EXPECT_EQ(Error("char.airesume(" + Id(c) + ")"), "CNullPointerException null");
    EXPECT_EQ(Error("char.setlooktargettype(" + Id(c) + ", true)"), "CNullPointerException null");

    // The character receives the brain through a BrainRef; the raw pointer is kept only to read
    // its state between calls.
    auto* brain = new charlibtest::DrivingBrain(c);
    c->SetBrain(thv::BrainRef(brain));
    // Starting from "run" makes the fallback visible: the call with three arguments ignores 'bow'
    // and puts the character in "stand".
    c->SetMotion("run", 0);
    ASSERT_EQ(Run("char.aisuspend(" + Id(c) + ", 'bow', 'more')"), 0);
    EXPECT_EQ(brain->GetHoldCount(), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand") << "the name is read only with exactly two arguments";
    // Holds are counted: the second suspend raises the count from 1 to 2 and the resume brings it
    // back to 1. The motion stays "bow", since resuming does not restore the earlier one.
    ASSERT_EQ(Run("char.aisuspend(" + Id(c) + ", 'bow') char.airesume(" + Id(c) + ")"), 0);
    EXPECT_EQ(brain->GetHoldCount(), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "bow");
    // One hold is left but two resumes follow, so the count must stop at 0 instead of going
    // negative.
    ASSERT_EQ(Run("char.airesume(" + Id(c) + ") char.airesume(" + Id(c) + ")"), 0);
    EXPECT_EQ(brain->GetHoldCount(), 0);
    ASSERT_EQ(Run("char.setlooktargettype(" + Id(c) + ", false)"), 0);
    EXPECT_FALSE(brain->IsTurningEnabled());
    EXPECT_EQ(Error("char.aisuspend(" + Id(c) + ", 5)"), "Failedl:suspend 2");
    EXPECT_EQ(Error("char.setlooktargettype(" + Id(c) + ", 1)"), "Failedl:setlooktargettype 2");
}

TEST_F(CharLibTest, MoveErrorsGoUnderMovetoByTheirCount)
{
    Character* c = Add({0, 0, 0});
    const std::string id = Id(c);
    EXPECT_EQ(Error("char.movetoB(" + id + ", 0, 0, 1, 5)"), "Failedl:moveto 5");
    // The bad value is the third argument, yet position 2 is reported: the three coordinates are
    // read as one vector and fail under the position of its first number.
    EXPECT_EQ(Error("char.movetoA(" + id + ", 0, 'z', 1)"), "Failedl:moveto 2");
    EXPECT_EQ(Error("char.moveto(" + id + ", 0, 0, 1, 'walkF', 6)"), "Failedl:moveto 6");
    EXPECT_EQ(Error("char.moveto(" + id + ", 0, 0, 1, 'walkF', 'stand', 'x')"), "Failedl:moveto 7");
    EXPECT_EQ(Error("char.moveto(" + id + ", 0, 0, 1, 'walkF', 'stand', 5, 'x')"), "") << "the speed only with 7";
    EXPECT_EQ(Error("char.animation(" + id + ", 'bow', 'x')"), "Failedl:animation 3");
    EXPECT_EQ(Error("char.animation(" + id + ", 'bow', 0, 'stand', 5)"), "") << "the end name only with 4";
    EXPECT_EQ(Error("char.blowoff(" + id + ", 0, 0, 1, 1, 'd', 0)"), "Failedl:blowoff 6");
    EXPECT_EQ(Error("char.say(" + id + ", 'x')"), "Failedl:say 2");
}

TEST_F(CharLibTest, ExtraStatesTakeTheirValuesByCount)
{
    Character* c = Add({0, 0, 0});
    // After the name come the time 90, the icon 7 and the level 3.
    ASSERT_EQ(Run("char.setabnormal(" + Id(c) + ", 'cover', 90, 7, 3)"), 0);
    // An ASSERT, because front() on an empty list would be undefined.
    ASSERT_EQ(c->GetActionList().GetRunning().size(), 1u);
    auto* state = dynamic_cast<thv::CExtraState*>(c->GetActionList().GetRunning().front().get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetId(), thv::ExtraStateId("cover"));
    EXPECT_EQ(state->GetTime(), 90);
    EXPECT_EQ(state->GetLevel(), 3);
    EXPECT_EQ(c->GetActionList().GetIconCount(), 0u) << "a non-text icon is ignored";
    EXPECT_EQ(Error("char.setabnormal(" + Id(c) + ", 'cover', 'x')"), "Failedl:setabnormal 3");
    // The nil icon in position 4 is tolerated, so the error comes from the level in position 5.
    EXPECT_EQ(Error("char.setabnormal(" + Id(c) + ", 'cover', 1, nil, 'x')"), "Failedl:setabnormal 5");
    EXPECT_EQ(Error("char.recoverabnormal(" + Id(c) + ", 'x')"), "Failedl:recoverabnormal 2");
    ASSERT_EQ(Run("char.showminimap(" + Id(c) + ", false)"), 0);
    EXPECT_FALSE(c->IsShownOnMinimap());
}

TEST_F(CharLibTest, GravityAndAnimationName)
{
    Character* c = Add({0, 0, 0});
    c->SetMotion("bow", 0);
    ASSERT_EQ(Run("char.setgravity(" + Id(c) + ", -0.5) name = char.getanimation(" + Id(c) + ")"), 0);
    EXPECT_FLOAT_EQ(c->GetPhysics()->GetGravity(), -0.5f);
    EXPECT_EQ(Text("name"), "bow");
    // Without a value the call succeeds and the gravity set before stays.
    ASSERT_EQ(Run("char.setgravity(" + Id(c) + ")"), 0);
    EXPECT_FLOAT_EQ(c->GetPhysics()->GetGravity(), -0.5f);
    EXPECT_EQ(Error("char.setgravity(" + Id(c) + ", 'x')"), "Failedl:setgravity 2");
}

TEST_F(CharLibTest, PlayerAndEntityCharacters)
{
    Character* c = Add({0, 0, 0});
    ASSERT_EQ(Run("p = char.player_char()"), 0);
    EXPECT_EQ(Text("p"), "nil") << "no g_player";
    // An unset g_player only gives nil, while an unset g_entity raises an error.
    EXPECT_EQ(Error("char.entity_char()"), "Failedg:FUNCTION g_entity");
    thv::CPlayer player;
    SetPointer("g_player", static_cast<thv::CPlayerBase*>(&player));
    EXPECT_EQ(Error("char.player_char()"), "CNullPointerException null") << "a player without a character";
    player.SetCharacter(c);
    ASSERT_EQ(Run("p = char.player_char()"), 0);
    EXPECT_EQ(Number("p"), c->GetId());
}

} // namespace
