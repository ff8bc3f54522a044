/*
 * Checks how CSettingDeviceBuilder turns the text of setting.ini into present parameters,
 * behaviour flags, filters and preference lists. A test writes the file, then builds and loads,
 * and reads the results from the builder's public fields; no device is created. Missing, unknown
 * or out-of-range values end in a default or the nearest bound, and LoadSetting still succeeds.
 * Only a missing file makes it fail.
 */
#include <gtest/gtest.h>

#include "framework/gfx/device_builder.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;
using gfxtest::GfxTest;

// One settings text with the full outcome expected from it. All fields are checked in every row,
// so a key that disturbs an unrelated value is noticed. The name becomes part of the test's name,
// so googletest needs it to be unique and free of spaces and punctuation.
struct SettingCase {
    const char* name;
    std::string text;
    UINT width, height;
    D3DFORMAT format;
    BOOL windowed;
    UINT count, countLower;
    D3DMULTISAMPLE_TYPE multiSample;
    D3DSWAPEFFECT swap;
    UINT interval;
    DWORD flags;
};

class DisplaySettings : public GfxTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DisplaySettings, PresentParameters)
{
    const SettingCase& c = GetParam();
    // Must come before LoadSetting, which fails when there is no file.
    WriteSettings(c.text);
    CSettingDeviceBuilder b(nullptr, "setting.ini");
    ASSERT_TRUE(b.LoadSetting());
    const D3DPRESENT_PARAMETERS& p = b.presentParameters;
    EXPECT_EQ(p.BackBufferWidth, c.width);
    EXPECT_EQ(p.BackBufferHeight, c.height);
    // Only a bit depth of 32 gives X8R8G8B8 in these rows; 24 ends in the 16-bit format like the
    // default.
    EXPECT_EQ(p.BackBufferFormat, c.format);
    // A Windowed key outranks ScreenMode: "off" keeps full screen although the mode word says
    // window.
    EXPECT_EQ(p.Windowed, c.windowed);
    EXPECT_EQ(p.BackBufferCount, c.count);
    // Kept on the builder because Direct3D's present parameters have no field for it.
    EXPECT_EQ(b.BackBufferCountLower, c.countLower);
    // Direct3D allows multisampling only with the discard swap effect, so copy and flip force the
    // type back to 0.
    EXPECT_EQ(p.MultiSampleType, c.multiSample);
    EXPECT_EQ(p.SwapEffect, c.swap);
    // 0x80000000 is D3DPRESENT_INTERVAL_IMMEDIATE, used for a full-screen copy. Direct3D 8 wants
    // the default interval, 0, in a window.
    EXPECT_EQ(p.FullScreen_PresentationInterval, c.interval);
    EXPECT_EQ(b.behaviorFlags, c.flags);
}

// Sizes are raised to a lowest value: width 200 becomes 320, or 800 when the file sets its own
// minimum. Numbers may be hexadecimal, so 0x258 is 600. The back buffer count is held to 1 to 3,
// so 0 gives 1 and 7 gives 3. The lower count is held between 1 and that result: 3 with a count of
// 2 gives 2. In the last row, 0x6 is D3DCREATE_FPU_PRESERVE (0x2) with D3DCREATE_MULTITHREADED
// (0x4).
INSTANTIATE_TEST_SUITE_P(
    Gfx, DisplaySettings,
    ::testing::Values(
        SettingCase{"Defaults", "[Other]\nx=1\n", 640, 480, D3DFMT_R5G6B5, FALSE, 1, 1, 0, 1, 0, 0},
        SettingCase{"LowestWidthWins", "[CurrentSetting]\nScreenWidth=200\nScreenHeight=0x258\n", 320, 600,
                    D3DFMT_R5G6B5, FALSE, 1, 1, 0, 1, 0, 0},
        SettingCase{"OwnLowestSize", "[CurrentSetting]\nScreenWidth=200\nLowestScreenWidth=800\nLowestScreenHeight=600\n",
                    800, 600, D3DFMT_R5G6B5, FALSE, 1, 1, 0, 1, 0, 0},
        SettingCase{"BitDepth24Is16", "[CurrentSetting]\nBitDepth=24\n", 640, 480, D3DFMT_R5G6B5, FALSE, 1, 1, 0, 1,
                    0, 0},
        SettingCase{"BitDepth32", "[CurrentSetting]\nBitDepth=32\n", 640, 480, D3DFMT_X8R8G8B8, FALSE, 1, 1, 0, 1, 0,
                    0},
        SettingCase{"WindowedDecidesOverScreenMode", "[CurrentSetting]\nWindowed=off\nScreenMode=window\n", 640, 480,
                    D3DFMT_R5G6B5, FALSE, 1, 1, 0, 1, 0, 0},
        SettingCase{"ScreenModeWord", "[CurrentSetting]\nScreenMode=WIN\n", 640, 480, D3DFMT_R5G6B5, TRUE, 1, 1, 0, 1,
                    0, 0},
        SettingCase{"MultiSampleWithDiscard", "[CurrentSetting]\nMultiSample=true\n", 640, 480, D3DFMT_R5G6B5, FALSE,
                    1, 1, 2, 1, 0, 0},
        SettingCase{"CopyEndsMultiSampling", "[CurrentSetting]\nSwapEffect=D3DSWAPEFFECT_COPY\nMultiSample=true\n", 640,
                    480, D3DFMT_R5G6B5, FALSE, 1, 1, 0, 3, 0x80000000u, 0},
        SettingCase{"WindowedCopyHasIntervalZero",
                    "[CurrentSetting]\nSwapEffect=D3DSWAPEFFECT_COPY\nMultiSample=true\nWindowed=true\n", 640, 480,
                    D3DFMT_R5G6B5, TRUE, 1, 1, 0, 3, 0, 0},
        SettingCase{"FlipKeepsInterval", "[CurrentSetting]\nSwapEffect=D3DSWAPEFFECT_FLIP\nMultiSample=1\n", 640, 480,
                    D3DFMT_R5G6B5, FALSE, 1, 1, 0, 2, 0, 0},
        SettingCase{"LowerCaseFlipIsDiscard", "[CurrentSetting]\nSwapEffect=d3dswapeffect_flip\nMultiSample=1\n", 640,
                    480, D3DFMT_R5G6B5, FALSE, 1, 1, 2, 1, 0, 0},
        SettingCase{"CountZeroIsOne", "[DeviceBehavior]\nBackBufferCount=0\n", 640, 480, D3DFMT_R5G6B5, FALSE, 1, 1,
                    0, 1, 0, 0},
        SettingCase{"CountSevenIsThree", "[DeviceBehavior]\nBackBufferCount=7\nBackBufferCountLower=0\n", 640, 480,
                    D3DFMT_R5G6B5, FALSE, 3, 1, 0, 1, 0, 0},
        SettingCase{"LowerBoundedByCount", "[DeviceBehavior]\nBackBufferCount=2\nBackBufferCountLower=3\n", 640, 480,
                    D3DFMT_R5G6B5, FALSE, 2, 2, 0, 1, 0, 0},
        SettingCase{"BehaviourWords",
                    "[DeviceBehavior]\nFpuPreserve=Enable\nMultiThreaded=valid\nPureDevice=no\n", 640, 480,
                    D3DFMT_R5G6B5, FALSE, 1, 1, 0, 1, 0, 0x6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GfxTest, ListsFiltersBorderAndShaderVersion)
{
    WriteSettings("[CurrentSetting]\nMinFilter=D3DTEXF_LINEAR\nMagFilter=bogus\nTextureLessenBorder=512\n"
                  "[MultiSampleType]\nType03=D3DMULTISAMPLE_4_SAMPLES\nType01=nonsense\n"
                  "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat42=D3DFMT_D16\n"
                  "[DeviceBehavior]\nBackBufferLockEnable=yes\n"
                  "[QueryCaps]\nVertexShaderVersion=1.1\n");
    CSettingDeviceBuilder b(nullptr, "setting.ini");
    ASSERT_TRUE(b.LoadSetting());
    EXPECT_EQ(b.minFilter, D3DTEXF_LINEAR);
    // A filter name that is present but unknown gives none, whereas a missing MagFilter key gives
    // point, as the next test shows.
    EXPECT_EQ(b.magFilter, D3DTEXF_NONE);
    EXPECT_EQ(b.mipFilter, D3DTEXF_NONE);
    EXPECT_EQ(b.textureLessenBorder, 512u);
    // Entries follow their key numbers, not their order in the file, so Type01 comes before
    // Type03. An unknown name stays in the list as 0 and unused numbers leave no gap.
    EXPECT_EQ(b.multiSamplePreferences, (std::vector<D3DMULTISAMPLE_TYPE>{0, 4}));
    EXPECT_EQ(b.depthStencilPreferences, (std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D16}));
    EXPECT_EQ(b.presentParameters.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(b.vertexShaderVersion, D3DVS_VERSION(1, 1));
}

TEST_F(GfxTest, DefaultsOfAnEmptySectionAndBadValues)
{
    WriteSettings("[CurrentSetting]\nTextureLessenBorder=lots\n[QueryCaps]\nVertexShaderVersion=2\n");
    CSettingDeviceBuilder b(nullptr, "setting.ini");
    ASSERT_TRUE(b.LoadSetting());
    EXPECT_EQ(b.textureLessenBorder, 0xFFFFFFFFu);
    // A version without a minor part is not read as 2.0; both parts become 0, as in
    // D3DVS_VERSION(0, 0).
    EXPECT_EQ(b.vertexShaderVersion, 0xFFFE0000u);
    EXPECT_EQ(b.minFilter, D3DTEXF_POINT);
    EXPECT_EQ(b.magFilter, D3DTEXF_POINT);
    EXPECT_TRUE(b.multiSamplePreferences.empty());
}

TEST_F(GfxTest, MissingSettingsFileFailsToLoad)
{
    CSettingDeviceBuilder b(nullptr, "setting.ini");
    EXPECT_FALSE(b.LoadSetting());
}

} // namespace
