// The shared pixel, vertex and alpha-test blocks on the recording device: what the alpha-test
// block records, temporaries applying the one device block, the handle read at Apply after a
// reset, the values only the registered instance answers, and a recording that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/state_block.h"
#include "tests/game/world/visual/visual_fixture.h"
#include "tests/support/registered_block.h"

namespace {

using namespace bren;
using thvtest::Registered;

// Two views of the same device are used below: D() is the plain interface that drawing code sees,
// while Device() and Script() reach the recording double, where a test can lose the device, look
// into a state block or make a call fail.
class SharedBlockTest : public visualtest::VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        ASSERT_TRUE(StartDevice(false)) << Log();
    }
    IDirect3DDevice8* D() { return CD3D8::GetInstance().GetDevice(); }
    DWORD RenderState(D3DRENDERSTATETYPE s)
    {
        // The result code is dropped, so a failed query reads as 0.
        DWORD v = 0;
        D()->GetRenderState(s, &v);
        return v;
    }
    void Recover()
    {
        Device()->SimulateLoss();
        // The first call finds the device still lost and its result is of no interest; the second
        // has to succeed.
        CD3D8::GetInstance().RecoverDevice();
        // A failed ASSERT leaves this helper only, and the calling test goes on with its next
        // line.
        ASSERT_EQ(CD3D8::GetInstance().RecoverDevice(), D3D_OK) << Log();
    }
};

TEST_F(SharedBlockTest, TheAlphaTestBlockHoldsTheAlphaTestTheFiltersAndTheVertexFormat)
{
    CStateBlock* alpha = Registered<CAlphaTestStateBlock>();
    ASSERT_TRUE(alpha);
    // The expected filters come from the builder and not from constants, so the test follows
    // whatever filters the fixture's device was given.
    const DWORD filters[3] = {DWORD(builder_->GetMagFilter()), DWORD(builder_->GetMinFilter()),
                              DWORD(builder_->GetMipFilter())};
    // A rebuild, recorded from the start.
    const DWORD old = *alpha->GetHandle();
    // Clearing the transcript leaves just the calls that Restore makes.
    Script().transcript.clear();
    ASSERT_EQ(alpha->Restore(), D3D_OK);
    const DWORD handle = *alpha->GetHandle();
    // The old block is deleted before the new one is recorded. Render and texture stage states
    // leave no line in the transcript, so they are checked on the recorded block further down.
    // 0x142 is the vertex format of position, diffuse colour and one texture coordinate set.
    const std::vector<std::string> expected = {"DeleteStateBlock(" + std::to_string(old) + ")",
                                               "BeginStateBlock()", "SetVertexShader(0x00000142)",
                                               "EndStateBlock()"};
    EXPECT_EQ(Script().transcript, expected);

    const auto* block = Device()->FindStateBlock(handle);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->mask.renderStates.count(), 3u);
    // In Direct3D 8 numbering 15 is the alpha test switch, 24 the reference value and 25 the
    // comparison, where 6 means "not equal". Together they let through texels whose alpha differs
    // from 0.
    const std::pair<DWORD, DWORD> states[] = {{15, 1}, {24, 0}, {25, 6}};
    for (const auto& [s, v] : states) {
        EXPECT_TRUE(block->mask.renderStates.test(s)) << s;
        EXPECT_EQ(block->values.renderStates[s], v) << s;
    }
    EXPECT_EQ(block->mask.stageStates[0].count(), 3u);
    // Stage states 16, 17 and 18 are the mag, min and mip filters, the order in which the array
    // above was filled.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(block->mask.stageStates[0].test(16 + i));
        EXPECT_EQ(block->values.stageStates[0][16 + i], filters[i]) << i;
    }
    for (int stage = 1; stage < 8; ++stage)
        EXPECT_TRUE(block->mask.stageStates[stage].none()) << stage;
    EXPECT_TRUE(block->mask.vertexShader);
    EXPECT_EQ(block->values.vertexShader, 0x142u);

    // Applied, it puts exactly that on the device.
    D()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    D()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    // 0x144 stands for pre-transformed vertices, so the 0x142 read back below can only come from
    // Apply.
    D()->SetVertexShader(0x144);
    EXPECT_EQ(CAlphaTestStateBlock().Apply(), D3D_OK);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), 6u);
    DWORD fvf = 0;
    D()->GetVertexShader(&fvf);
    EXPECT_EQ(fvf, 0x142u);
}

TEST_F(SharedBlockTest, TemporariesApplyTheOneDeviceBlockAndLeaveItValid)
{
    // The handle is taken from the registered instance, and the temporaries below are expected to
    // apply that same block.
    const DWORD handle = *Registered<CAlphaTestStateBlock>()->GetHandle();
    const int deletes = Script().Count("DeleteStateBlock");
    Script().transcript.clear();
    {
        // The inner scope ends both objects before the transcript is compared, so a delete made by
        // a destructor would show up in it.
        CAlphaTestStateBlock first, second;
        EXPECT_EQ(first.Apply(), D3D_OK);
        EXPECT_EQ(second.Apply(), D3D_OK);
    }
    const std::string apply = "ApplyStateBlock(" + std::to_string(handle) + ")";
    // Each Apply also sets the vertex format by a call of its own, although the block holds it as
    // well.
    EXPECT_EQ(Script().transcript, (std::vector<std::string>{apply, "SetVertexShader(0x00000142)", apply,
                                                             "SetVertexShader(0x00000142)"}));
    EXPECT_EQ(Script().Count("DeleteStateBlock"), deletes);
    EXPECT_TRUE(CAlphaTestStateBlock().IsValid());
    EXPECT_EQ(CAlphaTestStateBlock().Apply(), D3D_OK);
}

TEST_F(SharedBlockTest, ABlockMadeBeforeAResetAppliesTheNewHandle)
{
    CAlphaTestStateBlock alpha;
    CPixelStateBlock pixel;
    CVertexStateBlock vertex;
    CStateBlock* blocks[] = {&alpha, &pixel, &vertex};
    // Values are kept and not the pointers from GetHandle, as the handle is about to change.
    std::vector<DWORD> before;
    for (CStateBlock* b : blocks)
        before.push_back(*b->GetHandle());
    Recover();
    for (std::size_t i = 0; i < 3; ++i) {
        const DWORD now = *blocks[i]->GetHandle();
        EXPECT_NE(now, before[i]) << i;
        EXPECT_TRUE(blocks[i]->IsValid()) << i;
        // Cleared for each block, so that front() is the first call of this Apply.
        Script().transcript.clear();
        EXPECT_EQ(blocks[i]->Apply(), D3D_OK) << i;
        // front() on an empty vector is undefined, hence the fatal check.
        ASSERT_FALSE(Script().transcript.empty());
        EXPECT_EQ(Script().transcript.front(), "ApplyStateBlock(" + std::to_string(now) + ")") << i;
        EXPECT_EQ(Device()->FindStateBlock(before[i]), nullptr) << "the old block is gone " << i;
    }
    // The rebuilt alpha-test block answers its states again.
    DWORD v = 7;
    // v starts at 7, so the 0 has to come from the block.
    EXPECT_EQ(Registered<CAlphaTestStateBlock>()->GetRenderState(D3DRS_ALPHAREF, &v), D3D_OK);
    EXPECT_EQ(v, 0u);
}

TEST_F(SharedBlockTest, OnlyTheRegisteredRecordedInstanceAnswersItsStates)
{
    const struct {
        const char* what;
        CStateBlock* block;
        D3DRENDERSTATETYPE state;
        HRESULT hr;
        // What the output holds after the call. A state the alpha-test block did not record comes
        // back as all ones, whereas a pixel or vertex block refuses the question and leaves the
        // output alone.
        DWORD value;
    } cases[] = {
        {"registered", Registered<CAlphaTestStateBlock>(), D3DRS_ALPHAREF, D3D_OK, 0},
        {"registered", Registered<CAlphaTestStateBlock>(), D3DRS_ALPHAFUNC, D3D_OK, D3DCMP_NOTEQUAL},
        {"registered, not recorded", Registered<CAlphaTestStateBlock>(), D3DRS_ZENABLE, D3DERR_NOTFOUND, 0xFFFFFFFFu},
        {"pixel", Registered<CPixelStateBlock>(), D3DRS_ALPHAREF, D3DERR_INVALIDCALL, 0x5A5A5A5Au},
        {"vertex", Registered<CVertexStateBlock>(), D3DRS_LIGHTING, D3DERR_INVALIDCALL, 0x5A5A5A5Au},
    };
    for (const auto& c : cases) {
        // A filler that none of the blocks answers with, which tells an untouched output from a
        // written one.
        DWORD v = 0x5A5A5A5Au;
        EXPECT_EQ(c.block->GetRenderState(c.state, &v), c.hr) << c.what;
        EXPECT_EQ(v, c.value) << c.what;
    }
    // A temporary applies the shared block but does not know what was recorded: even the reference
    // value, which the registered instance answers, is not found here.
    CAlphaTestStateBlock temporary;
    DWORD v = 0;
    EXPECT_EQ(temporary.GetRenderState(D3DRS_ALPHAREF, &v), D3DERR_NOTFOUND);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(temporary.GetTextureStageState(0, D3DTSS_MAGFILTER, &v), D3DERR_NOTFOUND);
    EXPECT_EQ(CPixelStateBlock().GetTextureStageState(0, D3DTSS_MAGFILTER, &v), D3DERR_INVALIDCALL);
    DWORD mag = 0;
    EXPECT_EQ(Registered<CAlphaTestStateBlock>()->GetTextureStageState(0, D3DTSS_MAGFILTER, &mag), D3D_OK);
    EXPECT_EQ(mag, DWORD(builder_->GetMagFilter()));
}

TEST_F(SharedBlockTest, AFailedDeleteIsLoggedAsAFailedReset)
{
    Script().Fail("DeleteStateBlock", D3DERR_INVALIDCALL);
    const std::size_t mark = Mark();
    // The log line carries the code of the failed delete: 0x8876086c is D3DERR_INVALIDCALL.
    EXPECT_EQ(Registered<CAlphaTestStateBlock>()->Reset(), D3DERR_INVALIDCALL);
    EXPECT_EQ(LogSince(mark), "Failed Reset:0x8876086c\n");
    // A failed delete still leaves the block counted as gone, for a fresh temporary as well, so
    // Restore has to record it anew before it can be applied.
    EXPECT_FALSE(CAlphaTestStateBlock().IsValid());
    // Applying without a block hands the device's refusal of handle 0 back.
    EXPECT_EQ(CAlphaTestStateBlock().Apply(), D3DERR_INVALIDCALL);
    EXPECT_EQ(Registered<CAlphaTestStateBlock>()->Restore(), D3D_OK);
    EXPECT_TRUE(CAlphaTestStateBlock().IsValid());
}

TEST_F(SharedBlockTest, AFailureInsideTheRecordingEndsItAndKeepsNoBlock)
{
    CStateBlock* alpha = Registered<CAlphaTestStateBlock>();
    // The vertex format is set between BeginStateBlock and EndStateBlock, so this failure strikes
    // while a recording is open.
    Script().Fail("SetVertexShader", E_FAIL);
    const int ends = Script().Count("EndStateBlock");
    EXPECT_EQ(alpha->Restore(), E_FAIL);
    EXPECT_FALSE(alpha->IsValid());
    EXPECT_EQ(Script().Count("EndStateBlock"), ends + 1) << "the recording was ended";
    // State calls reach the device again instead of a recording nobody keeps.
    ASSERT_EQ(D()->SetRenderState(D3DRS_ALPHAREF, 99), D3D_OK);
    // With a recording still open, the 99 would have gone into the block and not to the device.
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 99u);
    EXPECT_EQ(alpha->Restore(), D3D_OK);
    EXPECT_TRUE(alpha->IsValid());
    EXPECT_EQ(CAlphaTestStateBlock().Apply(), D3D_OK);
    // The reference value goes from 99 back to 0, which shows that the second Restore recorded a
    // complete block.
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 0u);
}

} // namespace
