/*
 * Exercises the per-frame storage behind keyed effect values. Keys are set by frame number first,
 * then Fill turns them into slots, interpolating between the first and last key and leaving the
 * frames outside them empty. Float sums are compared exactly, so the expected values repeat the
 * same single-precision steps as the track. Byte tracks, rejected keys, reuse after Reset and
 * reads of empty slots have cases of their own.
 */
#include "framework/effect/frame_track.h"

#include <gtest/gtest.h>

#include "tests/framework/effect/effect_test_support.h"

namespace {

using namespace bren;

// Empty slots become nullopt, so one comparison covers both which frames are set and their values.
// IsSet must be asked first because Get throws on an empty slot.
template <class T>
std::vector<std::optional<T>> Slots(const frame_track<T>& t)
{
    std::vector<std::optional<T>> out;
    for (std::size_t f = 0; f < t.GetFrameCount(); ++f)
        out.push_back(t.IsSet(f) ? std::optional<T>(t.Get(f)) : std::nullopt);
    return out;
}

TEST(FrameTrack, OneKeySetsOneSlot)
{
    frame_track<float> t("SetAngle", 8);
    t.SetKey(4, 0.5f);
    t.Fill();
    for (std::size_t f = 0; f < 8; ++f)
        EXPECT_EQ(t.IsSet(f), f == 4) << f;
    EXPECT_EQ(t.Get(4), 0.5f);
}

TEST(FrameTrack, ARepeatedFrameCountsTwiceButSetsOneSlot)
{
    frame_track<float> t("SetAngle", 8);
    t.SetKey(3, 1.0f);
    t.SetKey(3, 2.0f);
    // Both calls are counted although the later value replaces the earlier one in the slot.
    EXPECT_EQ(t.GetKeyCount(), 2);
    t.Fill();
    EXPECT_EQ(Slots(t), (std::vector<std::optional<float>>{{}, {}, {}, 2.0f, {}, {}, {}, {}}));
}

TEST(FrameTrack, FloatKeysInterpolateBetweenFirstAndLast)
{
    frame_track<float> t("SetAngle", 9);
    // Four frames lie between the keys, so each step is 0.25, and frames 0, 1, 7 and 8 stay empty.
    t.SetKey(2, 0.0f);
    t.SetKey(6, 1.0f);
    t.Fill();
    EXPECT_EQ(Slots(t), (std::vector<std::optional<float>>{{}, {}, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, {}, {}}));

    // Adjacent keys: nothing between, the later slot gets a + (b - a).
    frame_track<float> adjacent("SetAngle", 5);
    adjacent.SetKey(3, 0.1f);
    adjacent.SetKey(4, 0.7f);
    adjacent.Fill();
    EXPECT_EQ(adjacent.Get(3), 0.1f);
    // Written as the sum rather than 0.7f, since rounding in the subtraction and addition may give
    // a neighbouring float.
    EXPECT_EQ(adjacent.Get(4), 0.1f + (0.7f - 0.1f));
}

TEST(FrameTrack, VectorStepsAccumulateInSinglePrecisionIntoTheNextStretch)
{
    frame_track<D3DXVECTOR3> t("SetScale", 7);
    t.SetKey(0, D3DXVECTOR3(0.0f, 1.0f, 0.1f));
    t.SetKey(3, D3DXVECTOR3(1.0f, 1.0f, 0.7f));
    t.SetKey(6, D3DXVECTOR3(0.0f, 2.0f, 0.3f));
    t.Fill();
    // The same sums per component: the second stretch starts from what the first reached.
    const float keys[3][3] = {{0.0f, 1.0f, 0.1f}, {1.0f, 1.0f, 0.7f}, {0.0f, 2.0f, 0.3f}};
    for (int c = 0; c < 3; ++c) {
        float expected[7];
        expected[0] = keys[0][c];
        for (int stretch = 0; stretch < 2; ++stretch) {
            const int p = 3 * stretch;
            // The difference is taken from the value reached, not from the stored key, and
            // multiplied by the reciprocal of the length. Dividing by 3 instead could round
            // differently and break the exact comparison.
            const float step = (keys[stretch + 1][c] - expected[p]) * (1.0f / 3.0f);
            for (int k = 1; k <= 3; ++k)
                expected[p + k] = expected[p + k - 1] + step;
        }
        for (std::size_t f = 0; f < 7; ++f)
            EXPECT_EQ((&t.Get(f).x)[c], expected[f]) << "component " << c << " frame " << f;
    }
    // For z the first step is about 0.2, added three times to 0.1, and the rounding errors are
    // kept.
    EXPECT_NE(t.Get(3).z, 0.7f); // the accumulated value, not the stored key
}

TEST(FrameTrack, FourFloatTracksOfBothKinds)
{
    frame_track<D3DCOLORVALUE> colour("SetDiffuse", 3);
    colour.SetKey(0, {0.0f, 0.0f, 1.0f, 1.0f});
    colour.SetKey(2, {1.0f, 0.5f, 0.0f, 0.0f});
    colour.Fill();
    // Frame 1 is halfway between the keys: red goes from 0 to 1 and green from 0 to 0.5, giving
    // 0.5 and 0.25.
    EXPECT_EQ(colour.Get(1).r, 0.5f);
    EXPECT_EQ(colour.Get(1).g, 0.25f);
    EXPECT_EQ(colour.Get(1).b, 0.5f);
    EXPECT_EQ(colour.Get(1).a, 0.5f);

    frame_track<D3DXVECTOR4> four("AddMoveTo", 3);
    four.SetKey(0, D3DXVECTOR4(0, 0, 1, 1));
    four.SetKey(2, D3DXVECTOR4(1, 0.5f, 0, 0));
    four.Fill();
    EXPECT_EQ(four.Get(1), D3DXVECTOR4(0.5f, 0.25f, 0.5f, 0.5f));
}

TEST(FrameTrack, ByteStepsTruncateAndWrap)
{
    // Each step is cut to a whole number before it is added, so the last slot can miss its key:
    // 200 to 10 over 4 frames steps by -47 and ends on 12.
    struct Case {
        std::uint8_t a, b;
        std::size_t n;
        std::vector<int> slots;
    } cases[] = {
        {200, 10, 4, {200, 153, 106, 59, 12}},                          // -47.5 -> -47
        {0, 255, 10, {0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250}}, // 25.5 -> 25
        {0, 255, 1, {0, 255}},                                           // a step of 255 wraps as -1
        {10, 10, 2, {10, 10, 10}},
    };
    for (const Case& c : cases) {
        // The last key lies on frame n, which needs n + 1 frames to be accepted.
        frame_track<std::uint8_t> t("SetAlphaV", c.n + 1);
        t.SetKey(0, c.a);
        t.SetKey(c.n, c.b);
        t.Fill();
        std::vector<int> got;
        for (std::size_t f = 0; f <= c.n; ++f)
            got.push_back(t.Get(f));
        EXPECT_EQ(got, c.slots) << int(c.a) << " to " << int(c.b);
    }
}

TEST(FrameTrack, ResetLeavesOnlyEmptySlots)
{
    frame_track<float> t("tu", 4);
    t.SetKey(0, 1.0f);
    t.SetKey(3, 2.0f);
    t.Fill();
    // The track was filled before, so the old slots 0 to 3 must be cleared as well as the two new
    // ones added.
    t.Reset("tv", 6);
    EXPECT_EQ(t.GetName(), "tv");
    EXPECT_EQ(t.GetKeyCount(), 0);
    EXPECT_EQ(t.GetFrameCount(), 6u);
    for (std::size_t f = 0; f < 6; ++f)
        EXPECT_FALSE(t.IsSet(f));
}

TEST(FrameTrack, NoFramesNoSlots)
{
    frame_track<float> t("SetAngle", 0);
    t.Fill();
    // With no frames, index 0 is already out of range, and the query must answer false instead of
    // reading a slot.
    EXPECT_FALSE(t.IsSet(0));
    EXPECT_EQ(t.GetFrameCount(), 0u);
}

TEST(FrameTrack, AnEmptySlotThrowsNull)
{
    frame_track<float> t("SetAngle", 3);
    try {
        // A slot without a value gives an exception, not a default that could pass for a key.
        t.Get(1);
        FAIL() << "no exception";
    } catch (const Common::CNullPointerException& e) {
        EXPECT_NE(effecttest::ErrorOf(e).find("null"), std::string::npos);
    }
}

TEST(FrameTrack, KeysBeyondTheFrameCountAreDroppedWithOneLogLine)
{
    mtatest::LogCapture log;
    frame_track<float> t("SetAngle", 4);
    t.SetKey(0, 0.0f);
    // Valid frames are 0 to 3, so the frame count itself is the first one rejected.
    t.SetKey(4, 9.0f);
    t.SetKey(65535, 9.0f);
    t.SetKey(2, 1.0f);
    EXPECT_EQ(t.GetKeyCount(), 2);
    t.Fill();
    // Dropped keys do not extend the filled range: interpolation ends at frame 2 and frame 3 stays
    // empty.
    EXPECT_EQ(Slots(t), (std::vector<std::optional<float>>{0.0f, 0.5f, 1.0f, {}}));
    EXPECT_EQ(log.Text(), "SetAngle: 2 key(s) at or beyond frame count 4 dropped\n");
}

} // namespace
