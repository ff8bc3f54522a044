// The item info panels' own CPU work per frame on the recording backend, with a warm glyph cache:
// the heaviest page (the comparison page of a weapon with filled slots against the equipped
// weapon, whose slots are filled too) drawn and its sprites submitted every frame. Arg 0 draws
// the blank page instead: the baseline of the same loop in the same process.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/recording_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/item/equipment_item.h"
#include "game/item/item_panels.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace {

thv::ItemRef FilledWeapon(std::uint32_t id, std::uint32_t seed)
{
    thv::ItemRef item;
    thv::CreateItem(item, id, seed);
    auto* weapon = dynamic_cast<thv::CEquipmentItem*>(item.get());
    if (weapon == nullptr)
        return {};
    for (std::size_t i = 0; i < 5; ++i) {
        weapon->SetSkillSlotState(i, 1);
        weapon->SetTuneSlotState(i, 1);
        thv::ItemRef tune, skill;
        thv::CreateItem(tune, i % 2 ? 1021 : 1011, seed + std::uint32_t(i));
        thv::CreateItem(skill, 6000 + std::uint32_t(i % 4), seed + std::uint32_t(i));
        weapon->SetTuneSlot(i, tune);
        weapon->SetSkillSlot(i, skill);
    }
    weapon->Recompute(true);
    return item;
}

struct Panels {
    thvtest::TempDir dir;
    bren::ref_object<thv::CPlayer> player;
    std::vector<thv::InfoPanelRef> pages;
    thv::InfoPanelRef blank;

    bool Start()
    {
        if (!benchsupport::StartRecordingDevice(dir))
            return false;
        if (!benchsupport::MountSampleMedia(nullptr, true, {"boot", "a"}))
            return false;
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        bren::InitSpriteSystem();
        thv::LoadVersion();
        try {
            thv::LoadGameTables();
        } catch (...) {
            return false;
        }
        thv::CreateFonts();
        player.reset(new thv::CPlayer());
        player->SetUpSeat(-1);
        player->AddHero(bren::ref_object<thv::CHero>(new thv::CHero(*player, 1)));
        player->SelectHero(1);
        player->GetActiveHero().Equip(FilledWeapon(3001, 11), 80);
        const thv::ItemRef weapon = FilledWeapon(3002, 23);
        if (weapon.empty())
            return false;
        pages = thv::BuildItemInfoText(weapon, &*player);
        blank = thv::BuildItemInfoText(thv::ItemRef(), &*player).front();
        return pages.size() == 4;
    }
};

void BM_InfoPanelFrames(benchmark::State& state)
{
    static Panels panels;
    static const bool started = panels.Start();
    if (!started) {
        state.SkipWithError("no recording device, sample media or tables");
        return;
    }
    thv::CInfoPanel& page = state.range(0) == 1 ? *panels.pages[1] : *panels.blank;
    page.Draw(90, 330, 255); // warms the glyph cache
    bren::FlushSprites();
    for (auto _ : state) {
        page.Draw(90, 330, 255);
        bren::FlushSprites();
    }
    state.counters["cpu_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_InfoPanelFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
