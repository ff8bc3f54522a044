/*
 * Follows a sprite from the draw call to the device. A draw computes four screen-space corners and
 * puts the sprite into a keyed batch, or into a queue while one is open; FlushSprites then turns
 * the batches into state changes and DrawPrimitive calls. The geometry tests read Batch() before
 * any flush, while the flush tests compare the device calls recorded after a mark in the script's
 * transcript. Batches keep their sprites until a flush, so the loops that count sprites clear the
 * batch first. Queued sprites reach their batch only at EndSpriteQueue, which therefore comes
 * before the batch is inspected.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/exception.h"
#include "framework/gfx/d3d_resource.h"
#include "tests/framework/gfx/sprite_fixture.h"

namespace {

using namespace bren;
using gfxtest::SpriteTest;

// Two opposite corners describe an axis-aligned quad. Mirroring shows as u0 > u1 or v0 > v1, while
// the positions keep their order.
struct Quad {
    float x0, y0, x1, y1; // corners 0 and 3
    float u0, v0, u1, v1;
};

Quad QuadOf(const CSprite2D& s)
{
    return {s.vertices[0].x, s.vertices[0].y, s.vertices[3].x, s.vertices[3].y,
            s.vertices[0].u, s.vertices[0].v, s.vertices[3].u, s.vertices[3].v};
}

void ExpectQuad(const CSprite2D& s, const Quad& q)
{
    const Quad got = QuadOf(s);
    EXPECT_FLOAT_EQ(got.x0, q.x0);
    EXPECT_FLOAT_EQ(got.y0, q.y0);
    EXPECT_FLOAT_EQ(got.x1, q.x1);
    EXPECT_FLOAT_EQ(got.y1, q.y1);
    EXPECT_FLOAT_EQ(got.u0, q.u0);
    EXPECT_FLOAT_EQ(got.v0, q.v0);
    EXPECT_FLOAT_EQ(got.u1, q.u1);
    EXPECT_FLOAT_EQ(got.v1, q.v1);
    // The other two corners follow corners 0 and 3.
    EXPECT_FLOAT_EQ(s.vertices[1].x, got.x1);
    EXPECT_FLOAT_EQ(s.vertices[1].y, got.y0);
    EXPECT_FLOAT_EQ(s.vertices[2].x, got.x0);
    EXPECT_FLOAT_EQ(s.vertices[2].y, got.y1);
}

TEST_F(SpriteTest, InitialVerticesAndCornerColours)
{
    CSprite2D s(1, 5);
    EXPECT_EQ(s.GetBatchKey(), 5);
    // The vertices run top left, top right, bottom left, bottom right, so bit 0 of the index gives
    // u and bit 1 gives v.
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.vertices[i].z, 1.0f);
        EXPECT_EQ(s.vertices[i].rhw, 1.0f);
        EXPECT_EQ(s.vertices[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(s.vertices[i].u, uv[i][0]);
        EXPECT_EQ(s.vertices[i].v, uv[i][1]);
    }
    struct Case {
        int corner;
        D3DCOLOR expected[4];
    };
    // An index from 0 to 3 colours that corner alone; an index outside the range, whether -1 or 7,
    // colours all four.
    const Case cases[] = {{7, {0x11223344, 0x11223344, 0x11223344, 0x11223344}},
                          {-1, {0x11223344, 0x11223344, 0x11223344, 0x11223344}},
                          {2, {0xFFFFFFFF, 0xFFFFFFFF, 0x11223344, 0xFFFFFFFF}},
                          {0, {0x11223344, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}};
    for (const Case& c : cases) {
        CSprite2D t(1, 0);
        t.SetColor(0x11223344, c.corner);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t.vertices[i].diffuse, c.expected[i]) << c.corner << " " << i;
    }
    // Each setter keeps the other's bits: white becomes 0x80FFFFFF at every corner, then corner 3
    // takes only the low 24 bits of 0xAB123456 and ends as 0x80123456.
    s.SetAlpha(0x80, -1);
    s.SetRgb(0xAB123456, 3);
    EXPECT_EQ(s.vertices[0].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(s.vertices[3].diffuse, 0x80123456u);
}

// Corner values of each draw with the screen scale and offset.
TEST_F(SpriteTest, CornersWithScaleAndOffset)
{
    CTextureHandle tex = CreateNamedTexture("sprite64", 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    ASSERT_NE(tex.GetRecord(), nullptr);
    CSprite2D s(tex, 1, 0);
    {
        // A scaled coordinate is value * scale + offset - 0.5, so the first draw runs in x from 0
        // * 2 + 10 - 0.5 = 9.5 to 10 * 2 + 10 - 0.5 = 29.5. With the last argument false the scale
        // is left out but the offset still applies, which gives 19.5 for the right edge.
        CScreenScaleScope scope(2.0f, 2.0f, 10.0f, 0.0f);
        s.Draw(0, 0, 10, 10, nullptr, true);
        s.Draw(0, 0, 10, 10, nullptr, false);
        // The source size is the unscaled draw size: u runs from 8 / 64 = 0.125 to (8 + 16) / 64 =
        // 0.375, while the 16 units cover 32 pixels on screen.
        s.DrawPart(4, 2, 16, 8, 8, 4, nullptr, true);
        s.DrawStretched(0, 0, 20, 10, 0, 0, 64, 32, nullptr, true, false, false);
        // Unscaled drawing leaves the position alone as well as the size: x is 1 + 10 - 0.5 =
        // 10.5. The third flag swaps v, so 0.5 to 1.0 is expected as 1.0 to 0.5.
        s.DrawUV(1, 1, 2, 2, 0.25f, 0.5f, 0.75f, 1.0f, false, false, true, false);
        {
            // An inner scope replaces the outer scale and offset and does not combine with them,
            // so x is 3 - 0.5 = 2.5. When it ends the outer values return, and the next draw
            // starts at 1 * 2 + 10 - 0.5 = 11.5.
            CScreenScaleScope inner(1.0f, 1.0f, 0.0f, 0.0f);
            s.Draw(3, 4, 5, 6, nullptr, true);
        }
        s.Draw(1, 1, 1, 1, nullptr, true);
    }
    s.Draw(1, 1, 1, 1, nullptr, true);
    const Quad expected[] = {
        {9.5f, -0.5f, 29.5f, 19.5f, 0, 0, 1, 1},
        {9.5f, -0.5f, 19.5f, 9.5f, 0, 0, 1, 1},
        {17.5f, 3.5f, 49.5f, 19.5f, 0.125f, 0.125f, 0.375f, 0.375f},
        {9.5f, -0.5f, 29.5f, 9.5f, 1, 0, 0, 1},
        {10.5f, 0.5f, 12.5f, 2.5f, 0.25f, 1.0f, 0.75f, 0.5f},
        {2.5f, 3.5f, 7.5f, 9.5f, 0, 0, 1, 1},
        {11.5f, 1.5f, 13.5f, 3.5f, 0, 0, 1, 1},
        {0.5f, 0.5f, 1.5f, 1.5f, 0, 0, 1, 1},
    };
    ASSERT_EQ(Batch(0).size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        ExpectQuad(Batch(0)[i], expected[i]);
    }
    // The sprite's own texture coordinates are unchanged by the draws.
    EXPECT_EQ(s.vertices[0].u, 0.0f);
    EXPECT_EQ(s.vertices[3].v, 1.0f);
}

TEST_F(SpriteTest, ClippingRules)
{
    CTextureHandle tex = CreateNamedTexture("sprite100", 100, 100, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    CSprite2D s(tex, 1, 0);
    const RECT clip{10, 10, 30, 30};
    struct Case {
        const char* what;
        int op; // 0 Draw, 1 DrawPart, 2 DrawStretched
        float x, y, w, h;
        bool drawn;
        Quad quad;
    };
    // Draw squeezes the whole texture into what is left of the quad; the other two drop the texels
    // of the cut part. For a quad from x 0 to 20 cut at 10, DrawPart shows one texel per unit, so
    // u runs from 10 / 100 = 0.1 to 0.2. DrawStretched spreads 100 texels over the 20 units, so u
    // starts at 0.5.
    const Case cases[] = {
        {"inside", 0, 12, 12, 4, 4, true, {11.5f, 11.5f, 15.5f, 15.5f, 0, 0, 1, 1}},
        {"zero width", 0, 12, 12, 0, 4, false, {}},
        {"left half out: whole source squeezed", 0, 0, 10, 20, 20, true, {9.5f, 9.5f, 19.5f, 29.5f, 0, 0, 1, 1}},
        {"left half out: matching source half", 1, 0, 10, 20, 20, true,
         {9.5f, 9.5f, 19.5f, 29.5f, 0.1f, 0.0f, 0.2f, 0.2f}},
        {"left half out: stretched", 2, 0, 10, 20, 20, true,
         {9.5f, 9.5f, 19.5f, 29.5f, 0.5f, 0.0f, 1.0f, 1.0f}},
        {"right and bottom cut: stretched", 2, 20, 20, 20, 20, true,
         {19.5f, 19.5f, 29.5f, 29.5f, 0.0f, 0.0f, 0.5f, 0.5f}},
        {"right cut: part", 1, 20, 12, 20, 4, true, {19.5f, 11.5f, 29.5f, 15.5f, 0.0f, 0.0f, 0.1f, 0.04f}},
        {"fully left", 0, 0, 12, 5, 5, false, {}},
        {"fully below", 1, 12, 31, 5, 5, false, {}},
        {"fully right", 2, 31, 12, 5, 5, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Batch(0).clear();
        if (c.op == 0)
            s.Draw(c.x, c.y, c.w, c.h, &clip, false);
        else if (c.op == 1)
            s.DrawPart(c.x, c.y, c.w, c.h, 0, 0, &clip, false);
        else
            s.DrawStretched(c.x, c.y, c.w, c.h, 0, 0, 100, 100, &clip, false, false, false);
        ASSERT_EQ(Batch(0).size(), c.drawn ? 1u : 0u);
        if (c.drawn)
            ExpectQuad(Batch(0)[0], c.quad);
    }
    // Without a clip rectangle a zero-sized Draw still submits (a degenerate quad).
    Batch(0).clear();
    s.Draw(12, 12, 0, 4, nullptr, false);
    EXPECT_EQ(Batch(0).size(), 1u);
    // DrawUV checks the size only when asked.
    s.DrawUV(0, 0, 0, 4, 0, 0, 1, 1, true, false, false, false);
    s.DrawUV(0, 0, 0, 4, 0, 0, 1, 1, false, false, false, false);
    EXPECT_EQ(Batch(0).size(), 2u);
}

// All six draw methods are tried directly, then one through a queue. The batch is read after
// EndSpriteQueue because a sprite held by the queue would show up only then.
TEST_F(SpriteTest, HiddenSpritesSubmitNothing)
{
    CSprite2D s(kHiddenRenderMode, 0);
    D3DMATRIX identity;
    std::memset(&identity, 0, sizeof(identity));
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    s.Draw(0, 0, 4, 4, nullptr, false);
    s.DrawPart(0, 0, 4, 4, 0, 0, nullptr, false);
    s.DrawStretched(0, 0, 4, 4, 0, 0, 4, 4, nullptr, false, false, false);
    s.DrawUV(0, 0, 4, 4, 0, 0, 1, 1, false, false, false, false);
    s.DrawTransformed(0, 0, 4, 4, 0, 0, 4, 4, identity, false);
    s.DrawTransformedUV(0, 0, 4, 4, 0, 0, 1, 1, identity, false);
    BeginSpriteQueue(0);
    s.Draw(0, 0, 4, 4, nullptr, false);
    EndSpriteQueue();
    EXPECT_TRUE(Batch(0).empty());
}

// Here x and y name the centre of the sprite, and no half pixel is subtracted. Corner 0 lies at
// (-8, -2) from the centre; the quarter turn makes that (2, -8), and adding centre (20, 20),
// translation (200, 50) and offset (0, 3) gives (222, 65). The matrix's translation is scaled like
// the position, hence 200 from 100.
TEST_F(SpriteTest, TransformedCornersAroundTheCentre)
{
    CSprite2D s(1, 0);
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    // A quarter turn (row vectors: x' = -y, y' = x) and a translation of (100, 50).
    m._12 = 1.0f;
    m._21 = -1.0f;
    m._33 = m._44 = 1.0f;
    m._41 = 100.0f;
    m._42 = 50.0f;
    CScreenScaleScope scope(2.0f, 1.0f, 0.0f, 3.0f);
    s.DrawTransformedUV(10, 20, 8, 4, 0, 0, 1, 1, m, true);
    ASSERT_EQ(Batch(0).size(), 1u);
    const CSprite2D& q = Batch(0)[0];
    // Scaled: centre (20, 20), size 16 x 4; translation (200, 50); offset y + 3.
    const float expected[4][2] = {{222, 65}, {222, 81}, {218, 65}, {218, 81}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q.vertices[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(q.vertices[i].y, expected[i][1]) << i;
    }
}

TEST_F(SpriteTest, FlushMergesRunsAndSwitchesModesOnlyOnChange)
{
    CTextureHandle tex = CreateNamedTexture("spriteA", 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    CSprite2D a(tex, 1, 0), b(tex, 3, 0);
    a.Draw(0, 0, 4, 4, nullptr, false);
    b.Draw(0, 0, 4, 4, nullptr, false);
    a.Draw(0, 0, 4, 4, nullptr, false);
    a.Draw(0, 0, 4, 4, nullptr, false);
    b.Draw(0, 0, 4, 4, nullptr, false);
    std::size_t mark = Script().transcript.size();
    FlushSprites();
    // The draws a, b, a, a, b form four runs, since only neighbours with equal mode and texture
    // merge. Each sprite is two triangles, so the pair in the middle becomes DrawPrimitive(4,4).
    // Both sprites share one texture, which is therefore set once, even across mode changes.
    std::vector<std::string> expected = {ModeCall(1), "SetTexture(0,tex)", "DrawPrimitive(4,2)",
                                         ModeCall(3), "DrawPrimitive(4,2)", ModeCall(1),
                                         "DrawPrimitive(4,4)", ModeCall(3), "DrawPrimitive(4,2)"};
    auto calls = Calls(mark, {"DrawPrimitive", "SetTexture", "ApplyStateBlock"});
    // The three framework blocks come first.
    ASSERT_GE(calls.size(), 3u);
    calls.erase(calls.begin(), calls.begin() + 3);
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(Batch(0).empty());

    // Through a queue: one run per mode, the queue's modes in ascending order.
    BeginSpriteQueue(0);
    b.Draw(0, 0, 4, 4, nullptr, false);
    a.Draw(0, 0, 4, 4, nullptr, false);
    b.Draw(0, 0, 4, 4, nullptr, false);
    a.Draw(0, 0, 4, 4, nullptr, false);
    EXPECT_TRUE(Batch(0).empty());
    EndSpriteQueue();
    ASSERT_EQ(Batch(0).size(), 4u);
    mark = Script().transcript.size();
    FlushSprites();
    calls = Calls(mark, {"DrawPrimitive", "SetTexture", "ApplyStateBlock"});
    calls.erase(calls.begin(), calls.begin() + 3);
    // SetTexture is expected again although the texture is the same as before: a flush does not
    // rely on what the previous one left set.
    expected = {ModeCall(1), "SetTexture(0,tex)", "DrawPrimitive(4,4)", ModeCall(3), "DrawPrimitive(4,4)"};
    EXPECT_EQ(calls, expected);
}

TEST_F(SpriteTest, QueueSortsByModeThenTextureAndBatchesByKey)
{
    CTextureHandle t1 = CreateNamedTexture("q1", 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    CTextureHandle t2 = CreateNamedTexture("q2", 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    // Within a mode the textures keep the order of their first sprite, whichever lies lower in
    // memory, so that overlapping sprites draw the same from run to run.
    for (const bool twoFirst : {true, false}) {
        CSprite2D s1(t1, 2, 0), s2(t2, 2, 0), s3(t1, 0, 0);
        Batch(0).clear();
        Batch(0).push_back(s3); // already waiting: the queue appends behind it
        BeginSpriteQueue(0);
        (twoFirst ? s2 : s1).Draw(twoFirst ? 2 : 1, 0, 1, 1, nullptr, false);
        (twoFirst ? s1 : s2).Draw(twoFirst ? 1 : 2, 0, 1, 1, nullptr, false);
        s3.Draw(3, 0, 1, 1, nullptr, false);
        s2.Draw(4, 0, 1, 1, nullptr, false);
        EndSpriteQueue();
        ASSERT_EQ(Batch(0).size(), 5u);
        std::vector<float> xs;
        for (std::size_t i = 1; i < 5; ++i)
            xs.push_back(Batch(0)[i].vertices[0].x + 0.5f);
        // The x values identify the sprites. With q2 first, the draws 2, 1, 3, 4 become 3 (mode
        // 0), then 2 and 4 (q2), then 1 (q1); with q1 first, 1 comes ahead of 2 and 4.
        const std::vector<float> expected = twoFirst ? std::vector<float>{3, 2, 4, 1} : std::vector<float>{3, 1, 2, 4};
        EXPECT_EQ(xs, expected) << (twoFirst ? "q2 first" : "q1 first");
    }
    // This sprite has the same mode and texture as the first run of batch 0, yet it gets its own
    // draw call, because runs do not merge across batches.
    CSprite2D other(t1, 0, -1);
    other.Draw(9, 0, 1, 1, nullptr, false);
    // Batch -1 is drawn before batch 0.
    ASSERT_EQ(Batch(-1).size(), 1u);
    const std::size_t mark = Script().transcript.size();
    FlushSprites();
    const auto calls = Calls(mark, {"DrawPrimitive"});
    ASSERT_EQ(calls.size(), 4u); // (-1: one run) (0: mode 0 run of two, then t1 and t2 in mode 2)
    EXPECT_EQ(calls[0], "DrawPrimitive(4,2)");
    EXPECT_EQ(calls[1], "DrawPrimitive(4,4)");
}

// One draw call takes at most 1024 sprites, or 2048 triangles. The 1025th has the same mode and
// still needs a second call with its two triangles.
TEST_F(SpriteTest, MoreThanOneChunk)
{
    CSprite2D s(1, 0);
    for (int i = 0; i < 1025; ++i)
        s.Draw(float(i), 0, 1, 1, nullptr, false);
    const std::size_t mark = Script().transcript.size();
    FlushSprites();
    const std::vector<std::string> expected = {"DrawPrimitive(4,2048)", "DrawPrimitive(4,2)"};
    EXPECT_EQ(Calls(mark, {"DrawPrimitive"}), expected);
    EXPECT_EQ(Device()->draws, 2);
    EXPECT_TRUE(Batch(0).empty());
}

TEST_F(SpriteTest, FlushFailuresAreLoggedAndDropTheSprites)
{
    CSprite2D s(1, 0);
    s.Draw(0, 0, 1, 1, nullptr, false);
    // A failing state block stops the flush before any draw. The sprites are discarded and not
    // kept for a retry, and a single line is logged.
    Script().Fail("ApplyStateBlock", D3DERR_INVALIDCALL);
    const std::size_t log = Mark();
    FlushSprites();
    EXPECT_EQ(LogSince(log), "dxerr:0x8876086c\n");
    EXPECT_TRUE(Batch(0).empty());
    EXPECT_EQ(Device()->draws, 0);

    // A failed draw is logged and the next run is still drawn.
    CSprite2D other(3, 0);
    s.Draw(0, 0, 1, 1, nullptr, false);
    other.Draw(0, 0, 1, 1, nullptr, false);
    Script().Fail("DrawPrimitive", E_FAIL);
    const std::size_t log2 = Mark();
    FlushSprites();
    EXPECT_EQ(LogSince(log2), "dxerr:0x80004005\n");
    EXPECT_EQ(Device()->draws, 1);
}

TEST_F(SpriteTest, DeviceResetDropsQueuedSprites)
{
    CSprite2D s(1, 0);
    s.Draw(0, 0, 1, 1, nullptr, false);
    // At the reset one sprite waits in batch 0 and another is held by the open queue. Both must be
    // gone, and closing the queue afterwards must not bring the second one back.
    BeginSpriteQueue(2);
    s.Draw(0, 0, 1, 1, nullptr, false);
    InvalidateAllResources();
    RestoreAllResources();
    EndSpriteQueue();
    EXPECT_TRUE(Batch(0).empty());
    EXPECT_TRUE(Batch(2).empty());
    // The buffer still works after the reset.
    s.Draw(0, 0, 1, 1, nullptr, false);
    const std::size_t mark = Script().transcript.size();
    FlushSprites();
    EXPECT_EQ(Calls(mark, {"DrawPrimitive"}).size(), 1u);
}

TEST_F(SpriteTest, MissingBatchRaisesNull)
{
    CSprite2D s(1, 0);
    s.batch = nullptr;
    EXPECT_THROW(s.Draw(0, 0, 1, 1, nullptr, false), Common::CNullPointerException);
    EXPECT_THROW(s.GetBatchKey(), Common::CNullPointerException);
}

} // namespace
