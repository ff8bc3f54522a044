// A save of any bytes, plain or packed, through the user list's load and the save summary in a
// temporary installation; a save that loads has its heroes' partner AI built from their "ai"
// texts and its roster's check and dead texts run, is written back and read again.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "framework/core/log.h"
#include "framework/io/codec.h"
#include "framework/io/zlib.h"
#include "fuzz/fuzz_support.h"
#include "game/player/hero.h"
#include "game/player/player_light.h"
#include "game/player/player_list.h"
#include "game/player/roster_entry.h"
#include "game/player/save_file.h"
#include "game/script/script_chunk_cache.h"

namespace {

const std::filesystem::path& Root()
{
    static const std::filesystem::path root = [] {
        auto dir = fuzzsupport::UseTemporaryInstallRoot("save");
        std::filesystem::create_directories(dir / "save");
        // What the disk does with a flush is not what is fuzzed; it only slows every run.
        thv::CSaveFileWriter::SetDurable(false);
        return dir;
    }();
    return root;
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
        // The roster's check and dead texts as the map entry runs them: source or a named file only.
        for (auto& entry : player.GetHeroTable()) {
            if (entry.second.empty())
                continue;
            for (const auto& set : entry.second->GetPartnerSets())
                for (const thv::RosterRef& roster : set.second)
                    for (const std::string* text : {&roster->GetCheck(), &roster->GetDead()})
                        if (!text->empty()) {
                            bren::CScriptChunk chunk = thv::MakeNamedChunk(*text);
                            player.RunScript(chunk);
                        }
        }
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
