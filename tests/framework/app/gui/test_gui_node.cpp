/*
 * Checks how a GUI node keeps two boxes in step: the content box held by its layout, and the outer
 * box that adds the borders its frame's pieces need. Stub frames and layouts with chosen piece
 * sizes stand in for real drawing, and write to a shared log when a test looks at draw order. The
 * cases cover conversion between the boxes, swapping the frame or layout while the node lives,
 * clipping, and calls that pass through virtual accessors.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/app/gui_node.h"

using namespace bren;

namespace {

// A frame with given piece sizes that records what it is asked to draw.
class TestFrame : public CGuiFrame {
public:
    // Both arrays are indexed by piece number, in the order L, R, U, D, LU, LD, RU, RD.
    TestFrame(std::array<std::int32_t, 8> w, std::array<std::int32_t, 8> h) : w_(w), h_(h) {}
    std::int32_t GetPieceWidth(std::uint8_t p) const override { return w_[p]; }
    std::int32_t GetPieceHeight(std::uint8_t p) const override { return h_[p]; }
    std::uint8_t GetAlpha() const override { return alpha; }
    void SetAlpha(std::uint8_t a) override { alpha = a; }
    void Draw(CGuiLayout& layout, const RECT* clip) override
    {
        log->push_back("frame " + std::to_string(layout.GetX()) + (clip ? " clipped" : " unclipped"));
    }
    std::uint8_t alpha = 255;
    // Draw writes through this pointer unchecked, so a test that draws must set it first.
    std::vector<std::string>* log = nullptr;

private:
    std::array<std::int32_t, 8> w_, h_;
};

class TestLayout : public CGuiRect {
public:
    std::uint8_t GetAlpha() const override { return alpha; }
    void SetAlpha(std::uint8_t a) override { alpha = a; }
    void Draw(const RECT* clip) override
    {
        log->push_back(std::string("layout") + (clip ? " clipped" : " unclipped"));
    }
    std::uint8_t alpha = 255;
    std::vector<std::string>* log = nullptr;
};

// LU 16x16, L and U 8, R/RU 4 wide, D/LD 6 high: borders left 16, right 4, top 16, bottom 6.
ref_object<CGuiFrame> MakeFrame(TestFrame** out = nullptr)
{
    // The left border comes out at 16 although L is only 8 wide, because the LU corner is 16. The
    // raw pointer handed out owns nothing and is good only while some handle keeps the frame
    // alive.
    auto* f = new TestFrame({8, 4, 0, 0, 16, 0, 4, 0}, {0, 0, 8, 6, 16, 6, 0, 0});
    if (out)
        *out = f;
    return ref_object<CGuiFrame>(f);
}

} // namespace

TEST(GuiNode, DefaultsMakeOuterEqualContent)
{
    // With no frame the borders are 0, so both boxes run from 10 to 10 + 30 = 40 across and from
    // 20 to 20 + 40 = 60 down.
    CGuiNode node(10, 20, 30, 40);
    EXPECT_NE(dynamic_cast<CGuiRect*>(&node.Layout()), nullptr);
    EXPECT_NE(dynamic_cast<CGuiNullFrame*>(&node.Frame()), nullptr);
    RECT outer{}, content{};
    node.GetRect(outer);
    node.GetContentRect(content);
    EXPECT_EQ((std::array<LONG, 4>{outer.left, outer.top, outer.right, outer.bottom}),
              (std::array<LONG, 4>{10, 20, 40, 60}));
    EXPECT_EQ((std::array<LONG, 4>{content.left, content.top, content.right, content.bottom}),
              (std::array<LONG, 4>{10, 20, 40, 60}));
    EXPECT_EQ(node.GetActiveClipRect(), nullptr);
    EXPECT_EQ(node.Layout().GetAlpha(), 255);
    node.Draw(); // draws nothing and must not fail
}

TEST(GuiNode, BordersConvertOuterToContent)
{
    CGuiNode node(0, 0, 50, 60, {}, MakeFrame());
    EXPECT_EQ(node.LeftBorder(), 16);
    EXPECT_EQ(node.RightBorder(), 4);
    EXPECT_EQ(node.TopBorder(), 16);
    EXPECT_EQ(node.BottomBorder(), 6);
    // The constructor's size is the content size.
    EXPECT_EQ(node.GetContentWidth(), 50);
    // Outer size is content plus borders: 50 + 16 + 4 = 70 wide and 60 + 16 + 6 = 82 high.
    EXPECT_EQ(node.GetWidth(), 70);
    EXPECT_EQ(node.GetHeight(), 82);

    // SetPosition places the outer corner, so the content starts one border further in: 100 + 16 =
    // 116 and 50 + 16 = 66.
    node.SetPosition(100, 50);
    EXPECT_EQ(node.GetContentX(), 116);
    EXPECT_EQ(node.GetContentY(), 66);
    EXPECT_EQ(node.GetX(), 100);
    EXPECT_EQ(node.GetY(), 50);

    node.SetContentY(7);
    EXPECT_EQ(node.GetContentY(), 7);
    EXPECT_EQ(node.GetContentX(), 116);

    // 22 is the top and bottom borders together (16 + 6), the smallest height that reads back
    // unchanged because the content is then 0; 23 leaves one pixel. For widths the same limit is
    // 16 + 4 = 20.
    for (std::int32_t h : {22, 23, 100}) {
        node.SetHeight(h);
        EXPECT_EQ(node.GetHeight(), h);
    }
    for (std::int32_t w : {20, 21, 100}) {
        node.SetWidth(w);
        EXPECT_EQ(node.GetWidth(), w);
    }

    RECT r{5, 6, 105, 206};
    node.SetRect(&r);
    RECT back{};
    node.GetRect(back);
    EXPECT_EQ((std::array<LONG, 4>{back.left, back.top, back.right, back.bottom}),
              (std::array<LONG, 4>{5, 6, 105, 206}));
    // The outer rectangle shrinks by a border on each side: 5 + 16 = 21, 6 + 16 = 22, 105 - 4 =
    // 101, 206 - 6 = 200.
    RECT content{};
    node.GetContentRect(content);
    EXPECT_EQ((std::array<LONG, 4>{content.left, content.top, content.right, content.bottom}),
              (std::array<LONG, 4>{21, 22, 101, 200}));
}

TEST(GuiNode, SizeBelowBordersClampsContentAtZero)
{
    auto frame = ref_object<CGuiFrame>(new TestFrame({16, 16, 0, 0, 16, 0, 16, 0}, {0, 0, 16, 16, 16, 16, 0, 0}));
    CGuiNode node(0, 0, 40, 40, {}, frame);
    // Every border is 16, so an outer size of 10 would need a content of 10 - 32 = -22. It stops
    // at 0, and the outer size then reads back as 32, not the 10 asked for.
    node.SetSize(10, 10);
    GuiPair content, outer;
    node.GetContentSize(content);
    node.GetSize(outer);
    EXPECT_EQ(content, GuiPair(0, 0));
    EXPECT_EQ(outer, GuiPair(32, 32));
}

TEST(GuiNode, ChangingTheFrameKeepsTheContentBox)
{
    CGuiNode node(100, 50, 20, 20);
    TestFrame* frame = nullptr;
    node.SetDrawer(MakeFrame(&frame));
    EXPECT_EQ(node.GetContentX(), 100);
    // The content stays at 100 and the outer edge moves out by the new left border: 100 - 16 = 84.
    EXPECT_EQ(node.GetX(), 84);
    node.SetAlpha(77);
    EXPECT_EQ(frame->alpha, 77);

    TestFrame* next = nullptr;
    auto* square = new TestFrame({2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3});
    next = square;
    node.SetDrawer(ref_object<CGuiFrame>(square));
    EXPECT_EQ(next->alpha, 77) << "the new frame takes the old one's alpha";
    EXPECT_EQ(node.GetContentX(), 100);
    // Borders are now 2 across and 3 down, giving 100 - 2 = 98 and a height of 20 + 3 + 3 = 26.
    EXPECT_EQ(node.GetX(), 98);
    EXPECT_EQ(node.GetHeight(), 26);
    // An empty handle puts the null frame back, so the borders drop to 0 and the outer edge meets
    // the content at 100 again.
    node.SetDrawer({});
    EXPECT_NE(dynamic_cast<CGuiNullFrame*>(&node.Frame()), nullptr);
    EXPECT_EQ(node.GetX(), 100);
}

TEST(GuiNode, SetLayoutMovesValuesOver)
{
    CGuiNode node(3, 4, 5, 6);
    auto* layout = new TestLayout();
    // This extra handle keeps the first layout alive after the swap, so its use count can still be
    // read; 1 means only this handle is left.
    auto first = ref_object<CGuiLayout>(layout);
    node.SetLayout(first);
    node.SetAlpha(99);
    auto* second = new TestLayout();
    node.SetLayout(ref_object<CGuiLayout>(second));
    EXPECT_EQ(&node.Layout(), second);
    EXPECT_EQ((std::array<std::int32_t, 5>{second->GetX(), second->GetY(), second->GetWidth(), second->GetHeight(),
                                           second->alpha}),
              (std::array<std::int32_t, 5>{3, 4, 5, 6, 99}));
    EXPECT_EQ(first.use_count(), 1) << "the node released the old layout";
}

TEST(GuiNode, DrawHandsTheActiveClipToLayoutThenFrame)
{
    std::vector<std::string> log;
    auto* layout = new TestLayout();
    layout->log = &log;
    TestFrame* frame = nullptr;
    auto fh = MakeFrame(&frame);
    frame->log = &log;
    CGuiNode node(0, 0, 10, 10, ref_object<CGuiLayout>(layout), fh);

    struct Case {
        RECT clip;
        const char* suffix;
    };
    // A clip counts as active only if it has both width and height. The second case has right 5
    // before left 10, the third has top and bottom both at 10, and a single pixel is already
    // enough to clip.
    const Case cases[] = {
        {{0, 0, 0, 0}, " unclipped"},
        {{10, 0, 5, 20}, " unclipped"},
        {{0, 10, 20, 10}, " unclipped"},
        {{0, 0, 1, 1}, " clipped"},
    };
    for (const auto& c : cases) {
        log.clear();
        node.SetClipRect(c.clip);
        node.Draw();
        // The 16 is the layout's x as the frame sees it: the constructor's position 0 is the outer
        // corner, and the left border is added to it.
        EXPECT_EQ(log, (std::vector<std::string>{std::string("layout") + c.suffix, std::string("frame 16") + c.suffix}));
    }
}

// An override of a single accessor changes the composite operations too.
TEST(GuiNode, CompositesGoThroughVirtualAccessors)
{
    struct Shifted : CGuiNode {
        using CGuiNode::CGuiNode;
        std::int32_t GetX() const override { return CGuiNode::GetX() + 1000; }
        void SetHeight(std::int32_t h) override { CGuiNode::SetHeight(h * 2); }
    };
    Shifted node(1, 2, 3, 4);
    GuiPair pos;
    node.GetPosition(pos);
    EXPECT_EQ(pos, GuiPair(1001, 2));
    // SetSize reaches the overridden SetHeight, which doubles 10 to 20; without a frame that is
    // also the content height.
    node.SetSize(10, 10);
    EXPECT_EQ(node.GetContentHeight(), 20);
    RECT r{};
    node.GetRect(r);
    EXPECT_EQ(r.left, 1001);
}

TEST(GuiNode, FramePieceSuffixes)
{
    // The order of these suffixes is the piece numbering that the size arrays above rely on.
    std::string all;
    for (int p = 0; p < 8; ++p)
        all += std::string(GuiFramePieceSuffix(static_cast<std::uint8_t>(p))) + ",";
    EXPECT_EQ(all, "L,R,U,D,LU,LD,RU,RD,");
}
