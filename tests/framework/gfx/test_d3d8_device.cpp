/*
 * Runs the Direct3D 8 wrapper against a recording backend and checks what it logs, which calls it
 * makes and what state it ends in. Most tests adjust the device profile or script failures, start
 * the device from a settings file and then read the log from a mark onwards. The order matters:
 * profile, scripted failures and extension hooks have to be in place before the start. CD3D8 is a
 * single shared object, so a test that starts it twice terminates it in between. The checks follow
 * the device's life from creation and format choice through buffers and textures to loss, reset
 * and presenting.
 */
#include <gtest/gtest.h>

#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_names.h"
#include "framework/gfx/dynamic_buffer.h"
#include "platform/win32/fpu.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;
using gfxtest::GfxTest;
using platform::d3d::NamedProfile;

// A do-nothing managed resource that counts its restore calls, so a test can see how often
// start-up or a reset called it.
class Holder final : public CD3DResource {
public:
    explicit Holder(std::uint32_t key) : CD3DResource(key) {}
    void OnRestore() override { ++restores; }
    int restores = 0;
};

// Builds the sixteen lines of the FPU block from the control word as it is now, lowest bit first
// and the bit number padded to two places. The word depends on the process, so it cannot be a
// fixed string. The test builds its expected text after the start, to read the word that the start
// left behind.
std::string FpuLines()
{
    std::string s;
    const WORD cw = GetFpuControlWord();
    for (int bit = 0; bit < 16; ++bit)
        s += FormatString("\t\t%2d:%d\n", bit, (cw >> bit) & 1);
    return s;
}

TEST_F(GfxTest, InitializeWritesItsStepsAndFormatLists)
{
    // The hook has to be set before the start, which calls it while registering state blocks. Its
    // two resources produce the lines "0:ok" and "1:ok"; the fixture's TearDown puts the
    // extensions back.
    CD3D8::Extensions().makeStateBlocks = [] {
        return std::vector<ref_object<CD3DResource>>{ref_object<CD3DResource>(new Holder(0)),
                                                     ref_object<CD3DResource>(new Holder(1))};
    };
    ASSERT_TRUE(Start());
    // The whole text is compared, so a changed step, order or indent shows up here. Opaque, alpha
    // and colour key list three formats each: normal, reduced and compressed. This profile shows
    // no compressed ones, and the third entry repeats the second.
    const std::string expected = "CD3D8::Initialize:220 {\n"
                                 "\tRegist DeviceBuilder ... done.\n"
                                 "\tDirect3DCreate8 ... done.\n"
                                 "\tEnumMode ... done.\n"
                                 "\tDeviceBuilder::CreateDevice {\n"
                                 "\t\tDevice was correctly initialized.\n"
                                 "\t}\n"
                                 "\tResetDevice {\n"
                                 "\t\tDevice is available.\n"
                                 "\t}\n"
                                 "\tFPUCW {\n" +
                                 FpuLines() +
                                 "\t}\n"
                                 "\tGetDeviceCaps ... done.\n"
                                 "\tGetCreationParameters ... done.\n"
                                 "\tDeviceBuilder::CheckDeviceCaps {\n"
                                 "\t\tMag:D3DTEXF_POINT\n"
                                 "\t\tMin:D3DTEXF_POINT\n"
                                 "\t\tMip:D3DTEXF_NONE\n"
                                 "\t\tTextureLessenBorder:4294967295\n"
                                 "\t\tGeometryPool:D3DPOOL_MANAGED\n"
                                 "\t}\n"
                                 "\tEnumTextureFormats {\n"
                                 "\t\tOpaque {\n\t\t\tD3DFMT_X8R8G8B8\n\t\t\tD3DFMT_R5G6B5\n\t\t\tD3DFMT_R5G6B5\n\t\t}\n"
                                 "\t\tAlpha {\n\t\t\tD3DFMT_A8R8G8B8\n\t\t\tD3DFMT_A4R4G4B4\n\t\t\tD3DFMT_A4R4G4B4\n\t\t}\n"
                                 "\t\tColorKey {\n\t\t\tD3DFMT_A8R8G8B8\n\t\t\tD3DFMT_A1R5G5B5\n\t\t\tD3DFMT_A1R5G5B5\n\t\t}\n"
                                 "\t\tText {\n\t\t\tD3DFMT_A4R4G4B4\n\t\t}\n"
                                 "\t}\n"
                                 "\tRegist StateBlocks {\n"
                                 "\t\t0:ok\n"
                                 "\t\t1:ok\n"
                                 "\t}\n"
                                 "\tRegist VertexShaders {\n"
                                 "\t}\n"
                                 "\tInitialize:DynamicVB ... done.\n"
                                 "\tInitialize:DynamicIB ... done.\n"
                                 "\tDynamicBufferSize {\n"
                                 "\t\tVB:20000\n"
                                 "\t\tIB:60000\n"
                                 "\t}\n"
                                 "\tInitialize:RenderMgr ... done.\n"
                                 "\tInitialize:TextureMgr ... done.\n"
                                 "\tInitialize:SpriteMgr ... done.\n"
                                 "}\n";
    EXPECT_EQ(Log(), expected);
    CD3D8& d3d = CD3D8::GetInstance();
    EXPECT_EQ(d3d.managedObjects.size(), 2u);
    // Start-up itself calls OnRestore once on each managed object, so a resource must be able to
    // build its device data there and not just after a reset.
    EXPECT_EQ(static_cast<Holder*>(d3d.managedObjects[0].get())->restores, 1);
    EXPECT_EQ(GetMessageBoxHook(), &D3D8MessageBoxHook);
    EXPECT_EQ(d3d.GetBackBufferWidth(), 640u);
    EXPECT_EQ(d3d.builder->presentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
}

TEST_F(GfxTest, TerminateTakesEverythingDownOnceThenOnlySaysSo)
{
    ASSERT_TRUE(Start());
    // The mark leaves out the start-up lines, so the comparison covers the shutdown alone. The
    // steps are logged from the state blocks down to the interfaces, which go after the objects
    // made through them.
    const std::size_t mark = Mark();
    CD3D8& d3d = CD3D8::GetInstance();
    d3d.Terminate();
    EXPECT_EQ(LogSince(mark), "CD3D8::Terminate {\n"
                              "\tClear:StateBlock ... done.\n"
                              "\tClear:DynamicVB ... done.\n"
                              "\tClear:DynamicIB ... done.\n"
                              "\tClear:Text ... done.\n"
                              "\tClear:RenderToSurface ... done.\n"
                              "\tClear:Sprite ... done.\n"
                              "\tClear:Texture {\n"
                              "\t}\n"
                              "\tClear:RenderMgr ... done.\n"
                              "\tClear:ManagedObjects ... done.\n"
                              "\tClear:ManagedResources ... done.\n"
                              "\tClear:Interfaces ... done.\n"
                              "\tClear:InnerState ... done.\n"
                              "}\n");
    EXPECT_FALSE(d3d.IsInitialized());
    EXPECT_TRUE(d3d.builder.empty());
    EXPECT_TRUE(d3d.opaqueFormats.empty());
    EXPECT_EQ(d3d.geometryPool, D3DPOOL_MANAGED);
    EXPECT_EQ(RegisteredResourceCount(), 0u);
    EXPECT_NE(GetMessageBoxHook(), &D3D8MessageBoxHook);
    // A second Terminate must find nothing to release and return after one line. Failed starts
    // depend on this, because they call Terminate even when nothing was set up.
    const std::size_t second = Mark();
    d3d.Terminate();
    EXPECT_EQ(LogSince(second), "CD3D8::Terminate {\nCD3D8::Terminate already Terminated\n}\n");
}

// A builder that remembers the result word it reported.
class CapturingBuilder final : public CSettingDeviceBuilder {
public:
    CapturingBuilder() : CSettingDeviceBuilder(nullptr, "setting.ini") {}
    // Keeps the word and then lets the base class write its lines as usual, so one run can check
    // both the number and the text.
    bool Report(DWORD r, CDeviceReporter* reporter) override
    {
        result = r;
        return CSettingDeviceBuilder::Report(r, reporter);
    }
    HRESULT CheckBehaviorFlags(const D3DCAPS8*, DWORD) override { return veto ? E_FAIL : S_OK; }
    // The start value differs from every result in the table, so a Report that was not called
    // cannot pass for a success, whose word is 0.
    DWORD result = 0xDEADBEEF;
    bool veto = false;
};

struct CreationCase {
    const char* name;
    std::string settings; // empty: no settings file
    std::string profile;
    // Zero keeps the profile's desktop size. Any other width also sets the height to three
    // quarters of it, so 200 gives a desktop of 200 by 150.
    UINT desktopWidth;
    bool veto;
    int createFailures; // CreateDevice calls that fail
    DWORD result;
    bool ok;
    std::string reportLines;
};

class CreationResults : public GfxTest, public ::testing::WithParamInterface<CreationCase> {};

// Each row starts the device with its own settings, profile and scripted failures. It then
// compares the return value, the result word and the lines inside the CreateDevice block of the
// log.
TEST_P(CreationResults, ResultWordAndReportLines)
{
    const CreationCase& c = GetParam();
    if (!c.settings.empty())
        WriteSettings(c.settings);
    setup_.profile = NamedProfile(c.profile);
    if (c.desktopWidth) {
        setup_.profile.desktop.Width = c.desktopWidth;
        setup_.profile.desktop.Height = c.desktopWidth * 3 / 4;
    }
    if (c.createFailures)
        Script().Fail("CreateDevice", D3DERR_NOTAVAILABLE, 0, c.createFailures);
    platform::d3d::InstallRecordingBackend(setup_);
    auto* b = new CapturingBuilder;
    // The veto makes the builder refuse every set of behaviour flags, so creation ends without any
    // flags to try.
    b->veto = c.veto;
    const ref_object<DeviceBuilder> held(b); // a failed start releases CD3D8's reference
    const bool ok = CD3D8::GetInstance().Initialize(held, D3D_SDK_VERSION);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(b->result, c.result);
    const std::string log = Log();
    // The opening line is 31 characters long with its tab and line feed, so adding 31 lands on the
    // first report line. The block ends at the next tab followed by a closing brace. Changing the
    // opening text means changing the 31 as well.
    const std::size_t open = log.find("\tDeviceBuilder::CreateDevice {\n");
    ASSERT_NE(open, std::string::npos);
    const std::size_t close = log.find("\t}", open);
    EXPECT_EQ(log.substr(open + 31, close - open - 31), c.reportLines);
}

// Ends inside [CurrentSetting], so a test that appends "MultiSample=true" extends that section,
// while text that begins with a bracket opens another one.
const std::string kFull = "[CurrentSetting]\nScreenWidth=800\nScreenHeight=600\nBitDepth=32\n";

// In the result words, every row that fails has bit 0 set and logs "Fatal", with one more bit for
// the cause: 0x41 is the settings, 0x05 the display mode, 0x09 the depth format. FinalLadder loses
// one attempt and still starts, with bit 1 set and "Defect" in the log. The two 1600 by 1200 rows
// differ in the desktop: the normal one serves as a fallback with result 0, while one 200 wide is
// too small.
INSTANTIATE_TEST_SUITE_P(
    Gfx, CreationResults,
    ::testing::Values(
        CreationCase{"NoSettingsFile", "", "desktop32", 0, false, 0, 0x41, false,
                     "\t\tDetect Fatal Error CreateDevice\n\t\tFailed LoadSetting\n\t\tfailure\n"},
        CreationCase{"NoModeAndDesktopTooSmall", "[CurrentSetting]\nScreenWidth=1600\nScreenHeight=1200\n",
                     "desktop32", 200, false, 0, 0x05, false,
                     "\t\tDetect Fatal Error CreateDevice\n\t\tNotFound DisplayMode\n\t\tfailure\n"},
        CreationCase{"UnsupportedDepth", kFull + "[DepthStencilFormat]\nFormat00=D3DFMT_D32\n", "desktop32", 0,
                     false, 0, 0x09, false,
                     "\t\tDetect Fatal Error CreateDevice\n\t\tNotFound DepthStencilFormat\n\t\tfailure\n"},
        CreationCase{"VetoedBehaviour", kFull, "desktop32", 0, true, 0, 0x81, false,
                     "\t\tDetect Fatal Error CreateDevice\n\t\tFailed Invalid BehaviorFlag\n\t\tfailure\n"},
        CreationCase{"EveryAttemptFails", kFull, "desktop32", 0, false, 100, 0x11, false,
                     "\t\tFailed CreateDevice 1:0x8876086a\n\t\tFailed CreateDevice 3:0x8876086a\n"
                     "\t\tDetect Fatal Error CreateDevice\n\t\tFailed CreateDevice\n\t\tfailure\n"},
        CreationCase{"FinalLadder", kFull, "desktop32", 0, false, 1, 0x80000002, true,
                     "\t\tFailed CreateDevice 1:0x8876086a\n\t\tDetect Defect Error CreateDevice\n"
                     "\t\tDevice was correctly initialized.\n"},
        CreationCase{"ModeMissingFallsBackToDesktop", "[CurrentSetting]\nScreenWidth=1600\nScreenHeight=1200\n",
                     "desktop32", 0, false, 0, 0, true, "\t\tDevice was correctly initialized.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GfxTest, MultiSampleNotInListKeepsTwoSamplesOrFallsBack)
{
    const std::string settings = kFull + "MultiSample=true\n[MultiSampleType]\nType03=D3DMULTISAMPLE_8_SAMPLES\n";
    // The settings ask for eight samples. A device that offers two gets two, reported as a defect
    // and not as a failure. In the second half it offers just four, and the start goes on without
    // multisampling, so four is not picked as the nearest match.
    setup_.profile.multiSampleTypes = {2};
    ASSERT_TRUE(Start(settings));
    EXPECT_EQ(builder_->presentParameters.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_NE(Log().find("\t\tDetect Defect Error CreateDevice\n\t\tNotFound MultiSampleType\n"
                         "\t\tDevice was correctly initialized.\n"),
              std::string::npos);
    // The first device has to be gone before the same shared object can be started with the
    // changed profile.
    CD3D8::GetInstance().Terminate();

    setup_.profile.multiSampleTypes = {4};
    ASSERT_TRUE(Start(settings));
    EXPECT_EQ(builder_->presentParameters.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(CD3D8::GetInstance().creationParameters.BehaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
}

TEST_F(GfxTest, LoweredBackBufferCountIsAcceptedDownToTheLowerBound)
{
    // Three back buffers are asked for and the device can do two. The first attempt fails, and the
    // count of two is then accepted because it is not below BackBufferCountLower. The start
    // succeeds, but with the defect lines in the log.
    setup_.maxBackBufferCount = 2;
    ASSERT_TRUE(Start(kFull + "[DeviceBehavior]\nBackBufferCount=3\nBackBufferCountLower=2\n"));
    EXPECT_EQ(builder_->presentParameters.BackBufferCount, 2u);
    EXPECT_NE(Log().find("\t\tFailed CreateDevice 1:0x8876086c\n\t\tDetect Defect Error CreateDevice\n"
                         "\t\tDecline BackBufferCount\n"),
              std::string::npos);
}

struct BehaviourCase {
    const char* profile;
    std::string extra;
    DWORD flags;
    D3DPOOL pool;
    // True when vertex shaders have to run in software. The log line about it must then appear,
    // and must be absent in the other rows.
    bool softwareShaderUsage;
};

class BehaviourChoice : public GfxTest, public ::testing::WithParamInterface<BehaviourCase> {};

TEST_P(BehaviourChoice, FlagsAndPools)
{
    const BehaviourCase& c = GetParam();
    setup_.profile = NamedProfile(c.profile);
    ASSERT_TRUE(Start(kFull + c.extra));
    CD3D8& d3d = CD3D8::GetInstance();
    EXPECT_EQ(d3d.creationParameters.BehaviorFlags, c.flags);
    EXPECT_EQ(d3d.geometryPool, c.pool);
    EXPECT_EQ(d3d.vertexShaderUsage, c.softwareShaderUsage ? D3DUSAGE_SOFTWAREPROCESSING : 0u);
    EXPECT_EQ(Log().find("VertexShaderUsage:Software") != std::string::npos, c.softwareShaderUsage);
}

// A pure device needs both a profile that supports it and the setting, as the two "pure" rows
// show. Without hardware transform the geometry moves to system memory. Asking for vertex shader
// version 2.0 on "desktop32" leads to mixed processing with software shader usage, while the
// geometry stays managed.
INSTANTIATE_TEST_SUITE_P(
    Gfx, BehaviourChoice,
    ::testing::Values(BehaviourCase{"desktop32", "", D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DPOOL_MANAGED, false},
                      BehaviourCase{"no-hwtnl", "", D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DPOOL_SYSTEMMEM, false},
                      BehaviourCase{"pure", "[DeviceBehavior]\nPureDevice=true\n",
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DPOOL_MANAGED, false},
                      BehaviourCase{"pure", "", D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DPOOL_MANAGED, false},
                      BehaviourCase{"desktop32", "[QueryCaps]\nVertexShaderVersion=2.0\n",
                                    D3DCREATE_MIXED_VERTEXPROCESSING, D3DPOOL_MANAGED, true},
                      BehaviourCase{"desktop32", "[DeviceBehavior]\nFpuPreserve=yes\nMultiThreaded=on\n",
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE |
                                        D3DCREATE_MULTITHREADED,
                                    D3DPOOL_MANAGED, false}));

// ---------------------------------------------------------------- enumeration

TEST_F(GfxTest, EnumerationListsFourCombosWithModesInRankOrder)
{
    // The modes are given out of order on purpose, so the sorted result cannot come from the input
    // order.
    setup_.profile.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 85, D3DFMT_R5G6B5},
                            {640, 480, 85, D3DFMT_X8R8G8B8}};
    platform::d3d::InstallRecordingBackend(setup_);
    // The enumeration is used here without CD3D8, so the test owns this interface and has to
    // release it at the end.
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    CD3DEnumeration e(d3d);
    ASSERT_EQ(e.GetDeviceComboCount(), 4u);
    const std::pair<D3DDEVTYPE, BOOL> kinds[] = {
        {D3DDEVTYPE_HAL, FALSE}, {D3DDEVTYPE_HAL, TRUE}, {D3DDEVTYPE_REF, FALSE}, {D3DDEVTYPE_REF, TRUE}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e.GetDeviceCombo(i).DeviceType, kinds[i].first);
        EXPECT_EQ(e.GetDeviceCombo(i).Windowed, kinds[i].second);
    }
    struct Row {
        UINT w, h;
        D3DFORMAT display, back;
    };
    // The 32-bit display format pairs with two back buffer formats and the 16-bit one with a
    // single format: 2 modes x 2 + 1 = 5 entries. The display format is ranked first, then the
    // back buffer format, and the size comes last, smaller before larger. The windowed combo keeps
    // 4, because the 16-bit entry does not match the desktop.
    const Row expected[] = {{640, 480, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
                            {800, 600, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
                            {640, 480, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
                            {800, 600, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
                            {640, 480, D3DFMT_R5G6B5, D3DFMT_R5G6B5}};
    CDeviceCombo& full = e.GetDeviceCombo(0);
    ASSERT_EQ(full.GetDisplayModeCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CDisplayModeEntry& m = full.GetDisplayMode(i);
        EXPECT_EQ(m.Width, expected[i].w) << i;
        EXPECT_EQ(m.Height, expected[i].h) << i;
        EXPECT_EQ(m.DisplayFormat, expected[i].display) << i;
        EXPECT_EQ(m.BackBufferFormat, expected[i].back) << i;
    }
    // Windowed: only the desktop's format; no reference rasterizer: no modes at all.
    EXPECT_EQ(e.GetDeviceCombo(1).GetDisplayModeCount(), 4u);
    EXPECT_EQ(e.GetDeviceCombo(2).GetDisplayModeCount(), 0u);
    EXPECT_EQ(full.GetDepthStencilFormats(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)->size(), 3u);
    // A pair of formats that the combo does not hold gives a null pointer and not an empty list.
    // Callers have to check before they read it.
    EXPECT_EQ(full.GetDepthStencilFormats(D3DFMT_X8R8G8B8, D3DFMT_R5G6B5), nullptr);
    EXPECT_EQ(*full.GetMultiSampleTypes(D3DFMT_R5G6B5, D3DFMT_R5G6B5),
              (std::vector<D3DMULTISAMPLE_TYPE>{0, 2, 4}));
    EXPECT_EQ(full.GetTextureFormats(D3DFMT_X8R8G8B8, true)->size(), 3u);
    EXPECT_EQ(full.GetTextureFormats(D3DFMT_A8R8G8B8, false), nullptr);
    d3d->Release();
}

TEST(DisplayModeOrder, UnrankedFormatsSortFirst)
{
    CDisplayModeEntry r888, x888;
    r888.DisplayFormat = r888.BackBufferFormat = D3DFMT_R8G8B8;
    x888.DisplayFormat = x888.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The sizes are chosen to pull the other way: 1600 would sort after 640 if width counted
    // first. The format rank decides before the size is looked at, and a format without a rank
    // goes to the front.
    r888.Width = 1600;
    x888.Width = 640;
    EXPECT_TRUE(DisplayModeLess(r888, x888));
    EXPECT_FALSE(DisplayModeLess(x888, r888));
}

// ---------------------------------------------------------------- texture formats

struct FormatCase {
    const char* name;
    D3DFORMAT desktop;
    bool dxt;
    // Each list has the order normal, reduced, compressed; the test below uses these positions as
    // indices.
    std::vector<D3DFORMAT> opaque, alpha, colorKey;
};

class TextureFormatLists : public GfxTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatLists, NormalReducedCompressed)
{
    const FormatCase& c = GetParam();
    setup_.profile.desktop.Format = c.desktop;
    // The five plain formats are there in every row, and the DXT ones are added on request, so the
    // rows differ only in the desktop format and in compression.
    setup_.profile.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    if (c.dxt)
        for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
            setup_.profile.textureFormats.push_back(f);
    ASSERT_TRUE(Start("[CurrentSetting]\nWindowed=1\n"));
    CD3D8& d3d = CD3D8::GetInstance();
    EXPECT_EQ(d3d.opaqueFormats, c.opaque);
    EXPECT_EQ(d3d.alphaFormats, c.alpha);
    EXPECT_EQ(d3d.colorKeyFormats, c.colorKey);
    EXPECT_EQ(d3d.textFormats, std::vector<D3DFORMAT>{D3DFMT_A4R4G4B4});
    // The first argument chooses the list and the flags choose the entry: 0x80 takes the
    // compressed one and 0x02 the reduced one. List 3 is the text list with its single format,
    // which is the answer even for 0x82. List 4 does not exist and gives D3DFMT_UNKNOWN.
    EXPECT_EQ(d3d.GetTextureFormat(0, 0x80), c.opaque[2]);
    EXPECT_EQ(d3d.GetTextureFormat(1, 0x02), c.alpha[1]);
    EXPECT_EQ(d3d.GetTextureFormat(3, 0x82), D3DFMT_A4R4G4B4);
    EXPECT_EQ(d3d.GetTextureFormat(4, 0), D3DFMT_UNKNOWN);
    // With compression switched off, the same request falls back to the normal entry at position
    // 0, not to the reduced one.
    d3d.compressedFormatsAllowed = 0;
    EXPECT_EQ(d3d.GetTextureFormat(0, 0x80), c.opaque[0]);
    // Put back by hand, because the object is shared with the tests that run afterwards.
    d3d.compressedFormatsAllowed = 1;
}

// On a 16-bit desktop the normal entry is already a 16-bit format, so it equals the reduced one.
// Without DXT support the compressed position repeats the reduced format, so a lookup there still
// finds something usable. Alpha compresses to DXT5, opaque and colour key to DXT1.
INSTANTIATE_TEST_SUITE_P(
    Gfx, TextureFormatLists,
    ::testing::Values(
        FormatCase{"Desktop32Dxt", D3DFMT_X8R8G8B8, true, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_DXT1},
                   {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_DXT5}, {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_DXT1}},
        FormatCase{"Desktop32", D3DFMT_X8R8G8B8, false, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_R5G6B5},
                   {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4},
                   {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5}},
        FormatCase{"Desktop16Dxt", D3DFMT_R5G6B5, true, {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_DXT1},
                   {D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_DXT5}, {D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_DXT1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GfxTest, MissingTextureFormatsFailInitialize)
{
    setup_.profile.textureFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}; // nothing with alpha
    // With no alpha format the enumeration block is left empty and the start fails. The failed
    // start then runs Terminate itself, as the log shows, so the caller has nothing to clean up.
    EXPECT_FALSE(Start());
    const std::string log = Log();
    EXPECT_NE(log.find("\tEnumTextureFormats {\n\t}\n"), std::string::npos);
    EXPECT_NE(log.find("error:The texture format doesn't come up to the demand.\nCD3D8::Terminate {\n"),
              std::string::npos);
    EXPECT_NE(log.find("\tClear:ManagedResources ... done.\n\tClear:Interfaces ... done.\n"), std::string::npos);
    EXPECT_FALSE(CD3D8::GetInstance().IsInitialized());
}

TEST_F(GfxTest, DisplayModeFailureFailsInitialize)
{
    // The scripted E_FAIL must reach the log with its own code, 0x80004005, instead of a general
    // message.
    Script().Fail("GetDisplayMode", E_FAIL);
    EXPECT_FALSE(Start());
    EXPECT_NE(Log().find("error:Failed GetDisplayMode:0x80004005\n"), std::string::npos);
}

TEST_F(GfxTest, EmptyBuilderFailsAtItsFirstStep)
{
    platform::d3d::InstallRecordingBackend(setup_);
    EXPECT_FALSE(CD3D8::GetInstance().Initialize(ref_object<DeviceBuilder>(), D3D_SDK_VERSION));
    const std::string log = Log();
    // Searching backwards from position 0 can match only at the start of the text, so this checks
    // that the log begins with these lines. Nothing was set up at this point, which is why the
    // Terminate that follows reports "already Terminated".
    EXPECT_EQ(log.rfind("CD3D8::Initialize:220 {\n\tRegist DeviceBuilder ... \tfailure\ndone. DetectError\n}\n"
                        "exception CatchHandler\n",
                        0),
              0u);
    EXPECT_NE(log.find("error:Failed CD3D8::Initialize\nCD3D8::Terminate {\nCD3D8::Terminate already Terminated\n}\n"),
              std::string::npos);
}

TEST_F(GfxTest, NoDirect3DFailsAtItsSecondStep)
{
    // The builder is valid here, so the first step passes and the failure appears one line later
    // than with an empty builder.
    setup_.createFails = true;
    EXPECT_FALSE(Start());
    EXPECT_NE(Log().find("\tDirect3DCreate8 ... \tfailure\ndone. DetectError\n}\n"), std::string::npos);
}

TEST(TextureFilterFit, WalksDownItsChain)
{
    D3DCAPS8 caps{};
    // The chain is anisotropic, linear, point, none. These caps have linear and point for
    // magnifying, point for minifying and nothing for mipmaps. Anisotropic magnifying therefore
    // drops one step to linear, linear minifying drops to point, and a point mip filter drops to
    // none. A state that is not a filter, such as D3DTSS_ADDRESSU, gives none.
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT;
    struct Case {
        DWORD state, filter, result;
    } cases[] = {{D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
                 {D3DTSS_MAGFILTER, D3DTEXF_POINT, D3DTEXF_POINT},
                 {D3DTSS_MINFILTER, D3DTEXF_LINEAR, D3DTEXF_POINT},
                 {D3DTSS_MINFILTER, D3DTEXF_NONE, D3DTEXF_NONE},
                 {D3DTSS_MIPFILTER, D3DTEXF_POINT, D3DTEXF_NONE},
                 {D3DTSS_ADDRESSU, D3DTEXF_POINT, D3DTEXF_NONE}};
    for (const Case& c : cases)
        EXPECT_EQ(FitTextureFilter(c.state, c.filter, &caps), c.result) << c.state << " " << c.filter;
}

TEST_F(GfxTest, TextureSizesAreClampedThenHalved)
{
    struct Case {
        UINT value, maximum, border, result;
        const char* line;
    } cases[] = {{4096, 2048, 1024, 1024, "_clamp TextureWidth:4096 -> 2048\n"},
                 {4096, 4096, 0xFFFFFFFFu, 4096, ""},
                 {32, 4096, 32, 16, ""},
                 {31, 4096, 32, 31, ""},
                 {1, 4096, 1, 1, ""}};
    for (const Case& c : cases) {
        const std::size_t mark = Mark();
        // The clamp comes first: 4096 becomes 2048, and as that reaches the border of 1024 it is
        // halved once to 1024, without a second halving. The border is inclusive, so 32 with
        // border 32 gives 16 while 31 stays. A size of 1 stays 1, because half of it would be 0.
        EXPECT_EQ(ClampTextureSize(c.value, c.maximum, c.border, "Width"), c.result) << c.value;
        EXPECT_EQ(LogSince(mark), c.line);
    }
}

TEST_F(GfxTest, DepthFallbackTriesItsChainInOrder)
{
    setup_.profile.depthFormats = {D3DFMT_D24S8};
    ASSERT_TRUE(Start());
    // Clears the calls that the start made, so the transcript holds the format checks of the next
    // line alone.
    Script().transcript.clear();
    // D16 is asked for, and the device has D24S8 alone. The checks go through D16 (80), D15S1
    // (73), D24X8 (77) and D24S8 (75), and stop at the first that fits. Starting from D32 ends in
    // D3DFMT_UNKNOWN although D24S8 is there, so the result depends on where in the chain the
    // search begins.
    EXPECT_EQ(FindUsableFormat(D3DFMT_D16, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL), D3DFMT_D24S8);
    EXPECT_EQ(Script().transcript, (std::vector<std::string>{"CheckDeviceFormat(2,1,80)", "CheckDeviceFormat(2,1,73)",
                                                               "CheckDeviceFormat(2,1,77)", "CheckDeviceFormat(2,1,75)"}));
    EXPECT_EQ(FindUsableFormat(D3DFMT_D32, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL), D3DFMT_UNKNOWN);
    EXPECT_EQ(FindUsableFormat(D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET), D3DFMT_X8R8G8B8);
    EXPECT_EQ(FindUsableFormat(D3DFMT_P8, D3DRTYPE_TEXTURE, 0), D3DFMT_UNKNOWN);
}

// ---------------------------------------------------------------- creation wrappers

TEST_F(GfxTest, ShrinkingCreationStepsDownToItsBound)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    // Each failure takes a tenth of the first length away. From 24000 that is 2400 a step, so
    // three failures end at 16800 on the fourth attempt. With a minimum of 24000 the first step
    // already falls below it and the call gives up. A length of 2000 is tried once and not shrunk.
    // With failures throughout, the tenth attempt at 2400 is the last.
    struct Case {
        UINT length, minimum;
        int failures;
        bool made;
        UINT finalLength;
        int attempts;
        const char* report;
    } cases[] = {{24000, 12000, 3, true, 16800, 4, ""},
                 {24000, 24000, 1, false, 21600, 1, "dxerr:0x88760867\n"},
                 {2000, 0, 1, false, 2000, 1, "dxerr:0x8876017c\n"},
                 {24000, 0, 100, false, 2400, 10, "dxerr:0x8876017c\n"}};
    for (const Case& c : cases) {
        Script().Fail("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 0, c.failures);
        const int before = Script().Count("CreateVertexBuffer");
        const std::size_t mark = Mark();
        UINT length = c.length;
        IDirect3DVertexBuffer8* vb = d3d.CreateShrinkingVertexBuffer(&length, 0x142, D3DPOOL_MANAGED, 0, c.minimum);
        EXPECT_EQ(vb != nullptr, c.made) << c.length;
        // The length is changed in place even when no buffer is made, so after a failure it holds
        // the last reduced value and not the one asked for.
        EXPECT_EQ(length, c.finalLength) << c.length;
        EXPECT_EQ(Script().Count("CreateVertexBuffer") - before, c.attempts) << c.length;
        EXPECT_EQ(LogSince(mark), c.report);
        if (vb)
            vb->Release();
        // A count of 0 removes failures the script still holds, such as the 90 left over from the
        // last row, before they hit another call.
        Script().Fail("CreateVertexBuffer", D3D_OK, 0, 0);
    }
}

TEST_F(GfxTest, SmallIndexBufferShrinksTheDynamicVertexBuffer)
{
    // 120000 bytes of indices shrink by 600 per failure: 50 failures leave 90000 (45000 indices).
    Script().Fail("CreateIndexBuffer", D3DERR_OUTOFVIDEOMEMORY, 0, 50);
    ASSERT_TRUE(Start());
    const std::string log = Log();
    // The index buffer came out at 45000 instead of 60000, so the vertex buffer is made smaller to
    // keep the ratio of three indices to one vertex: 45000 / 3 = 15000. The resize line shows the
    // old vertex capacity, the size block the new one.
    EXPECT_NE(log.find("\tresize DynamicVB ... \tVB:20000\n\tIB:45000\ndone.\n"), std::string::npos);
    EXPECT_NE(log.find("\tDynamicBufferSize {\n\t\tVB:15000\n\t\tIB:45000\n\t}\n"), std::string::npos);
    CD3D8& d3d = CD3D8::GetInstance();
    EXPECT_EQ(d3d.dynamicVertexBuffer->capacity, 15000u);
    EXPECT_EQ(d3d.dynamicIndexBuffer->capacity, 45000u);
}

TEST_F(GfxTest, PoolRulesOfBuffersAndTextures)
{
    struct Case {
        const char* profile;
        // The buffer and texture columns differ because buffer requests pass through a rule first.
        // An unknown pool becomes managed, and without hardware transform every buffer goes to
        // system memory. Texture requests reach the device as they were asked.
        D3DPOOL asked, buffer, texture;
    } cases[] = {{"desktop32", 0x7FFFFFFFu, D3DPOOL_MANAGED, 0x7FFFFFFFu},
                 {"desktop32", D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DPOOL_DEFAULT},
                 {"no-hwtnl", D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT},
                 {"no-hwtnl", D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_MANAGED}};
    for (const Case& c : cases) {
        setup_.profile = NamedProfile(c.profile);
        ASSERT_TRUE(Start());
        CD3D8& d3d = CD3D8::GetInstance();
        IDirect3DVertexBuffer8* vb = d3d.CreateVertexBuffer(240, 0x142, c.asked, 0);
        ASSERT_NE(vb, nullptr);
        D3DVERTEXBUFFER_DESC desc;
        vb->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, c.buffer) << c.profile << " " << c.asked;
        vb->Release();
        const std::size_t mark = Mark();
        IDirect3DTexture8* t = d3d.CreateTexture(16, 16, D3DFMT_A8R8G8B8, c.asked, 1, 0);
        // Holds for the made-up pool value alone, since the default, managed and system memory
        // pools have the numbers 0 to 2.
        if (c.texture > D3DPOOL_SYSTEMMEM) {
            EXPECT_EQ(t, nullptr); // no pool rule for textures: the device refuses
            EXPECT_EQ(LogSince(mark), "dxerr:0x8876086c\n");
        } else {
            ASSERT_NE(t, nullptr);
            t->Release();
        }
        d3d.Terminate();
    }
}

TEST_F(GfxTest, TexturesWithoutMipmapCapsGetOneLevel)
{
    setup_.profile = NamedProfile("no-mipmap");
    ASSERT_TRUE(Start());
    // Zero levels asks Direct3D for the full chain, which for 64 by 64 would be 7 levels. A device
    // without mipmap support must get 1 instead.
    IDirect3DTexture8* t = CD3D8::GetInstance().CreateTexture(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    t->Release();
}

TEST_F(GfxTest, FittedTextureIsClampedToTheDevice)
{
    // The width limit alone is lowered. The height of 64 must come through unchanged, and no
    // second clamp line may appear in the log.
    setup_.profile.caps.MaxTextureWidth = 256;
    ASSERT_TRUE(Start());
    const std::size_t mark = Mark();
    IDirect3DTexture8* t = CD3D8::GetInstance().CreateFittedTexture(512, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 256u);
    EXPECT_EQ(d.Height, 64u);
    EXPECT_EQ(LogSince(mark), "_clamp TextureWidth:512 -> 256\n");
    t->Release();
}

// ---------------------------------------------------------------- recovery

TEST_F(GfxTest, RecoverDeviceOnHealthyAndLostDevices)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    std::size_t mark = Mark();
    EXPECT_EQ(d3d.RecoverDevice(), D3D_OK);
    // Each entry of the script is the device's answer to one cooperative level check. While the
    // device is lost the call returns that state at once, with no reset and no log line, so it can
    // be repeated every frame without filling the log.
    Device()->cooperativeScript = {D3DERR_DEVICELOST};
    EXPECT_EQ(d3d.RecoverDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(LogSince(mark), "");
    EXPECT_EQ(Script().Count("Reset"), 0);
}

TEST_F(GfxTest, NotResetDeviceIsResetAndResourcesComeBack)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    // Both resources live in the default pool, which Direct3D requires to be released before a
    // reset. Made through the resource functions they are registered, so the recovery can let go
    // of them and create them again.
    ref_object<CVertexBuffer> vb = CreateVertexBufferResource(100, 0x142, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY);
    ref_object<CTexture> tex = CreateTextureResource(32, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 2, 0);
    ASSERT_FALSE(vb.empty());
    // Binding the buffer makes the device use it as well, so the reset has to succeed with a
    // stream source still set.
    d3d.GetDevice()->SetStreamSource(0, vb->Get(), 24);
    // The new buffer may take the freed one's address: count the creations instead.
    const int made = Script().Count("CreateVertexBuffer");
    // After a loss the first check reports the device as lost and the next one as ready for a
    // reset. It therefore takes two calls until the recovery does its work.
    Device()->SimulateLoss();
    EXPECT_EQ(d3d.RecoverDevice(), D3DERR_DEVICELOST);
    const std::size_t mark = Mark();
    EXPECT_EQ(d3d.RecoverDevice(), D3D_OK);
    EXPECT_EQ(LogSince(mark), "DeviceNotReset {\n"
                              "\tResetAll ... done.\n"
                              "\tDeviceReset {\n"
                              "\t}\n"
                              "\tRestore ... done.\n"
                              "}\n");
    EXPECT_EQ(d3d.GetDevice()->TestCooperativeLevel(), D3D_OK);
    ASSERT_NE(vb->Get(), nullptr);
    EXPECT_GT(Script().Count("CreateVertexBuffer"), made);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    // The buffer must come back with its old description: 100 vertices of 24 bytes are 2400 bytes.
    // The same goes for the usage flag, the texture's two levels and its width of 32.
    EXPECT_EQ(desc.Size, 2400u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(tex->GetLevelCount(), 2u);
    D3DSURFACE_DESC sd;
    ASSERT_EQ(tex->GetLevelDesc(0, &sd), D3D_OK);
    EXPECT_EQ(sd.Width, 32u);
    // The shared dynamic buffers came back as well.
    void* data = nullptr;
    DWORD start = 0;
    EXPECT_EQ(d3d.dynamicVertexBuffer->Lock(10, &data, &start), D3D_OK);
    EXPECT_EQ(d3d.dynamicVertexBuffer->Unlock(), D3D_OK);
}

TEST_F(GfxTest, ResetFailureIsLoggedAndReturned)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    Device()->cooperativeScript = {D3DERR_DEVICENOTRESET};
    // The reset is reached but refused. Its error code goes to the log and back to the caller, and
    // there is no "Restore" line, because resources cannot be created again on a device that was
    // not reset.
    Script().Fail("Reset", D3DERR_INVALIDCALL);
    const std::size_t mark = Mark();
    EXPECT_EQ(d3d.RecoverDevice(), D3DERR_INVALIDCALL);
    EXPECT_EQ(LogSince(mark), "DeviceNotReset {\n"
                              "\tResetAll ... done.\n"
                              "\tDeviceReset {\n"
                              "\t\tFailed Reset:0x8876086c\n"
                              "\t} DetectError\n"
                              "}\n");
}

TEST_F(GfxTest, UnregisteredDefaultPoolObjectKeepsTheDeviceFromResetting)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    // This call hands out a plain interface that is not in the list of registered resources, so
    // the recovery cannot release it. The device refuses to reset while it exists. Once the owner
    // has released it, the next call succeeds, which shows that a failed reset can be tried again.
    IDirect3DVertexBuffer8* raw = d3d.CreateVertexBuffer(240, 0x142, D3DPOOL_DEFAULT, 0);
    Device()->SimulateLoss();
    d3d.RecoverDevice();
    EXPECT_EQ(d3d.RecoverDevice(), D3DERR_INVALIDCALL);
    raw->Release();
    EXPECT_EQ(d3d.RecoverDevice(), D3D_OK);
}

TEST_F(GfxTest, WindowedResetTakesTheNewDesktopFormat)
{
    ASSERT_TRUE(Start("[CurrentSetting]\nWindowed=1\n"));
    CD3D8& d3d = CD3D8::GetInstance();
    EXPECT_EQ(d3d.builder->presentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    // Changes the desktop while the device is running. In windowed mode the back buffer has to
    // follow the desktop, so the format must be read again at the reset and not taken from the
    // start.
    platform::d3d::LastRecordingDirect3D()->Profile().desktop.Format = D3DFMT_R5G6B5;
    Device()->cooperativeScript = {D3DERR_DEVICENOTRESET};
    EXPECT_EQ(d3d.RecoverDevice(), D3D_OK);
    EXPECT_EQ(d3d.builder->presentParameters.BackBufferFormat, D3DFMT_R5G6B5);
}

TEST_F(GfxTest, WaitForDeviceTriesTenTimesHalfASecondApart)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    // Exactly ten answers are prepared, so the empty script below proves ten checks. Each one is
    // followed by a wait, the last included: 10 x 500 = 5000 ms, spent on the fake clock.
    Device()->cooperativeScript.assign(10, D3DERR_DEVICELOST);
    const DWORD before = clock_.NowMs();
    EXPECT_EQ(d3d.WaitForDevice(10, 500), D3DERR_DEVICELOST);
    // The fake clock starts 4096 ms before the 32-bit counter wraps round. The cast to DWORD keeps
    // the difference right when the wait passes through zero.
    EXPECT_EQ(DWORD(clock_.NowMs() - before), 5000u);
    EXPECT_TRUE(Device()->cooperativeScript.empty());
    // With no tries allowed there is no device state to return, and the result is
    // D3DERR_INVALIDCALL.
    EXPECT_EQ(d3d.WaitForDevice(0, 500), D3DERR_INVALIDCALL);
}

TEST_F(GfxTest, PresentFlipsTheGdiSurfaceAndRewindsDynamicBuffers)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    void* data = nullptr;
    DWORD start = 0;
    // Locking 5 vertices moves the write position to 5, which gives the rewind something to undo.
    // Without it a position of 0 after the present would prove nothing.
    d3d.dynamicVertexBuffer->Lock(5, &data, &start);
    d3d.dynamicVertexBuffer->Unlock();
    EXPECT_EQ(d3d.dynamicVertexBuffer->position, 5u);
    EXPECT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(d3d.gdiSurfaceInFront, 0);
    EXPECT_EQ(d3d.dynamicVertexBuffer->position, 0u);
    // The surface is already behind, so this must not present again and the count stays at 1.
    // Bringing it to the front does need a present, which makes it 2.
    EXPECT_EQ(d3d.SetGdiSurfaceInFront(false), 0);
    EXPECT_EQ(Device()->presents, 1);
    EXPECT_EQ(d3d.SetGdiSurfaceInFront(true), D3D_OK);
    EXPECT_EQ(Device()->presents, 2);
    EXPECT_EQ(d3d.dynamicVertexBuffer->position, 0u);
    // A failed present still rewinds and leaves the surface as it was.
    Device()->SimulateLoss();
    d3d.dynamicVertexBuffer->Lock(5, &data, &start);
    d3d.dynamicVertexBuffer->Unlock();
    // The present returns the device's error. The dynamic buffers start again from 0 all the same,
    // while the surface flag keeps its 1 from before.
    EXPECT_EQ(d3d.Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(d3d.gdiSurfaceInFront, 1);
    EXPECT_EQ(d3d.dynamicVertexBuffer->position, 0u);
}

TEST_F(GfxTest, FullScreenMessageBoxBringsTheGdiSurfaceForward)
{
    ASSERT_TRUE(Start(kFull));
    CD3D8& d3d = CD3D8::GetInstance();
    // The present puts the GDI surface behind first. Otherwise the message box would have nothing
    // to bring forward and the second present would not happen.
    d3d.Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(d3d.gdiSurfaceInFront, 0);
    // Headless, the system box only logs and answers its default button.
    EXPECT_EQ(ShowMessageBox("text", "caption", 0x40010, nullptr), IDOK);
    // The message box hook that the start installed brings the surface to the front, at the cost
    // of one more present. A box drawn by the system would otherwise stay hidden behind the
    // full-screen picture.
    EXPECT_EQ(d3d.gdiSurfaceInFront, 1);
    EXPECT_EQ(Device()->presents, 2);
}

} // namespace
