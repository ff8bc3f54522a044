// A full depot (every shelf the sample's items can fill, each at its limit, mixed kinds) written
// as its "itemlist" element the way a save is written (MakeSaveText) and read back, against a
// bare parse of the same text by the XML reader in the same run. Goal: the container round trip at least 0.3x the bare parse's
// throughput (compare the bytes_per_second of the two). The argument is how full the depot is in
// percent of each shelf's limit: the full depot should cost about twice the half-full one.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/archive.h"
#include "framework/io/xml_reader.h"
#include "game/app/version.h"
#include "game/data/enemy_tables.h"
#include "game/data/region_tables.h"
#include "game/item/combo_item.h"
#include "game/item/item_list.h"
#include "game/item/item_tables.h"
#include "game/player/save_file.h"
#include "game/resource/media.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace {

std::string Text(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    node->Write(out, "");
    return out.str();
}

// The sample's tables, loaded once for all sizes.
bool Tables()
{
    static thvtest::TempDir dir;
    static const bool loaded = [] {
        platform::SetInstallRoot(dir.str());
        thv::LoadVersion();
        bren::ref_object<bren::CArchive> boot(new bren::CArchive());
        if (!boot->Load((thvtest::SampleMedia() / "cr" / "boot.cr").string()))
            return false;
        thv::GetMountList()->Add(bren::ProviderRef(boot));
        thv::LoadRegionTable();
        thv::LoadNormalItemTable();
        thv::LoadTuneTable();
        thv::LoadEquipTable();
        thv::LoadSkillTable();
        thv::LoadMagicTable();
        thv::LoadEnemyTable();
        return true;
    }();
    return loaded;
}

struct Install {
    thv::CItemDepot depot;
    std::string text;
    std::size_t items = 0;

    explicit Install(int percent)
    {
        if (!Tables())
            return;
        // Ids of each shelf's kind the sample holds, used in turn up to the shelf's limit.
        const std::vector<std::vector<std::uint32_t>> kinds = {
            {1, 2, 3, 4, 5, 6, 7, 8},
            {1011, 1021, 1022, 1023, 1024, 1025, 1026},
            {6000, 6001},
            {7000, 7001, 7012, 7020},
            {1000001, 1000002, 1000025},
            {},
            {3010}, {3020}, {3001, 3002, 3003}, {3030}, {3040}, {3050}, {3060}, {3070}, {3080},
            {5001, 5002},
            {4001}, {4002}, {4003}, {4101}, {}, {}, {4201}, {}, {}};
        std::uint32_t seed = 1;
        for (std::size_t shelf = 0; shelf < kinds.size(); ++shelf) {
            const auto& ids = kinds[shelf];
            if (shelf == 5) {
                for (int i = 0; i < percent; ++i)
                    depot.Add(thv::MakeRegisteredComboItem("combo", "note", "bench", 1700000000u + i, 3, 100, 1, 0,
                                                           2, 0x700, {6000}, {}, {}, {1, 2}, "\x01\x02\x0D"));
                continue;
            }
            if (ids.empty())
                continue;
            thv::ItemRef first;
            thv::CreateItem(first, ids[0], seed);
            if (!first)
                continue;
            const std::uint8_t type = first->AsEquipment() ? first->AsEquipment()->GetEquipType() : 255;
            const std::int32_t limit = thv::DepotShelfLimit(first->GetKind(), type) * percent / 100;
            for (std::int32_t i = 0; i < limit; ++i) {
                thv::ItemRef item;
                thv::CreateItem(item, ids[static_cast<std::size_t>(i) % ids.size()], ++seed);
                if (item)
                    depot.Add(item);
            }
        }
        text = Text(depot.CreateXml("depot", 1));
        thv::CItemList all;
        depot.Select(all, thv::CItemFlagFilter(0xFF));
        items = all.GetEntries().size();
    }
};

Install& Installation(int percent)
{
    static std::map<int, std::unique_ptr<Install>> installs;
    std::unique_ptr<Install>& install = installs[percent];
    if (!install)
        install = std::make_unique<Install>(percent);
    return *install;
}

void BM_BareParse(benchmark::State& state)
{
    const Install& install = Installation(int(state.range(0)));
    bren::CXmlReader reader;
    for (auto _ : state)
        if (reader.Parse(install.text.data(), static_cast<int>(install.text.size()), true) == 0)
            state.SkipWithError("parse failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * install.text.size()));
    state.counters["bytes"] = static_cast<double>(install.text.size());
}

void BM_DepotRoundTrip(benchmark::State& state)
{
    Install& install = Installation(int(state.range(0)));
    if (install.items == 0) {
        state.SkipWithError("the sample's tables are missing");
        return;
    }
    for (auto _ : state) {
        const bren::ByteArray written = thv::MakeSaveText(install.depot.CreateXml("depot", 1));
        thv::CItemDepot read;
        if (written.empty() || !read.Load(std::string(reinterpret_cast<const char*>(written.get(0)), written.size())))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(read.IsEmpty());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * install.text.size()));
    state.counters["items"] = static_cast<double>(install.items);
}

// The round trip's parts: the depot's element built and written as a save writes it, and the
// depot read back from that text.
void BM_DepotWrite(benchmark::State& state)
{
    Install& install = Installation(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(thv::MakeSaveText(install.depot.CreateXml("depot", 1)).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * install.text.size()));
}

void BM_DepotRead(benchmark::State& state)
{
    Install& install = Installation(int(state.range(0)));
    for (auto _ : state) {
        thv::CItemDepot read;
        if (!read.Load(install.text))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(read.IsEmpty());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * install.text.size()));
}

BENCHMARK(BM_BareParse)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepotRoundTrip)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepotWrite)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepotRead)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
