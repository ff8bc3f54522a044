/*
 * Checks the geometry that the fill bar and the radial wipe hand to the device, and the texture
 * stage setup. A shape turns its value into vertices while it draws, so a test sets the value,
 * draws, and then reads the vertices together with the DrawPrimitiveUP calls in the scripted
 * device's transcript. Both shapes are drawn as triangle fans, which need two vertices more than
 * they have triangles. The same script makes chosen device calls fail, to show how errors come
 * back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/ui/hud/hud_shapes.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CHudFillBar;
using thv::CHudRadialWipe;

// One line per vertex drawn: "x,y u,v" in the unit square (the shapes draw over (0, 0, 1, 1)
// with the screen factors 1, so a position is its unit value minus 0.5).
std::vector<std::string> Table(const thv::CHudQuad& shape, int count)
{
    std::vector<std::string> out;
    const auto& v = shape.GetVertices();
    for (int i = 0; i < count; ++i) {
        char line[96];
        // Adding 0.5 takes the half-pixel offset out again, and four decimals hide float noise so
        // that the lines compare as text.
        std::snprintf(line, sizeof line, "%.4f,%.4f %.4f,%.4f", v[std::size_t(i)].x + 0.5f, v[std::size_t(i)].y + 0.5f,
                      v[std::size_t(i)].u, v[std::size_t(i)].v);
        out.push_back(line);
    }
    return out;
}

class HudShapeTest : public uitest::UiTest {
protected:
    // The caller passes the transcript's length from before its draw, so that earlier calls stay
    // out.
    std::vector<std::string> Draws(std::size_t from) { return Calls(from, {"DrawPrimitiveUP"}); }
};

TEST_F(HudShapeTest, SetValueClampsAndTakesTheTargetAtOnce)
{
    CHudFillBar bar(0.0f, 1.0f, 0.0f, 1.0f, false);
    const struct {
        float in, out;
    } cases[] = {{1.7f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        bar.SetValue(c.in);
        EXPECT_EQ(bar.GetValue(), c.out) << c.in;
        // The value must not move here: a set value is reached at once, without easing towards it
        // over the frames.
        bar.Update();
        EXPECT_EQ(bar.GetValue(), c.out) << c.in;
    }
}

TEST_F(HudShapeTest, FillBarCoversTheFractionFromEitherEdge)
{
    // Vertices run top left, bottom left, bottom right, top right. Filled from the left, u is 1 -
    // x, so the texture is mirrored and 0.25 shows the same part (u from 0.75 to 1) from either
    // edge. A value of 0 still issues its draw, with two triangles of no width.
    const struct {
        bool fromLeft;
        float value;
        std::vector<std::string> table;
    } cases[] = {
        {false, 0.0f, {"1.0000,0.0000 1.0000,0.0000", "1.0000,1.0000 1.0000,1.0000", "1.0000,1.0000 1.0000,1.0000",
                       "1.0000,0.0000 1.0000,0.0000"}},
        {false, 0.25f, {"0.7500,0.0000 0.7500,0.0000", "0.7500,1.0000 0.7500,1.0000", "1.0000,1.0000 1.0000,1.0000",
                        "1.0000,0.0000 1.0000,0.0000"}},
        {true, 0.25f, {"0.0000,0.0000 1.0000,0.0000", "0.0000,1.0000 1.0000,1.0000", "0.2500,1.0000 0.7500,1.0000",
                       "0.2500,0.0000 0.7500,0.0000"}},
        {true, 1.0f, {"0.0000,0.0000 1.0000,0.0000", "0.0000,1.0000 1.0000,1.0000", "1.0000,1.0000 0.0000,1.0000",
                      "1.0000,0.0000 0.0000,0.0000"}},
    };
    for (const auto& c : cases) {
        CHudFillBar bar(0.0f, 1.0f, 0.0f, 1.0f, c.fromLeft);
        bar.SetValue(c.value);
        const std::size_t mark = Script().transcript.size();
        bar.Draw(0.0f, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(Table(bar, 4), c.table) << c.fromLeft << " " << c.value;
        EXPECT_EQ(Draws(mark), std::vector<std::string>{"DrawPrimitiveUP(6,2)"});
    }
}

TEST_F(HudShapeTest, FillBarMapsThroughTheScreenFactorsWithTheHalfPixelOffset)
{
    // Positions are scaled, then shifted, and the half pixel comes off last, unscaled. The left
    // edge is 2 * 100 + 10 - 0.5 = 209.5. Half of the width of 128 puts the right edge at 164,
    // which maps to 337.5.
    bren::CScreenScaleScope scale(2.0f, 1.5f, 10.0f, 4.0f);
    CHudFillBar bar(0.0f, 1.0f, 0.0f, 1.0f, true);
    bar.SetValue(0.5f);
    bar.Draw(100.0f, 20.0f, 128.0f, 8.0f);
    const auto& v = bar.GetVertices();
    EXPECT_FLOAT_EQ(v[0].x, 2.0f * 100.0f + 10.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 2.0f * (100.0f + 64.0f) + 10.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 1.5f * (20.0f + 8.0f) + 4.0f - 0.5f);
}

TEST_F(HudShapeTest, RadialWipeWalksItsLegs)
{
    // The wipe's end walks the square's outline in five legs: half an edge, three whole edges and
    // the last half. Vertex 0 is the centre, then come the start, the corners passed and the end
    // point, so the triangle count is the number of the leg reached. For 0.25, r = 399: the first
    // leg takes 200, and the 199 left on a whole edge of 400 positions, 0 to 399, gives 199 / 399
    // = 0.4987.
    const struct {
        bool mirrored, side;
        float value;
        int triangles;
        std::vector<std::string> table;
    } cases[] = {
        // Value 0: one triangle of no area at the start.
        {false, true, 0.0f, 1, {"0.5000,0.5000 0.5000,0.5000", "1.0000,0.5000 1.0000,0.5000", "1.0000,0.5000 1.0000,0.5000"}},
        // Value 0.5, side start: r = 799, leg 3, down the far side.
        {false, true, 0.5f, 3,
         {"0.5000,0.5000 0.5000,0.5000", "1.0000,0.5000 1.0000,0.5000", "1.0000,0.0000 1.0000,0.0000",
          "0.0000,0.0000 0.0000,0.0000", "0.0000,0.4987 0.0000,0.4987"}},
        // Value 1: r = 1599, five triangles back at the start.
        {false, true, 1.0f, 5,
         {"0.5000,0.5000 0.5000,0.5000", "1.0000,0.5000 1.0000,0.5000", "1.0000,0.0000 1.0000,0.0000",
          "0.0000,0.0000 0.0000,0.0000", "0.0000,1.0000 0.0000,1.0000", "1.0000,1.0000 1.0000,1.0000",
          "1.0000,0.5000 1.0000,0.5000"}},
        // Mirrored: from nine o'clock, up first, then right along the top.
        {true, true, 0.25f, 2,
         {"0.5000,0.5000 0.5000,0.5000", "0.0000,0.5000 0.0000,0.5000", "0.0000,0.0000 0.0000,0.0000",
          "0.4987,0.0000 0.4987,0.0000"}},
        // Top start, not mirrored: clockwise, the right side after the first corner.
        {false, false, 0.25f, 2,
         {"0.5000,0.5000 0.5000,0.5000", "0.5000,0.0000 0.5000,0.0000", "1.0000,0.0000 1.0000,0.0000",
          "1.0000,0.4987 1.0000,0.4987"}},
        {false, false, 1.0f, 5,
         {"0.5000,0.5000 0.5000,0.5000", "0.5000,0.0000 0.5000,0.0000", "1.0000,0.0000 1.0000,0.0000",
          "1.0000,1.0000 1.0000,1.0000", "0.0000,1.0000 0.0000,1.0000", "0.0000,0.0000 0.0000,0.0000",
          "0.5000,0.0000 0.5000,0.0000"}},
    };
    for (const auto& c : cases) {
        CHudRadialWipe wipe(c.mirrored, c.side);
        wipe.SetValue(c.value);
        const std::size_t mark = Script().transcript.size();
        wipe.Draw(0.0f, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(wipe.GetTriangleCount(), c.triangles);
        // A fan of n triangles has n + 2 vertices; the table stops there, so vertices beyond the
        // drawn ones are not compared.
        EXPECT_EQ(Table(wipe, c.triangles + 2), c.table) << c.mirrored << c.side << " " << c.value;
        EXPECT_EQ(Draws(mark), std::vector<std::string>{"DrawPrimitiveUP(6," + std::to_string(c.triangles) + ")"});
    }
}

TEST_F(HudShapeTest, TextureStagesModulateOnStageZeroAndStageOneIsOff)
{
    IDirect3DDevice8* device = thv::ResetTextureStages();
    ASSERT_NE(device, nullptr);
    const struct {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    } cases[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                 {1, D3DTSS_COLOROP, D3DTOP_DISABLE}, {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
    for (const auto& c : cases) {
        // Neither expected operation has the value 0, so a state that was never written can't
        // pass.
        DWORD value = 0;
        ASSERT_EQ(device->GetTextureStageState(c.stage, c.type, &value), D3D_OK);
        EXPECT_EQ(value, c.value) << c.stage << "," << c.type;
    }
    // When setting a state fails, the function returns null instead of the device, so a caller has
    // to test the pointer before drawing with it.
    Script().Fail("SetTextureStageState", D3DERR_INVALIDCALL, 2);
    Script().stateCalls = true;
    EXPECT_EQ(thv::ResetTextureStages(), nullptr);
}

TEST_F(HudShapeTest, AFailedDrawIsLoggedAndTheShapeStaysUsable)
{
    CHudRadialWipe wipe(false, true);
    wipe.SetValue(0.5f);
    // The error is set for one call: the first draw meets it and the second goes through.
    Script().Fail("DrawPrimitiveUP", D3DERR_INVALIDCALL);
    wipe.Draw(0.0f, 0.0f, 32.0f, 32.0f);
    // 0x8876086c is the HRESULT of D3DERR_INVALIDCALL. Draw reports it in the log.
    EXPECT_NE(Log().find("dxerr:0x8876086c\n"), std::string::npos) << Log();
    // Marked after the failed draw, so that only the second one is counted.
    const std::size_t mark = Script().transcript.size();
    wipe.Draw(0.0f, 0.0f, 32.0f, 32.0f);
    EXPECT_EQ(Draws(mark).size(), 1u);
    const std::string log = Log();
    // The first and the last match are the same place when the log holds exactly one error, so the
    // second draw added none.
    EXPECT_EQ(log.find("dxerr:"), log.rfind("dxerr:")) << "the failed call is not repeated";
}

} // namespace
