// The sample absorb orbs drawn on the OpenGL backend: five violet motes on their way from a hit
// point to the attacker, turned to the camera. THV_TEST_PNG_DIR=<folder> writes the frame.
#include <gtest/gtest.h>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/state_block.h"
#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/world/combat/absorb_orbs.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/framework/scene/model_test_support.h"
#include "tests/game/world/combat/damage/combat_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace {

// Red 24, green 32, blue 56. Green is above red, so the bare sky could not pass the violet test
// below.
constexpr DWORD kSky = 0xFF182038u;

class OrbPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // Set before the device starts. The presets are built last, once the device and the file
        // source are both there.
        bren::CD3D8::Extensions().makeStateBlocks = bren::MakeFrameworkStateBlocks;
        ASSERT_TRUE(StartGl()) << Log();
        bren::ref_object<bren::CArchive> archive(new bren::CArchive());
        ASSERT_TRUE(archive->Load((thvtest::SampleMedia() / "cr" / "hro.cr").string()));
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(archive));
        auto* folder = new bren::CFolderProvider('/');
        folder->AddFolder(thvtest::SampleMedia().string(), "*");
        mounts->Add(bren::ProviderRef(folder));
        bren::CD3D8::GetInstance().fileSource = bren::ProviderRef(mounts);
        bren::BuildRenderPresets();
    }
    void TearDown() override
    {
        // The file source and scene resources are let go before the base fixture takes its own
        // part down.
        bren::CD3D8::GetInstance().fileSource.release();
        modeltest::ReleaseSceneResources();
        GfxTest::TearDown();
    }
};

TEST_F(OrbPixelTest, FiveVioletMotesOnTheirWay)
{
    // Declared outside the block so the pixels outlive the scene. The character must be gone
    // before the last check on the orb model.
    std::vector<std::uint32_t> frame;
    {
        combattest::CombatScene scene;
        charharness::TestCharacter* target = charharness::AddCharacter(scene, D3DXVECTOR3(2.5f, 0, 0));
        ASSERT_NE(thv::GetOrbModel(), nullptr) << Log();
        // A fixed seed makes the picture repeatable, so it has to come before the orbs are
        // created.
        bren::GetRandom().Seed(45);
        scene.AddSceneObjectRaw(new thv::CAbsorbOrbs(*target, D3DXVECTOR3(-2.0f, 1.2f, 0)));
        // With shares of 0.12, 0.144 and 0.1728 an orb has covered about 38% of its way after
        // three updates, so it is still in flight.
        for (int i = 0; i < 3; ++i)
            scene.UpdateCommands();

        bren::CCamera camera;
        camera.SetPerspectiveFovY(0.5f, 100.0f, 60.0f, 640.0f / 480.0f);
        D3DXMATRIX eye;
        D3DXMatrixIdentity(&eye);
        // The fourth row holds the position: 1 up and 6 back. At that distance a 60 degree view
        // with this aspect reaches about 4.6 to either side, which takes in the way from -2 to
        // 2.5.
        eye._42 = 1.0f;
        eye._43 = -6.0f;
        camera.SetWorld(eye);
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        ASSERT_EQ(bren::CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // Queueing only collects the models, and the render call draws them. Clearing before keeps
        // out older entries, clearing after leaves none behind when the scene goes.
        bren::ClearAllPresetQueues();
        scene.GetRoot()->QueueModels(&camera);
        bren::RenderAllPresets(&camera, nullptr);
        bren::ClearAllPresetQueues();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        frame = thvtest::ReadBackBuffer(device);
    }
    thvtest::DumpFrameIfAsked(frame);
    // The motes are added onto the sky: violet, blue above green, and apart from each other.
    int lit = 0, violet = 0;
    for (std::uint32_t p : frame) {
        // Alpha is masked off, so only a change in colour counts as lit.
        if ((p & 0xFFFFFFu) == (kSky & 0xFFFFFFu))
            continue;
        ++lit;
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Red starts 8 below green in the sky, so a mote must add over 8 more red than green to
        // count. Faint edges may miss that, hence the check for just over half.
        violet += b > g && r > g;
    }
    EXPECT_GT(lit, 50);
    EXPECT_GT(violet, lit / 2);
    EXPECT_EQ(thv::GetOrbModel(), nullptr) << "released with the last handler";
}

} // namespace
