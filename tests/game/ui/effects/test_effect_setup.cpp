// The start-up of the screen effects on the recording device: the log block, the blocks
// registered per switch, an effect the device refuses switched off for the run, the light block
// left out of the Smash check, and the "bloom" texture-description condition.
#include "framework/gfx/tml.h"
#include "framework/io/stream.h"
#include "game/ui/effects/screen_effect_blocks.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/views/scene_view.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;

class EffectSetupTest : public fxtest::FxTest {
protected:
    // Runs the start-up step; the log it wrote and the number of objects it registered.
    std::string StartUpEffects(std::size_t* registered = nullptr)
    {
        const std::size_t before = bren::CD3D8::GetInstance().managedObjects.size();
        const std::size_t mark = Mark();
        SetUpScreenEffects();
        if (registered)
            *registered = bren::CD3D8::GetInstance().managedObjects.size() - before;
        return LogSince(mark);
    }

    // The colour source the "bloom" condition picks in a description.
    std::string BloomColour()
    {
        const std::string text = "<tml><color src=\"plain.bmp\"/><if name=\"bloom\"><color src=\"glow.bmp\"/></if></tml>";
        bren::CMemoryStream s(text.data(), DWORD(text.size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED);
        bren::CTml tml;
        EXPECT_TRUE(tml.Parse(s, "c.tml"));
        return tml.colorSource;
    }
};

TEST_F(EffectSetupTest, AllOnAndSupported)
{
    ASSERT_TRUE(StartRecording()) << Log();
    std::size_t registered = 0;
    EXPECT_EQ(StartUpEffects(&registered), "ScreenEffect State {\n\tBlur:ok\n\tBloom:ok\n\tSmash:ok\n}\n");
    EXPECT_EQ(registered, 10u);
    EXPECT_TRUE(State().bloom && State().blur && State().smash);
    EXPECT_TRUE(IsBloomSupported() && IsBlurSupported() && IsSmashSupported());
    EXPECT_TRUE(IsSceneTargetSupported());
    EXPECT_EQ(BloomColour(), "glow.bmp");
}

TEST_F(EffectSetupTest, AllOffRegistersNothing)
{
    ASSERT_TRUE(StartRecording("Bloom=false\nBlur=false\nSmash=false\n")) << Log();
    std::size_t registered = 1;
    EXPECT_EQ(StartUpEffects(&registered), "ScreenEffect State {\n\tBlur:off\n\tBloom:off\n\tSmash:off\n}\n");
    EXPECT_EQ(registered, 0u);
    EXPECT_FALSE(IsBloomSupported() || IsBlurSupported() || IsSmashSupported());
    EXPECT_FALSE(IsSceneTargetSupported());
    EXPECT_EQ(BloomColour(), "plain.bmp");
}

TEST_F(EffectSetupTest, ARefusedBloomProbeSwitchesBloomAndTheSceneTargetOff)
{
    ASSERT_TRUE(StartRecording()) << Log();
    // The second target made is Bloom's 128 x 128 probe (Blur's comes first).
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1, 1);
    const std::string log = StartUpEffects();
    // The refused texture is reported where it happens, inside the block.
    EXPECT_EQ(log.rfind("ScreenEffect State {\n\tBlur:ok\n", 0), 0u) << log;
    EXPECT_NE(log.find("Failed CreateTexture 128x128 D3DFMT_X8R8G8B8"), std::string::npos) << log;
    EXPECT_NE(log.find("\tBloom:invalid\n\tSmash:ok\n}\n"), std::string::npos) << log;
    EXPECT_FALSE(State().bloom);
    EXPECT_TRUE(State().blur && State().smash);
    EXPECT_FALSE(IsSceneTargetSupported());
    EXPECT_EQ(BloomColour(), "plain.bmp");
    SetUpScreenEffectHolders();
    EXPECT_FALSE(GetScreenEffects().HasTarget());
    EXPECT_FALSE(GetBloomFilter().HasTargets());
    EXPECT_TRUE(GetScreenCapture().HasTarget());
}

TEST_F(EffectSetupTest, AFailingLightBlockLeavesSmashOk)
{
    setup_.profile.caps.MaxTextureBlendStages = 1;
    ASSERT_TRUE(StartRecording()) << Log();
    const std::string log = StartUpEffects();
    EXPECT_NE(log.find("dxerr:0x8876086a\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tSmash:ok\n"), std::string::npos) << log;
    EXPECT_FALSE(CSmashLightBlock().IsValid());
    EXPECT_TRUE(State().smash);
}

TEST_F(EffectSetupTest, AnUnrecordableBlockMakesItsEffectInvalid)
{
    ASSERT_TRUE(StartRecording()) << Log();
    Script().stateCalls = true;
    // The first state set at start-up is the copy block's, which Blur needs.
    Script().Fail("SetRenderState", D3DERR_CONFLICTINGRENDERSTATE);
    const std::string log = StartUpEffects();
    EXPECT_NE(log.find("\tBlur:invalid\n\tBloom:ok\n\tSmash:ok\n"), std::string::npos) << log;
    EXPECT_FALSE(State().blur);
}

TEST_F(EffectSetupTest, TheCopyBlockIsRegisteredForBloomOrBlurAlone)
{
    const struct {
        const char* settings;
        bool copy;
    } cases[] = {
        {"Blur=false\nSmash=false\n", true},
        {"Bloom=false\nSmash=false\n", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(StartRecording(c.settings)) << Log();
        StartUpEffects();
        EXPECT_EQ(CCopyBlock().IsValid(), c.copy) << c.settings;
        EXPECT_FALSE(CSmashBaseBlock().IsValid()) << c.settings;
        TearDown();
        FxTest::SetUp();
    }
}

} // namespace
