// The sample's saving scripts on a disk that loses what is written (the save writer's own step
// hook cuts the written file short, so its read-back fails): each tells the player, by the
// notice of the "save_failed" text, and logs its false.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/player/player.h"
#include "game/player/save_file.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The script of the named entity of a sample etml, as the map reads it.
std::string EntityScript(const char* etml, const std::string& entity)
{
    std::ifstream in(thvtest::SourceDir() / "media/cr/map" / etml, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::size_t at = text.find("name=\"" + entity + "\"");
    const std::size_t open = text.find("<script>", at);
    const std::size_t close = text.find("</script>", open);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos)
        return std::string();
    return text.substr(open + 8, close - open - 8);
}

std::filesystem::path g_cutFolder;

// Halves every temporary file of the save folder once it is written.
void CutWrittenSaves(int step)
{
    if (step != 8)
        return;
    for (const auto& e : std::filesystem::directory_iterator(g_cutFolder))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            std::filesystem::resize_file(e.path(), std::filesystem::file_size(e.path()) / 2);
}

TEST(SaveFailureInMapTest, TheSavingScriptsTellThePlayerWhenTheSaveFails)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    const std::string failed = thv::LookupText("save_failed");
    ASSERT_FALSE(failed.empty());
    ASSERT_NE(failed, "save_failed");
    const struct {
        const char* map;
        std::string source;
        const char* line;
    } cases[] = {
        {"01_town.mpml", charlibtest::SampleScript("ev_town_ledger.lua"), "ev_town_ledger: saved false"},
        {"02_field.mpml", EntityScript("camp.etml", "camp log"), "camp log: saved false"},
    };
    g_cutFolder = fx.Root() / "save";
    for (const auto& c : cases) {
        ASSERT_FALSE(c.source.empty()) << c.line;
        thv::CScene& scene = fx.Enter(c.map);
        hudtest::FieldHero field;
        ASSERT_TRUE(field.Place(fx, scene));
        thv::CPlayer& player = *field.player;
        // A slime has fallen, and the camp's night is over: the log only saves.
        player.GetVariable("frSlimeBounty").SetInt(1);
        player.GetVariable("frCampNight").SetInt(1);
        bren::CScriptState state;
        charlibtest::OpenEventState(state, scene, &player);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(c.source);
        thv::CSaveFileWriter::SetStepHook(&CutWrittenSaves);
        state.Run(chunk);
        thv::CSaveFileWriter::SetStepHook(nullptr);
        EXPECT_NE(fx.Log().find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << fx.Log();
        bool told = false;
        for (const auto& notice : player.GetHud()->GetNotices().GetNotices())
            told = told || notice.text == failed;
        EXPECT_TRUE(told) << c.line;
    }
}

} // namespace
