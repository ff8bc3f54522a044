// One frame of the head-up display's radar (200 x 200 at zoom 0.5) in turning mode on a
// 128 x 128 chip map, every cell visited, with 60 characters, 20 map items and 10 plates, the
// player moving on by a cell every 4 frames: against the same frame with the player standing
// still (the cell list cached) and against submitting the same number of plain sprites.
// The recording device takes the draws; the sprite batch is emptied after every frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/idle_character.h"
#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/data/map_table.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "game/world/characters/character.h"
#include "game/world/map/minimap.h"
#include "game/world/map/minimap_atlas.h"
#include "game/world/map/scene.h"
#include "platform/d3d8/d3d8_recording.h"
#include "platform/win32/module.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

using Walker = benchsupport::IdleCharacter;

class Item final : public thv::CActor {
public:
    Item() : CActor(2, 0) {}
    void EnterScene(thv::CScene* scene) override { SetScene(scene); }
    void LeaveScene(thv::CScene*) override { ClearScene(); }
    void Step() override {}
    D3DXVECTOR3& GetFirstSphereCentre(D3DXVECTOR3& out) override { return out = GetPosition(); }
    float GetFirstSphereRadius() override { return 0.5f; }
    D3DXVECTOR3& GetSecondSphereCentre(D3DXVECTOR3& out) override { return out = GetPosition(); }
    float GetSecondSphereRadius() override { return 0.5f; }
};

// A 16 x 16 24-bit BMP of a grey band (the tile mask).
std::vector<unsigned char> TileBmp()
{
    std::vector<unsigned char> b(54 + 16 * 16 * 3, 0);
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, std::uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 16, 4);
    put(22, 16, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (std::size_t i = 54 + 16 * 3 * 4; i < 54 + 16 * 3 * 12; ++i)
        b[i] = 0xC0;
    return b;
}

struct World {
    World()
    {
        platform::SetInstallRoot(dir.str());
        std::ofstream(dir.path() / "setting.ini") << "[CurrentSetting]\nScreenWidth=640\nScreenHeight=480\nBitDepth=32\n";
        platform::d3d::InstallRecordingBackend(setup);
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        bren::CD3D8::GetInstance().Initialize(
            bren::ref_object<bren::DeviceBuilder>(new bren::CSettingDeviceBuilder(nullptr, "setting.ini")),
            D3D_SDK_VERSION);
        auto* files = new thvtest::MemoryProvider();
        // One owner handle, shared: two handles made from the pointer would each delete it.
        const bren::ProviderRef provider(files);
        bren::CD3D8::GetInstance().fileSource = provider;
        std::string cells;
        for (int i = 0; i < 128 * 128; ++i)
            cells += std::to_string(1 + (i * 7 + i / 128) % 8) + ",";
        const std::string map = "<mpml><geography id=\"0\"><chip prefix=\"p\" width=\"128\" height=\"128\">" + cells +
                                "</chip></geography></mpml>";
        files->files["bench.mpml"] = std::vector<unsigned char>(map.begin(), map.end());
        for (const char* kind : {"a0", "a1", "a2", "a3", "b0", "b1", "b2", "b3"})
            files->files[std::string("_bench_") + kind + "_00.bmp"] = TileBmp();
        thv::GetMountList()->Add(provider);

        record.name = "bench.mpml";
        record.minimapSource = "bench";
        const float scale = 1.0f;
        std::memcpy(&record.minimapScale, &scale, 4);
        explored.reset(new thv::CMaptrod(&record, nullptr));
        explored->Fill(2);
        minimap = thv::CreateMinimap(explored);
        player.GetOptionSettings(0).miniMapMode = 2;

        self = new Walker(1);
        scene.AddEntity(thv::ActorRef(self));
        player.SetCharacter(self);
        for (int i = 0; i < 59; ++i) {
            auto* c = new Walker(i % 3 == 0 ? -2 : i % 3 == 1 ? 2 : 1);
            scene.AddEntity(thv::ActorRef(c));
            c->Place(D3DXVECTOR3(200.0f + float(i % 8) * 3.0f, 0.0f, -200.0f - float(i / 8) * 3.0f),
                     D3DXVECTOR3(0, 0, 1));
        }
        for (int i = 0; i < 20; ++i) {
            thv::ActorRef item(new Item());
            item->Place(D3DXVECTOR3(190.0f + float(i) * 2.0f, 0.0f, -210.0f), D3DXVECTOR3(0, 0, 1));
            scene.AddTreasure(item);
        }
        for (int i = 0; i < 10; ++i)
            scene.AddPlate(thv::MinimapPlateRef(
                new thv::CMinimapPlate(thv::MinimapIconName(7 + i), D3DXVECTOR3(205.0f, 0.0f, -190.0f - float(i)))));
    }
    ~World()
    {
        scene.RemoveAllEntities();
        scene.RemoveAllTreasures();
        minimap.release();
        thv::ReleaseMinimapResources();
        bren::ClearQueuedSprites();
        // The files went into the process-wide mount list: emptied here, not at exit after the
        // objects they need.
        bren::CD3D8::GetInstance().fileSource.release();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        bren::CD3D8::GetInstance().Terminate();
        bren::CD3D8::Extensions() = bren::CD3D8Extensions{};
        platform::d3d::UninstallRecordingBackend();
    }

    thvtest::TempDir dir;
    platform::d3d::RecordingSetup setup;
    thv::CMapRecord record;
    thv::MaptrodRef explored;
    thv::MinimapRef minimap;
    thv::CScene scene;
    thv::CPlayer player;
    Walker* self = nullptr;
};

World& TheWorld() { return benchsupport::RunFixture<World>::Get(); }

void Frame(World& w, int frame, bool moving)
{
    // One cell (4 units) every 4 frames, along a diagonal through the crowd.
    const float step = moving ? float(frame / 4 % 32) * 4.0f : 0.0f;
    w.self->Place(D3DXVECTOR3(180.0f + step, 0.0f, -180.0f - step), D3DXVECTOR3(0, 0, 1));
    w.minimap->DrawRadar(140, 110, 200, 200, 0.5f, 192, w.player, w.scene);
    bren::ClearQueuedSprites();
}

void BM_RadarMoving(benchmark::State& state)
{
    World& w = TheWorld();
    int frame = 0;
    for (auto _ : state)
        Frame(w, frame++, true);
}
BENCHMARK(BM_RadarMoving);

void BM_RadarStanding(benchmark::State& state)
{
    World& w = TheWorld();
    int frame = 0;
    for (auto _ : state)
        Frame(w, frame++, false);
}
BENCHMARK(BM_RadarStanding);

// The sprites one radar frame submits (169 cells, the cone, 90 markers, the player), drawn plainly.
void BM_PlainSprites(benchmark::State& state)
{
    World& w = TheWorld();
    bren::CSprite2D sprite = static_cast<thv::CExploredMinimap&>(*w.minimap).GetSprite();
    for (auto _ : state) {
        for (int i = 0; i < 169 + 1 + 90 + 1; ++i)
            sprite.DrawUV(float(i % 13) * 16.0f, float(i / 13) * 16.0f, 16.0f, 16.0f, 0, 0, 1, 1, false, false, false,
                          true);
        bren::ClearQueuedSprites();
    }
}
BENCHMARK(BM_PlainSprites);

} // namespace

THV_BENCHMARK_MAIN(benchsupport::RunFixture<World>::Stop);
