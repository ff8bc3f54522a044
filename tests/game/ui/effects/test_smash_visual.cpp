// The Smash visual: the pattern of cuts from the fixed seed, the shards and rays made of it, the
// crack, hold and fall states with their callbacks, and the flash ramp.
#include <cmath>

#include "game/app/game_data.h"
#include "game/ui/effects/screen_transition.h"
#include "game/ui/effects/smash_visual.h"
#include "tests/game/ui/effects/fx_fixture.h"
#include "tests/support/se_recorder.h"

namespace {

using namespace thv;

class SmashVisualTest : public fxtest::FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        CSmashVisual::RestartRandom();
    }
    void TearDown() override
    {
        CSmashVisual::RestartRandom();
        FxTest::TearDown();
    }
    static bren::CCamera Camera()
    {
        bren::CCamera camera;
        camera.SetPerspectiveFovX(0.1f, 10.0f, 60.0f, 4.0f / 3.0f);
        return camera;
    }
};

std::size_t ShardCount(const SmashPattern& p) { return p.polygons.size(); }

TEST_F(SmashVisualTest, EighteenCutsFromTheSeedGiveTheSameShardsAndRaysEveryRun)
{
    bren::CMersenneTwister a(4357u), b(4357u);
    const SmashPattern first = BuildSmashPattern(18, [&] { return a.Next(); });
    const SmashPattern second = BuildSmashPattern(18, [&] { return b.Next(); });
    EXPECT_EQ(ShardCount(first), ShardCount(second));
    EXPECT_EQ(first.cracks.size(), second.cracks.size());
    // Golden numbers of the seed.
    EXPECT_EQ(ShardCount(first), 139u);
    EXPECT_EQ(first.cracks.size(), 18u);
    // The pieces tile the square: their areas add up to 1.
    double area = 0.0;
    for (const auto& polygon : first.polygons) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const SmashPoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
            area += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
        }
    }
    EXPECT_NEAR(std::fabs(area), 1.0, 1e-4);
}

// Outputs fed in order: each cut takes four fractions and, when it makes a crack, one more.
std::function<std::uint32_t()> Feed(std::vector<std::uint32_t> outputs)
{
    auto at = std::make_shared<std::size_t>(0);
    auto list = std::make_shared<std::vector<std::uint32_t>>(std::move(outputs));
    return [at, list] { return *at < list->size() ? (*list)[(*at)++] : 0u; };
}

// What a smash breaks into: every shard's corners and throw.
std::vector<float> ShardsOf(const CSmashVisual& visual)
{
    std::vector<float> out;
    for (const CSmashShard& shard : visual.GetShards()) {
        for (const SmashVertex& v : shard.vertices)
            out.insert(out.end(), {v.x, v.y, v.z, v.u, v.v});
        out.insert(out.end(), {shard.velocity.x, shard.velocity.y, shard.velocity.z, shard.acceleration.x,
                               shard.acceleration.y, shard.acceleration.z});
    }
    return out;
}

// Each smash goes on with the generator; once restarted (as the title does for a new session),
// the next one breaks exactly as the first after start did.
TEST_F(SmashVisualTest, AfterARestartTheNextSmashBreaksAsTheFirst)
{
    ASSERT_TRUE(StartRecording());
    const std::vector<float> first = ShardsOf(CSmashVisual(SmashSetup{}));
    const std::vector<float> second = ShardsOf(CSmashVisual(SmashSetup{}));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    CSmashVisual::RestartRandom();
    EXPECT_EQ(ShardsOf(CSmashVisual(SmashSetup{})), first);
}

TEST_F(SmashVisualTest, ADegenerateCutCountsButMakesNothing)
{
    const std::uint32_t half = 0x80000000u;
    // P = (0, 0) and Q = (0, 0): skipped. Then a vertical line x = 0 through the square: two pieces.
    const SmashPattern p = BuildSmashPattern(2, Feed({half, half, half, half, half, 0x10000000u, half, 0xF0000000u, 1u}));
    EXPECT_EQ(p.polygons.size(), 2u);
    ASSERT_EQ(p.cracks.size(), 1u);
    EXPECT_NEAR(p.cracks[0][0].x, 0.0f, 1e-6f);
    // A line that misses nothing new: no cuts at all leaves the whole square.
    EXPECT_EQ(BuildSmashPattern(0, Feed({})).polygons.size(), 1u);
}

TEST_F(SmashVisualTest, AShardHasTwoFacesAndItsSidesAroundItsCentre)
{
    bren::CMersenneTwister random(1u);
    const std::vector<SmashPoint> square{{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    const CSmashShard shard(square, 0.75f, 1.0f, 1.0f, random);
    EXPECT_EQ(shard.vertices.size(), 12u * 4u - 12u);
    EXPECT_NEAR(shard.matrix._41, 0.0f, 1e-6f);
    EXPECT_NEAR(shard.radius, std::sqrt(0.25f + 0.375f * 0.375f + 0.005f * 0.005f), 1e-5f);
    EXPECT_EQ(shard.vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(shard.vertices[6].colour, 0xFF808080u);
    EXPECT_EQ(shard.vertices[12].colour, 0xFFB0B0B0u);
    // The top-left corner (-0.5, 0.5) shows the texture's top-left.
    EXPECT_FLOAT_EQ(shard.vertices[1].u, 0.0f);
    EXPECT_FLOAT_EQ(shard.vertices[1].v, 0.0f);
    EXPECT_GT(shard.velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(shard.acceleration.y, -0.002f);
}

TEST_F(SmashVisualTest, TheStatesRunCrackHoldAndFallWithTheirCallbacksOnce)
{
    ASSERT_TRUE(StartRecording());
    int starts = 0, breaks = 0;
    SmashSetup setup;
    setup.onStart = [&] { ++starts; };
    setup.onBreak = [&] { ++breaks; };
    CSmashVisual visual(setup);
    EXPECT_FALSE(visual.GetShards().empty());
    bren::CCamera camera = Camera();
    std::vector<std::uint32_t> flash;
    int crackSteps = 0;
    while (visual.GetState() == CSmashVisual::State::Crack) {
        visual.Update(camera);
        flash.push_back(visual.GetFlashAlpha());
        ++crackSteps;
        ASSERT_LE(crackSteps, 13);
    }
    EXPECT_EQ(starts, 1);
    EXPECT_GE(crackSteps, 6) << "every ray lives 6 to 12 steps";
    // The flash: 0.125, 0.25, 0.375, 0.5, then the fall from 0.5 by 1/16 a step.
    const std::vector<std::uint32_t> ramp{31, 63, 95, 127, 127, 111, 95, 79, 63, 47, 31, 15, 0};
    for (std::size_t i = 0; i < flash.size(); ++i)
        EXPECT_EQ(flash[i], ramp[i]) << i;
    int holdSteps = 0;
    while (visual.GetState() == CSmashVisual::State::Hold) {
        visual.Update(camera);
        ++holdSteps;
        ASSERT_LE(holdSteps, 7);
    }
    EXPECT_EQ(holdSteps, 6) << "hold count 5 + 1";
    EXPECT_EQ(breaks, 1);
    int fallSteps = 0;
    while (!visual.IsFinished()) {
        visual.Update(camera);
        visual.Render(camera);
        ASSERT_LE(++fallSteps, 600);
    }
    // Finished only once every shard's sphere left the frustum.
    D3DXMATRIX world;
    for (const CSmashShard& shard : visual.GetShards()) {
        D3DXMatrixMultiply(&world, &shard.matrix, &visual.GetPlane());
        EXPECT_FALSE(camera.GetFrustum().TestSphere(D3DXVECTOR3(world._41, world._42, world._43), shard.radius));
    }
    visual.Update(camera);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(breaks, 1);
}

TEST_F(SmashVisualTest, AShardThatStaysInViewKeepsTheFallGoing)
{
    ASSERT_TRUE(StartRecording());
    SmashSetup setup;
    setup.cuts = 0;
    setup.holdCount = 0;
    CSmashVisual visual(setup);
    ASSERT_EQ(visual.GetShards().size(), 1u);
    bren::CCamera camera = Camera();
    visual.Update(camera);
    EXPECT_EQ(visual.GetState(), CSmashVisual::State::Hold) << "no crack: the crack state ends at its first step";
    visual.Update(camera);
    EXPECT_EQ(visual.GetState(), CSmashVisual::State::Fall);
    // Held in place: the whole square stays in view.
    auto& shard = const_cast<CSmashShard&>(visual.GetShards()[0]);
    shard.velocity = shard.acceleration = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 50; ++i)
        visual.Update(camera);
    EXPECT_EQ(visual.GetState(), CSmashVisual::State::Fall);
}

TEST_F(SmashVisualTest, TheSmashTransitionPlaysItsSoundsOnce)
{
    ASSERT_TRUE(StartRecording("Smash=1\n"));
    CreateScreenEffects(false);
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording(std::in_place, sounds);
    CreateScreenCapture(true);
    {
        CSmashTransition smash;
        ASSERT_NE(smash.GetVisual(), nullptr);
        for (int i = 0; i < 400 && !smash.IsFinished(); ++i) {
            smash.Update();
            smash.Render();
        }
        EXPECT_TRUE(smash.IsFinished());
    }
    recording.reset();
    EXPECT_EQ(sounds, (std::vector<std::int32_t>{105, 108}));
}

} // namespace
