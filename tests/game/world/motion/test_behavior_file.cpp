// Behaviour files: loading from table bytes, the damaged and mended cases, and the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "game/world/motion/behavior_file.h"
#include "tests/game/world/motion/motion_fixture.h"

namespace {

using motiontest::BehaviorFile;
using motiontest::Bytes;
using motiontest::ByteColumn;
using motiontest::FloatColumn;
using motiontest::TextColumn;

// Builds behaviour files in memory, loads them and checks the resulting motion sets, then checks
// the cache that hands such sets out by name. Load wraps the table bytes in a memory stream and
// passes the fixed name "hero.mta", so the log texts expected by the damage test carry that name.
// The fixture registers the behaviour commands before each test and captures the log, which lets a
// test require a message or forbid one. The cache test reads no bytes: its loader makes named,
// otherwise untouched sets and notes each name asked for.
thv::BehaviorSetRef Load(const Bytes& bytes)
{
    bren::StreamRef s = mtatest::MemoryStream(bytes);
    return thv::LoadBehaviorSet(*s, "hero.mta");
}

class BehaviorFile_ : public ::testing::Test {
protected:
    void SetUp() override { thv::RegisterBehaviorCommands(); }
    mtatest::LogCapture log;
};

TEST_F(BehaviorFile_, TracksKeepColumnOrderAndMotionsTheirListPositions)
{
    // The rows come in the order run, stand, while the list says stand, "", run. So motions[0]
    // must be filled from the second row and motions[2] from the first.
    thv::BehaviorSetRef set = Load(BehaviorFile(
        {"stand", "", "run"},
        {{"run", {FloatColumn("AddRotation", {{1, 1.0f}}), TextColumn("Goto", {{5, "stand"}})}},
         {"stand", {ByteColumn("Clear", {{0, 0}, {0, 1}, {2, 3}}), ByteColumn("Unknown", {{0, 0}}),
                    ByteColumn("Shake", {{4, 1}})}}}));
    ASSERT_EQ(3u, set->motions.size());
    EXPECT_TRUE(set->motions[1].empty());
    ASSERT_EQ(2u, set->motions[0].size()); // the misspelt column adds nothing
    EXPECT_EQ(&set->motions[0][0]->GetPrototypeKey() != nullptr, true);
    EXPECT_EQ(2u, set->motions[0][0]->GetKeyCount()); // frame 0 twice is one key
    const auto* clear = dynamic_cast<const thv::CByteKeyValue*>(set->motions[0][0]->FindKey(0));
    ASSERT_TRUE(clear);
    EXPECT_EQ(1, clear->value); // the later record stays
    // Shake was the third column but sits at index 1, because the unknown column before it takes
    // no slot.
    EXPECT_TRUE(set->motions[0][1]->FindKey(4));
    ASSERT_EQ(2u, set->motions[2].size());
    EXPECT_TRUE(set->motions[2][1]->FindKey(5));
    EXPECT_EQ(std::string::npos, log.Text().find("Failed"));
}

TEST_F(BehaviorFile_, KeyCountZeroGivesATrackWithoutKeys)
{
    thv::BehaviorSetRef set = Load(BehaviorFile({"stand"}, {{"stand", {FloatColumn("GravityRate", {})}}}));
    ASSERT_EQ(1u, set->motions[0].size());
    EXPECT_EQ(0u, set->motions[0][0]->GetKeyCount());
}

TEST_F(BehaviorFile_, NoAnimationListOrNoTableFailsWithItsText)
{
    // Three ways to have no list: a proper table holding only a motion row, bytes that are no
    // table, and no bytes. They must all fail with the same text.
    for (const Bytes& bytes :
         {mtatest::BuildMta({{1, "stand", 10, {ByteColumn("Shake", {{0, 1}})}}}), Bytes{'n', 'o', 't', 0}, Bytes{}}) {
        try {
            Load(bytes);
            // Without this a load that wrongly succeeds would pass unnoticed, as the check sits in
            // the handler.
            ADD_FAILURE() << "loaded";
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string::npos, e.Text().find("error:Failed Load AnimationList"));
        }
    }
}

TEST_F(BehaviorFile_, MendedDamage)
{
    // A listed motion without a row; a column declared with another command's layout; a key
    // count past the column's bytes.
    Bytes wrongLayout = FloatColumn("Shake", {{0, 1.0f}});
    // The head promises 60000 keys, but only one record follows, frame 3 with 10.0, so one key is
    // kept and the short read is logged.
    Bytes shortColumn = motiontest::ColumnHead("AddRotation", 0, {5}, 60000);
    motiontest::Put16(shortColumn, 3);
    motiontest::PutFloat(shortColumn, 10.0f);
    thv::BehaviorSetRef set = Load(BehaviorFile(
        {"stand", "missing"}, {{"stand", {wrongLayout, ByteColumn("Hidden", {{1, 0}}), shortColumn}}}));
    ASSERT_EQ(2u, set->motions.size());
    EXPECT_TRUE(set->motions[1].empty());
    // Shake with the float layout is dropped, leaving Hidden at index 0 and the short AddRotation
    // at index 1.
    ASSERT_EQ(2u, set->motions[0].size());
    EXPECT_EQ(1u, set->motions[0][1]->GetKeyCount());
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("Behavior:hero.mta lists the motion missing without a row\n"));
    EXPECT_NE(std::string::npos,
              text.find("Failed Format:hero.mta Shake in stand (QUBEX::dbgcheckformat format is different(0))\n"));
    EXPECT_NE(std::string::npos, text.find("Failed Read:hero.mta\n"));
}

struct CountingCache {
    thv::CBehaviorCache cache;
    std::vector<std::string> loads;
    // The loader captures this, so the object must stay where it was built for as long as its
    // cache may load.
    CountingCache()
    {
        cache.SetLoader([this](const std::string& name) {
            loads.push_back(name);
            thv::BehaviorSetRef set(new thv::CBehaviorSet());
            set->name = name;
            return set;
        });
    }
};

TEST_F(BehaviorFile_, CacheKeepsThirtySetsAndDropsTheLeastRecentlyUsed)
{
    CountingCache c;
    EXPECT_EQ("Behavior", c.cache.GetName());
    EXPECT_EQ(30u, c.cache.GetCapacity());
    thv::BehaviorSetRef first = c.cache.Get("m0.mta");
    EXPECT_EQ(first.get(), c.cache.Get("m0.mta").get());
    EXPECT_EQ(1u, c.loads.size());
    for (int i = 1; i < 30; ++i)
        c.cache.Get("m" + std::to_string(i) + ".mta");
    c.cache.Get("m0.mta"); // m1 is now the least recently used
    c.cache.Get("m30.mta");
    EXPECT_EQ(30u, c.cache.Count());
    // The names m0 to m30 make 31 loads; the repeated requests for m0 add none.
    EXPECT_EQ(31u, c.loads.size());
    EXPECT_TRUE(c.cache.Find("m0.mta"));
    EXPECT_FALSE(c.cache.Find("m1.mta"));
    c.cache.Get("m1.mta");
    EXPECT_EQ("m1.mta", c.loads.back());
    // A set dropped by the cache lives on in its holder.
    EXPECT_EQ("m0.mta", first->name);
}

} // namespace
