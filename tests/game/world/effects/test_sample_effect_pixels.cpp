// The sample spark burst and ring drawn on the OpenGL backend (the effect generator reseeds, so
// two runs of the same updates give the same picture), the sample crate bursting apart, and the
// snowfall's flakes.
// THV_TEST_PNG_DIR=<folder> makes the test also write its frame as <test name>.png there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/state_block.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/maths.h"
#include "framework/scene/transform_node.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/memory_provider.h"
#include "tests/framework/scene/model_test_support.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;

constexpr DWORD kSky = 0xFF182038u;

class SampleEffectPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        ASSERT_TRUE(StartGl()) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
        provider_ = new thvtest::MemoryProvider();
        CD3D8::GetInstance().fileSource = ProviderRef(provider_);
        for (const auto& entry : std::filesystem::directory_iterator(thvtest::SampleMedia() / "effect"))
            provider_->files["effect/" + entry.path().filename().string()] = Read(entry.path());
        table_ = Read(thvtest::SampleMedia() / "korvas2.mta");
        BuildRenderPresets();
    }
    void TearDown() override
    {
        modeltest::ReleaseSceneResources();
        GfxTest::TearDown();
    }

    static std::vector<unsigned char> Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    // A fresh effect manager (the generator reseeded): bursts and rings set off at updates 0, 20
    // and 35, the sparks on the left and the ring on the right, drawn after 45 updates.
    std::vector<DWORD> Run()
    {
        effecttest::TableFixture fx;
        fx.bytes.assign(table_.begin(), table_.end());
        fx.stream = mtatest::MemoryStream(fx.bytes);
        EXPECT_TRUE(fx.manager.LoadTable(*fx.stream, nullptr));
        D3DXMATRIX left, right;
        MatrixTranslation(&left, -1.5f, 0.0f, 0.0f);
        MatrixTranslation(&right, 1.5f, 1.0f, 0.0f);
        std::vector<EffectRef> alive;
        for (int update = 0; update < 45; ++update) {
            if (update == 0 || update == 20 || update == 35) {
                alive.push_back(fx.Spawn(110, 1.0f, &left));
                alive.push_back(fx.Spawn(111, 1.0f, &right));
            }
            fx.Step();
        }
        D3DXMATRIX eye;
        D3DXMatrixIdentity(&eye);
        eye._41 = 0.0f, eye._42 = 1.0f, eye._43 = -7.0f;
        return Draw(fx, eye);
    }

    // The effects of the fixture seen from a camera placed by `eye`.
    std::vector<DWORD> Draw(effecttest::TableFixture& fx, const D3DXMATRIX& eye)
    {
        CCamera camera;
        camera.SetPerspectiveFovY(0.5f, 100.0f, 60.0f, 640.0f / 480.0f);
        camera.SetWorld(eye);
        EXPECT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        ClearAllPresetQueues();
        fx.root->QueueModels(&camera);
        RenderAllPresets(&camera, nullptr);
        ClearAllPresetQueues();
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device_);
    }

    // Sky pixels between the leftmost and rightmost drawn pixel of each row, and the drawn ones.
    static std::pair<int, int> GapsAndDrawn(const std::vector<DWORD>& frame)
    {
        int spans = 0, drawn = 0;
        for (int y = 0; y < 480; ++y) {
            int l = -1, r = -1;
            for (int x = 0; x < 640; ++x)
                if ((frame[std::size_t(y) * 640 + std::size_t(x)] & 0xFFFFFFu) != (kSky & 0xFFFFFFu)) {
                    if (l < 0)
                        l = x;
                    r = x;
                    ++drawn;
                }
            if (l >= 0)
                spans += r - l + 1;
        }
        return {spans - drawn, drawn};
    }

    static int Lit(const std::vector<DWORD>& frame, int x0, int x1)
    {
        int n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = x0; x < x1; ++x)
                n += (frame[std::size_t(y) * 640 + std::size_t(x)] & 0xFFFFFFu) != (kSky & 0xFFFFFFu);
        return n;
    }

    IDirect3DDevice8* device_ = nullptr;
    thvtest::MemoryProvider* provider_ = nullptr;
    std::vector<unsigned char> table_;
};

TEST_F(SampleEffectPixelTest, SparksAndRingGiveTheSamePixelsInTwoRuns)
{
    const std::vector<DWORD> first = Run();
    thvtest::DumpFrameIfAsked(first);
    EXPECT_GT(Lit(first, 0, 320), 50) << "sparks drawn";
    EXPECT_GT(Lit(first, 320, 640), 50) << "ring drawn";
    const std::vector<DWORD> second = Run();
    EXPECT_TRUE(first == second) << "the same updates drew different pixels";
}

TEST_F(SampleEffectPixelTest, SmashedCrateShowsSkyBetweenItsPieces)
{
    effecttest::TableFixture fx;
    fx.bytes.assign(table_.begin(), table_.end());
    fx.stream = mtatest::MemoryStream(fx.bytes);
    ASSERT_TRUE(fx.manager.LoadTable(*fx.stream, nullptr));
    EffectRef crate = fx.Spawn(120);
    // Seen from the front, a little to the side and above.
    D3DXMATRIX eye, pitch, yaw;
    MatrixRotationX(&pitch, 0.35f);
    MatrixRotationY(&yaw, -0.4f);
    MatrixMultiply(&eye, &pitch, &yaw);
    eye._41 = 2.2f, eye._42 = 2.6f, eye._43 = -5.0f;
    const auto [wholeGaps, wholeDrawn] = GapsAndDrawn(Draw(fx, eye));
    EXPECT_GT(wholeDrawn, 2000) << "the whole crate drawn";
    EXPECT_LT(wholeGaps, 50) << "a whole box shows no sky inside its outline";
    fx.Step(20);
    ASSERT_FALSE(crate->IsFinished());
    const std::vector<DWORD> burst = Draw(fx, eye);
    thvtest::DumpFrameIfAsked(burst);
    const auto [gaps, drawn] = GapsAndDrawn(burst);
    EXPECT_GT(drawn, 1000) << "the pieces are drawn";
    EXPECT_GT(gaps, 4 * drawn / 10) << "sky between the separated triangles";
}

// The snowfall's flakes: small, white (the sky tints their soft rims blue, never red) and
// drifting down.
TEST_F(SampleEffectPixelTest, SnowflakesAreSmallWhiteFlakesThatDriftDown)
{
    effecttest::TableFixture fx;
    fx.bytes.assign(table_.begin(), table_.end());
    fx.stream = mtatest::MemoryStream(fx.bytes);
    ASSERT_TRUE(fx.manager.LoadTable(*fx.stream, nullptr));
    std::vector<EffectRef> alive;
    for (float x : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}) {
        D3DXMATRIX at;
        MatrixTranslation(&at, x, 2.0f, 0.0f);
        alive.push_back(fx.Spawn(130, 1.0f, &at));
    }
    D3DXMATRIX eye;
    D3DXMatrixIdentity(&eye);
    eye._41 = 0.0f, eye._42 = 1.0f, eye._43 = -5.0f;
    // The mean row of the lit pixels and how many are lit; a reddish one fails.
    auto look = [&](const std::vector<DWORD>& frame) {
        double rows = 0.0;
        int lit = 0, reddish = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const DWORD p = frame[std::size_t(y) * 640 + std::size_t(x)];
                if ((p & 0xFFFFFFu) == (kSky & 0xFFFFFFu))
                    continue;
                reddish += ((p >> 16) & 0xFF) > (p & 0xFF);
                rows += y;
                ++lit;
            }
        EXPECT_EQ(reddish, 0) << "of " << lit << " lit pixels";
        return std::pair<double, int>(lit ? rows / lit : 0.0, lit);
    };
    fx.Step(1);
    const auto [startRow, startLit] = look(Draw(fx, eye));
    EXPECT_GT(startLit, 5 * 20) << "five flakes drawn";
    EXPECT_LT(startLit, 5 * 400) << "each a small flake";
    fx.Step(60);
    for (const EffectRef& flake : alive)
        ASSERT_FALSE(flake->IsFinished());
    const std::vector<DWORD> later = Draw(fx, eye);
    thvtest::DumpFrameIfAsked(later);
    const auto [laterRow, laterLit] = look(later);
    EXPECT_GT(laterLit, 5 * 20);
    EXPECT_GT(laterRow, startRow + 40.0) << "the flakes came down";
}

// Two sword strokes seen from behind and above the swinger, and a critical burst and plain hit
// sparks beside them, a few frames in: the strokes are blue-white crescents.
TEST_F(SampleEffectPixelTest, SwordStrokesAndHitSparksAreDrawn)
{
    effecttest::TableFixture fx;
    fx.bytes.assign(table_.begin(), table_.end());
    fx.stream = mtatest::MemoryStream(fx.bytes);
    ASSERT_TRUE(fx.manager.LoadTable(*fx.stream, nullptr));
    D3DXMATRIX first, second, critical, sparks;
    MatrixTranslation(&first, -1.4f, 1.0f, 0.0f);
    MatrixTranslation(&second, 1.4f, 1.0f, 0.0f);
    MatrixTranslation(&critical, -1.2f, 2.9f, 1.0f);
    MatrixTranslation(&sparks, 1.2f, 2.9f, 1.0f);
    std::vector<EffectRef> alive{fx.Spawn(201, 1.0f, &first), fx.Spawn(202, 1.0f, &second),
                                 fx.Spawn(683, 1.0f, &critical), fx.Spawn(923, 1.0f, &sparks)};
    fx.Step(3);
    D3DXMATRIX eye, pitch;
    MatrixRotationX(&pitch, 0.45f);
    eye = pitch;
    eye._41 = 0.0f, eye._42 = 4.0f, eye._43 = -5.5f;
    const std::vector<DWORD> frame = Draw(fx, eye);
    thvtest::DumpFrameIfAsked(frame);
    int bluish = 0;
    for (int y = 240; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const DWORD p = frame[std::size_t(y) * 640 + std::size_t(x)];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            bluish += b > 0x90 && b >= r && g > 0x60;
        }
    EXPECT_GT(bluish, 250) << "the strokes' crescents";
    EXPECT_GT(Lit(frame, 0, 320), 2500);
    EXPECT_GT(Lit(frame, 320, 640), 5000);
}

// The flash of a skill set off: a pale ring at the body's middle (1 up from the feet), widening
// and fading, with sparks; nothing down at the feet.
TEST_F(SampleEffectPixelTest, SkillFlashIsARingAtTheBodysMiddle)
{
    effecttest::TableFixture fx;
    fx.bytes.assign(table_.begin(), table_.end());
    fx.stream = mtatest::MemoryStream(fx.bytes);
    ASSERT_TRUE(fx.manager.LoadTable(*fx.stream, nullptr));
    D3DXMATRIX feet;
    MatrixTranslation(&feet, 0.0f, 0.0f, 0.0f);
    std::vector<EffectRef> alive{fx.Spawn(1321, 1.0f, &feet)};
    fx.Step(4);
    // From 2.5 up and 5 back, pitched down: the body's middle is near row 237, the feet near 308.
    D3DXMATRIX eye, pitch;
    MatrixRotationX(&pitch, 0.3f);
    eye = pitch;
    eye._41 = 0.0f, eye._42 = 2.5f, eye._43 = -5.0f;
    const std::vector<DWORD> frame = Draw(fx, eye);
    thvtest::DumpFrameIfAsked(frame);
    int middle = 0, low = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const DWORD p = frame[std::size_t(y) * 640 + std::size_t(x)];
            const int r = (p >> 16) & 0xFF, b = p & 0xFF;
            const bool pale = r > 0x90 && r >= b;
            middle += pale && y >= 215 && y < 260;
            low += (p & 0xFFFFFFu) != (kSky & 0xFFFFFFu) && y >= 280;
        }
    EXPECT_GT(middle, 400) << "the ring";
    EXPECT_EQ(low, 0) << "nothing at the feet";
    EXPECT_GT(Lit(frame, 0, 320), 150) << "both halves of the ring";
    EXPECT_GT(Lit(frame, 320, 640), 150) << "both halves of the ring";
}

} // namespace
