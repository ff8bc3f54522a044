// The inn's ledger on the sample town with the sample user's hero: the event script's log lines
// show the hero's level, the money paid, the herb added and counted, the new job, the partner and
// the save, and the night's rest heals the wounded guest; the save it wrote holds the herb and the
// rest, and loads again. Through the program, talking to the ledger in the town writes the same
// lines to the run's log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/data/enumerations.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"
#include "tests/game/script/libraries/sample_script.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/log_checks.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/town_run.h"

namespace {

TEST(TownLedgerInMapTest, TheLedgerSettlesTheAccountAndTheSaveKeepsIt)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    ASSERT_EQ(scene.GetMap()->GetEntities().count(77), 1u) << "the ledger";
    hudtest::FieldHero field;
    ASSERT_TRUE(field.Place(fx, scene));
    thv::CPlayer& player = *field.player;
    thv::CHero& hero = player.GetActiveHero();
    const std::int32_t herbs = hero.CountItem(1, 0xC0);
    const std::uint32_t money = hero.GetMoney();
    ASSERT_EQ(hero.GetJobLevel(2), 0) << "no Brave yet";
    // A wounded guest: the night's rest heals him.
    thv::CParamSlot& hp = hero.GetCharacter()->GetParamBlock().GetSlot(thv::kStatHp);
    hp.current = 1;

    bren::CScriptState state;
    charlibtest::OpenEventState(state, scene, &player);
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_entity", static_cast<thv::CWorldObject*>(scene.GetMap()->GetEntities().at(77).get()));
    bren::CScriptChunk chunk;
    chunk.SetSourceText(charlibtest::SampleScript("ev_town_ledger.lua"));
    ASSERT_EQ(state.Run(chunk), 0) << fx.Log();

    const std::string log = fx.Log();
    const std::string lines[] = {
        "ev_town_ledger: level " + std::to_string(hero.GetEffectiveJobLevel()),
        "ev_town_ledger: paid true, money " + std::to_string(money + 120),
        "ev_town_ledger: herb 0, herbs " + std::to_string(herbs + 1),
        "ev_town_ledger: brave true",
        "ev_town_ledger: jobs " + std::to_string(hero.GetJobs().size()) + ", brave at level 1",
        "ev_town_ledger: partners 1",
        "ev_town_ledger: a room for Mira (hero 2)",
        "ev_town_ledger: saved true",
    };
    for (const std::string& line : lines)
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failedl:", "Failedg:", "CatchHandler", "NotFound"}));
    EXPECT_FALSE(player.GetHud()->GetNotices().GetNotices().empty());
    EXPECT_EQ(hp.current, hp.GetEffective()) << "rested";
    EXPECT_GT(hp.current, 1);
    EXPECT_FALSE(player.GetExploredMaps()[1][1].empty()) << "the meadow is on the map";

    // The save it wrote, loaded again.
    bren::ref_object<thv::CPlayerList> again(new thv::CPlayerList());
    ASSERT_TRUE(again->LoadUser("rowan.sav")) << fx.Log();
    thv::CPlayer& back = *again->GetAt(0);
    bren::ref_object<thv::CHero> saved = back.FindHero(hero.GetId());
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved->CountItem(1, 0xC0), herbs + 1);
    EXPECT_EQ(saved->GetMoney(), money + 120);
    EXPECT_EQ(saved->GetJobLevel(2), 1);
}

// Through the program: into chapter 1's town, then C (the talk button) in front of the ledger,
// which stands just ahead of the entry point. The same lines reach the run's log, and the money
// notice slides in over the hero.
TEST(TownLedgerProgram, TalkingToTheLedgerInTheTownRunsItsScript)
{
    thvtest::SampleCopy copy;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "260 down C\n262 up C\n", 300), 0) << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 280, "TownLedgerProgram.TalkingToTheLedgerInTheTownRunsItsScript", pixels, w,
                                      h));
    const std::string log = copy.Log();
    for (const char* line : {"ev_town_ledger: paid true", "ev_town_ledger: herb 0", "ev_town_ledger: brave true",
                             "ev_town_ledger: partners 1", "ev_town_ledger: saved true"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The notice's navy box above the hero's head; the yard shows through it, so navy is told by
    // blue standing above red and green.
    int navy = 0;
    for (unsigned y = 175; y < 222 && y < h; ++y)
        for (unsigned x = 240; x < 400 && x < w; ++x) {
            const std::uint32_t p = pixels[y * w + x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            navy += b > 0x60 && b > r + 0x30 && b > g + 0x20;
        }
    EXPECT_GT(navy, 1500) << navy;
}

} // namespace
