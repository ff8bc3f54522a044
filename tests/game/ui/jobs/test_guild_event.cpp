// The sample town's job guild (media/boot/ev_town_guild.lua) on the started sample: the job
// change, job skill, passive and shift windows open one after the other over the sample's tables
// and texts, each closed by cancel.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/region_tables.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "game/ui/jobs/job_windows.h"
#include "game/ui/jobs/shift_window.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/shop/shop_fixture.h"
#include "tests/support/log_checks.h"

namespace {

// Runs the town's guild script against a prepared hero and walks through the four windows it
// opens. The script waits on each window; once cancel has closed it, the state's update lets the
// script go on and open the next. The hero must be complete before the script starts, because the
// counts taken from him are compared with what the windows list. The job is changed in the first
// window, and the effects on equipment and skill slot are checked there before moving on.
class GuildEventTest : public shoptest::ShopTest {};

TEST_F(GuildEventTest, TheGuildOpensTheFourWindowsInTurn)
{
    // Read in binary, so the script reaches the chunk byte for byte; the check below catches a
    // file that could not be opened.
    std::ifstream in(thvtest::SourceDir() / "media/boot/ev_town_guild.lua", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    // The sample user's hero: three jobs, job skills of slot levels 0 to 3, passives of costs 2 and 4.
    for (const char* code : {"SOL", "KNT", "THF"})
        ASSERT_TRUE(Hero().LearnJob(thv::JobFromCode(code), 5, 0, false)) << code;
    // Fixes the starting job, which the first window must show under its cursor and the later
    // choice must differ from.
    ASSERT_TRUE(Hero().ChangeJob(thv::JobFromCode("SOL"), false));
    // Some come with the jobs' levels already.
    for (std::uint32_t id : {2001u, 2002u, 2005u, 2006u})
        Hero().LearnJobSkill(id);
    for (std::uint32_t id : {100u, 1600u})
        Hero().LearnPassive(id);
    // A sword worn and a job skill set: the change takes both off, the sword stays in the bag.
    const thv::ItemRef sword = InBag(3001);
    Hero().Equip(sword, 80);
    ASSERT_FALSE(Hero().GetEquipped(80).empty());
    ASSERT_TRUE(Hero().SetJobSkillSlot(0, 2001));
    // Counted after the learning and not written as fixed numbers, since the jobs may bring skills
    // and passives of their own.
    const auto skillCount = static_cast<std::int32_t>(Hero().GetLearnedJobSkills().size());
    const auto passiveCount = static_cast<std::int32_t>(Hero().GetLearnedPassives().size());
    ASSERT_GE(skillCount, 4);

    bren::CScriptState state;
    thv::OpenSysLibrary(state);
    thv::OpenPlayerLibrary(state);
    // The script finds its player through this global, so it has to be set before the chunk runs.
    bren::SetContextGlobal(state.GetState(), "g_player", &player);
    thv::CHud& hud = *player.GetHud();
    // One game frame: the window reads the pad through the display first, then the script is
    // updated, so it can notice a closed window within the same frame.
    auto frame = [&](std::uint32_t word) {
        pad = word;
        hud.UpdatePaused();
        state.Update();
    };
    // The released frame comes first so that 0x20 counts as a new press. The eight frames after it
    // let the window close and the script open the next one.
    auto cancel = [&] {
        frame(0);
        frame(0x20);
        for (int i = 0; i < 8; ++i)
            frame(0);
    };

    bren::CScriptChunk chunk;
    chunk.SetSourceText(source);
    // A result of 1 means the script is waiting on its window and has not run to its end.
    ASSERT_EQ(state.Run(chunk), 1);
    auto* change = dynamic_cast<thv::CJobChangeWindow*>(hud.GetCurrentWindow().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetJobList().GetCount(), 3);
    change->Draw(0, 0);
    EXPECT_EQ(change->GetDetailBox().GetRecord()->job, thv::JobFromCode("SOL"));
    EXPECT_NE(change->GetDetailBox().SummaryText().find("(SOL)"), std::string::npos);
    EXPECT_NE(change->GetCaption().GetText(), "joblist") << "the sample's text";
    frame(0);
    // One press down between two released frames moves to another job. Which one is read from the
    // detail box, so the test does not depend on the order of the rows.
    frame(0x2);
    frame(0);
    const std::uint8_t chosen = change->GetDetailBox().GetRecord()->job;
    EXPECT_NE(chosen, thv::JobFromCode("SOL"));
    // Confirming changes the job but leaves the window open, so it still needs its own cancel
    // below.
    frame(0x10);
    EXPECT_EQ(Hero().GetJob(), chosen);
    EXPECT_TRUE(Hero().GetEquipped(80).empty());
    EXPECT_EQ(Hero().GetJobSkillSlot(0), nullptr);
    EXPECT_FALSE(sword->IsEquipped());
    // Taken off does not mean lost: the weapon container must still hold exactly one of the item.
    EXPECT_EQ(static_cast<thv::CItemList&>(Hero().GetContainer(thv::kContainerWeapon)).Count(3001), 1);
    cancel();

    auto* skills = dynamic_cast<thv::CJobSkillWindow*>(hud.GetCurrentWindow().get());
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(skills->GetSkillList()->GetCount(), skillCount);
    cancel();

    auto* passives = dynamic_cast<thv::CPassiveWindow*>(hud.GetCurrentWindow().get());
    ASSERT_NE(passives, nullptr);
    EXPECT_EQ(passives->GetPassiveList().GetCount(), passiveCount);
    // None of the learned passives is set, so 0 of 12 points are in use; both numbers are padded
    // to three places.
    EXPECT_NE(passives->GetPointsLine().GetText().find("  0/ 12"), std::string::npos)
        << passives->GetPointsLine().GetText();
    cancel();

    auto* shifts = dynamic_cast<thv::CShiftInfoWindow*>(hud.GetCurrentWindow().get());
    ASSERT_NE(shifts, nullptr);
    ASSERT_FALSE(shifts->GetSelector().GetChoices().empty());
    EXPECT_EQ(shifts->GetSelector().GetChoices()[0], thv::GetShiftTable().GetRecords()[0].name);
    // The fourth cancel lets the script run to its end: no window is left and its last log line is
    // there.
    cancel();
    EXPECT_TRUE(hud.GetCurrentWindow().empty());
    EXPECT_NE(fx->Log().find("ev_town_guild: the shift window closed"), std::string::npos) << fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(fx->Log(), {"Failedl:", "NotFound", "Invalid:"}));
}

} // namespace
