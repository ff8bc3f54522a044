// A large save (5000 global variables, 200 heroes with their variables, jobs, 175 items in bags
// and depot, passives and partners, as a hero well into the game has them): writing
// it (without waiting for the disk), loading it in full, and reading its summary for the user
// list, in one run. Goals: the write within 2x the full load, the summary at least 10x faster.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/io/archive.h"
#include "game/app/game_data.h"
#include "game/resource/media.h"
#include "game/item/item_tables.h"
#include "game/player/player_light.h"
#include "game/player/player_list.h"
#include "game/app/version.h"
#include "game/player/save_file.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace {

std::string Document()
{
    std::string d = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<svml><version major=\"1\" minor=\"5\"/>"
                    "<userinfo name=\"bench\"/><playtime time=\"123456789\"/><task payed=\"99\"/>"
                    "<variable name=\"global\">";
    for (int i = 0; i < 5000; ++i)
        d += "<var name=\"g_flag" + std::to_string(i) + "\" type=\"int\" value=\"" + std::to_string(i * 7) + "\"/>";
    d += "</variable><hiscores><score key=\"ms001\" total=\"10\"/></hiscores>";
    for (int h = 0; h < 200; ++h) {
        d += "<hero id=\"" + std::to_string(h) + "\" exptable=\"exp_hero\" money=\"100\">";
        d += "<variable name=\"hero\"><var name=\"hrState\" type=\"string\" value=\"playing\"/>"
             "<var name=\"hrLevel\" type=\"int\" value=\"12\"/></variable>"
             "<variable name=\"scenario\"><var name=\"scChapter\" type=\"int\" value=\"3\"/></variable>"
             "<variable name=\"free\"/><job_sec><job name=\"SOL\" lv=\"12\" exp=\"340\" current=\"true\"/>"
             "<job name=\"MAG\" lv=\"3\" exp=\"20\"/></job_sec>";
        // Bags and depot of a hero well into the game.
        const struct {
            const char* name;
            int items;
        } lists[] = {{"bag_item", 30}, {"bag_weapon", 20}, {"bag_ring", 10}, {"bag_protector", 15}, {"depot", 100}};
        for (const auto& list : lists) {
            d += std::string("<itemlist name=\"") + list.name + "\">";
            for (int i = 0; i < list.items; ++i)
                d += "<item category=\"normal\" baseid=\"" + std::to_string(1 + i % 8) + "\" count=\"2\"/>";
            d += "</itemlist>";
        }
        d += "<passive_sec>";
        for (int i = 0; i < 20; ++i)
            d += "<passive id=\"" + std::to_string(300 + i) + "\"" + (i < 5 ? " equiped=\"true\"" : "") + "/>";
        d += "</passive_sec><mode mode=\"scenario\"><partner_sec><partner type=\"event\" src=\"2\" hp=\"2147483647\"/>"
             "</partner_sec></mode><mode mode=\"free\"><partner_sec/></mode></hero>";
    }
    return d + "</svml>\n";
}

struct Install {
    thvtest::TempDir dir;
    Install()
    {
        platform::SetInstallRoot(dir.str());
        thv::LoadVersion();
        std::filesystem::create_directories(dir.path() / "save");
        std::ofstream(dir.path() / "save" / "bench.sav", std::ios::binary) << Document();
        thv::CSaveFileWriter::SetDurable(false);
        // A loaded player takes its seat's input device, as made at start-up.
        std::filesystem::copy_file(thvtest::SampleMedia() / "input00.ini", dir.path() / "input00.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        thv::InitInputDevices();
        // The items are the sample's normal items: their table comes from its boot archive.
        bren::ref_object<bren::CArchive> boot(new bren::CArchive());
        if (boot->Load((thvtest::SampleMedia() / "cr" / "boot.cr").string()))
            thv::GetMountList()->Add(bren::ProviderRef(boot));
        thv::LoadNormalItemTable();
    }
};

Install& Installation()
{
    static Install install;
    return install;
}

void BM_FullLoad(benchmark::State& state)
{
    Installation();
    for (auto _ : state) {
        thv::CPlayerList list;
        if (!list.LoadUser("bench.sav"))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_Write(benchmark::State& state)
{
    Installation();
    thv::CPlayerList list;
    if (!list.LoadUser("bench.sav")) {
        state.SkipWithError("load failed");
        return;
    }
    thv::CPlayer& player = *list.GetAt(0);
    for (auto _ : state)
        if (!player.WriteSave(true, nullptr))
            state.SkipWithError("write failed");
    state.counters["packed"] = static_cast<double>(std::filesystem::file_size(Installation().dir.path() / "save" / "bench.sav"));
    state.counters["text"] = static_cast<double>(Document().size());
    // Keep the measured file the plain one the loads read.
    std::ofstream(Installation().dir.path() / "save" / "bench.sav", std::ios::binary | std::ios::trunc) << Document();
}

void BM_Summary(benchmark::State& state)
{
    Installation();
    for (auto _ : state) {
        thv::CPlayerLight light("bench.sav", 0);
        if (light.GetSeatIndex() != 0)
            state.SkipWithError("summary failed");
    }
}

BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
