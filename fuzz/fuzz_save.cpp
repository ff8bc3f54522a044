// A save of any bytes, plain or packed, through the user list's load and the save summary in a
// temporary installation with the sample's game tables; a save that loads has its heroes' partner
// AI built from their "ai" texts, each hero's roster placed beside its character on a battle map
// as a map entry places it (check and dead texts run there), and is written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/io/codec.h"
#include "framework/io/zlib.h"
#include "framework/script/script_file.h"
#include "fuzz/fuzz_support.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/data/hero_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_light.h"
#include "game/player/player_list.h"
#include "game/player/roster_entry.h"
#include "game/player/save_file.h"
#include "game/resource/media.h"
#include "game/world/map/scene.h"

namespace {

// The game tables of the built sample: THV_FUZZ_SAMPLE names its folder, else the one beside this
// program (build/fuzz/fuzz_save: build/sample). Without the hero table no saved hero gets a
// character, and no roster is ever placed.
void LoadSampleTables()
{
    std::error_code ec;
    const char* named = std::getenv("THV_FUZZ_SAMPLE");
    const std::filesystem::path sample =
        named ? std::filesystem::path(named)
              : std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "sample";
    const std::string archives = (sample / "cr").string() + "/";
    for (const char* name : {"boot", "hro", "enm", "map", "eft", "a", "b", "c", "d"})
        if (!thv::RegisterArchive(archives, name))
            std::fprintf(stderr, "fuzz_save: no %s%s.cr; saves are read without that archive\n", archives.c_str(), name);
    bren::SetScriptFileOpener(&thv::OpenResource);
    try {
        thv::LoadGameTables();
    } catch (...) {
        bren::LogCaughtException();
    }
    std::fprintf(stderr, "fuzz_save: %d hero records\n", int(thv::GetHeroTable().Count()));
}

const std::filesystem::path& Root()
{
    static const std::filesystem::path root = [] {
        auto dir = fuzzsupport::UseTemporaryInstallRoot("save");
        std::filesystem::create_directories(dir / "save");
        // What the disk does with a flush is not what is fuzzed; it only slows every run.
        thv::CSaveFileWriter::SetDurable(false);
        // The program's own version, which the game reads at start-up: without it every save
        // is refused by its version check before any hero is read.
        thv::detail::LoadVersionFrom(thv::kProductVersion);
        LoadSampleTables();
        return dir;
    }();
    return root;
}

// A battle map without geography: placed partners join it as on a map entry.
class BattleScene final : public thv::CScene {
public:
    std::uint8_t GetMapType() const override { return 1; }
};

// Each hero with its character placed in each game mode its save has a roster for.
void PlaceRosters(thv::CPlayer& player)
{
    std::vector<std::int32_t> ids;
    for (const auto& entry : player.GetHeroTable())
        if (!entry.second.empty())
            ids.push_back(entry.first);
    for (std::int32_t id : ids) {
        if (!player.SelectHero(id))
            continue;
        thv::CHero& hero = player.GetActiveHero();
        if (!hero.HasCharacter())
            continue;
        std::vector<std::uint8_t> modes;
        for (const auto& set : hero.GetPartnerSets())
            modes.push_back(set.first);
        for (std::uint8_t mode : modes) {
            player.SetGameMode(mode);
            BattleScene scene;
            hero.PlacePartners(scene);
        }
    }
}

void Put(const std::string& bytes)
{
    std::ofstream(Root() / "save" / "fuzz.sav", std::ios::binary | std::ios::trunc) << bytes;
}

void LoadBoth()
{
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    if (list->LoadUser("fuzz.sav") && list->Count() == 1) {
        thv::CPlayer& player = *list->GetAt(0);
        player.SelectHero(player.GetHeroTable().empty() ? 0 : player.GetHeroTable().begin()->first);
        player.GetVariable("hrFuzz").SetInt(1);
        // Each hero's saved "ai" text is imported (capped, rules only) and exported again below.
        for (auto& entry : player.GetHeroTable())
            if (!entry.second.empty())
                entry.second->BuildPartnerAi();
        // The rosters placed as a map entry places them: check and dead texts run as source or a
        // named file only.
        PlaceRosters(player);
        // Written under its own (possibly refused) name, then read again.
        if (player.WriteSave(false, nullptr))
            player.Reload();
    }
    thv::CPlayerLight light("fuzz.sav", 0);
    light.FormatUserInfo();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Root();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Put(bytes);
    LoadBoth();
    // The same bytes packed as the writer packs them.
    bren::ByteArray blob = bren::EncodeBlob(data, static_cast<std::uint32_t>(size));
    bren::CZlib zlib(1024, 1024, -1);
    bren::ByteArray packed = blob.empty() ? blob : zlib.Compress(blob.get(0), blob.size());
    if (!packed.empty()) {
        Put(std::string(reinterpret_cast<const char*>(packed.get(0)), packed.size()));
        LoadBoth();
    }
    bren::detail::CloseLogStream();
    return 0;
}
