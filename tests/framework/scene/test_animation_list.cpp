/*
 * Tests how animation key frames become per-frame pose blends, first for a single entry and then
 * for whole lists read from key-frame tables. The list tests build a table in memory: its
 * "AnimationList" row names the animations, and a row of the same name holds each one's keys as
 * pose names, which kPoses turns into numbers. Failures are checked through both the exception
 * text and the captured log, so a LogCapture has to exist before the list is built.
 */
#include "framework/scene/animation_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/core/exception.h"
#include "tests/framework/scene/mta_test_support.h"

namespace {

using namespace bren;
using mtatest::Bytes;
using mtatest::Row;
using mtatest::StringColumn;

// Copies the frames into a vector for comparison; an entry without frames gives an empty vector
// and its frames are not touched.
std::vector<AnimationFrame> Frames(const CAnimationEntry& e)
{
    std::vector<AnimationFrame> out;
    for (DWORD i = 0; i < e.GetFrameCount(); ++i)
        out.push_back(e.frames[i]);
    return out;
}

void ExpectFrames(const CAnimationEntry& e, const std::vector<AnimationFrame>& expected)
{
    const auto got = Frames(e);
    // Stops before the loop could index past the shorter list. The fatal assertion leaves only
    // this helper, so the calling test carries on.
    ASSERT_EQ(got.size(), expected.size()) << e.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].weight, expected[i].weight) << e.name << " frame " << i;
        EXPECT_EQ(got[i].poseFrom, expected[i].poseFrom) << e.name << " frame " << i;
        EXPECT_EQ(got[i].poseTo, expected[i].poseTo) << e.name << " frame " << i;
    }
}

std::string ErrorOf(const Common::CException& e)
{
    const std::string text = e.what();
    // Cuts off what precedes the message; "\nerror:" is 7 characters long, hence at + 7. Text
    // without that marker is returned whole.
    const std::size_t at = text.find("\nerror:");
    return at == std::string::npos ? text : text.substr(at + 7);
}

TEST(AnimationEntry, WorkedExampleBlendsBetweenKeys)
{
    // Each key is a frame number and a pose. The last key at 6 gives 7 frames, 0 to 6. Between
    // keys the weight is the distance covered: frame 1 is 1/4 of the way from pose 4 to pose 7,
    // and frame 5 is 1/2 of the way from 7 to 2. The final frame holds its pose with weight 0.
    const AnimationKey keys[] = {{0, 4}, {4, 7}, {6, 2}};
    CAnimationEntry e;
    ASSERT_TRUE(e.Init("walk", 6, 3, keys));
    EXPECT_EQ(e.name, "walk");
    ExpectFrames(e, {{0, 4, 7}, {0.25f, 4, 7}, {0.5f, 4, 7}, {0.75f, 4, 7}, {0, 7, 2}, {0.5f, 7, 2}, {0, 2, 2}});
}

TEST(AnimationEntry, LeadInSingleKeysAndDefaults)
{
    const float third = 1.0f / 3.0f;
    const AnimationKey late[] = {{2, 1}, {5, 9}};
    const AnimationKey single3[] = {{3, 6}};
    const AnimationKey single0[] = {{0, 6}};
    struct Case {
        const char* name;
        WORD last;
        WORD count;
        const AnimationKey* keys;
        bool ok;
        std::vector<AnimationFrame> frames;
    } cases[] = {
        {"late", 5, 2, late, true, {{0, 1, 1}, {0, 1, 1}, {0, 1, 9}, {third, 1, 9}, {third + third, 1, 9}, {0, 9, 9}}},
        {"single", 3, 1, single3, true, {{0, 6, 6}}},
        {"single at zero", 0, 1, single0, false, {}},
        {"tobDefault", 0, 0, nullptr, true, {{0, 0, 0}}},
        {"tobDefault", 0, 1, single0, false, {}},
        {"no keys", 0, 0, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        CAnimationEntry e;
        EXPECT_EQ(e.Init(c.name, c.last, c.count, c.keys), c.ok) << c.name;
        ExpectFrames(e, c.frames);
    }
}

TEST(AnimationEntry, UnsortedKeysNeverWritePastTheFrames)
{
    // The frame count comes from the last key; a larger frame before it must stay inside.
    const AnimationKey keys[] = {{0, 1}, {9, 2}, {4, 3}};
    CAnimationEntry e;
    EXPECT_TRUE(e.Init("x", 4, 3, keys));
    ASSERT_EQ(e.GetFrameCount(), 5u);
    // The final frame takes the pose of the last key in the array, 3, even though the key before
    // it has the larger frame number 9.
    EXPECT_EQ(e.frames[4].poseFrom, 3u);
}

// An "AnimationList" row naming walk, (empty), run in its first column and jump in the next.
Bytes ListFile(std::vector<Row> extra = {})
{
    std::vector<Row> rows = {
        {1, "AnimationList", 0,
         {StringColumn("AnimationName", {{2, "run"}, {0, "walk"}, {1, ""}}),
          StringColumn("AnimationName00", {{0, "jump"}}),
          StringColumn("AnimationName02", {{0, "never"}})}},
        {2, "walk", 0, {StringColumn("AnimationKey", {{0, "stand"}, {2, "step"}})}},
        {3, "run", 0, {StringColumn("AnimationKey", {{0, "step"}, {1, "stand"}})}},
        {4, "jump", 0, {StringColumn("AnimationKey", {{3, "air"}})}},
    };
    rows.insert(rows.end(), extra.begin(), extra.end());
    return mtatest::BuildMta(rows);
}

// "unused" is not named by the keys in ListFile, so its number 7 must not turn up in posesInUse.
const PoseMap kPoses = {{"stand", 0}, {"step", 1}, {"air", 5}, {"unused", 7}};

TEST(AnimationList, BuildsEveryNamedAnimation)
{
    auto s = mtatest::MemoryStream(ListFile());
    CAnimationList list(*s, kPoses);
    ASSERT_EQ(list.entries.size(), 4u);
    // A blank name keeps its slot, so later numbers do not shift. The entry is called "empty", has
    // no frames and is left out of numbersByName.
    EXPECT_EQ(list.entries[1].name, "empty");
    EXPECT_EQ(list.entries[1].GetFrameCount(), 0u);
    ExpectFrames(list.entries[0], {{0, 0, 1}, {0.5f, 0, 1}, {0, 1, 1}});
    ExpectFrames(list.entries[2], {{0, 1, 0}, {0, 0, 0}});
    // The only key of "jump" is at frame 3, yet it gives a single frame.
    ExpectFrames(list.entries[3], {{0, 5, 5}});
    EXPECT_EQ(list.numbersByName, (std::map<std::string, DWORD>{{"walk", 0}, {"run", 2}, {"jump", 3}}));
    EXPECT_EQ(list.posesInUse, (std::set<DWORD>{0, 1, 5}));
}

TEST(AnimationList, ProblemsAreGatheredIntoOneError)
{
    // Each animation fails in its own way: a uses two unknown pose names, b has no AnimationKey
    // column, c has a single key at frame 0, which Init rejects, and d has no row at all. Loading
    // continues past each problem, and the messages follow list order, with the frame number after
    // an unknown pose.
    std::vector<Row> rows = {
        {1, "AnimationList", 0, {StringColumn("AnimationName", {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}})}},
        {2, "a", 0, {StringColumn("AnimationKey", {{0, "stand"}, {3, "bogus"}, {5, "wrong"}})}},
        {3, "b", 0, {StringColumn("Other", {})}},
        {4, "c", 0, {StringColumn("AnimationKey", {{0, "stand"}})}},
    };
    auto s = mtatest::MemoryStream(mtatest::BuildMta(rows));
    mtatest::LogCapture log;
    try {
        CAnimationList list(*s, kPoses);
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_EQ(ErrorOf(e), "DetectError"
                              "\nFailed NotFound Key:a bogus-3"
                              "\nFailed NotFound Key:a wrong-5"
                              "\nLoadFailed:b"
                              "\nFailed Initialize:c"
                              "\nLoadFailed:d");
    }
    EXPECT_EQ(log.Text(), "drow:AnimationKey NotFound\n");
}

TEST(AnimationList, NamesThatCannotBeReadFailTheList)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* log;
    } cases[] = {
        {"not an mta file", Bytes{'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0}, "Failed MtaInfo is Invalid\n"},
        {"no AnimationList row", mtatest::BuildMta({{1, "walk", 0, {}}}), "Failed Load MtaTableInfo\n"},
        {"number past the column's keys",
         mtatest::BuildMta({{1, "AnimationList", 0, {StringColumn("AnimationName", {{0, "a"}, {2, "b"}})}}}),
         "Failed Load MtaTableInfo\n"},
        {"cut key", mtatest::BuildMta({{1, "AnimationList", 0, {Bytes{14, 0, 'A', 'n', 'i', 'm', 'a', 't', 'i', 'o', 'n', 'N', 'a', 'm', 'e', 0, 0, 1, 6, 1, 0}}}}),
         ""},
    };
    for (const Case& c : cases) {
        auto s = mtatest::MemoryStream(c.file);
        // A new capture for each case gives the log a fresh folder, so text from the previous case
        // cannot mix in.
        mtatest::LogCapture log;
        try {
            CAnimationList list(*s, kPoses);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Common::CException& e) {
            EXPECT_EQ(ErrorOf(e), "Failed LoadAnimationList") << c.what;
        }
        EXPECT_EQ(log.Text(), c.log) << c.what;
    }
}

TEST(AnimationList, ListWithoutNameColumnIsEmpty)
{
    // The row exists but has no "AnimationName" column. That counts as an empty list, whereas a
    // missing row is an error.
    auto s = mtatest::MemoryStream(mtatest::BuildMta({{1, "AnimationList", 0, {StringColumn("Other", {})}}}));
    CAnimationList list(*s, kPoses);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_TRUE(list.numbersByName.empty());
}

TEST(AnimationList, ReadNamesAppendsAndStopsAtTheFirstMissingCounter)
{
    auto s = mtatest::MemoryStream(ListFile());
    CMtaTable table(*s);
    std::vector<std::string> names = {"before"};
    ASSERT_TRUE(ReadAnimationNames(*s, table, names));
    // The names already in the vector stay in front, and the blank name comes through as it is;
    // only the list turns it into "empty".
    EXPECT_EQ(names, (std::vector<std::string>{"before", "walk", "", "run", "jump"}));
}

TEST(AnimationList, LoadsFromAFileAndReportsFailures)
{
    thvtest::TempDir dir;
    const std::string good = (dir.path() / "good.mta").string();
    const std::string bad = (dir.path() / "bad.mta").string();
    const Bytes file = ListFile();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    std::ofstream(bad, std::ios::binary).write("mta", 3);

    mtatest::LogCapture log;
    auto list = LoadAnimationList(good, kPoses);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries.size(), 4u);

    // A file that opens but cannot be parsed gives an empty reference and a log entry, while a
    // missing file throws to the caller, as checked below.
    EXPECT_FALSE(LoadAnimationList(bad, kPoses));
    const std::string text = log.Text();
    // rfind with position 0 tests for a prefix. It also shows that loading the good file logged
    // nothing before this.
    EXPECT_EQ(text.rfind("Failed MtaInfo is Invalid\nexception CatchHandler\n", 0), 0u) << text;
    EXPECT_NE(text.find("error:Failed LoadAnimationList\n"), std::string::npos) << text;

    const std::string missing = (dir.path() / "missing.mta").string();
    try {
        LoadAnimationList(missing, kPoses);
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_EQ(ErrorOf(e), "NotFound:" + missing);
    }
}

} // namespace
