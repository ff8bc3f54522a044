/*
 * Runs the framework's state blocks, render modes, render targets and scope objects against the
 * recording backend. Each kind of block keeps one device handle shared by all its instances, so a
 * local object can apply or reset what the registered one built, while the map used to read states
 * back belongs to the instance that recorded. StateBlockTest installs the hooks, and Start() then
 * brings up the device, so a test that needs the device calls Start() first. Expected calls are
 * measured as differences in the script's counters, because start-up already makes such calls.
 * Script().Fail makes a named device call fail, and Mark() with LogSince() isolates the lines
 * logged by one step.
 */
#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>

#include "framework/gfx/render_mode.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/state_block.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/registered_block.h"

namespace {

using namespace bren;
using thvtest::Registered;

// Device start-up with the framework blocks and the render modes, on the recording backend.
class StateBlockTest : public gfxtest::GfxTest {
protected:
    // The hooks have to be in place before a test calls Start(), because the start-up builds the
    // framework blocks and the render modes through them.
    void SetUp() override
    {
        GfxTest::SetUp();
        SetMessageBoxHook(gfxtest::QuietBox);
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        CD3D8::Extensions().restoreInitialState = RestoreInitialState;
        CD3D8::Extensions().clearRenderToSurfaceCache = ClearRenderToSurfaceCache;
        CD3D8::Extensions().initSpriteSystem = InitRenderModes;
    }
    void TearDown() override
    {
        // The fog settings are static and outlive the fixture, so they go back to their defaults
        // here; otherwise a later test would start with the fog of an earlier one.
        CFogStateBlock::GetFog() = FogParams{};
        GfxTest::TearDown();
    }
    IDirect3DDevice8* D() { return CD3D8::GetInstance().GetDevice(); }
    DWORD DeviceState(D3DRENDERSTATETYPE s)
    {
        DWORD v = 0;
        EXPECT_EQ(D()->GetRenderState(s, &v), D3D_OK);
        return v;
    }
};

// A recorded kind whose body can fail or throw after setting a state.
class ProbeBlock final : public CStateBlockKind<ProbeBlock, CRecordedStateBlock> {
public:
    HRESULT Record() override
    {
        const HRESULT hr = SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        if (mode == 1)
            return E_FAIL;
        if (mode == 2)
            throw std::runtime_error("probe broke");
        return hr;
    }
    static inline int mode = 0;
};

TEST_F(StateBlockTest, FrameworkBlocksAreBuiltAtStartAndRebuiltAfterAReset)
{
    ASSERT_TRUE(Start()) << Log();
    // These local blocks never record anything themselves. They are valid because the start-up
    // filled the handle of each kind.
    CInitialStateBlock initial;
    CPixelStateBlock pixel;
    CVertexStateBlock vertex;
    CGeometryStateBlock geometry;
    CRenderStateBlock render;
    CFogStateBlock fog;
    CStateBlock* blocks[] = {&initial, &pixel, &vertex, &geometry, &render, &fog};
    for (CStateBlock* b : blocks)
        EXPECT_TRUE(b->IsValid());
    for (int i = 0; i < kRenderModeCount; ++i)
        EXPECT_TRUE(RenderModeTable()[i]->IsValid()) << i;

    const int created = Script().Count("CreateStateBlock"), begun = Script().Count("BeginStateBlock"),
              deleted = Script().Count("DeleteStateBlock");
    Device()->SimulateLoss();
    // The first attempt still finds the device lost and only the second one resets it, so both
    // calls are needed.
    EXPECT_EQ(CD3D8::GetInstance().RecoverDevice(), D3DERR_DEVICELOST);
    ASSERT_EQ(CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    // All 6 framework blocks and 6 render modes give up their handles, 12 in total. Three blocks
    // come back through CreateStateBlock, the other three and the 6 modes through a recording,
    // which makes 3 and 9.
    EXPECT_EQ(Script().Count("DeleteStateBlock") - deleted, 6 + kRenderModeCount);
    EXPECT_EQ(Script().Count("CreateStateBlock") - created, 3);
    EXPECT_EQ(Script().Count("BeginStateBlock") - begun, 3 + kRenderModeCount);
    for (CStateBlock* b : blocks)
        EXPECT_TRUE(b->IsValid());
    // The screen-space block still does its work on the reset device.
    D()->SetRenderState(D3DRS_ZENABLE, TRUE);
    EXPECT_EQ(render.Apply(), D3D_OK);
    EXPECT_EQ(DeviceState(D3DRS_ZENABLE), DWORD(FALSE));
    DWORD fvf = 0;
    D()->GetVertexShader(&fvf);
    EXPECT_EQ(fvf, 0x144u);
}

// The keys are read from freshly made holders without starting a device, and the list itself must
// already be in ascending order.
TEST_F(StateBlockTest, FrameworkBlocksRestoreBeforePresetsAndApplicationResources)
{
    // The typed blocks first (key 0), then the recorded ones (key 1) that presets apply while
    // they record; presets (0xFFFFFFFF) and application resources (2) follow.
    std::vector<std::uint32_t> keys;
    for (const auto& holder : MakeFrameworkStateBlocks())
        keys.push_back(holder->GetKey());
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1}));
}

// Blocks made by CreateStateBlock keep no map: they answer D3DERR_INVALIDCALL and leave the output
// alone. Recorded blocks answer from their map, and for a state that is not in it they return
// D3DERR_NOTFOUND and write 0xFFFFFFFF. The output starts at a marker value so that the two cases
// can be told apart.
TEST_F(StateBlockTest, ReadingBackStatesGivesTheValueOrTheKindsCode)
{
    ASSERT_TRUE(Start()) << Log();
    CStateBlock* typed = Registered<CPixelStateBlock>();
    CStateBlock* render = Registered<CRenderStateBlock>();
    CStateBlock* geometry = Registered<CGeometryStateBlock>();
    CStateBlock* fog = Registered<CFogStateBlock>();
    ASSERT_TRUE(typed && render && geometry && fog);
    CRenderStateBlock onStack; // maps belong to the instance that recorded
    struct Case {
        CStateBlock* block;
        DWORD stage; // 99: a render state
        DWORD state;
        HRESULT hr;
        DWORD out;
    };
    const DWORD untouched = 0x12345678u;
    // Stage and state together form the lookup: ADDRESSV is found for stage 0 but not for stage 1.
    // The fog block reports its states as not found, although applying it does set them. The last
    // row asks an instance that did not record, so it finds nothing even though its kind has a
    // valid handle.
    const Case cases[] = {
        {typed, 99, D3DRS_ZENABLE, D3DERR_INVALIDCALL, untouched},
        {typed, 0, D3DTSS_MAGFILTER, D3DERR_INVALIDCALL, untouched},
        {render, 99, D3DRS_ZENABLE, D3D_OK, FALSE},
        {render, 99, D3DRS_ALPHAFUNC, D3D_OK, D3DCMP_NOTEQUAL},
        {render, 99, D3DRS_SRCBLEND, D3DERR_NOTFOUND, 0xFFFFFFFFu},
        {render, 0, D3DTSS_ADDRESSV, D3D_OK, D3DTADDRESS_CLAMP},
        {render, 0, D3DTSS_MINFILTER, D3D_OK, D3DTEXF_LINEAR},
        {render, 1, D3DTSS_ADDRESSV, D3DERR_NOTFOUND, 0xFFFFFFFFu},
        {geometry, 99, D3DRS_ALPHATESTENABLE, D3D_OK, TRUE},
        {geometry, 0, D3DTSS_MAGFILTER, D3D_OK, builder_->GetMagFilter()},
        {geometry, 0, D3DTSS_MIPFILTER, D3D_OK, builder_->GetMipFilter()},
        {fog, 99, D3DRS_FOGENABLE, D3DERR_NOTFOUND, 0xFFFFFFFFu},
        {fog, 99, D3DRS_FOGSTART, D3DERR_NOTFOUND, 0xFFFFFFFFu},
        {&onStack, 99, D3DRS_ZENABLE, D3DERR_NOTFOUND, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        DWORD out = untouched;
        const HRESULT hr = c.stage == 99
                               ? c.block->GetRenderState(D3DRENDERSTATETYPE(c.state), &out)
                               : c.block->GetTextureStageState(c.stage, D3DTEXTURESTAGESTATETYPE(c.state), &out);
        EXPECT_EQ(hr, c.hr) << c.stage << ' ' << c.state;
        EXPECT_EQ(out, c.out) << c.stage << ' ' << c.state;
    }
}

TEST_F(StateBlockTest, ResetDeletesOnceAndHandlesZeroOrAllOnesAreInvalid)
{
    ASSERT_TRUE(Start()) << Log();
    ProbeBlock probe;
    ProbeBlock::mode = 0;
    // Both values count as no block, so Reset succeeds without a device call.
    for (DWORD h : {0u, 0xFFFFFFFFu}) {
        probe.SetHandle(h);
        EXPECT_FALSE(probe.IsValid());
        const int deletes = Script().Count("DeleteStateBlock");
        EXPECT_EQ(probe.Reset(), D3D_OK);
        EXPECT_EQ(Script().Count("DeleteStateBlock"), deletes);
    }
    ASSERT_EQ(probe.Restore(), D3D_OK);
    ProbeBlock other; // shares the kind's handle
    EXPECT_TRUE(other.IsValid());
    const int deletes = Script().Count("DeleteStateBlock");
    // The first Reset deletes the shared handle and clears it for both objects; the second finds
    // nothing to delete. Deleting per object would release the same handle twice.
    EXPECT_EQ(other.Reset(), D3D_OK);
    EXPECT_EQ(probe.Reset(), D3D_OK);
    EXPECT_EQ(Script().Count("DeleteStateBlock"), deletes + 1);
    EXPECT_FALSE(probe.IsValid());

    // A refused delete is logged and the handle is dropped anyway.
    ASSERT_EQ(probe.Restore(), D3D_OK);
    Script().Fail("DeleteStateBlock", D3DERR_INVALIDCALL);
    const std::size_t mark = Mark();
    EXPECT_EQ(probe.Reset(), D3DERR_INVALIDCALL);
    EXPECT_EQ(LogSince(mark), "Failed Reset:0x8876086c\n");
    EXPECT_FALSE(probe.IsValid());
    EXPECT_EQ(probe.Apply(), D3DERR_INVALIDCALL); // handle 0 goes to the device as it is
}

TEST_F(StateBlockTest, AFailedRecordingEndsTheRecordingAndKeepsNoBlock)
{
    ASSERT_TRUE(Start()) << Log();
    ProbeBlock probe;
    for (int mode : {1, 2}) {
        ProbeBlock::mode = mode;
        const std::size_t mark = Mark();
        // A returned error and a thrown exception give the caller the same result, E_FAIL; the
        // exception does not leave Restore, and its text goes to the log.
        EXPECT_EQ(probe.Restore(), E_FAIL) << mode;
        EXPECT_FALSE(probe.IsValid());
        // The device is not left recording: a state set now takes effect at once.
        ASSERT_EQ(D()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS), D3D_OK);
        EXPECT_EQ(DeviceState(D3DRS_ZFUNC), DWORD(D3DCMP_LESS)) << mode;
        EXPECT_EQ(D()->BeginStateBlock(), D3D_OK);
        DWORD h = 0;
        EXPECT_EQ(D()->EndStateBlock(&h), D3D_OK);
        D()->DeleteStateBlock(h);
        if (mode == 2) {
            const std::string log = LogSince(mark);
            EXPECT_NE(log.find("exception CatchHandler"), std::string::npos) << log;
            EXPECT_NE(log.find("probe broke"), std::string::npos) << log;
        }
    }
    // A failing BeginStateBlock or CreateStateBlock is returned and leaves no handle.
    ProbeBlock::mode = 0;
    Script().Fail("BeginStateBlock", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(probe.Restore(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(probe.IsValid());
    CVertexStateBlock vertex;
    // Start() already built this kind, so a valid shared handle exists here. The failed Restore
    // must not leave it behind, and the next Restore succeeds because the scripted failure hits
    // one call only.
    Script().Fail("CreateStateBlock", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vertex.Restore(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(vertex.IsValid());
    EXPECT_EQ(vertex.Restore(), D3D_OK);
}

TEST_F(StateBlockTest, FogIsRecordedFromTheSharedSettingsAndRebuiltOnlyOnChange)
{
    ASSERT_TRUE(Start()) << Log();
    CFogStateBlock fog;
    const FogParams defaults;
    EXPECT_EQ(CFogStateBlock::GetFog().start, 10000.0f);
    EXPECT_EQ(CFogStateBlock::GetFog().colour, 0xFFFFFFFFu);

    int begun = Script().Count("BeginStateBlock");
    // Settings equal to the current ones cause no new recording.
    fog.SetFog(defaults);
    EXPECT_EQ(Script().Count("BeginStateBlock"), begun);

    // The second row changes only the start, the third only the end, and the last one the first
    // field and the colour, so a comparison that skipped start or end would miss a rebuild. Each
    // row is set twice to show that the repeat records nothing.
    const FogParams changed[] = {{1, 10000.0f, 11000.0f, 0xFFFFFFFFu},
                                 {1, 5.0f, 11000.0f, 0xFFFFFFFFu},
                                 {1, 5.0f, 50.0f, 0xFFFFFFFFu},
                                 {0x101, 5.0f, 50.0f, 0xFF204060u}};
    for (const FogParams& p : changed) {
        begun = Script().Count("BeginStateBlock");
        fog.SetFog(p);
        EXPECT_EQ(Script().Count("BeginStateBlock"), begun + 1);
        fog.SetFog(p);
        EXPECT_EQ(Script().Count("BeginStateBlock"), begun + 1);
    }
    ASSERT_TRUE(fog.IsValid());
    // The 7 is overwritten by the block, and a temporary object can apply it because the handle
    // belongs to the kind. Of the stored 0x101 only the low byte reaches the device, which gives
    // 1.
    D()->SetRenderState(D3DRS_FOGENABLE, 7);
    EXPECT_EQ(CFogStateBlock().Apply(), D3D_OK);
    EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), 1u); // the low byte
    EXPECT_EQ(DeviceState(D3DRS_FOGCOLOR), 0xFF204060u);
    EXPECT_EQ(DeviceState(D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_LINEAR));
    EXPECT_EQ(DeviceState(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_NONE));
    // Render states are DWORDs, so Direct3D takes float values such as the fog distances as their
    // raw bit pattern.
    EXPECT_EQ(DeviceState(D3DRS_FOGSTART), std::bit_cast<DWORD>(5.0f));
    EXPECT_EQ(DeviceState(D3DRS_FOGEND), std::bit_cast<DWORD>(50.0f));
}

TEST_F(StateBlockTest, RenderModesSetTheirBlendFactors)
{
    ASSERT_TRUE(Start()) << Log();
    ASSERT_EQ(RenderModeTable().size(), std::size_t(kRenderModeCount));
    const DWORD table[kRenderModeCount][3] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, FALSE},           {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, TRUE},       {D3DBLEND_ONE, D3DBLEND_ONE, TRUE},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TRUE},    {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, TRUE}};
    const D3DRENDERSTATETYPE states[3] = {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHABLENDENABLE};
    for (int mode = 0; mode < kRenderModeCount; ++mode) {
        for (int k = 0; k < 3; ++k) {
            DWORD v = 0;
            EXPECT_EQ(RenderModeTable()[mode]->GetRenderState(states[k], &v), D3D_OK);
            EXPECT_EQ(v, table[mode][k]) << mode << ' ' << k;
            // A junk value in each state proves that SetRenderMode writes all three, including
            // those equal to what the previous mode set.
            D()->SetRenderState(states[k], 0x77);
        }
        EXPECT_EQ(SetRenderMode(mode), D3D_OK);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(DeviceState(states[k]), table[mode][k]) << mode << ' ' << k;
    }
    DWORD v = 0;
    EXPECT_EQ(CAddModeBlock().GetRenderState(D3DRS_SRCBLEND, &v), D3DERR_NOTFOUND); // maps are per instance
    EXPECT_EQ(RenderModeTable()[3]->GetRenderState(D3DRS_SRCBLEND, &v), D3D_OK);
    EXPECT_EQ(v, DWORD(D3DBLEND_ONE));

    // The hidden mode changes nothing; other indices outside the table are logged and refused.
    std::size_t mark = Mark();
    const int applies = Script().Count("ApplyStateBlock");
    EXPECT_EQ(SetRenderMode(kHiddenRenderMode), D3D_OK);
    EXPECT_EQ(LogSince(mark), "");
    for (int bad : {-1, 6, 1000}) {
        mark = Mark();
        EXPECT_EQ(SetRenderMode(bad), D3DERR_INVALIDCALL);
        EXPECT_EQ(LogSince(mark), "Unknown RenderMode:" + std::to_string(bad) + "\n");
    }
    EXPECT_EQ(Script().Count("ApplyStateBlock"), applies);

    // A mode that failed to record hands the device's error for handle 0 back.
    CInvertModeBlock invert;
    // Resetting this local object clears the handle shared with entry 5 of the table, so
    // SetRenderMode(5) passes 0 to the device. Restore on the same object repairs the table entry
    // too.
    invert.Reset();
    EXPECT_EQ(SetRenderMode(5), D3DERR_INVALIDCALL);
    EXPECT_EQ(invert.Restore(), D3D_OK);
    EXPECT_EQ(SetRenderMode(5), D3D_OK);
}

TEST_F(StateBlockTest, RenderTargetsShareTheirHelperByKey)
{
    ASSERT_TRUE(Start()) << Log();
    const int depthMade = Script().Count("CreateDepthStencilSurface");
    // The key is made of size, colour format and depth format. a and b match and share a helper; c
    // differs in size, and d differs from c only in having no depth format. That makes 3 helpers
    // and 2 depth surfaces, while each target keeps a texture of its own.
    CRenderTargetTexture a(256, 256, D3DFMT_X8R8G8B8, D3DFMT_D16), b(256, 256, D3DFMT_X8R8G8B8, D3DFMT_D16);
    CRenderTargetTexture c(128, 128, D3DFMT_X8R8G8B8, D3DFMT_D16), d(128, 128, D3DFMT_X8R8G8B8, D3DFORMAT(0));
    for (CRenderTargetTexture* t : {&a, &b, &c, &d})
        ASSERT_TRUE(t->IsValid());
    EXPECT_EQ(a.GetRenderToSurface().get(), b.GetRenderToSurface().get());
    EXPECT_NE(a.GetRenderToSurface().get(), c.GetRenderToSurface().get());
    EXPECT_NE(c.GetRenderToSurface().get(), d.GetRenderToSurface().get());
    EXPECT_NE(a.GetTexture().get(), b.GetTexture().get());
    EXPECT_EQ(RenderToSurfaceCacheSize(), 3u);
    EXPECT_EQ(Script().Count("CreateDepthStencilSurface") - depthMade, 2); // none for depth 0
    D3DXRTS_DESC desc{};
    ASSERT_EQ(d.GetRenderToSurface()->Get()->GetDesc(&desc), D3D_OK);
    EXPECT_FALSE(desc.DepthStencil);
    EXPECT_EQ(Log().find("Unsupported:"), std::string::npos);

    // Drawing into a target and back: the device's target and viewport come back.
    IDirect3DSurface8* before = nullptr;
    D()->GetRenderTarget(&before);
    IDirect3DSurface8* depthBefore = nullptr;
    D()->GetDepthStencilSurface(&depthBefore);
    {
        const D3DVIEWPORT8 part{8, 8, 16, 16, 0.0f, 1.0f};
        CRenderTargetScope scope(a, &part);
        ASSERT_TRUE(scope.Succeeded());
        IDirect3DSurface8* now = nullptr;
        D()->GetRenderTarget(&now);
        EXPECT_NE(now, before);
        now->Release();
        D3DVIEWPORT8 vp{};
        D()->GetViewport(&vp);
        EXPECT_EQ(vp.X, 8u);
        EXPECT_EQ(vp.Width, 16u);
        IDirect3DSurface8* depthNow = nullptr;
        ASSERT_EQ(D()->GetDepthStencilSurface(&depthNow), D3D_OK); // the helper's own
        EXPECT_NE(depthNow, depthBefore);
        depthNow->Release();
    }
    IDirect3DSurface8* after = nullptr;
    D()->GetRenderTarget(&after);
    EXPECT_EQ(after, before);
    IDirect3DSurface8* depthAfter = nullptr;
    D()->GetDepthStencilSurface(&depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    if (depthAfter)
        depthAfter->Release();
    if (depthBefore)
        depthBefore->Release();
    D3DVIEWPORT8 vp{};
    D()->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 640u);
    after->Release();
    before->Release();

    // The helpers follow a device reset; the targets draw again without being made anew.
    D()->SimulateLoss();
    CD3D8::GetInstance().RecoverDevice();
    ASSERT_EQ(CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    ASSERT_NE(a.GetTexture()->Get(), nullptr);
    {
        CRenderTargetScope scope(a, nullptr);
        EXPECT_TRUE(scope.Succeeded());
    }
    // Clearing the cache only drops its own references. A target made earlier goes on using its
    // helper.
    ClearRenderToSurfaceCache();
    EXPECT_EQ(RenderToSurfaceCacheSize(), 0u);
    { // the targets still hold their helpers
        CRenderTargetScope scope(c, nullptr);
        EXPECT_TRUE(scope.Succeeded());
    }
}

TEST_F(StateBlockTest, RefusedDepthFormatsAndFailedHelpers)
{
    // Both the device profile and the settings text offer D16 alone, so D24S8 is refused by name.
    // The profile has to be changed before Start() reads it.
    setup_.profile.depthFormats = {D3DFMT_D16};
    ASSERT_TRUE(Start("[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n"
                      "[DepthStencilFormat]\nFormat00=D3DFMT_D16\n")) << Log();
    std::size_t mark = Mark();
    CRenderTargetTexture refused(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(LogSince(mark), "Unsupported:D3DFMT_D24S8\n");
    // A target without a valid helper throws here, whereas the bare helper at the end of this test
    // returns D3DERR_INVALIDCALL.
    EXPECT_THROW(refused.EndScene(), Common::CNullPointerException);

    // A helper that could not be made is not kept: the next request for the key tries again.
    Script().Fail("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY);
    mark = Mark();
    CRenderTargetTexture first(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D16);
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(LogSince(mark), "Failed CreateRenderToSurface 64x64 D3DFMT_X8R8G8B8 D3DFMT_D16\n");
    EXPECT_EQ(RenderToSurfaceCacheSize(), 0u);
    CRenderTargetTexture second(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D16);
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(RenderToSurfaceCacheSize(), 1u);

    // An empty helper refuses to begin.
    CRenderToSurface empty(64, 64, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.BeginScene(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(empty.EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(StateBlockTest, ScopesCloseOnlyWhatTheyOpened)
{
    ASSERT_TRUE(Start()) << Log();
    const D3DVIEWPORT8 small{10, 20, 30, 40, 0.25f, 0.75f};
    ASSERT_EQ(D()->SetViewport(&small), D3D_OK);
    {
        // A width or height of 0 stands for the full extent, here 640 x 480.
        CViewportScope whole(0, 0, 0, 0, 0.0f, 1.0f);
        EXPECT_TRUE(whole.Succeeded());
        D3DVIEWPORT8 vp{};
        D()->GetViewport(&vp);
        EXPECT_EQ(vp.Width, 640u);
        EXPECT_EQ(vp.Height, 480u);
        {
            // Scopes nest: each puts back the viewport it found, so the end of this one returns to
            // 480 lines and the end of the outer one to all six values of the small viewport.
            CViewportScope given(D3DVIEWPORT8{1, 2, 3, 4, 0.0f, 0.5f});
            D()->GetViewport(&vp);
            EXPECT_EQ(vp.Height, 4u);
        }
        D()->GetViewport(&vp);
        EXPECT_EQ(vp.Height, 480u);
    }
    D3DVIEWPORT8 vp{};
    D()->GetViewport(&vp);
    EXPECT_EQ(vp.X, 10u);
    EXPECT_EQ(vp.Y, 20u);
    EXPECT_EQ(vp.Width, 30u);
    EXPECT_EQ(vp.Height, 40u);
    EXPECT_EQ(vp.MinZ, 0.25f);
    EXPECT_EQ(vp.MaxZ, 0.75f);

    // A viewport the device refuses: logged, not applied, nothing put back at the end.
    std::size_t mark = Mark();
    {
        // The right edge would be 600 + 100 = 700, beyond the 640 pixels of the target, so the
        // viewport is refused.
        CViewportScope tooBig(600, 0, 100, 0, 0.0f, 1.0f);
        EXPECT_FALSE(tooBig.Succeeded());
        D3DVIEWPORT8 small2{0, 0, 5, 5, 0.0f, 1.0f};
        // This viewport has to survive the end of the scope. A scope that restored after a failed
        // start would overwrite the width of 5 with 30.
        D()->SetViewport(&small2);
    }
    EXPECT_EQ(LogSince(mark), "dxerr:0x8876086c\n");
    D()->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 5u);

    // A render-target begin that fails is logged and never ended.
    CRenderTargetTexture target(32, 32, D3DFMT_X8R8G8B8, D3DFORMAT(0));
    ASSERT_TRUE(target.IsValid());
    Script().Fail("BeginScene", D3DERR_INVALIDCALL);
    // The count is taken before the scope so that an EndScene from its destructor would show.
    // Ending a scene that never began would be an error of its own.
    const int ends = Script().Count("EndScene");
    mark = Mark();
    {
        CRenderTargetScope scope(target, nullptr);
        EXPECT_FALSE(scope.Succeeded());
    }
    EXPECT_EQ(LogSince(mark), "dxerr:0x8876086c\n");
    EXPECT_EQ(Script().Count("EndScene"), ends);
}

TEST_F(StateBlockTest, ScreenQuadCornersFollowThePixelCentres)
{
    CScreenQuad quad;
    // The reference stays bound to the quad's own vertices, so the checks after the setters see
    // the new values without fetching them again.
    const auto& v = quad.Vertices();
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, 0.0f);
        EXPECT_EQ(v[i].z, 1.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].u, uv[i][0]);
        EXPECT_EQ(v[i].v, uv[i][1]);
    }
    quad.SetRect(0, 0, 640, 480);
    quad.SetTexCoords(0.25f, 0.5f, 0.75f, 1.0f);
    quad.SetColor(0x80FF0000u);
    // Each edge moves by half a pixel, since Direct3D 8 puts pixel centres on whole coordinates: 0
    // becomes -0.5 and 640 becomes 639.5. These values are exact in binary, so EXPECT_EQ works
    // without a tolerance.
    const float expected[4][4] = {{-0.5f, -0.5f, 0.25f, 0.5f},
                                  {639.5f, -0.5f, 0.75f, 0.5f},
                                  {-0.5f, 479.5f, 0.25f, 1.0f},
                                  {639.5f, 479.5f, 0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].diffuse, 0x80FF0000u);
    }
}

} // namespace
