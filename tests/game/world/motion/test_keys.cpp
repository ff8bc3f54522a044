// Key values: defaults, reading, copying; name-list texts and the follow-up step.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/core/random.h"
#include "game/world/motion/behavior_key.h"
#include "tests/game/world/motion/motion_fixture.h"

namespace {

using motiontest::Bytes;
using motiontest::CRecordingTarget;

// Checks the key values on their own: what a new key holds, how Parse fills it from record bytes,
// what its copies share, how name-list texts split into entries and how GotoListedMotion acts on
// those entries. CTestKey adds an Execute that does nothing, so a value kind can be tried without
// a real command, and Read parses one in-memory record into such a key. For the follow-up step, a
// recording target shows which calls were made, and a reference generator with the same seed shows
// whether a random number was drawn.
template <class V>
struct CTestKey final : thv::CTypedBehaviorKey<V> {
    std::int32_t Execute(std::uint8_t, thv::CInputInterface&) override { return 0; }
};

// A record that is too short does not throw out of here: Parse logs the failure and the key comes
// back with the fields read so far.
template <class V>
CTestKey<V> Read(const Bytes& record)
{
    CTestKey<V> key;
    bren::StreamRef s = mtatest::MemoryStream(record);
    key.Parse(*s, 0, 0);
    return key;
}

TEST(MotionKeys, EveryValueKindDefaultsAndReads)
{
    CTestKey<thv::CVec3KeyValue> vec;
    EXPECT_EQ(0.0f, vec.x + vec.y + vec.z);
    Bytes b;
    motiontest::PutFloat(b, 1.0f);
    motiontest::PutFloat(b, -2.0f);
    motiontest::PutFloat(b, 0.5f);
    vec = Read<thv::CVec3KeyValue>(b);
    EXPECT_EQ(1.0f, vec.x);
    EXPECT_EQ(-2.0f, vec.y);
    EXPECT_EQ(0.5f, vec.z);

    EXPECT_EQ(0.0f, CTestKey<thv::CFloatKeyValue>().value);
    b.clear();
    motiontest::PutFloat(b, 0.25f);
    EXPECT_EQ(0.25f, Read<thv::CFloatKeyValue>(b).value);

    EXPECT_EQ(0, CTestKey<thv::CByteKeyValue>().value);
    EXPECT_EQ(200, Read<thv::CByteKeyValue>({200}).value);

    CTestKey<thv::CByteByteFloatKeyValue> bbf;
    EXPECT_EQ(0, bbf.first + bbf.second);
    EXPECT_EQ(0.0f, bbf.value);
    b = {3, 4};
    motiontest::PutFloat(b, 2.5f);
    bbf = Read<thv::CByteByteFloatKeyValue>(b);
    EXPECT_EQ(3, bbf.first);
    EXPECT_EQ(4, bbf.second);
    EXPECT_EQ(2.5f, bbf.value);

    CTestKey<thv::CBlurKeyValue> blur;
    EXPECT_EQ(0, blur.first + blur.third);
    EXPECT_EQ(0.0f, blur.second + blur.fourth + blur.fifth);
    b = {9};
    motiontest::PutFloat(b, 1.0f);
    // All bits set must come back as -1, so the third field is read as a signed 32-bit number.
    motiontest::Put32(b, 0xFFFFFFFFu);
    motiontest::PutFloat(b, 2.0f);
    motiontest::PutFloat(b, 3.0f);
    blur = Read<thv::CBlurKeyValue>(b);
    EXPECT_EQ(9, blur.first);
    EXPECT_EQ(1.0f, blur.second);
    EXPECT_EQ(-1, blur.third);
    EXPECT_EQ(2.0f, blur.fourth);
    EXPECT_EQ(3.0f, blur.fifth);

    EXPECT_TRUE(CTestKey<thv::CByteListKeyValue>().bytes.empty());
    // The count comes first as two bytes, low byte first: 2, 0 means two bytes follow.
    EXPECT_EQ((std::vector<std::uint8_t>{7, 8}), Read<thv::CByteListKeyValue>({2, 0, 7, 8}).bytes);
    EXPECT_TRUE(Read<thv::CByteListKeyValue>({0, 0}).bytes.empty());

    CTestKey<thv::CFloatTextKeyValue> ft;
    EXPECT_EQ(0.0f, ft.value);
    EXPECT_TRUE(ft.text.empty());
    b.clear();
    motiontest::PutFloat(b, 0.75f);
    motiontest::PutString(b, "SA_free");
    ft = Read<thv::CFloatTextKeyValue>(b);
    EXPECT_EQ(0.75f, ft.value);
    EXPECT_EQ("SA_free", ft.text);

    CTestKey<thv::CNameListKeyValue> list;
    EXPECT_TRUE(list.text.empty());
    EXPECT_TRUE(list.spare.empty() && list.entries.empty() && list.condition.empty());
    b.clear();
    motiontest::PutString(b, "run,3");
    // The record holds only the text; parsing it must also build the entries and set the
    // condition, which the checks below rely on.
    list = Read<thv::CNameListKeyValue>(b);
    ASSERT_TRUE(list.GetEntries());
    EXPECT_EQ(1u, list.GetEntries()->size());
    EXPECT_EQ("run", list.GetEntries()->front().name);
    EXPECT_EQ(3, list.GetEntries()->front().number);
    // Compares pointers: a list without a condition of its own refers to the one shared true
    // condition, not to an equal copy.
    EXPECT_EQ(thv::GetTrueCondition().get(), list.condition.get());
    EXPECT_TRUE(list.spare.empty());
}

TEST(MotionKeys, CopiesShareNameListEntriesAndConditionAndOwnTheirText)
{
    CTestKey<thv::CNameListKeyValue> first;
    first.SetText("a:b");
    // The counts are taken as baselines, since the condition may have other holders besides this
    // key. One copy must raise each by one, and the end of the block must bring both back.
    const std::int32_t entries = first.entries.use_count();
    const std::int32_t condition = first.condition.use_count();
    {
        CTestKey<thv::CNameListKeyValue> copy(first);
        EXPECT_EQ(first.entries.get(), copy.entries.get());
        EXPECT_EQ(entries + 1, first.entries.use_count());
        EXPECT_EQ(condition + 1, first.condition.use_count());
        copy.text = "changed";
        EXPECT_EQ("a:b", first.text);
    }
    EXPECT_EQ(entries, first.entries.use_count());
    EXPECT_EQ(condition, first.condition.use_count());
    EXPECT_EQ(2u, first.GetEntries()->size());

    CTestKey<thv::CByteListKeyValue> bytes;
    bytes.bytes = {1, 2, 3};
    CTestKey<thv::CByteListKeyValue> bytesCopy(bytes);
    // Unlike the name list's entries, the bytes belong to each copy, so this write must not reach
    // the first key.
    bytesCopy.bytes[0] = 9;
    EXPECT_EQ(1, bytes.bytes[0]);
}

TEST(MotionKeys, NameListTexts)
{
    using Entries = std::vector<std::pair<std::string, std::int32_t>>;
    // Colons separate entries and a comma starts the number, which is 0 when missing or
    // unreadable: "a,1:b,2:c" gives a 1, b 2, c 0. Quotes keep a colon inside a name, and empty
    // pieces between colons vanish, so ":" gives no entry. After CB_ the whole rest is one name
    // with number -1, colons included. Hexadecimal numbers wrap to signed, so 0xFFFFFFFF is also
    // -1.
    const std::vector<std::pair<std::string, Entries>> cases = {
        {"stand", {{"stand", 0}}},
        {"jump0,12", {{"jump0", 12}}},
        {"CB_onLand", {{"onLand", -1}}},
        {"a,1:b,2:c", {{"a", 1}, {"b", 2}, {"c", 0}}},
        {"'x:y',3:z", {{"x:y", 3}, {"z", 0}}},
        {"a::b", {{"a", 0}, {"b", 0}}},
        {"walk,abc", {{"walk", 0}}},
        {"", {{"", 0}}},
        {"CB_a:b", {{"a:b", -1}}},
        {":", {}},
        {"run,-1", {{"run", -1}}},
        {"run,0xFFFFFFFF", {{"run", -1}}},
    };
    for (const auto& [text, expected] : cases) {
        Entries got;
        for (const thv::NameListEntry& e : thv::ParseNameListText(text))
            got.push_back({e.name, e.number});
        EXPECT_EQ(expected, got) << text;
    }
}

TEST(MotionKeys, GotoListedMotionDraws)
{
    CTestKey<thv::CNameListKeyValue> one;
    one.SetText("stand,4");
    // Both generators start from the same seed before the call. Had the call drawn a number, the
    // shared generator would be one step ahead and the next values would differ.
    bren::SeedRandom(77);
    bren::CMersenneTwister reference;
    reference.Seed(77);
    CRecordingTarget target;
    thv::GotoListedMotion(one, 1, target);
    // One entry draws nothing: the generator is where the reference is.
    EXPECT_EQ(reference.Next(), bren::GetRandom().Next());
    EXPECT_EQ(std::vector<std::string>{"ChangeMotionTo(1,stand,4,true)"}, target.calls);

    CTestKey<thv::CNameListKeyValue> callback;
    callback.SetText("CB_DeadCheck");
    target.calls.clear();
    // The callback's answer must be handed back as the result of the step, and the name must reach
    // the target without its CB_.
    target.answers["InvokeMotionCallback"] = 2;
    bren::SeedRandom(77);
    EXPECT_EQ(2, thv::GotoListedMotion(callback, 0, target));
    EXPECT_EQ(std::vector<std::string>{"InvokeMotionCallback(0,DeadCheck)"}, target.calls);
    // The earlier comparison moved the reference on by one number, so it is seeded again.
    reference.Seed(77);
    EXPECT_EQ(reference.Next(), bren::GetRandom().Next());

    CTestKey<thv::CNameListKeyValue> three;
    three.SetText("a:b:c");
    // The fixed seed makes the 3000 picks the same on each run. Each of the three names is
    // expected about 1000 times, and 850 to 1150 is accepted.
    bren::SeedRandom(1234);
    std::map<std::string, int> picks;
    const int draws = 3000;
    for (int i = 0; i < draws; ++i) {
        target.calls.clear();
        thv::GotoListedMotion(three, 1, target);
        picks[target.calls.at(0)]++;
    }
    ASSERT_EQ(3u, picks.size());
    for (const auto& [call, n] : picks)
        EXPECT_NEAR(draws / 3, n, 150) << call;

    CTestKey<thv::CNameListKeyValue> none;
    none.SetText(":");
    target.calls.clear();
    EXPECT_EQ(0, thv::GotoListedMotion(none, 1, target));
    EXPECT_TRUE(target.calls.empty());
    // A key no record reached has no list at all.
    EXPECT_EQ(0, thv::GotoListedMotion(CTestKey<thv::CNameListKeyValue>(), 1, target));
}

TEST(MotionKeys, FormatCheckComparesFlagCountAndCodes)
{
    const std::uint8_t listCodes[] = {2};
    const std::uint8_t vecCodes[] = {5, 5, 5};
    // These two calls match their value kinds in flag, count and codes, and must return without
    // throwing.
    CTestKey<thv::CByteListKeyValue>().CheckFormat(1, 1, 1, listCodes);
    CTestKey<thv::CVec3KeyValue>().CheckFormat(1, 0, 3, vecCodes);
    struct Bad {
        std::uint8_t flag;
        std::uint8_t count;
    };
    // The first case has the wrong flag, the second the wrong count.
    for (const Bad& bad : {Bad{0, 1}, Bad{1, 2}}) {
        try {
            CTestKey<thv::CByteListKeyValue>().CheckFormat(0x12345, bad.flag, bad.count, vecCodes);
            ADD_FAILURE() << "accepted";
        } catch (const bren::Common::CException& e) {
            // Only the low 16 bits of the first argument reach the text: 0x12345 is cut to 0x2345,
            // which is 9029.
            EXPECT_NE(std::string::npos, e.Text().find("error:QUBEX::dbgcheckformat format is different(9029)"));
        }
    }
    EXPECT_THROW(CTestKey<thv::CVec3KeyValue>().CheckFormat(1, 0, 1, listCodes), bren::Common::CException);
}

TEST(MotionKeys, ReaderFailuresAreLoggedAndReadingGoesOn)
{
    mtatest::LogCapture log;
    // Gives the reads below the file name that their log texts carry, so it has to be alive while
    // they run.
    thv::CBehaviorReadScope scope("hero.mta");
    // A string whose count passes 255 skips its bytes; the float after it is read in place.
    Bytes b;
    motiontest::PutFloat(b, 0.5f);
    // The count 300 is over the limit, yet all 300 bytes must be passed over; otherwise the next
    // key would read x characters instead of 0.25.
    motiontest::Put16(b, 300);
    b.insert(b.end(), 300, 'x');
    motiontest::PutFloat(b, 0.25f);
    bren::StreamRef s = mtatest::MemoryStream(b);
    CTestKey<thv::CFloatTextKeyValue> key;
    key.Parse(*s, 0, 0);
    EXPECT_EQ(0.5f, key.value);
    EXPECT_TRUE(key.text.empty());
    CTestKey<thv::CFloatKeyValue> next;
    next.Parse(*s, 0, 0);
    EXPECT_EQ(0.25f, next.value);
    EXPECT_NE(std::string::npos, log.Text().find("Failed Read:hero.mta\n"));

    // A record cut short: the exception is logged under its handler's title; the key keeps
    // what was read.
    CTestKey<thv::CByteByteFloatKeyValue> cut = Read<thv::CByteByteFloatKeyValue>({7, 8, 0});
    EXPECT_EQ(7, cut.first);
    EXPECT_EQ(8, cut.second);
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("exception CatchHandler\n"));
    EXPECT_NE(std::string::npos, text.find("error:Failed Read:hero.mta"));
    // A list count past the bytes present takes what is there.
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2}), Read<thv::CByteListKeyValue>({0xFF, 0xFF, 1, 2}).bytes);
}

} // namespace
