// The sample's action definitions: together they use every binding of the act library, and one
// of them performed on a plain character of the harness plays its effects, and its follow-up
// when B is pressed in time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/script/script_file.h"
#include "game/resource/media.h"
#include "game/script/act_nodes_items.h"
#include "game/script/act_nodes_world.h"
#include "game/world/combat/extra_state.h"
#include "tests/game/script/act/act_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The sample archive is mounted in place of the global mount list, so that action files and the
// scripts they call are opened by name from it; the earlier list is put back afterwards. One test
// walks the loaded node trees and compares the concrete types found with a fixed list. The others
// apply sample actions to a character, run frames and check the sounds, hits, effects and log that
// result. Tests whose actions call scripts also set the script opener for their duration and clear
// it at the end.
class SampleActions : public acttest::ActTest {
protected:
    void SetUp() override
    {
        ActTest::SetUp();
        // The old list is saved before the archive is loaded: if loading fails, SetUp returns
        // early and TearDown still puts back the right one.
        previous_ = thv::GetMountList();
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        ASSERT_TRUE(archive->Load((thvtest::SampleMedia() / "cr" / "boot.cr").string()));
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(archive));
        // The reference takes over the list made with new above.
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
    }
    void TearDown() override
    {
        // The list is restored before the base tears down, the reverse of the order in SetUp.
        thv::GetMountList() = previous_;
        ActTest::TearDown();
    }

private:
    bren::ref_object<bren::CMountList> previous_;
};

// A harness character whose input device is its pad, as the player's character has.
class PadHero : public charharness::TestCharacter {
public:
    bren::CInputDevice& GetInputDevice() override { return device; }
};

// Walks a node's own sequence, then its child, and so on down until a node has no child. Since
// typeid is applied to the object and not to the reference, it gives the concrete class; the set
// folds repeats together.
void CollectKinds(const thv::CActNode& node, std::set<std::string>& kinds)
{
    for (const thv::ActionRef& action : node.GetSequence())
        kinds.insert(typeid(*action).name());
    if (!node.GetChild().empty())
        CollectKinds(*node.GetChild(), kinds);
}

TEST_F(SampleActions, TogetherTheyUseEveryBinding)
{
    std::set<std::string> kinds;
    for (const char* file :
         {"sk_flare.acml", "mc00.acml", "ar_frost.acml", "ms7000.acml", "ms7012.acml", "it_herb.acml", "it_tonic.acml",
          "it_hitonic.acml", "it_ether.acml", "it_antidote.acml", "it_warmstone.acml", "it_salts.acml", "it_wing.acml",
          "it_whetstone.acml", "ms7001.acml", "ms7020.acml", "ms7900.acml", "ms7901.acml", "ms7903.acml",
          "ms7904.acml", "ms7905.acml", "ms7908.acml", "sk_feint.acml"}) {
        thv::CAcml acml(file);
        // The cast is unchecked: it relies on the top entries of a document being CActNode
        // objects, which hold the actions in their sequences.
        for (const thv::ActionRef& action : acml.GetActNodes())
            CollectKinds(static_cast<const thv::CActNode&>(*action), kinds);
    }
    // The names from typeid differ between compilers, but both sides of the comparison come from
    // the same program, so the text itself does not matter.
    const std::set<std::string> expected = {
        typeid(thv::CActEffect).name(),        typeid(thv::CActHit).name(),        typeid(thv::CActSe).name(),
        typeid(thv::CActSeNumber).name(),      typeid(thv::CActManagedEffect).name(),
        typeid(thv::CActManagedHit).name(),    typeid(thv::CActSetBool).name(),    typeid(thv::CActSetPos).name(),
        typeid(thv::CActRollPos).name(),       typeid(thv::CActTrigger).name(),    typeid(thv::CActLook).name(),
        typeid(thv::CActLookAtk).name(),       typeid(thv::CActExtensionWait).name(),
        typeid(thv::CActConsumptionItem).name(), typeid(thv::CActModifyHp).name(),
        typeid(thv::CActModifyStatus).name(),  typeid(thv::CActRepairEquip).name(), typeid(thv::CActRegene).name(),
        typeid(thv::CActRecoverAbnormal).name(), typeid(thv::CActRecoverCharge).name(),
        typeid(thv::CActTp).name(),            typeid(thv::CActTrap).name(),       typeid(thv::CActWarp).name(),
        typeid(thv::CActExtraMapItem).name(),  typeid(thv::CExtraState).name(),    typeid(thv::CHokState).name(),
        typeid(thv::CActEtcMove).name(),
        typeid(thv::CActEtcRaise).name(),      typeid(thv::CActEtcInvin).name(),   typeid(thv::CActEtcDemise).name(),
        typeid(thv::CActEtcNegotiation).name(), typeid(thv::CActCallLua).name(),   typeid(thv::CActSummon).name(),
        typeid(thv::CActDistributeHp).name(),  typeid(thv::CActAnimation).name(),  typeid(thv::CActShake).name()};
    // Equality works both ways: a type that no file uses any more fails, and so does a type used
    // by a file but not listed here.
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(Log(), "");
}

TEST_F(SampleActions, TheWaterSparkCallsItsSplashScript)
{
    // Scripts are opened through the same resource lookup as the action files, so they come from
    // the archive mounted in SetUp.
    bren::SetScriptFileOpener(&thv::OpenResource);
    thv::CAcml spark("ms7901.acml");
    spark.Apply(performer, thv::ActionVariablesRef(), thv::WorldObjectEntry());
    Frames(3);
    EXPECT_EQ(seIds, std::vector<std::int32_t>{60});
    EXPECT_EQ(Log(), "");
    // The opener is global and is cleared so that later tests do not inherit it.
    bren::SetScriptFileOpener(nullptr);
}

// The water spout keeps up to two springs of one caster waiting: a second cast leaves the first
// in place (the spout's action has no kind that would end it), and a third dries up the oldest.
TEST_F(SampleActions, TwoWaterSpoutsWaitAndAThirdDriesUpTheOldest)
{
    bren::SetScriptFileOpener(&thv::OpenResource);
    // The spring is a hit found by this name; as unknown names make nothing, the counts below
    // would stay at zero without it.
    performer->AddHit("actFrost", 0, false);
    thv::CAcml spout("ms7001.acml");
    for (int cast = 0; cast < 3; ++cast) {
        spout.Apply(performer, thv::ActionVariablesRef(), thv::WorldObjectEntry());
        Frames(2);
        // One new hit for each cast: sizes 1, 2 and 3. Finished hits stay in the record, so index
        // 0 remains the first spring.
        ASSERT_EQ(performer->hits.size(), std::size_t(cast + 1)) << "cast " << cast;
        EXPECT_FALSE(performer->hits.back()->IsFinished()) << "cast " << cast;
        if (cast == 1) {
            EXPECT_FALSE(performer->hits[0]->IsFinished()) << "the first spring still waits";
        }
    }
    EXPECT_TRUE(performer->hits[0]->IsFinished()) << "the third dries up the oldest";
    EXPECT_FALSE(performer->hits[1]->IsFinished());
    Frames(3);
    // Three springs were set and one has dried up, so two are left running.
    EXPECT_EQ(Running(), 2u) << "the dried spring expires in its next steps";
    // Each cast tells where its spring was set (act_spout.lua).
    std::string told;
    for (int cast = 0; cast < 3; ++cast)
        told += "1 string=spout: a spring set at 0.0, 1.0\n\n";
    // The whole log is compared, so an error reported by any cast would fail here as well.
    EXPECT_EQ(Log(), told);
    bren::SetScriptFileOpener(nullptr);
}

TEST_F(SampleActions, TheWhirlTurnsOnceMoreWhenBIsPressedInTime)
{
    for (bool press : {false, true}) {
        // A new scene for each pass keeps the effects spawned without a press out of the count for
        // the pass with one.
        charharness::FakeScene field;
        auto* hero = charharness::AddCharacter<PadHero>(field, D3DXVECTOR3(0, 0, 0));
        hero->Rig();
        thv::CAcml whirl("mc00.acml");
        whirl.Apply(hero, thv::ActionVariablesRef(), thv::WorldObjectEntry());
        // The hero stands in its own scene, so its action list is updated directly instead of
        // through Frames.
        for (int frame = 0; frame < 60; ++frame) {
            // The button is down for a single update, the thirteenth; in the others the pad is
            // held with nothing pressed.
            if (press && frame == 12)
                hero->PressPad(0x20);
            else
                hero->HoldPad(0);
            hero->GetActionList().Update();
        }
        std::vector<std::uint32_t> rings;
        for (const thv::CScene::SpawnedEffect& e : field.GetSpawnedEffects()) {
            rings.push_back(e.number);
            EXPECT_EQ(e.owner, hero) << "the ring is attached to the hero";
        }
        // The follow-up spawns the same effect number again, so the press shows as a second 111
        // and not as a different number.
        EXPECT_EQ(rings, press ? (std::vector<std::uint32_t>{111, 111}) : std::vector<std::uint32_t>{111});
        // Sixty updates are enough for the whirl and its follow-up to run out.
        EXPECT_TRUE(hero->GetActionList().GetRunning().empty());
    }
}

} // namespace
