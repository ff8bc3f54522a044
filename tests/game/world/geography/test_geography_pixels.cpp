// The sample yard (sample/cr/map.cr) drawn on the OpenGL device: the static batch with the
// replaced GEOGRAPHY texture, attached walls, chip path and door dressed from the sample's
// replacement list.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/dynamic_buffer.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/archive.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/resource/media.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "game/world/visual/texture_replace.h"
#include "tests/framework/gfx/gfx_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;
using thv::CGeographyDef;

// The sample yard's pieces, as its map lists them.
std::vector<std::pair<std::int32_t, CGeographyDef>> SampleYard()
{
    std::vector<std::pair<std::int32_t, CGeographyDef>> out;
    auto piece = [&](std::int32_t id, const char* src, std::uint32_t type, std::uint8_t collision) -> CGeographyDef& {
        CGeographyDef d;
        d.id = id;
        d.src = src;
        d.type = type;
        d.visual = true;
        d.collision = true;
        d.collisionType = collision;
        out.emplace_back(id, d);
        // The reference points into out and is valid only until the next call of piece, which may
        // move the elements; each piece has to be filled in before the next is added.
        return out.back().second;
    };
    CGeographyDef& path = piece(0, "", 1, thv::GEO_FIXED);
    path.texturesrc = "replace:PATH";
    path.pos = {-6, 0, 12};
    path.chipPrefix = "path";
    path.chipWidth = 3;
    path.chipHeight = 4;
    // Three cells per row, four rows. The middle cell of each row is 0x0001, which makes an
    // unbroken strip; 0 leaves a cell empty, and 0x0305 is kind 5, variant 3.
    path.chipCells = {0x0305, 0x0001, 0x0305, 0x0015, 0x0001, 0, 0, 0x0001, 0x0015, 0, 0x0001, 0};
    piece(1, "yard_floor", 0, thv::GEO_FIXED);
    piece(2, "yard_walls", 0, thv::GEO_FIXED);
    piece(3, "yard_ramp", 0, thv::GEO_STATIC).pos = {2, 0, 2};
    CGeographyDef& door = piece(4, "yard_door", 1, thv::GEO_DYNAMIC);
    door.pos = {0, 0, 12.25f};
    door.texturesrc = "replace:DOOR";
    return out;
}

class YardPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        CD3D8::Extensions().makeStateBlocks = MakeFrameworkStateBlocks;
        // The size 640 x 480 is repeated in the camera's aspect ratio, in WorldToScreen and in the
        // pixel indexing of the test, so all must change together.
        WriteSettings("[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\nWindowed=1\n"
                      "[DepthStencilFormat]\nFormat00=D3DFMT_D24S8\nFormat01=D3DFMT_D16\n"
                      "[DeviceBehavior]\nBackBufferLockEnable=1\n");
        ASSERT_TRUE(CD3D8::GetInstance().Initialize(
            ref_object<DeviceBuilder>(new CSettingDeviceBuilder(nullptr, "setting.ini")), D3D_SDK_VERSION))
            << Log();
        device_ = CD3D8::GetInstance().GetDevice();
        BuildRenderPresets();
        ref_object<CArchive> archive(new CArchive());
        ASSERT_TRUE(archive->Load((thvtest::SampleMedia() / "cr" / "map.cr").string()));
        ProviderRef provider(archive);
        CD3D8::GetInstance().fileSource = provider;
        thv::GetMountList() = ref_object<CMountList>(new CMountList());
        thv::GetMountList()->Add(provider);
        // The model cache is global and keyed by mode and name without the provider, so a model
        // left by another test could be returned in place of the sample's.
        thv::ClearGeographyModelCache();
    }
    void TearDown() override
    {
        // The cache, mount list, presets and file source outlive the test object, so they are
        // emptied before the base teardown; a later test could otherwise find the yard's archive
        // still mounted or its models still cached.
        thv::ClearGeographyModelCache();
        thv::GetMountList() = ref_object<CMountList>(new CMountList());
        ClearRenderPresets();
        CollectTextures(1);
        CD3D8::GetInstance().fileSource.release();
        GfxTest::TearDown();
    }

    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(YardPixelTest, SampleYardIsDrawnWithItsReplacedTextures)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    TransformNodeRef root = CreateTransformNode("root", identity);
    thv::CTextureReplaceSet replacer;
    replacer.LoadList("yard.tml");
    EXPECT_EQ(replacer.GetTextures().at("DOOR01"), "geo_door.tml") << "the copy names the description";

    thv::CGeographySet set(root, "yard", thv::GEO_ALL);
    for (const auto& [id, def] : SampleYard())
        set.Add(def, &replacer, nullptr, id);
    ASSERT_FALSE(set.GetBatch()->IsEmpty());
    ASSERT_TRUE(set.GetBatch()->texture);
    // The path and door name their keys in texturesrc and are dressed through the replacer passed
    // to Add. The batch is shared by several pieces, so its one texture is replaced by a separate
    // call.
    EXPECT_TRUE(replacer.ReplaceTexture(*set.GetBatch()->texture, "replace:GEOGRAPHY"));
    // The last Add comes before Finish, and the queries below come after it, when the fixed
    // pieces' collision has been gathered.
    auto batch = set.Finish();
    // The door swings a little open, as a map entity would turn it.
    set.Find(4)->GetNode()->SetOrientation(nullptr, D3DXVECTOR3(0.3f, 0, 1), D3DXVECTOR3(0, 1, 0));

    // The collision layers agree with what is drawn.
    CSphereSweep ground;
    ground.position = {8, 5, 4};
    ASSERT_TRUE(set.TestGround(ground, nullptr));
    EXPECT_NEAR(ground.groundPoint.y, 2, 1e-4f) << "the ramp's platform";
    EXPECT_FALSE(set.IsSightClear({0, 1, 0}, {0, 1, 20}, false)) << "the door";
    // Passing true leaves dynamic pieces out. That the line is then clear shows the door alone
    // blocked it, not the walls around it.
    EXPECT_TRUE(set.IsSightClear({0, 1, 0}, {0, 1, 20}, true));
    EXPECT_TRUE(set.FindDynamicBlocker({0, 1, 0}, {0, 1, 20}));

    CCamera camera;
    camera.SetPerspectiveFovY(1.0f, 100.0f, 60.0f, 640.0f / 480.0f);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 11, -19), at(0, 0, 3), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    camera.SetView(view);

    ASSERT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
    // The clear colour is red 64, green 88, blue 120. Each colour test below wants red above 70 or
    // more, so a sample point where nothing was drawn fails.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405878u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    batch->Draw(&camera, nullptr);
    // Attached models are queued from the node tree and drawn by preset, apart from the batch.
    // Clearing first keeps out anything queued earlier; clearing again afterwards leaves nothing
    // of this scene in the queues.
    ClearAllPresetQueues();
    root->QueueModels(&camera);
    RenderAllPresets(&camera, nullptr);
    ClearAllPresetQueues();
    ASSERT_EQ(device_->EndScene(), D3D_OK);

    const std::vector<DWORD> frame = thvtest::ReadBackBuffer(device_);
    thvtest::DumpFrameIfAsked(frame);
    // The mean colour of the 9 x 9 pixels around a point, so that mortar and grout average out.
    auto rgb = [&](const D3DXVECTOR3& p) {
        // The point has to project at least 4 pixels inside the frame, because the index is not
        // checked against its edges.
        float s[2];
        camera.WorldToScreen(s, p, 640, 480);
        std::array<int, 3> sum{0, 0, 0};
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const DWORD c = frame[std::size_t(int(s[1]) + dy) * 640 + std::size_t(int(s[0]) + dx)];
                sum[0] += int((c >> 16) & 0xFF);
                sum[1] += int((c >> 8) & 0xFF);
                sum[2] += int(c & 0xFF);
            }
        return std::array<int, 3>{sum[0] / 81, sum[1] / 81, sum[2] / 81};
    };
    // The limits are wide but still tell brick from grey: a mean of (150, 80, 75) is brick, since
    // red exceeds green by 70, and not grey, which allows a difference under 12.
    auto grey = [](const std::array<int, 3>& p) {
        return p[0] > 70 && p[0] < 200 && std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 20;
    };
    auto brick = [](const std::array<int, 3>& p) { return p[0] > 110 && p[0] > p[1] + 50 && p[1] > p[2] - 10; };
    auto sand = [](const std::array<int, 3>& p) { return p[0] > 160 && p[1] > 140 && p[0] > p[2] + 30; };
    auto wood = [](const std::array<int, 3>& p) { return p[0] > 70 && p[0] < 170 && p[0] > p[1] + 20 && p[1] > p[2] + 15; };
    const struct {
        const char* what;
        D3DXVECTOR3 at;
        // Lambdas without captures convert to this pointer type; one that captured a variable
        // would not.
        bool (*looks)(const std::array<int, 3>&);
    } cases[] = {
        {"grey flagstones (batched floor, key GEOGRAPHY)", {-6, 0, -6}, grey},
        {"red brick (attached wall, key GEOGRAPHY01)", {6, 1.5f, 12}, brick},
        {"stone coping (attached wall, key GEOGRAPHY)", {-12.25f, 3, 0}, grey},
        {"sand path (chip grid, key PATH)", {0, 0.02f, 4}, sand},
        {"wooden door (dynamic, key DOOR)", {-0.6f, 1.2f, 12.0f}, wood},
        {"grey ramp (batched)", {5, 1.7f, 4}, grey},
    };
    for (const auto& c : cases) {
        const auto p = rgb(c.at);
        EXPECT_TRUE(c.looks(p)) << c.what << ": " << p[0] << " " << p[1] << " " << p[2];
    }
}

} // namespace
