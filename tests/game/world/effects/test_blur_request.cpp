// Blur requests: the started flag, the texture window of the zoom and the fade of the colour.
#include <gtest/gtest.h>

#include <vector>

#include "game/world/blur_request.h"

namespace {

using namespace thv;

// The centre passes through a local array that dies on return, so the request needs its own copy;
// the first test reads it back after that.
BlurRequestRef Request(float scale, std::uint32_t colour = kBlurDefaultColour, float x = 0.5f, float y = 0.5f)
{
    const float centre[2] = {x, y};
    return BlurRequestRef(new CBlurRequest(scale, colour, centre));
}

TEST(BlurRequest, StartsOnceAndKeepsItsValues)
{
    BlurRequestRef r = Request(1.2f, 0x40102030u, 0.25f, 0.75f);
    EXPECT_EQ(r->scale, 1.2f);
    EXPECT_EQ(r->colour, 0x40102030u);
    EXPECT_EQ(r->centre[0], 0.25f);
    EXPECT_EQ(r->centre[1], 0.75f);
    // The call returns the old flag and leaves it set, so the first caller gets false and later
    // ones true.
    EXPECT_FALSE(r->TestAndSetStarted());
    EXPECT_TRUE(r->TestAndSetStarted());
    EXPECT_TRUE(r->TestAndSetStarted());
}

TEST(BlurRequest, TheWindowKeepsTheCentreInPlace)
{
    // The window is 1/scale wide and its left edge is x * (1 - 1/scale). Scale 2 with x = 1 gives
    // a width of 0.5 from 0.5 to 1, and scale 1.05 with x = 0.5 gives 0.5 * 0.0476 = 0.0238.
    const struct {
        float scale, x, y, left, top, right, bottom;
    } cases[] = {
        {1.05f, 0.5f, 0.5f, 0.0238f, 0.0238f, 0.9762f, 0.9762f},
        {1.05f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 1.05f, 1.0f / 1.05f},
        {2.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.5f},
        {1.0f, 0.3f, 0.9f, 0.0f, 0.0f, 1.0f, 1.0f},
        {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const CBlurWindow w = Request(c.scale, kBlurDefaultColour, c.x, c.y)->GetTextureWindow();
        EXPECT_NEAR(w.left, c.left, 1e-4f) << c.scale << " " << c.x;
        EXPECT_NEAR(w.top, c.top, 1e-4f) << c.scale << " " << c.y;
        EXPECT_NEAR(w.right, c.right, 1e-4f) << c.scale << " " << c.x;
        EXPECT_NEAR(w.bottom, c.bottom, 1e-4f) << c.scale << " " << c.y;
    }
}

// The colours a fade writes, one per step, until it is done.
std::vector<std::uint32_t> Fade(std::int32_t frames, std::uint32_t colour = kBlurDefaultColour)
{
    BlurRequestRef r = Request(kBlurDefaultScale, colour);
    CBlurFade fade(r, frames);
    std::vector<std::uint32_t> seen;
    // The bound of 100 ends the loop if a fade never reports done, so the test fails on its
    // colours instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        const bool done = fade.Step();
        // Stored before the check for done, because the last step also writes a colour, the one
        // with alpha 0.
        seen.push_back(r->colour);
        if (done)
            break;
    }
    return seen;
}

TEST(BlurRequest, TheDefaultColourFadesInTenSteps)
{
    // The values fit an alpha of 128 that loses a tenth per step, rounded to nearest: 128 * 0.7 =
    // 89.6 gives 90.
    const std::vector<std::uint32_t> alphas = {115, 102, 90, 77, 64, 51, 38, 26, 13, 0};
    std::vector<std::uint32_t> want;
    for (std::uint32_t a : alphas)
        want.push_back(a << 24 | 0xFFFFFFu);
    EXPECT_EQ(Fade(-1), want) << "a negative count fades from the first step";
    std::vector<std::uint32_t> held = {kBlurDefaultColour};
    held.insert(held.end(), want.begin(), want.end());
    EXPECT_EQ(Fade(0), held) << "a count of 0 holds for one step";
    // A count of n holds for n + 1 steps before the ten of the fade, so 2 gives 3 + 10 = 13.
    EXPECT_EQ(Fade(2).size(), 13u);
    EXPECT_EQ(Fade(-1, 0xFF804000u).back(), 0x00804000u) << "only alpha fades";
}

TEST(BlurRequest, ASecondBlurReplacesTheFirstInTheLayer)
{
    // The layer keeps one current request; the first action keeps fading its own.
    BlurRequestRef layer;
    CBlurFade first(Request(1.05f), -1);
    layer = first.GetRequest();
    first.Step();
    CBlurFade second(Request(1.3f), 5);
    layer = second.GetRequest();
    EXPECT_EQ(layer.get(), second.GetRequest().get());
    // The first fade still owns its request after the layer has let go of it, so it can run to its
    // end. The second is never stepped and must keep its colour.
    while (!first.Step()) {
    }
    EXPECT_EQ(first.GetRequest()->colour, 0x00FFFFFFu);
    EXPECT_EQ(layer->colour, kBlurDefaultColour) << "the drawn one is untouched";
    EXPECT_TRUE(first.IsDone());
    EXPECT_TRUE(first.Step()) << "nothing more after the tenth step";
}

} // namespace
