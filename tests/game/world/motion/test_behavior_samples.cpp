// Behaviour files written by mtatool and the sample characters' files, read through the mount
// list without a graphics device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/mta_table.h"
#include "game/resource/media.h"
#include "game/world/motion/behavior_file.h"
#include "tests/game/world/motion/motion_fixture.h"
#include "tests/support/test_support.h"

namespace {

using motiontest::Bytes;
using motiontest::CRecordingTarget;

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BehaviorSamples : public ::testing::Test {
protected:
    void SetUp() override { thv::RegisterBehaviorCommands(); }
    void TearDown() override
    {
        thv::GetBehaviorCache().Clear();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
    }
    // Mounts one of the built sample's archives as the game's only source of resources.
    bool MountSampleArchive(const char* name)
    {
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        if (!archive->Load((thvtest::SampleMedia() / "cr" / name).string()))
            return false;
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(archive));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        return true;
    }

    mtatest::LogCapture log;
    thvtest::TempDir dir;
};

TEST_F(BehaviorSamples, TranslationExampleIsByteExactThroughWriterAndReader)
{
    const auto source = dir.path() / "t.mta.txt";
    const auto table = dir.path() / "t.mta";
    std::ofstream(source) << "row 0 AnimationList 0\ncolumn AnimationName string\nkey 0 stand\n"
                             "row 1 stand 30\ncommand Translation\nkey 10 0 0 0.5\n";
    const std::string tool = (thvtest::ToolsDir() / "mtatool").string();
    const std::string cmd = "'" + tool + "' build '" + source.string() + "' '" + table.string() + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const Bytes bytes = ReadFile(table);
    const Bytes example = {0x0C, 0x00, 'T', 'r', 'a', 'n', 's', 'l', 'a', 't', 'i', 'o', 'n', 0x00, 0x00, 0x03,
                           0x05, 0x05, 0x05, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x3F};
    // The column is the last thing in the file.
    ASSERT_GE(bytes.size(), example.size());
    EXPECT_EQ(example, Bytes(bytes.end() - example.size(), bytes.end()));

    thv::BehaviorSetRef set = thv::LoadBehaviorSet(*mtatest::MemoryStream(bytes), "t.mta");
    CRecordingTarget target;
    target.frame = 10;
    set->Run(target);
    EXPECT_EQ(std::vector<std::string>{"Translate(0,0,0.5)"}, target.calls);
}

TEST_F(BehaviorSamples, SampleCharactersLoadThroughTheMountList)
{
    ASSERT_TRUE(MountSampleArchive("hro.cr"));

    thv::BehaviorSetRef hero = thv::GetBehaviorSet("capsule_hero.mta");
    EXPECT_EQ(hero.get(), thv::GetBehaviorSet("capsule_hero.mta").get());
    // Stand, run, the three swings, the 24 reactions to hits, the humanoid's nine moves, the
    // level-up stretch, the five casting steps, the whirl, the pilfer's cut, the four aiming steps,
    // the feint, the sword's Rising Edge, the jump straight up, the three sidesteps, a staff's
    // swing (a partner hero with a staff), the ring hand's thrust, the turning leap and the counter
    // out of the guard, and the shock's shudder.
    ASSERT_EQ(61u, hero->motions.size());
    // The motions the game asks a hero for by name are in its animation list ("swdB0_0": B from
    // standing with a sword; "jump4": the leap out of the finisher; "GA0_0": the counter).
    {
        bren::StreamRef file = thv::OpenResource("capsule_hero.mta");
        ASSERT_TRUE(file);
        bren::CMtaTable table(*file);
        std::vector<std::string> names;
        ASSERT_TRUE(bren::ReadAnimationNames(*file, table, names));
        for (const char* name : {"stand", "run", "guard", "faint", "dead", "lvup", "run2", "walkF", "jump0", "jump1",
                                 "jump2", "land", "land_run", "dodge0", "stand_jump", "dodge1_R", "dodge1_L",
                                 "dodge1_B", "rodA0_0", "swdB0_0", "jump4", "GA0_0"})
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    for (const auto& motion : hero->motions)
        EXPECT_FALSE(motion.empty());
    thv::BehaviorSetRef enemy = thv::GetBehaviorSet("capsule_enemy.mta");
    ASSERT_EQ(39u, enemy->motions.size());
    EXPECT_EQ(std::string::npos, log.Text().find("Failed"));

    // The first swing: a press taken on frame 12 goes on to the second swing; the hit starts
    // on frame 6, where the blade trail is on.
    CRecordingTarget target;
    target.set = hero.get();
    target.motion = 2;
    target.current.name = "swdA0_0";
    target.hits[0].timingCount1 = 1;
    target.motionByName = {{"stand", 0}, {"run", 1}, {"swdA0_0", 2}, {"swdA0_1", 3}, {"swdA0_2", 4}};
    target.frame = 6;
    hero->Run(target);
    EXPECT_EQ((std::vector<std::string>{"FindHitDefinition(swdA0_0,0)", "StartHit(1)", "PlayMotionSound(swdA0_0,1)",
                                        "PlayMotionEffect(0)", "SetEdgeAF(1)"}),
              target.calls);
    target.calls.clear();
    target.frame = 12;
    target.follow = {"TryAttack"};
    target.answers["ChangeMotionTo"] = 2;
    EXPECT_EQ(0, hero->Run(target));
    // The blade trail is switched off as the first swing is left and on the second's frame 0,
    // where the hero also turns to a foe at hand.
    EXPECT_EQ((std::vector<std::string>{"TryAttack(1,swdA0_1,1,0,0)", "ChangeMotionTo(1,swdA0_1,0,true)",
                                        "SetEdgeAF(0)", "LookAtAttacker(1)", "SetEdgeAF(0)"}),
              target.calls);
    EXPECT_EQ(3, target.motion);

    EXPECT_THROW(thv::GetBehaviorSet("missing.mta"), bren::Common::CException);
    EXPECT_NE(std::string::npos, log.Text().find("NotFound:missing.mta"));
}

// A shock holds its character on the first frame of "dmgS_0", the motion the ailment names: each
// capsule table a character that can be shocked wears has it, holds the hero bent over (not in
// his upright stand) and goes on to "stand" only on its last frame.
TEST_F(BehaviorSamples, EveryShockableCapsuleHasTheShocksMotionAndStandsAfterIt)
{
    ASSERT_TRUE(MountSampleArchive("hro.cr"));

    for (const char* file : {"capsule_hero.mta", "capsule_enemy.mta"}) {
        bren::StreamRef stream = thv::OpenResource(file);
        ASSERT_TRUE(stream) << file;
        bren::CMtaTable table(*stream);
        std::vector<std::string> names;
        ASSERT_TRUE(bren::ReadAnimationNames(*stream, table, names)) << file;
        const auto at = std::find(names.begin(), names.end(), "dmgS_0");
        ASSERT_TRUE(at != names.end()) << file << " has no \"dmgS_0\"";
        const auto motion = static_cast<std::int32_t>(at - names.begin());

        thv::BehaviorSetRef set = thv::GetBehaviorSet(file);
        ASSERT_LT(static_cast<std::size_t>(motion), set->motions.size()) << file;
        std::vector<std::string> calls;
        for (std::uint16_t frame = 0; frame < 18; ++frame) {
            CRecordingTarget target;
            target.set = set.get();
            target.motion = motion;
            target.current.name = "dmgS_0";
            target.frame = frame;
            set->Run(target);
            for (const std::string& call : target.calls)
                calls.push_back(std::to_string(frame) + ":" + call);
        }
        EXPECT_EQ((std::vector<std::string>{"17:ChangeMotionTo(1,stand,0,true)"}), calls) << file;
    }

    // The hero's pose for the hold: the deepest lean, where the stand only sways to the lesser.
    bren::StreamRef stream = thv::OpenResource("capsule_hero.mta");
    ASSERT_TRUE(stream);
    const bren::CAnimationList list(*stream, {{"lean0", 0}, {"lean1", 1}, {"lean2", 2}});
    const auto shock = list.numbersByName.find("dmgS_0");
    ASSERT_NE(shock, list.numbersByName.end());
    const bren::CAnimationEntry& held = list.entries[shock->second];
    ASSERT_GT(held.GetFrameCount(), 0u);
    EXPECT_EQ(2u, held.frames[0].poseFrom);
    EXPECT_EQ(0.0f, held.frames[0].weight);
    EXPECT_EQ(std::string::npos, log.Text().find("Failed"));
}

// The slime's windows, read from the monsters' archive: the lurking chest's snap opens its run
// into the spray near its end, after its hit; a wary slime's guard offers its step aside on the
// guard's step frame (10), after the counter's first three frames.
TEST_F(BehaviorSamples, TheSlimesSnapAndGuardOfferTheirFollowUpsOnTheirFrames)
{
    ASSERT_TRUE(MountSampleArchive("enm.cr"));
    thv::BehaviorSetRef slime = thv::GetBehaviorSet("slime00.mta");
    ASSERT_EQ(26u, slime->motions.size());

    struct Case {
        std::int32_t motion;
        const char* name;
        std::uint16_t frame;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {25, "lunge_0", 6, {"FindHitDefinition(lunge_0,0)", "StartHit(1)"}},
        {25, "lunge_0", 11, {}},
        {25, "lunge_0", 12, {"TryKeyToggle(1,swdB0_0,1,0x10)"}},
        {25, "lunge_0", 14, {"TryKeyToggle(1,swdB0_0,1,0x10)"}},
        {25, "lunge_0", 15, {}},
        {15, "guard", 1, {"InvokeMotionCallback(1,Counter)"}},
        {15, "guard", 10, {"InvokeMotionCallback(1,Step)"}},
    };
    for (const Case& c : cases) {
        CRecordingTarget target;
        target.set = slime.get();
        target.motion = c.motion;
        target.current.name = c.name;
        target.hits[0].timingCount1 = 1;
        target.frame = c.frame;
        slime->Run(target);
        std::vector<std::string> seen;
        for (const std::string& call : target.calls)
            if (call.rfind("Translate", 0) != 0)
                seen.push_back(call);
        EXPECT_EQ(c.calls, seen) << c.name << " frame " << c.frame;
    }
    EXPECT_EQ(std::string::npos, log.Text().find("Failed"));
}

} // namespace
