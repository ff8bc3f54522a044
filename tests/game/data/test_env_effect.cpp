/*
 * Tests the environment effect that a text descriptor selects, in practice snow or an object that
 * stands for no effect. Parsing tests compare the type and parameters of the result. The others
 * step a snow effect with a list of viewers and read the scene's journal of spawned effects, which
 * has to be switched on first. The snow effect keeps one counter per viewer id between steps, so
 * the order and number of Step calls decide when a burst comes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/core/random.h"
#include "game/world/env_effect.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

using thv::CSnowEnvEffect;
using thv::CSnowParams;

// A viewer that stands still: it hands back what it was built with. Its reference point carries
// only a height.
class Viewer : public thv::CViewer {
public:
    Viewer(std::uint32_t id, D3DXVECTOR3 position, D3DXVECTOR3 facing, float height)
        : id_(id), position_(position), facing_(facing), height_(height) {}
    std::uint32_t GetViewerId() const override { return id_; }
    void GetTransform(D3DXVECTOR3& position, D3DXVECTOR3& facing) const override
    {
        position = position_;
        facing = facing_;
    }
    D3DXVECTOR3 GetReferencePoint() const override { return D3DXVECTOR3(0.0f, height_, 0.0f); }

private:
    std::uint32_t id_;
    D3DXVECTOR3 position_, facing_;
    float height_;
};

// The position is at height 100 and the reference point at 5, so a test can tell which one the
// effect used. The viewer faces along +z, and the handle takes over the new object.
bren::ref_object<thv::CViewer> MakeViewer(std::uint32_t id, float x = 0.0f, float z = 0.0f)
{
    return bren::ref_object<thv::CViewer>(new Viewer(id, D3DXVECTOR3(x, 100.0f, z), D3DXVECTOR3(0, 0, 1), 5.0f));
}

class EnvEffectTest : public tablestest::StartTablesTest {
protected:
    static std::unique_ptr<thv::CEnvEffect> Parse(const std::string& text)
    {
        return std::unique_ptr<thv::CEnvEffect>(thv::ParseEnvEffect(text));
    }
    // Null when the effect is not snow; the effect itself stays with the caller.
    static const CSnowEnvEffect* Snow(const std::unique_ptr<thv::CEnvEffect>& e)
    {
        return dynamic_cast<const CSnowEnvEffect*>(e.get());
    }
};

TEST_F(EnvEffectTest, DescriptorsAndTheirParameters)
{
    // In order: effect number, interval, count per burst, height offset, nearest and farthest
    // distance, smallest and largest scale.
    const CSnowParams full{120, 30, 8, 4.5f, 2.0f, 10.0f, 0.8f, 1.2f};
    const struct {
        const char* text;
        bool snow;
        CSnowParams params;
    } cases[] = {
        {"snow(120, 30, 8, 4.5, 2, 10, 0.8, 1.2)", true, full},
        {"snow 120 30 8 4.5 2 10 0.8 1.2", true, full},
        {"  snow\t0x78,30 ,8,4.5,2,10,0.8,1.2)  ", true, full},
        {"snow(7)", true, {7, 0, 0, 0, 0, 0, 0, 0}},        // missing parameters read 0
        {"snow(x, 3, y, 1.5)", true, {0, 3, 0, 1.5f, 0, 0, 0, 0}}, // so do unreadable ones
        {"snow", true, {}},
        {"Snow(120, 30, 8)", false, {}},
        {"rain(120, 30, 8)", false, {}},
        {"", false, {}},
        {" ( , ) ", false, {}},
    };
    // The descriptors show that brackets, commas, blanks and tabs all merely separate, that 0x78
    // reads as 120, and that the word snow is case-sensitive. An unreadable parameter still takes
    // up its place: in snow(x, 3, y, 1.5) the 3 stays the interval.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto effect = Parse(c.text);
        ASSERT_NE(effect, nullptr);
        // Unknown or empty descriptors give a real object, not null, so a caller can step the
        // result without a check.
        if (!c.snow) {
            EXPECT_NE(dynamic_cast<thv::CNoEnvEffect*>(effect.get()), nullptr);
            continue;
        }
        ASSERT_NE(Snow(effect), nullptr);
        EXPECT_EQ(Snow(effect)->GetParams(), c.params);
    }
}

TEST_F(EnvEffectTest, SwitchedOffEffectsGiveTheNoEffectObject)
{
    UseSettings("EnvEffect=false\n");
    EXPECT_NE(dynamic_cast<thv::CNoEnvEffect*>(Parse("snow(1, 2, 3)").get()), nullptr);
    UseSettings("EnvEffect=true\n");
    EXPECT_NE(Snow(Parse("snow(1, 2, 3)")), nullptr);
}

TEST_F(EnvEffectTest, BurstOnTheFirstStepThenEveryInterval)
{
    CSnowEnvEffect snow({5, 30, 2, 0, 1, 1, 1, 1});
    thv::CScene scene;
    scene.KeepEffectJournal(true);
    const thv::CViewerList viewers = {MakeViewer(1), bren::ref_object<thv::CViewer>()};
    std::vector<int> bursts;
    // 61 steps are just enough for a third burst at 1 + 2 * 30.
    for (int step = 1; step <= 61; ++step) {
        const std::size_t before = scene.GetSpawnedEffects().size();
        snow.Step(scene, viewers);
        if (scene.GetSpawnedEffects().size() != before) {
            // Two spawns come from the one real viewer with a burst count of 2.
            EXPECT_EQ(scene.GetSpawnedEffects().size() - before, 2u);
            bursts.push_back(step);
        }
    }
    EXPECT_EQ(bursts, (std::vector<int>{1, 31, 61}));
    EXPECT_EQ(snow.GetCounterCount(), 1u); // the empty handle is skipped

    // Interval 0 or less bursts every frame; burst count 0 spawns nothing.
    thv::CScene every;
    every.KeepEffectJournal(true);
    // Both effects step into the same scene, so the four spawns after four steps must come from
    // this one alone.
    CSnowEnvEffect always({5, 0, 1, 0, 1, 1, 1, 1});
    CSnowEnvEffect quiet({5, 0, 0, 0, 1, 1, 1, 1});
    for (int step = 0; step < 4; ++step) {
        always.Step(every, viewers);
        quiet.Step(every, viewers);
    }
    EXPECT_EQ(every.GetSpawnedEffects().size(), 4u);
}

TEST_F(EnvEffectTest, SpawnsAroundTheViewerAtItsReferenceHeight)
{
    thv::CScene scene;
    scene.KeepEffectJournal(true);
    CSnowEnvEffect snow({77, 10, 50, 2.0f, 3.0f, 6.0f, 0.5f, 1.5f});
    snow.Step(scene, {MakeViewer(1, 10.0f, 20.0f)});
    ASSERT_EQ(scene.GetSpawnedEffects().size(), 50u);
    for (const auto& e : scene.GetSpawnedEffects()) {
        EXPECT_EQ(e.number, 77u);
        EXPECT_EQ(e.direction, D3DXVECTOR3(0, 0, 1));
        EXPECT_FLOAT_EQ(e.position.y, 7.0f); // reference height 5 + offset 2, not the position's 100
        // Offsets are taken from the viewer's own x and z, 10 and 20.
        const float dx = e.position.x - 10.0f;
        const float dz = e.position.z - 20.0f;
        const float distance = std::sqrt(dx * dx + dz * dz);
        EXPECT_GE(distance, 3.0f - 1e-4f);
        EXPECT_LE(distance, 6.0f + 1e-4f);
        // The viewer faces +z, so dz is distance times the cosine of the angle to the facing. The
        // small margin absorbs float rounding.
        EXPECT_GE(dz, distance * std::cos(80.0f * 3.14159265f / 180.0f) - 1e-4f); // within 80 degrees of facing
        EXPECT_GE(e.scale, 0.5f);
        EXPECT_LE(e.scale, 1.5f);
    }
}

TEST_F(EnvEffectTest, TwoDrawsPerSpawnWithAFixedScaleThreeWithARange)
{
    // Equal scale limits save the third draw, so four spawns use 8 numbers or 12.
    for (const auto& [scaleMax, draws] : {std::pair{1.0f, 2u}, std::pair{2.0f, 3u}}) {
        SCOPED_TRACE(draws);
        CSnowEnvEffect snow({1, 30, 4, 0, 1, 2, 1.0f, scaleMax});
        thv::CScene scene;
        scene.KeepEffectJournal(true);
        bren::SeedRandom(99);
        snow.Step(scene, {MakeViewer(1)});
        // A second twister with the same seed skips the expected draws. The next numbers agree
        // only if the effect used exactly that many, so an extra draw in the spawn code fails
        // here.
        bren::CMersenneTwister reference(99);
        for (unsigned i = 0; i < 4 * draws; ++i)
            reference.Next();
        EXPECT_EQ(bren::GetRandom().Next(), reference.Next());
        if (draws == 2) {
            for (const auto& e : scene.GetSpawnedEffects())
                EXPECT_EQ(e.scale, 1.0f);
        }
    }
}

TEST_F(EnvEffectTest, CountersFollowViewerIdsAndDropAbsentViewers)
{
    // With interval 3, a viewer bursts on its 1st step and again on its 4th.
    CSnowEnvEffect snow({1, 3, 1, 0, 1, 1, 1, 1});
    thv::CScene scene;
    scene.KeepEffectJournal(true);
    auto spawned = [&] { return scene.GetSpawnedEffects().size(); };
    snow.Step(scene, {MakeViewer(1), MakeViewer(2)}); // both burst
    EXPECT_EQ(spawned(), 2u);
    // A new object with viewer 1's id keeps its counter; viewer 2 is gone and dropped.
    snow.Step(scene, {MakeViewer(1)});
    EXPECT_EQ(spawned(), 2u);
    EXPECT_EQ(snow.GetCounterCount(), 1u);
    // Seen again, viewer 2 is new: it bursts at once.
    snow.Step(scene, {MakeViewer(1), MakeViewer(2)});
    EXPECT_EQ(spawned(), 3u);
    // Viewer 2 is only on its second step since it came back and stays quiet, so the total rises
    // by one.
    snow.Step(scene, {MakeViewer(1), MakeViewer(2)}); // viewer 1's third step: its next burst
    EXPECT_EQ(spawned(), 4u);
}

} // namespace
