/*
 * Runs real skins through a node and reads back the sprites they queue. The fixture creates nine
 * small named textures, ApplyGuiSkin gives the node a centre and a frame built from them, and Draw
 * puts the quads into a batch that the tests compare as plain rectangles. Since every piece has a
 * known image size, borders, stretching, clipping and alpha can all be worked out by hand.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/gfx/gui_skin.h"
#include "tests/framework/gfx/sprite_fixture.h"

using namespace bren;

namespace {

class GuiSkinTest : public gfxtest::SpriteTest {
protected:
    void SetUp() override
    {
        // The base fixture goes up first and down last, so the textures are created and their
        // handles dropped while it is still in place.
        SpriteTest::SetUp();
        // Piece images: L 8x4, R 6x4, U 4x10, D 4x12, LU 8x10, LD 8x12, RU 6x10, RD 6x12.
        const std::array<std::pair<int, int>, 8> sizes = {
            {{8, 4}, {6, 4}, {4, 10}, {4, 12}, {8, 10}, {8, 12}, {6, 10}, {6, 12}}};
        for (std::uint8_t p = 0; p < 8; ++p)
            keep.push_back(CreateNamedTexture(std::string("wnd00_") + GuiFramePieceSuffix(p) + ".tml", sizes[p].first,
                                              sizes[p].second, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0));
        keep.push_back(CreateNamedTexture("wnd00_C.tml", 4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0));
    }
    void TearDown() override
    {
        keep.clear();
        SpriteTest::TearDown();
    }
    // Left, top, right, bottom of each queued sprite (without the half-pixel shift).
    static std::vector<std::array<float, 4>> Quads()
    {
        std::vector<std::array<float, 4>> out;
        // Vertices 0 and 3 are opposite corners, enough to describe an upright rectangle. Adding
        // 0.5 undoes the half-pixel shift, so expectations can use whole pixels.
        for (const auto& s : Batch(0))
            out.push_back({s.vertices[0].x + 0.5f, s.vertices[0].y + 0.5f, s.vertices[3].x + 0.5f, s.vertices[3].y + 0.5f});
        return out;
    }
    std::vector<CTextureHandle> keep;
};

TEST_F(GuiSkinTest, PiecesAreNamedAfterTheSkinAndSizeTheBorders)
{
    CGuiNode node(0, 0, 40, 20);
    ApplyGuiSkin(node, "wnd00");
    auto& frame = dynamic_cast<CGuiSkinCorners&>(node.Frame());
    auto& centre = dynamic_cast<CGuiSkinCenter&>(node.Layout());
    const char* names[8] = {"wnd00_L.tml", "wnd00_R.tml", "wnd00_U.tml", "wnd00_D.tml",
                            "wnd00_LU.tml", "wnd00_LD.tml", "wnd00_RU.tml", "wnd00_RD.tml"};
    for (std::uint8_t p = 0; p < 8; ++p) {
        ASSERT_NE(frame.GetSprite(p).texture.GetRecord(), nullptr);
        EXPECT_EQ(frame.GetSprite(p).texture.GetRecord()->name, names[p]);
    }
    ASSERT_NE(centre.GetSprite().texture.GetRecord(), nullptr);
    EXPECT_EQ(centre.GetSprite().texture.GetRecord()->name, "wnd00_C.tml");
    EXPECT_EQ(frame.GetPieceWidth(GUI_FRAME_LU), 8);
    EXPECT_EQ(frame.GetPieceHeight(GUI_FRAME_RD), 12);
    EXPECT_EQ(frame.GetPieceWidth(GUI_FRAME_L + 8), 8) << "the piece number is taken as a byte index";

    // The borders are 8 left, 6 right, 10 top and 12 bottom. Content therefore starts at 92 + 8 =
    // 100 and 40 + 10 = 50, and the outer size is 40 + 8 + 6 = 54 by 20 + 10 + 12 = 42.
    node.SetPosition(92, 40);
    EXPECT_EQ(node.GetContentX(), 100);
    EXPECT_EQ(node.GetContentY(), 50);
    EXPECT_EQ(node.GetWidth(), 54);
    EXPECT_EQ(node.GetHeight(), 42);
}

TEST_F(GuiSkinTest, CentreThenPiecesAroundTheContent)
{
    CGuiNode node(0, 0, 40, 20);
    ApplyGuiSkin(node, "wnd00");
    node.SetContentPosition(100, 50);
    node.Draw();
    // The list also fixes the queue order. Edges stretch along the content while corners keep
    // their image size: L, an 8x4 image, covers 8x20, and U, a 4x10 image, covers 40x10.
    EXPECT_EQ(Quads(), (std::vector<std::array<float, 4>>{
                           {100, 50, 140, 70}, // centre
                           {92, 50, 100, 70},  // L
                           {140, 50, 146, 70}, // R
                           {100, 40, 140, 50}, // U
                           {100, 70, 140, 82}, // D
                           {92, 40, 100, 50},  // LU
                           {92, 70, 100, 82},  // LD
                           {140, 40, 146, 50}, // RU
                           {140, 70, 146, 82}, // RD
                       }));
}

TEST_F(GuiSkinTest, ZeroWidthContentStillDrawsSidesAndCorners)
{
    // With no width the right-hand pieces start at the content's left edge, so R spans 100 to 106.
    // The flat quads are still queued, which keeps the count at nine.
    CGuiNode node(0, 0, 0, 20);
    ApplyGuiSkin(node, "wnd00");
    node.SetContentPosition(100, 50);
    node.Draw();
    // The centre and the top and bottom edges get width 0.
    EXPECT_EQ(Quads(), (std::vector<std::array<float, 4>>{
                           {100, 50, 100, 70},
                           {92, 50, 100, 70},
                           {100, 50, 106, 70},
                           {100, 40, 100, 50},
                           {100, 70, 100, 82},
                           {92, 40, 100, 50},
                           {92, 70, 100, 82},
                           {100, 40, 106, 50},
                           {100, 70, 106, 82},
                       }));
}

TEST_F(GuiSkinTest, ClipKeepsOnlyTheCoveredParts)
{
    CGuiNode node(0, 0, 40, 20);
    ApplyGuiSkin(node, "wnd00");
    node.SetContentPosition(100, 50);
    // The clip ends at x = 120, inside the content. The centre, U and D are cut from 140 to 120,
    // while R, RU and RD start at 140 and queue nothing, leaving six quads.
    node.SetClipRect(RECT{0, 0, 120, 200});
    node.Draw();
    EXPECT_EQ(Quads(), (std::vector<std::array<float, 4>>{
                           {100, 50, 120, 70},
                           {92, 50, 100, 70},
                           {100, 40, 120, 50},
                           {100, 70, 120, 82},
                           {92, 40, 100, 50},
                           {92, 70, 100, 82},
                       }));
}

TEST_F(GuiSkinTest, AlphaReachesTheCentreAndAllPieces)
{
    CGuiNode node(0, 0, 40, 20);
    ApplyGuiSkin(node, "wnd00");
    node.SetAlpha(128);
    EXPECT_EQ(node.Frame().GetAlpha(), 128);
    EXPECT_EQ(node.Layout().GetAlpha(), 128);
    node.Draw();
    // Nine sprites are the centre plus eight pieces; checking the count first stops the loop below
    // from passing on an empty batch.
    ASSERT_EQ(Batch(0).size(), 9u);
    for (const auto& s : Batch(0))
        for (const auto& v : s.vertices)
            EXPECT_EQ(v.diffuse >> 24, 128u);

    // A new skin takes over the alpha of the old one.
    ApplyGuiSkin(node, "wnd00");
    // The skin was applied again without another SetAlpha, so 128 can only have come from the
    // drawers it replaced.
    EXPECT_EQ(node.Frame().GetAlpha(), 128);
    EXPECT_EQ(node.Layout().GetAlpha(), 128);
}

TEST_F(GuiSkinTest, EmptySkinNameUsesTheEmptyTexture)
{
    CGuiSkinCorners frame("", 0, 0, 0, 0);
    CGuiSkinCenter centre("", 0, 0, 0, 0);
    // All nine sprites must share one texture record, so the pieces also share one width, unlike
    // wnd00 where L is 8 wide and RD is 6.
    for (std::uint8_t p = 0; p < 8; ++p)
        EXPECT_EQ(frame.GetSprite(p).texture.GetRecord(), centre.GetSprite().texture.GetRecord());
    EXPECT_EQ(frame.GetPieceWidth(GUI_FRAME_L), frame.GetPieceWidth(GUI_FRAME_RD));
}

} // namespace
