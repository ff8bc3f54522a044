// The actor level: its id from construction to destruction and its scene link.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/exception.h"
#include "game/world/characters/actor.h"
#include "game/world/map/scene.h"

namespace {

using thv::CActor;
using thv::CScene;

class CTestActor : public CActor {
public:
    // Id 0 asks for a generated id; another value is taken as it stands, even if it is already in
    // use.
    explicit CTestActor(std::uint32_t id = 0) : CActor(thv::kCharacterIdKind, id) {}
    void Step() override {}
    // Sets the link alone: the scene is not given the actor as an entity.
    void EnterScene(CScene* scene) override { SetScene(scene); }
    void LeaveScene(CScene*) override { ClearScene(); }
};

std::vector<CScene*> Links(const CActor& a)
{
    return {a.GetScene(), a.GetEntityScene(), a.GetHitScene(), a.GetScriptScene()};
}

TEST(Actor, FourSceneAccessorsAgreeBeforeDuringAndAfterAScene)
{
    CTestActor actor;
    CScene scene;
    const std::vector<CScene*> none(4, nullptr);
    EXPECT_EQ(none, Links(actor));
    actor.EnterScene(&scene);
    EXPECT_EQ(std::vector<CScene*>(4, &scene), Links(actor));
    actor.LeaveScene(&scene);
    EXPECT_EQ(none, Links(actor));
}

TEST(Actor, DestructionReturnsTheIdAndRenewFreesTheOld)
{
    bren::uniqueid_generator& g = thv::GetActorIdGenerator(thv::kCharacterIdKind);
    std::uint32_t id = 0;
    {
        CTestActor actor;
        id = actor.GetId();
        EXPECT_TRUE(g.IsInUse(id));
        const std::uint32_t renewed = actor.RenewId(0);
        EXPECT_NE(id, renewed);
        EXPECT_FALSE(g.IsInUse(id));
        EXPECT_EQ(renewed, actor.GetId());
        // From here the renewed id is followed, because that is the one the destructor has to give
        // back at the end of the block.
        id = renewed;
    }
    EXPECT_FALSE(g.IsInUse(id));
}

TEST(Actor, TwoActorsMayShareAnExplicitId)
{
    bren::uniqueid_generator& g = thv::GetActorIdGenerator(thv::kCharacterIdKind);
    const std::uint32_t shared = 3900000000u;
    // Made on the heap so that it can be destroyed while the second actor with the same id still
    // lives.
    auto* first = new CTestActor(shared);
    CTestActor second(shared);
    EXPECT_EQ(first->GetId(), second.GetId());
    delete first;
    // The set no longer holds it; the second actor keeps answering it.
    EXPECT_FALSE(g.IsInUse(shared));
    EXPECT_EQ(shared, second.GetId());
}

TEST(Actor, UnknownIdKindThrowsBeforeAnActorExists)
{
    // The overrides only make the struct concrete. The kind 7 is refused in the base constructor,
    // so no object ever comes into being and no destructor of it runs.
    struct CBadKind : CActor {
        CBadKind() : CActor(7, 0) {}
        void Step() override {}
        void EnterScene(CScene*) override {}
        void LeaveScene(CScene*) override {}
    };
    EXPECT_THROW(CBadKind(), bren::Common::CException);
}

} // namespace
