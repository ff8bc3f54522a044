// The screen-effect state blocks on the recording device: what each class records and in which
// order, one handle and validated flag per class, a new recording after a reset replacing the
// old block, the light block refused by a one-stage device, and an invalid class applied.
#include <functional>
#include <memory>

#include "game/ui/effects/screen_effect_blocks.h"
#include "tests/game/ui/effects/fx_fixture.h"

namespace {

using namespace thv;
using platform::d3d::Hex;

// Builds the transcript line of one call. Comparison is by text, so the decimal state number and
// the hex value must match the recording device's format exactly.
std::string Rs(D3DRENDERSTATETYPE s, DWORD v) { return "SetRenderState(" + std::to_string(s) + "," + Hex(v) + ")"; }
std::string Ts(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v)
{
    return "SetTextureStageState(" + std::to_string(stage) + "," + std::to_string(t) + "," + Hex(v) + ")";
}

class EffectBlockTest : public fxtest::FxTest {
protected:
    // The two filters differ on purpose of the check: the light block's expected magnification is
    // linear and its minification point, so swapping them would show. State calls are switched on
    // after the start, since the tests compare them one by one.
    void SetUp() override
    {
        FxTest::SetUp();
        ASSERT_TRUE(StartRecording("MagFilter=D3DTEXF_LINEAR\nMinFilter=D3DTEXF_POINT\n")) << Log();
        Script().stateCalls = true;
    }
    // The calls of one recording, from BeginStateBlock to EndStateBlock.
    std::vector<std::string> Recording(bren::CStateBlock& block)
    {
        // Cleared first, so that the search below cannot pick up the recording of an earlier
        // block.
        Script().transcript.clear();
        EXPECT_EQ(block.Restore(), D3D_OK) << Log();
        std::vector<std::string> calls;
        bool in = false;
        for (const std::string& line : Script().transcript) {
            in = in || line == "BeginStateBlock()";
            // Calls before BeginStateBlock, such as the deletion of an old block, are left out.
            // The end test comes after the push, so EndStateBlock is part of the result; without a
            // BeginStateBlock the result is empty.
            if (in)
                calls.push_back(line);
            if (line == "EndStateBlock()")
                break;
        }
        return calls;
    }
};

TEST_F(EffectBlockTest, AnInstanceBeforeRecordingHasNoHandleAndApplyingItFails)
{
    // (Each test runs in a process of its own: no class has been recorded yet.)
    EXPECT_EQ(*CBloomAddBlock().GetHandle(), 0xFFFFFFFFu);
    // Temporaries are enough throughout these tests because the handle and the flag belong to the
    // class, not to the instance.
    EXPECT_FALSE(CBloomAddBlock().IsValid());
    Script().transcript.clear();
    // The handle is passed on as it stands: 0xFFFFFFFF appears in the transcript as 4294967295.
    EXPECT_EQ(CBloomAddBlock().Apply(), D3DERR_INVALIDCALL) << "the device's refusal, nothing recorded on the fly";
    EXPECT_EQ(Script().transcript, (std::vector<std::string>{"ApplyStateBlock(4294967295)"}));
}

TEST_F(EffectBlockTest, EachClassRecordsExactlyItsStatesInOrderThenValidates)
{
    const DWORD blendOn = TRUE, blendOff = FALSE;
    // The five states shared by the bloom, copy and blur blocks, in recording order. Four values
    // vary, while the alpha operation is modulate in each of them.
    auto blend = [](DWORD on, DWORD src, DWORD dst, DWORD colourOp) {
        return std::vector<std::string>{Rs(D3DRS_ALPHABLENDENABLE, on), Rs(D3DRS_SRCBLEND, src),
                                        Rs(D3DRS_DESTBLEND, dst), Ts(0, D3DTSS_COLOROP, colourOp),
                                        Ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)};
    };
    // A factory rather than an instance, because each case needs several objects of one class to
    // check what they share.
    const struct {
        const char* name;
        std::function<std::unique_ptr<CScreenEffectBlock>()> make;
        std::vector<std::string> states;
    } cases[] = {
        {"bright", [] { return std::make_unique<CBloomBrightBlock>(); },
         blend(blendOff, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTOP_SUBTRACT)},
        {"add", [] { return std::make_unique<CBloomAddBlock>(); },
         blend(blendOn, D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_MODULATE)},
        {"bloom copy", [] { return std::make_unique<CBloomCopyBlock>(); },
         blend(blendOff, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTOP_MODULATE)},
        {"copy", [] { return std::make_unique<CCopyBlock>(); },
         blend(blendOff, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTOP_MODULATE)},
        {"blur overlay", [] { return std::make_unique<CBlurOverlayBlock>(); },
         blend(blendOn, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE)},
        {"smash base", [] { return std::make_unique<CSmashBaseBlock>(); },
         {Rs(D3DRS_ALPHABLENDENABLE, TRUE), Rs(D3DRS_CULLMODE, D3DCULL_NONE), Rs(D3DRS_FOGENABLE, FALSE),
          Rs(D3DRS_LIGHTING, FALSE)}},
        {"smash shard", [] { return std::make_unique<CSmashShardBlock>(); },
         {Rs(D3DRS_ZENABLE, TRUE), Rs(D3DRS_ZWRITEENABLE, TRUE), Rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
          Rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), Ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
          Ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP)}},
        {"smash light", [] { return std::make_unique<CSmashLightBlock>(); },
         {Ts(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), Ts(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
          Ts(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR), Ts(1, D3DTSS_MINFILTER, D3DTEXF_POINT),
          Ts(1, D3DTSS_MIPFILTER, D3DTEXF_NONE), Ts(1, D3DTSS_TEXCOORDINDEX, 0x20000),
          Ts(1, D3DTSS_ALPHAOP, D3DTOP_ADD), Ts(1, D3DTSS_COLOROP, D3DTOP_ADD)}},
        {"smash ray", [] { return std::make_unique<CSmashRayBlock>(); },
         {Rs(D3DRS_ZENABLE, FALSE), Rs(D3DRS_ZWRITEENABLE, FALSE), Rs(D3DRS_SRCBLEND, D3DBLEND_ONE),
          Rs(D3DRS_DESTBLEND, D3DBLEND_ONE)}},
        {"smash flash", [] { return std::make_unique<CSmashFlashBlock>(); },
         {Rs(D3DRS_ALPHABLENDENABLE, TRUE), Rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
          Rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), "SetTexture(0,null)"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CScreenEffectBlock> block = c.make();
        std::vector<std::string> expected = {"BeginStateBlock()"};
        expected.insert(expected.end(), c.states.begin(), c.states.end());
        // Validation comes before EndStateBlock, while the recording is still open, so the order
        // of these two lines is part of the check.
        expected.push_back("ValidateDevice()");
        expected.push_back("EndStateBlock()");
        // The whole list is compared, so an extra, missing or swapped state fails the case, not
        // just a wrong value.
        EXPECT_EQ(Recording(*block), expected) << c.name;
        EXPECT_TRUE(block->IsValid()) << c.name;
        // Another instance shares the class's handle and flag.
        EXPECT_TRUE(c.make()->IsValid()) << c.name;
        // The second object never recorded anything itself, so an equal handle can only come from
        // storage shared by the class.
        EXPECT_EQ(*c.make()->GetHandle(), *block->GetHandle()) << c.name;
    }
    // The same states, separate handles.
    EXPECT_NE(*CCopyBlock().GetHandle(), *CBloomCopyBlock().GetHandle());
}

TEST_F(EffectBlockTest, ARecordingAfterAResetReplacesTheOldBlock)
{
    // Registering records the block, as the valid flag checked below shows without any call to
    // Restore here. It also puts the block among the objects that the device recovery rebuilds.
    bren::CD3D8::GetInstance().RegisterManagedObject(bren::ref_object<bren::CD3DResource>(
        new bren::CStateBlockResource(bren::ref_object<bren::CStateBlock>(new CBloomBrightBlock()))));
    const DWORD first = *CBloomBrightBlock().GetHandle();
    ASSERT_TRUE(CBloomBrightBlock().IsValid());
    Device()->SimulateLoss();
    // Recovery takes two calls after a loss. The result of this first one is not checked; the
    // second must report success before the handles are compared.
    bren::CD3D8::GetInstance().RecoverDevice();
    ASSERT_EQ(bren::CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    const DWORD second = *CBloomBrightBlock().GetHandle();
    // The new handle is read through a fresh temporary, so this also shows that the class's shared
    // handle was updated.
    EXPECT_NE(second, first);
    EXPECT_TRUE(CBloomBrightBlock().IsValid());
    EXPECT_EQ(Device()->FindStateBlock(first), nullptr) << "the old block was deleted, not leaked";
    ASSERT_NE(Device()->FindStateBlock(second), nullptr);
    // Recording again by hand also deletes before it records.
    CBloomBrightBlock again;
    // The comma expression runs in order: empty the transcript, record again, then copy what was
    // logged. The deletion must therefore be the first call of Restore itself.
    const std::vector<std::string> calls = (Script().transcript.clear(), again.Restore(), Script().transcript);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "DeleteStateBlock(" + std::to_string(second) + ")");
    EXPECT_EQ(Device()->FindStateBlock(second), nullptr);
}

TEST_F(EffectBlockTest, AFailingStateOrValidationLeavesTheClassInvalidAndIsLogged)
{
    // One failure in the middle of the recording and one at its validation; both must leave the
    // same state behind.
    for (const char* call : {"SetTextureStageState", "ValidateDevice"}) {
        Script().Fail(call, D3DERR_CONFLICTINGRENDERSTATE);
        const std::size_t mark = Mark();
        // Counted before the attempt, because a recording left open would disturb the blocks
        // recorded after it.
        const int ends = Script().Count("EndStateBlock");
        EXPECT_EQ(CBlurOverlayBlock().Restore(), D3DERR_CONFLICTINGRENDERSTATE) << call;
        EXPECT_FALSE(CBlurOverlayBlock().IsValid()) << call;
        // A failed recording leaves 0, unlike the 0xFFFFFFFF of a class that has not been recorded
        // yet.
        EXPECT_EQ(*CBlurOverlayBlock().GetHandle(), 0u) << call;
        EXPECT_EQ(Script().Count("EndStateBlock"), ends + 1) << call << ": the recording was ended";
        // The log must hold exactly one line, so the error is reported once and not again by each
        // step it passes through.
        EXPECT_EQ(LogSince(mark), "dxerr:" + Hex(DWORD(D3DERR_CONFLICTINGRENDERSTATE)) + "\n") << call;
    }
    // The scripted failures are used up by now, so this checks that a failed class can be recorded
    // again and becomes valid.
    EXPECT_EQ(CBlurOverlayBlock().Restore(), D3D_OK);
    EXPECT_TRUE(CBlurOverlayBlock().IsValid());
}

// A fixture of its own, because EffectBlockTest starts the device in SetUp, before a test body
// could lower the number of texture stages.
class OneStageBlockTest : public fxtest::FxTest {};

TEST_F(OneStageBlockTest, TheLightBlockFailsWithoutTouchingAnyState)
{
    // Set before StartRecording, so that the device starts with a single stage, numbered 0; the
    // light block sets its states on stage 1.
    setup_.profile.caps.MaxTextureBlendStages = 1;
    ASSERT_TRUE(StartRecording()) << Log();
    Script().stateCalls = true;
    Script().transcript.clear();
    const std::size_t mark = Mark();
    CSmashLightBlock light;
    EXPECT_EQ(light.Restore(), D3DERR_NOTAVAILABLE);
    // Ties the error name to the number that the log line below spells out.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, HRESULT(0x8876086A));
    EXPECT_FALSE(light.IsValid());
    // Both render-state and texture-stage calls contain "Set", so one search covers them; state
    // calls were switched on above, otherwise this could pass without proving anything.
    for (const std::string& line : Script().transcript)
        EXPECT_EQ(line.find("Set"), std::string::npos) << line;
    EXPECT_EQ(LogSince(mark), "dxerr:0x8876086a\n");
    // The other Smash blocks do not need the second stage.
    EXPECT_EQ(CSmashShardBlock().Restore(), D3D_OK);
    // The shard block sets its texture states on stage 0, so one stage is enough for it.
    EXPECT_TRUE(CSmashShardBlock().IsValid());
}

} // namespace
