/*
 * Exercises the wrappers around Direct3D buffers and textures, the copy and clone helpers beneath
 * them, and the ring buffers for dynamic geometry. Restorable wrappers sit in a global registry,
 * whose passes let the device objects go and make them again around a device loss. Tests that need
 * a device call Start before creating anything; its script then injects failures and records
 * calls. Registry counts are mostly compared with a value taken beforehand, so entries that
 * already exist do not matter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/d3d_resource.h"
#include "framework/gfx/dynamic_buffer.h"
#include "tests/framework/gfx/gfx_fixture.h"

namespace {

using namespace bren;
using gfxtest::GfxTest;

// Shared by all Named objects and outlives a single test, so it is cleared before each sequence
// that is compared.
std::vector<std::string> g_events;

// Writes each registry callback down under the object's name, which lets a whole pass be compared
// as one list. Constructing it is enough to register it, under the key handed to the base class.
class Named final : public CD3DResource {
public:
    Named(std::uint32_t key, std::string name) : CD3DResource(key), name_(std::move(name)) {}
    void OnRestore() override { g_events.push_back("restore " + name_); }
    void OnInvalidate() override { g_events.push_back("invalidate " + name_); }
    void OnDestroy() override { g_events.push_back("destroy " + name_); }

private:
    std::string name_;
};

TEST_F(GfxTest, RegistryPassesRunInKeyOrder)
{
    g_events.clear();
    const std::size_t before = RegisteredResourceCount();
    // The keys are added highest first, so running in creation order would give last, two, zero. A
    // signed comparison would take 0xFFFFFFFF as -1 and put it first.
    auto* last = new Named(0xFFFFFFFFu, "last");
    auto* two = new Named(2, "two");
    auto* zero = new Named(0, "zero");
    EXPECT_EQ(RegisteredResourceCount(), before + 3);
    RestoreAllResources();
    InvalidateAllResources();
    EXPECT_EQ(g_events, (std::vector<std::string>{"restore zero", "restore two", "restore last", "invalidate zero",
                                                  "invalidate two", "invalidate last"}));
    g_events.clear();
    DestroyAllResources();
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy zero", "destroy two", "destroy last"}));
    // Zero and not the earlier count: the destroy pass drops every entry, including those
    // registered before this test. It does not free the objects, so they are still deleted by hand
    // below.
    EXPECT_EQ(RegisteredResourceCount(), 0u);
    delete zero; // leaving an emptied registry is harmless
    delete two;
    delete last;
    EXPECT_EQ(RegisteredResourceCount(), 0u);
}

TEST_F(GfxTest, WrapperFormsFollowTheBufferPool)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    const std::size_t before = RegisteredResourceCount();
    // Direct3D brings managed buffers back by itself after a reset, so this wrapper stays out of
    // the registry. A default pool buffer has to be released and made again, so the next wrapper
    // is registered.
    ref_object<CVertexBuffer> managed = WrapVertexBuffer(d3d.CreateVertexBuffer(240, 0x142, D3DPOOL_MANAGED, 0));
    EXPECT_EQ(RegisteredResourceCount(), before);
    ref_object<CVertexBuffer> deflt = WrapVertexBuffer(d3d.CreateVertexBuffer(240, 0x142, D3DPOOL_DEFAULT, 0));
    EXPECT_EQ(RegisteredResourceCount(), before + 1);
    ref_object<CIndexBuffer> indices = CreateIndexBufferResource(30, D3DFMT_INDEX16, D3DPOOL_DEFAULT, 0);
    EXPECT_EQ(RegisteredResourceCount(), before + 2);
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(indices->GetDesc(&desc), D3D_OK);
    // The size asked for is a number of indices, not bytes: 30 indices of 2 bytes make 60. The
    // device's own CreateVertexBuffer above takes bytes.
    EXPECT_EQ(desc.Size, 60u);
    EXPECT_TRUE(WrapVertexBuffer(nullptr).empty());
    // A wrapper may hold no buffer at all, as it does between invalidation and restoring. Its
    // calls must then fail cleanly instead of reaching through a null pointer.
    CVertexBuffer empty;
    BYTE* data = nullptr;
    EXPECT_EQ(empty.Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_TRUE(empty.Clone(false, kPoolAsDevice, kAsSource).empty());
}

TEST_F(GfxTest, SoftwareProcessingMakesPlainBuffers)
{
    // The profile has to be set before Start, since the device is made from it. Under this profile
    // a default pool request ends up in system memory, which a reset leaves alone, so nothing is
    // registered.
    setup_.profile = platform::d3d::NamedProfile("no-hwtnl");
    ASSERT_TRUE(Start());
    const std::size_t before = RegisteredResourceCount();
    ref_object<CVertexBuffer> vb = CreateVertexBufferResource(10, 0x142, D3DPOOL_DEFAULT, 0);
    ASSERT_FALSE(vb.empty());
    EXPECT_EQ(RegisteredResourceCount(), before);
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    // Cloning has to redirect the pool in the same way as creation, even when the default pool is
    // named outright. The result is a raw reference that the test releases itself.
    IDirect3DVertexBuffer8* copy = CloneVertexBuffer(vb->Get(), false, D3DPOOL_DEFAULT, kAsSource);
    ASSERT_NE(copy, nullptr);
    copy->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    copy->Release();
}

TEST_F(GfxTest, RestorableWrappersSurviveRepeatedInvalidation)
{
    ASSERT_TRUE(Start());
    ref_object<CVertexBuffer> vb = CreateVertexBufferResource(10, 0x142, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    ref_object<CTexture> tex = CreateTextureResource(8, 4, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, 0, 0);
    // Zero levels asks for the full chain: 8x4, 4x2, 2x1 and 1x1 make four.
    ASSERT_EQ(tex->GetLevelCount(), 4u);
    InvalidateAllResources();
    // The second pass finds the buffer and texture already gone. It must not replace the
    // remembered creation values with those of a missing object, or the restore below would have
    // nothing to work from.
    InvalidateAllResources();
    EXPECT_EQ(vb->Get(), nullptr);
    EXPECT_EQ(tex->GetLevelCount(), 0u);
    BYTE* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    RestoreAllResources();
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    // 10 vertices of 24 bytes each.
    EXPECT_EQ(desc.Size, 240u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(desc.FVF, 0x142u);
    EXPECT_EQ(tex->GetLevelCount(), 4u);
    D3DSURFACE_DESC sd;
    ASSERT_EQ(tex->GetLevelDesc(0, &sd), D3D_OK);
    EXPECT_EQ(sd.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(sd.Pool, D3DPOOL_DEFAULT);
}

TEST_F(GfxTest, FailedRecreationLeavesAnEmptyWrapper)
{
    ASSERT_TRUE(Start());
    ref_object<CTexture> tex = CreateTextureResource(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 1, 0);
    InvalidateAllResources();
    // Set after the texture exists, so the failure hits the creation made by the restore pass. The
    // wrapper outlives it with no texture inside, and its calls report failure.
    Script().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    RestoreAllResources();
    EXPECT_EQ(tex->GetLevelCount(), 0u);
    D3DLOCKED_RECT r;
    EXPECT_EQ(tex->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);
    ref_object<IDirect3DSurface8> surface;
    EXPECT_EQ(tex->GetSurfaceLevel(0, surface), D3DERR_INVALIDCALL);
}

TEST_F(GfxTest, RefusedTextureIsLoggedWithItsRequest)
{
    ASSERT_TRUE(Start());
    Script().Fail("CreateTexture", E_OUTOFMEMORY);
    // Marked after Start, so the device's own start-up messages stay out of the exact comparison.
    const std::size_t mark = Mark();
    EXPECT_TRUE(CreateTextureResource(300, 200, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0).empty());
    EXPECT_EQ(LogSince(mark), "dxerr:0x8007000e\nFailed CreateTexture 300x200 D3DFMT_A8R8G8B8 managed 1 0\n");
}

TEST_F(GfxTest, DefaultPoolTextureCloneIsRestorableSoTheDeviceRecovers)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    ref_object<CTexture> source = CreateTextureResource(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 1, 0);
    const std::size_t before = RegisteredResourceCount();
    // The clone takes the source's default pool, so it has to be registered as well. Otherwise it
    // would keep its texture through the loss, and Direct3D refuses to reset a device while
    // default pool resources are alive.
    ref_object<CTexture> clone = source->Clone(false, kPoolAsDevice, kAsSource);
    ASSERT_FALSE(clone.empty());
    EXPECT_EQ(RegisteredResourceCount(), before + 1);
    Device()->SimulateLoss();
    d3d.RecoverDevice();
    // The first call's result is left open; the device must be back by the second. One level in
    // the clone then shows that its texture was made again.
    EXPECT_EQ(d3d.RecoverDevice(), D3D_OK);
    EXPECT_EQ(clone->GetLevelCount(), 1u);
    // Held in a variable so that it is still alive when the registry is counted. A managed clone
    // adds no entry even though its source is restorable.
    ref_object<CTexture> managed = source->Clone(false, D3DPOOL_MANAGED, kAsSource);
    EXPECT_EQ(RegisteredResourceCount(), before + 1);
}

// ---------------------------------------------------------------- copies

TEST_F(GfxTest, WholeBufferReadsAndWrites)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    IDirect3DVertexBuffer8* vb = d3d.CreateVertexBuffer(48, 0x142, D3DPOOL_MANAGED, 0);
    IDirect3DVertexBuffer8* writeOnly = d3d.CreateVertexBuffer(48, 0x142, D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY);
    BYTE in[48], out[48] = {};
    for (int i = 0; i < 48; ++i)
        in[i] = BYTE(i * 3);
    // The helpers move whole buffers, so a size one byte short is refused instead of copied in
    // part.
    EXPECT_EQ(WriteVertexBuffer(vb, in, 47), D3DERR_INVALIDCALL);
    EXPECT_EQ(WriteVertexBuffer(vb, in, 48), D3D_OK);
    EXPECT_EQ(ReadVertexBuffer(out, 48, vb), D3D_OK);
    EXPECT_EQ(std::memcmp(in, out, 48), 0);
    EXPECT_EQ(ReadVertexBuffer(out, 48, writeOnly), D3DERR_INVALIDCALL);
    EXPECT_EQ(ReadVertexBuffer(nullptr, 48, vb), D3DERR_INVALIDCALL);
    // Copying the contents means reading the source, which a write-only buffer does not allow, so
    // the whole clone fails instead of returning an unfilled buffer.
    EXPECT_EQ(CloneVertexBuffer(writeOnly, true, kPoolAsDevice, kAsSource), nullptr);
    IDirect3DVertexBuffer8* copy = CloneVertexBuffer(vb, true, kPoolAsDevice, kAsSource);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ReadVertexBuffer(out, 48, copy), D3D_OK);
    EXPECT_EQ(std::memcmp(in, out, 48), 0);
    copy->Release();
    vb->Release();
    writeOnly->Release();
}

TEST_F(GfxTest, UnlockableDestinationFailsTheCopyAndTheClone)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    IDirect3DIndexBuffer8* source = d3d.CreateIndexBuffer(12, D3DFMT_INDEX16, D3DPOOL_MANAGED, 0);
    IDirect3DIndexBuffer8* dest = d3d.CreateIndexBuffer(12, D3DFMT_INDEX16, D3DPOOL_MANAGED, 0);
    // The source's lock passes, the destination's fails.
    Script().Fail("IndexBuffer::Lock", E_FAIL, 1, 1);
    EXPECT_EQ(CopyIndexBufferContents(dest, source), E_FAIL);
    // Armed again because the first copy used up the scripted failure.
    Script().Fail("IndexBuffer::Lock", E_FAIL, 1, 1);
    const int made = Script().Count("CreateIndexBuffer");
    EXPECT_EQ(CloneIndexBuffer(source, true, kPoolAsDevice, kAsSource), nullptr);
    // The extra creation shows that the clone got as far as making its buffer, so the null came
    // from the failed copy and not from a failed creation.
    EXPECT_EQ(Script().Count("CreateIndexBuffer"), made + 1);
    // Both locks free again: the copy works.
    EXPECT_EQ(CopyIndexBufferContents(dest, source), D3D_OK);
    source->Release();
    dest->Release();
}

TEST_F(GfxTest, TextureCloneCopiesLevelZeroAndFiltersTheRest)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    IDirect3DTexture8* t = d3d.CreateTexture(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 3, 0);
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // One 2x2 block has blue 255 and the other three have blue 1. Each level 1 texel thus
            // averages four equal texels, and only level 2 mixes the two values. The source's
            // lower levels are never written, so the expected results must come from filtering
            // level zero.
            const DWORD v = (x < 2 && y < 2) ? 0xFF0000FFu : 0xFF000001u;
            // Rows are stepped by Pitch because a locked row may be longer than its texels.
            std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * 4, &v, 4);
        }
    t->UnlockRect(0);
    IDirect3DTexture8* clone = CloneTexture(t, true, kPoolAsDevice, kAsSource);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLevelCount(), 3u);
    D3DSURFACE_DESC d;
    clone->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    DWORD texel = 0;
    ASSERT_EQ(clone->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(&texel, r.pBits, 4);
    clone->UnlockRect(0);
    EXPECT_EQ(texel, 0xFF0000FFu);
    ASSERT_EQ(clone->LockRect(1, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(&texel, r.pBits, 4);
    clone->UnlockRect(1);
    EXPECT_EQ(texel, 0xFF0000FFu);
    // The blue sum is 258, and 258 / 4 = 64.5 goes up to 65, which is 0x41. Cutting off the
    // fraction would give 0x40.
    ASSERT_EQ(clone->LockRect(2, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(&texel, r.pBits, 4);
    clone->UnlockRect(2);
    EXPECT_EQ(texel, 0xFF000041u); // (255 + 1 + 1 + 1) / 4, rounded to nearest
    clone->Release();
    t->Release();
}

TEST(QuadVertices, CornersAndColours)
{
    // Four vertices follow triangle strip order: top left, top right, bottom left, bottom right.
    // Six vertices spell out two separate triangles, so the top right and bottom left corners of
    // the shared diagonal appear twice.
    struct Case {
        int count;
        std::vector<std::pair<float, float>> uv;
    } cases[] = {{4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {6, {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}}}};
    for (const Case& c : cases) {
        QuadVertex v[6];
        // The filler is neither 0 nor 1 in any float field, so a field that InitQuadVertices
        // leaves alone is noticed.
        std::memset(v, 0x7F, sizeof v);
        InitQuadVertices(v, c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(v[i].x, 0.0f);
            EXPECT_EQ(v[i].y, 0.0f);
            EXPECT_EQ(v[i].z, 1.0f);
            EXPECT_EQ(v[i].rhw, 1.0f);
            EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
            EXPECT_EQ(v[i].u, c.uv[i].first) << c.count << ":" << i;
            EXPECT_EQ(v[i].v, c.uv[i].second) << c.count << ":" << i;
        }
    }
}

// ---------------------------------------------------------------- dynamic buffers

TEST_F(GfxTest, DynamicRingLocksAppendThenDiscard)
{
    ASSERT_TRUE(Start());
    CDynamicVertexBuffer ring(ref_object<CVertexBuffer>(), 0, 0, 0);
    ring.Create(0x142, 25);
    ASSERT_FALSE(ring.buffer.empty());
    EXPECT_EQ(ring.elementSize, 24u);
    // Capacity is 25 vertices of 24 bytes. A lock that fits is appended with D3DLOCK_NOOVERWRITE
    // (0x1000); one that does not starts again at 0 with D3DLOCK_DISCARD (0x2000). From position
    // 20, 10 more would reach 30, so it wraps. From 10, 15 more end exactly at 25 and still fit,
    // and the next single vertex wraps. 26 can never fit, so it is refused without moving the
    // position.
    struct Step {
        DWORD count;
        HRESULT hr;
        DWORD start, position;
        const char* lock;
    } steps[] = {{10, D3D_OK, 0, 10, "VertexBuffer::Lock(0,240,0x00002800)"},
                 {10, D3D_OK, 10, 20, "VertexBuffer::Lock(240,240,0x00001800)"},
                 {10, D3D_OK, 0, 10, "VertexBuffer::Lock(0,240,0x00002800)"},
                 {15, D3D_OK, 10, 25, "VertexBuffer::Lock(240,360,0x00001800)"},
                 {1, D3D_OK, 0, 1, "VertexBuffer::Lock(0,24,0x00002800)"},
                 {26, D3DERR_INVALIDCALL, 0, 1, nullptr}};
    for (const Step& s : steps) {
        Script().transcript.clear();
        const std::size_t mark = Mark();
        // Both outputs start with values that Lock would not produce, which shows that it sets
        // them even when it refuses: null data and start 0.
        void* data = reinterpret_cast<void*>(1);
        DWORD start = 99;
        EXPECT_EQ(ring.Lock(s.count, &data, &start), s.hr) << s.count;
        EXPECT_EQ(start, s.start) << s.count;
        EXPECT_EQ(ring.position, s.position) << s.count;
        if (s.lock) {
            EXPECT_NE(data, nullptr);
            EXPECT_EQ(Script().transcript, std::vector<std::string>{s.lock});
            EXPECT_EQ(ring.Unlock(), D3D_OK);
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(LogSince(mark), "Lock capacity over 26/25\n");
        }
    }
    // The ring is not passed in; it is found through the set of live dynamic buffers.
    RewindDynamicBuffers();
    EXPECT_EQ(ring.position, 0u);
    ring.Release();
    EXPECT_EQ(ring.capacity, 0u);
    void* data = nullptr;
    DWORD start = 0;
    // With capacity 0 after Release, even one vertex is too many.
    EXPECT_EQ(ring.Lock(1, &data, &start), D3DERR_INVALIDCALL);
}

TEST_F(GfxTest, DynamicIndexElementSizes)
{
    ASSERT_TRUE(Start());
    CDynamicIndexBuffer ring(ref_object<CIndexBuffer>(), D3DFMT_INDEX16, 0, 0);
    // The size follows the format passed in, not the one the ring was made with, so one ring
    // answers for both.
    EXPECT_EQ(ring.GetElementSize(D3DFMT_INDEX16), 2u);
    EXPECT_EQ(ring.GetElementSize(D3DFMT_INDEX32), 4u);
    ring.Create(D3DFMT_INDEX32, 100);
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(ring.buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 400u);
    // D3DUSAGE_DYNAMIC (0x200) with D3DUSAGE_WRITEONLY (0x8). Direct3D accepts discard locks on
    // dynamic buffers only.
    EXPECT_EQ(desc.Usage, 0x208u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
}

// The device singleton is made before its first buffer and lets its buffers go during exit: the
// set of live buffers must outlast every static.
void HoldABufferUntilExit()
{
    // Its destructor uses the set of live buffers twice, first when the ring leaves it and then
    // when the rewind walks it. The message comes last, so it appears only if both calls returned.
    struct Holder {
        std::unique_ptr<CDynamicVertexBuffer> ring;
        ~Holder()
        {
            ring.reset();
            RewindDynamicBuffers();
            std::fprintf(stderr, "buffer gone at exit\n");
        }
    };
    static Holder holder; // made first, so destroyed after anything made below
    holder.ring = std::make_unique<CDynamicVertexBuffer>(ref_object<CVertexBuffer>(), 0, 0, 0);
    // std::exit runs the destructors of statics, which is the very moment under test.
    std::exit(0);
}

TEST(DynamicBuffers, ABufferHeldByAStaticIsReleasedSafelyAtExit)
{
    // A fresh process, so that the set of live buffers is first made inside HoldABufferUntilExit.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(HoldABufferUntilExit(), testing::ExitedWithCode(0), "buffer gone at exit");
    // The flag is global to the test program, so later death tests get their own style back.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
