/*
 * Checks centring and bitmap row arithmetic against worked values, that the MMX query repeats its
 * answer, and that clipboard text comes back byte for byte.
 */
#include <gtest/gtest.h>

#include "framework/core/utility.h"

namespace {

using namespace bren;

TEST(Layout, CenterOffsets)
{
    EXPECT_EQ(CenterOffset(640, 256), 192);
    EXPECT_EQ(CenterOffset(5, 2), 1);
    // Rounds down, not toward zero: (2 - 5) / 2 is -1.5 and gives -2.
    EXPECT_EQ(CenterOffset(2, 5), -2);
    EXPECT_EQ(CenterOffset(0, 0), 0);
    EXPECT_FLOAT_EQ(CenterOffsetF(5, 2), 1.5f);
    EXPECT_FLOAT_EQ(CenterOffsetF(2, 5), -1.5f);
}

TEST(Layout, DibRowPitch)
{
    // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and become 12. A depth of 4
    // bits gives 0.
    struct Case {
        int width, bits, pitch;
    } cases[] = {{3, 24, 12}, {3, 8, 4}, {1, 16, 4}, {1, 15, 4}, {5, 32, 20}, {10, 4, 0}, {4, 24, 12}, {0, 24, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DibRowPitch(c.width, c.bits), c.pitch) << c.width << "x" << c.bits;
}

TEST(Cpu, MmxAnswerIsStable)
{
    const bool first = IsMmxAvailable();
    EXPECT_EQ(IsMmxAvailable(), first);
#if defined(__x86_64__)
    EXPECT_TRUE(first); // every x86-64 processor has MMX
#endif
}

TEST(Clipboard, RoundTripsDoubleByteText)
{
    // Emptied first, so that text from before cannot satisfy the later check.
    SetClipboardText("");
    EXPECT_EQ(GetClipboardText(), "");
    const std::string text = "abc \x95\x5C\x83\x41 \x82\xA0";
    SetClipboardText(text);
    EXPECT_EQ(GetClipboardText(), text);
}

} // namespace
