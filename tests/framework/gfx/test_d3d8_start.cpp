/*
 * Tests the Direct3D 8 start-up step, file opening and the recording backend that takes the place
 * of a real device. The tests share the CD3D8 singleton and the fixture's setup_, so a backend is
 * installed or Start() is called before the device is fetched from the singleton. From there they
 * call the IDirect3DDevice8 interface directly and check return codes, locked memory and state
 * read back. Refused calls are checked as closely as successful ones, since callers depend on
 * D3DERR_INVALIDCALL for misuse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "framework/app/initializer.h"
#include "framework/gfx/d3d8_device.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;
using gfxtest::GfxTest;

TEST_F(GfxTest, InitializerStepStartsAndEndsTheDevice)
{
    // The settings file and the backend must both be in place before Initialize(); the next test
    // leaves out the file and start-up fails.
    WriteSettings("[CurrentSetting]\nBitDepth=32\n");
    platform::d3d::InstallRecordingBackend(setup_);
    ref_object<IInitializer> step = CreateD3D8Initializer(new CSettingDeviceBuilder(nullptr, "setting.ini"), 220);
    EXPECT_EQ(step->GetName(), "D3D8Initializer");
    EXPECT_TRUE(step->Initialize());
    EXPECT_TRUE(step->IsInitialized());
    EXPECT_TRUE(CD3D8::GetInstance().IsInitialized());
    EXPECT_TRUE(step->Terminate());
    EXPECT_FALSE(CD3D8::GetInstance().IsInitialized());
}

TEST_F(GfxTest, FailedStartIsNotReadyAndShutDownSkipsTheEndAction)
{
    platform::d3d::InstallRecordingBackend(setup_); // no settings file: start-up fails
    ref_object<IInitializer> step = CreateD3D8Initializer(new CSettingDeviceBuilder(nullptr, "setting.ini"), 220);
    EXPECT_FALSE(step->Initialize());
    EXPECT_FALSE(step->IsInitialized());
    // The mark is taken after the failed Initialize(), so whatever that attempt logged is left out
    // and the empty log speaks for Terminate() alone.
    const std::size_t mark = Mark();
    EXPECT_FALSE(step->Terminate());
    EXPECT_EQ(LogSince(mark), "");
}

TEST_F(GfxTest, FilesComeFromTheSourceFirstThenTheDisk)
{
    CD3D8& d3d = CD3D8::GetInstance();
    // An empty provider is refused with false, and the lookups below are then answered from files
    // on disk.
    EXPECT_FALSE(d3d.SetFileSource(ProviderRef()));
    // The temporary stream closes at the end of this statement, which flushes the three bytes
    // before OpenFile() reads the size.
    std::ofstream(dir_.path() / "model.msh") << "abc";
    const std::string path = (dir_.path() / "model.msh").string();
    StreamRef s = d3d.OpenFile(path);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s->GetSize(), 3u);
    // A missing file is reported as an empty reference, so callers must test the result before
    // using it.
    EXPECT_TRUE(d3d.OpenFile((dir_.path() / "missing.msh").string()).empty());
}

TEST_F(GfxTest, RecordingBackendLocksAndPitches)
{
    setup_.profile.lockPitchPadding = 12;
    ASSERT_TRUE(Start());
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(10, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    // Ten 16-bit texels take 20 bytes, and the 12 bytes of padding set above make 32. Code that
    // steps rows by width instead of Pitch would go wrong here.
    EXPECT_EQ(r.Pitch, 32);
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    t->Release();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(100, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* data = nullptr;
    // Offset 90 plus 20 bytes ends at 110, past the 100-byte buffer.
    EXPECT_EQ(vb->Lock(90, 20, &data, 0), D3DERR_INVALIDCALL);
    // A size of zero locks the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    data[0] = 42;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    vb->Unlock();
    // Discarding keeps the bytes: the shadow is the buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(data[0], 42);
    vb->Unlock();
    vb->Release();
    // Draw calls are counted and need a stream.
    device->SetVertexShader(0x142);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    const BYTE vertices[72] = {};
    // One triangle is three vertices of 24 bytes, which is exactly the 72 bytes supplied. The data
    // comes with the call, so no stream has to be set.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 24), D3D_OK);
    // The refused DrawPrimitive() above is not counted.
    EXPECT_EQ(Device()->draws, 1);
}

// A buffer's storage is only touched where written: a new one still reads zero, small or
// large, where a released one had been written.
TEST_F(GfxTest, NewBuffersReadZeroWhereAReleasedOneWasWritten)
{
    ASSERT_TRUE(Start());
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    for (const UINT size : {UINT(96), UINT(1u << 20)}) {
        // Round 0 fills the buffer with 0xAB and releases it; round 1 asks for the same size
        // again, so stale bytes from reused storage would show up in the count.
        for (int round = 0; round < 2; ++round) {
            IDirect3DVertexBuffer8* vb = nullptr;
            ASSERT_EQ(device->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0x142, D3DPOOL_DEFAULT, &vb),
                      D3D_OK);
            BYTE* data = nullptr;
            ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
            // Counting the nonzero bytes gives one check per buffer instead of up to a million.
            UINT nonZero = 0;
            for (UINT i = 0; i < size; ++i)
                nonZero += data[i] != 0;
            EXPECT_EQ(nonZero, 0u) << size << " round " << round;
            std::memset(data, 0xAB, size);
            vb->Unlock();
            vb->Release();
        }
    }
}

TEST_F(GfxTest, IndexedDrawRefusesIndicesOutsideTheVertices)
{
    ASSERT_TRUE(Start());
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // At a stride of 24, 72 bytes hold three vertices, so the valid indices are 0 to 2.
    ASSERT_EQ(device->CreateVertexBuffer(72, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* data = nullptr;
    ib->Lock(0, 0, &data, 0);
    const WORD indices[3] = {0, 1, 2};
    std::memcpy(data, indices, 6);
    ib->Unlock();
    device->SetVertexShader(0x142);
    device->SetStreamSource(0, vb, 24);
    device->SetIndices(ib, 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    device->SetIndices(ib, 1); // the base vertex pushes index 2 past the end
    // Base 1 turns indices 0, 1, 2 into vertices 1, 2, 3, and vertex 3 does not exist. Index 2
    // also lies outside the declared range of two vertices starting at 0.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 2, 0, 1), D3DERR_INVALIDCALL);
    // Both buffers are unbound before release so that the device is not left pointing at them.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(GfxTest, StateBlocksCaptureAndReplay)
{
    ASSERT_TRUE(Start());
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    DWORD all = 0, recorded = 0, pixel = 0;
    // Both blocks are created before any state changes, so they hold the starting values: culling
    // CCW, lighting on, blending off.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_PIXELSTATE, &pixel), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW); // recording does not change the device
    // These two changes come after the snapshots and are not in the recorded block, so applying
    // that block leaves them alone.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(device->ApplyStateBlock(recorded), D3D_OK);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_NONE);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, D3DTOP_ADD);
    // The pixel block restores blending but not lighting (a vertex state).
    ASSERT_EQ(device->ApplyStateBlock(pixel), D3D_OK);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, FALSE);
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, FALSE);
    ASSERT_EQ(device->ApplyStateBlock(all), D3D_OK);
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, TRUE);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW);
    // Capture refreshes a block's values.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // The block recorded NONE, and the capture replaces that with the current CW. The device is
    // then set back to NONE so that reading CW proves the value came from the block.
    ASSERT_EQ(device->CaptureStateBlock(recorded), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->ApplyStateBlock(recorded);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CW);
    EXPECT_EQ(device->DeleteStateBlock(recorded), D3D_OK);
    // A deleted block's token is refused from then on.
    EXPECT_EQ(device->ApplyStateBlock(recorded), D3DERR_INVALIDCALL);
    DWORD passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(passes, 1u);
}

} // namespace
