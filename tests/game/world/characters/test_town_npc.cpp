// The town NPC: its fixed state, its silent sound range, its step while active, and the
// creation that the `char` library's `load` runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/ai/aiml_brain.h"
#include "game/world/characters/town_npc.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/world/characters/humanoid_harness.h"

namespace {

using humanoidtest::HumanoidTest;

// Two routes lead to an NPC here: AddNpc builds one in C++ around a fake visual, and Load goes
// through the script binding with a Lua state made for that one call. Both put it into the
// harness's `scene`, where the tests look it up.
class TownNpcTest : public HumanoidTest {
protected:
    // The scene's reference keeps the NPC alive, so the raw pointer returned is good only while
    // the entity stays in the scene. Each call replaces `visual`, which then belongs to the newest
    // NPC.
    thv::CTownNpc* AddNpc()
    {
        auto* npc = new thv::CTownNpc(2, 0);
        visual = bren::ref_object<charharness::FakeVisual>(new charharness::FakeVisual());
        visual->SetMotions({"stand", "walk"});
        npc->SetVisual(thv::VisualRef(visual));
        scene.AddEntity(bren::ref_object<thv::CActor>(npc));
        return npc;
    }
    // load(...) with g_map set to the scene (or not); the id it answers, -1 for nil.
    double Load(const std::vector<const char*>& args, bool withScene = true)
    {
        bren::CLuaState state;
        if (withScene) {
            // The binding finds its scene through this global, so it has to be set before the
            // call; leaving it out is how the case without a scene is made.
            bren::SetContextGlobal(state.GetState(), "g_map", static_cast<thv::CScene*>(&scene));
        }
        state.PushFunction(&thv::LoadTownNpc);
        // Arguments are coded as C strings: nullptr pushes nil, "#5" pushes the number 5, anything
        // else is pushed as text. The null test comes first because building a std::string from a
        // null pointer is undefined.
        for (const char* a : args) {
            if (a == nullptr)
                state.PushNil();
            else if (std::string(a) == "#5")
                state.PushNumber(5);
            else
                state.PushString(a);
        }
        state.Call(static_cast<int>(args.size()), 1);
        // One result was asked for, so a binding that answers nothing reads as nil here and
        // becomes -1, which no id can equal.
        const double id = state.IsNil(-1) ? -1 : state.ToNumber(-1);
        state.Pop(1);
        return id;
    }
    // A binding's error is a Lua error of the call, logged by Call.
    std::string LoadError(const std::vector<const char*>& args)
    {
        // The capture has to exist before Load runs, as the error text is written during the call.
        thvtest::ScriptLogCapture log;
        Load(args);
        return log.Text().empty() ? "no error" : log.Text();
    }

    bren::ref_object<charharness::FakeVisual> visual;
};

TEST_F(TownNpcTest, OneHitPointPushType255AndItsName)
{
    thv::CTownNpc* npc = AddNpc();
    thv::CParamSlot& hp = npc->GetParamBlock().GetSlot(thv::kStatHp);
    EXPECT_EQ(1, hp.GetEffective());
    EXPECT_EQ(1, hp.current);
    EXPECT_EQ(255, npc->GetPushWeight());
    EXPECT_FLOAT_EQ(0.6f, npc->GetRadius());
    EXPECT_EQ("npc", npc->GetName());
    EXPECT_EQ(2, npc->GetSide());
}

TEST_F(TownNpcTest, SoundsFrom1000To1199AreSilent)
{
    thv::CTownNpc* npc = AddNpc();
    for (std::uint32_t n : {999u, 1000u, 1100u, 1199u, 1200u, 40u})
        npc->PlaySound(n);
    // 999 and 1200 lie just outside the silent range and must come through, in call order; 1000
    // and 1199 are its two ends and must not.
    EXPECT_EQ((std::vector<std::int32_t>{999, 1200, 40}), sounds);
}

TEST_F(TownNpcTest, OnlyAnActiveNpcStepsItsMotion)
{
    thv::CTownNpc* npc = AddNpc();
    visual->frame = 0;
    npc->Step();
    EXPECT_EQ(1, visual->frame);
    npc->Deactivate();
    npc->Step();
    // The count stays at the 1 reached by the first Step; a step taken while inactive would make
    // it 2.
    EXPECT_EQ(1, visual->frame);
}

TEST_F(TownNpcTest, LoadMakesAnNpcInTheScene)
{
    const double id = Load({"villager", nullptr, ""});
    ASSERT_GT(id, 0);
    auto it = scene.GetEntities().find(static_cast<std::uint32_t>(id));
    ASSERT_NE(it, scene.GetEntities().end());
    auto* npc = dynamic_cast<thv::CTownNpc*>(it->second.get());
    ASSERT_NE(nullptr, npc);
    EXPECT_EQ(npc->GetScene(), &scene);
    // An empty AI name builds no brain of its own.
    EXPECT_EQ(nullptr, dynamic_cast<thv::CAimlBrain*>(&npc->GetBrain()));

    const double guard = Load({"villager", nullptr, "guard.aiml"});
    auto* brained = dynamic_cast<thv::CTownNpc*>(scene.GetEntities().at(static_cast<std::uint32_t>(guard)).get());
    auto* brain = dynamic_cast<thv::CAimlBrain*>(&brained->GetBrain());
    ASSERT_NE(nullptr, brain);
    // Comparing addresses shows that the brain uses the very definition object GetAiDefinition
    // hands out, not an equal copy.
    EXPECT_EQ(brain->GetDefinition().get(), thv::GetAiDefinition("guard.aiml").get());
    EXPECT_NE(id, guard);

    // Without a scene nothing is added and nothing answered.
    const std::size_t count = scene.GetEntities().size();
    EXPECT_EQ(-1, Load({"villager"}, false));
    EXPECT_EQ(count, scene.GetEntities().size());
}

TEST_F(TownNpcTest, WrongArgumentsNameTheirPosition)
{
    EXPECT_NE(std::string::npos, LoadError({"#5"}).find("Failedl:load 1")) << LoadError({"#5"});
    EXPECT_NE(std::string::npos, LoadError({}).find("Failedl:load 1"));
    EXPECT_NE(std::string::npos, LoadError({"villager", "#5"}).find("Failedl:load 2"));
    // The failed calls above must leave no half-made NPC behind in the scene.
    EXPECT_TRUE(scene.GetEntities().empty());
    // An AI argument that is not a text is ignored.
    const double id = Load({"villager", nullptr, "#5"});
    ASSERT_GT(id, 0);
    auto* npc = dynamic_cast<thv::CTownNpc*>(scene.GetEntities().at(static_cast<std::uint32_t>(id)).get());
    EXPECT_EQ(nullptr, dynamic_cast<thv::CAimlBrain*>(&npc->GetBrain()));
}

} // namespace
