// The job change, job skill and passive windows opened from scripts, and the job skill and
// passive windows inside the status page.
#include <gtest/gtest.h>

#include <string>

#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/jobs/job_windows.h"
#include "tests/game/ui/windows/window_fixture.h"

namespace {

using thv::CJobChangeWindow;
using thv::CJobSkillWindow;
using thv::CPassiveWindow;

constexpr std::uint32_t kUp = 0x1, kDown = 0x2, kConfirm = 0x10, kCancel = 0x20, kThird = 0x40;

// Fills the job, skill and passive tables with records whose numbers follow from their ids, so
// expected texts can be worked out by hand. A test teaches the hero what it needs, opens a window
// through a script call and drives it with pad words. Sounds() hands over what was recorded since
// its last call, so a bare call drops the sounds of the steps before it.
class JobWindowsTest : public wintest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // _jb takes twelve strings: the job's name, a short text in brackets and ten levels read
        // from equipKinds.
        uitest::SetStrings({{"_jb", "%s(%s) %s %s %s %s %s %s %s %s %s %s"},
                            {"_jobchanged", "Now a %s."},
                            {"currentjob", "Already that job."},
                            {"allremoved", "Everything was taken off."},
                            {"_js", "Lv%d %d/%d %ds"},
                            {"_passivept", "Points %s"},
                            {"passive_empty", "No passives."}});
        // Records keep their places while heroes point at them: all are put before any is learned.
        for (std::uint8_t job = 0; job < 10; ++job) {
            thv::CJobRecord& record = thv::GetJobTable().Put(job);
            record.sortOrder = static_cast<std::uint8_t>(job);
            record.text1 = "Job" + std::to_string(job);
            record.text3 = "About job " + std::to_string(job);
            // With the job number in every entry, job 2 reads Lv2 throughout, so a summary built
            // from the wrong record shows at once.
            record.equipKinds.fill(static_cast<std::uint8_t>(job));
        }
        // 255 is shown as --- instead of a level. Placed in the last entry, it also proves that
        // the twelfth argument comes from equipKinds[9].
        thv::GetJobTable().Put(2).equipKinds[9] = 255;
        for (std::uint32_t id = 1; id <= 6; ++id) {
            thv::CJobSkillRecord& skill = thv::GetJobSkillTable().Put(id);
            skill.text1 = "Skill" + std::to_string(id);
            skill.value1 = id;
            skill.byte1 = static_cast<std::uint8_t>(id - 1); // slot levels 0..5
            skill.value2 = 10;
            skill.value3 = 20;
            // A duration in frames at 30 to the second: 89 frames show as 2 s, since the division
            // drops the rest.
            skill.value4 = 89;
        }
        for (std::uint32_t id = 1; id <= 4; ++id) {
            thv::CPassiveRecord& passive = thv::GetPassiveTable().Put(id);
            passive.text1 = "Passive" + std::to_string(id);
            passive.text2 = "What passive " + std::to_string(id) + " does";
            passive.value1 = id;
            // The cost in points. Out of a capacity of 20, passive 1 leaves 2 points, so passive 2
            // fits exactly and passive 3 is one point too dear.
            passive.byte2 = static_cast<std::uint8_t>(id == 1 ? 18 : id); // 18, 2, 3, 4
        }
    }

    // Jobs 0..count-1 learned at level 5, the first current.
    void LearnJobs(int count)
    {
        // A failed ASSERT here leaves this helper, not the test that called it.
        for (int job = 0; job < count; ++job)
            ASSERT_TRUE(Hero().LearnJob(static_cast<std::uint8_t>(job), 5, 0, false));
        ASSERT_TRUE(Hero().ChangeJob(0, false));
    }

    // Runs the named script function of player, then takes the HUD's current window and casts it
    // to W, so an opener that brings up another window type fails here. EXPECT is used because
    // ASSERT works only in functions that return void.
    template <class W>
    W& Open(const std::string& opener)
    {
        EXPECT_EQ(Run("id = player." + opener + "(g_player)"), 0);
        auto* window = dynamic_cast<W*>(Hud().GetCurrentWindow().pointer());
        EXPECT_NE(window, nullptr);
        Frame(); // the first frame reads no press
        return *window;
    }
};

// Rows are 16 high, so three jobs give 48. The caption is placed so that 32 + 48 + 4 is centred in
// 360, which gives 138, and the list starts 36 below it at 174. The detail box stands apart from
// this.
TEST_F(JobWindowsTest, JobListSizeAndCaptionFollowTheJobCount)
{
    LearnJobs(3);
    CJobChangeWindow& small = Open<CJobChangeWindow>("openjobchange");
    EXPECT_EQ(small.GetJobList().GetContentHeight(), 48);
    const std::int32_t smallCaption = small.GetCaption().GetY();
    EXPECT_EQ(smallCaption, (360 - (32 + 48 + 4)) / 2);
    EXPECT_EQ(small.GetJobList().GetY(), smallCaption + 36);
    EXPECT_EQ(small.GetDetailBox().GetX(), 82);
    EXPECT_EQ(small.GetDetailBox().GetY(), 396);
    auto* row = dynamic_cast<thv::CJobRow*>(small.GetJobList().GetItem(1).pointer());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetText().GetText(), "Job1                Lv 5");
}

// Nine rows would need 144, but the list stops at eight, 128 high. That puts the caption at (360 -
// 164) / 2 = 98 and the list at 134.
TEST_F(JobWindowsTest, NineJobsShowEightRowsAndTheViewFollows)
{
    LearnJobs(9);
    CJobChangeWindow& window = Open<CJobChangeWindow>("openjobchange");
    EXPECT_EQ(window.GetJobList().GetContentHeight(), 128);
    EXPECT_EQ(window.GetCaption().GetY(), 98);
    EXPECT_EQ(window.GetJobList().GetY(), 134);
    // Eight steps down lead from row 0 to row 8, the first one outside the eight visible rows, so
    // the list has to scroll. The detail box must follow the cursor too, with one cursor sound for
    // each step.
    for (int i = 0; i < 8; ++i)
        Tap(kDown);
    EXPECT_EQ(window.GetJobList().GetCurrentIndex(), 8);
    EXPECT_GT(window.GetJobList().GetScroll(), 0);
    EXPECT_EQ(window.GetDetailBox().GetRecord()->job, 8);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>(8, thv::kSeCursor));
}

// The cursor starts on job 0, so two steps down reach job 2, whose last equip entry is 255. Nine
// levels of Lv2 and a closing --- are expected.
TEST_F(JobWindowsTest, SummaryTakesTwelveArgumentsAndLevelTexts)
{
    EXPECT_EQ(thv::JobLevelText(7), "Lv7");
    EXPECT_EQ(thv::JobLevelText(255), "---");
    LearnJobs(3);
    CJobChangeWindow& window = Open<CJobChangeWindow>("openjobchange");
    Tap(kDown);
    Tap(kDown);
    EXPECT_EQ(window.GetDetailBox().SummaryText(), "Job2(BRV) Lv2 Lv2 Lv2 Lv2 Lv2 Lv2 Lv2 Lv2 Lv2 ---");
}

// Both presses sound the refusal, but the notice appears a single time: the same text is not
// queued again while it is still there.
TEST_F(JobWindowsTest, ConfirmOnTheCurrentJobIsRefusedOnce)
{
    LearnJobs(3);
    Open<CJobChangeWindow>("openjobchange");
    Tap(kConfirm);
    Tap(kConfirm);
    EXPECT_EQ(Notices(), std::vector<std::string>{"Already that job."});
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{thv::kSeRefused, thv::kSeRefused}));
    EXPECT_EQ(Hero().GetJob(), 0);
}

TEST_F(JobWindowsTest, ChangeEmptiesSlotsAndLeavesTwoNotices)
{
    LearnJobs(3);
    // Something has to be set in both the first and the last skill slot and among the passives, or
    // the checks for emptiness after the change would prove nothing.
    for (std::uint32_t id : {1u, 2u})
        ASSERT_TRUE(Hero().LearnJobSkill(id));
    ASSERT_TRUE(Hero().SetJobSkillSlot(0, 1));
    ASSERT_TRUE(Hero().SetJobSkillSlot(4, 2));
    ASSERT_TRUE(Hero().LearnPassive(2));
    ASSERT_TRUE(Hero().EquipPassive(2));
    // An older notice that the change must push out: the list compared below holds the two new
    // ones alone.
    Hud().GetNotices().Add("old", 0, 0);
    CJobChangeWindow& window = Open<CJobChangeWindow>("openjobchange");
    // IsIconDrawn tells what the last draw did, so the window is drawn before the flag is read,
    // and once more after the change.
    window.Draw(0, 0);
    // Looks the row up at each call instead of keeping a pointer, so it stays valid if the change
    // rebuilds the list.
    auto row = [&](int i) { return dynamic_cast<thv::CJobRow*>(window.GetJobList().GetItem(i).pointer()); };
    EXPECT_TRUE(row(0)->IsIconDrawn());
    Tap(kDown);
    // Drops the cursor sound, leaving just the sound of the change for the check below.
    Sounds();
    Tap(kConfirm);
    EXPECT_EQ(Hero().GetJob(), 1);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"Now a Job1.", "Everything was taken off."}));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{5});
    for (std::int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(Hero().GetJobSkillSlot(slot), nullptr) << slot;
    EXPECT_TRUE(Hero().GetEquippedPassives().empty());
    for (std::uint8_t slot : {80, 90, 30, 40, 50})
        EXPECT_TRUE(Hero().GetEquipped(slot).empty()) << int(slot);
    window.Draw(0, 0);
    EXPECT_FALSE(row(0)->IsIconDrawn());
    EXPECT_TRUE(row(1)->IsIconDrawn());
    EXPECT_TRUE(Hud().GetCurrentWindow().pointer() == &window); // stays open
}

// Without jobs there is no row under the cursor, and confirm must cope with that null row by
// refusing. Cancel still works; the extra frames give the window time to close before the HUD is
// checked.
TEST_F(JobWindowsTest, ConfirmWithoutLearnedJobsIsRefused)
{
    CJobChangeWindow& window = Open<CJobChangeWindow>("openjobchange");
    EXPECT_EQ(window.CurrentRow(), nullptr);
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{thv::kSeRefused});
    Tap(kCancel);
    Frames(5);
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
}

// ---- job skills ----

std::string SlotText(CJobSkillWindow& w, int i)
{
    return dynamic_cast<thv::CJobSkillRow*>(w.GetSlotList().GetItem(i).pointer())->GetText().GetText();
}

// Slots count from 0 in the code and from 1 on screen. The slot list begins 28 below the caption
// and holds five rows of 16. The skill list beside it is as tall as caption, slot list and a
// margin of 4 together. Confirm is refused because the hero has no skill to choose, and the focus
// stays on the slots.
TEST_F(JobWindowsTest, NewHeroShowsFiveEmptySlotsAndRefusesConfirm)
{
    CJobSkillWindow& window = Open<CJobSkillWindow>("openjobskill");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SlotText(window, i), "Lv" + std::to_string(i + 1) + "    " + std::string(24, '-'));
    EXPECT_EQ(window.GetCaption().GetY(), 160);
    EXPECT_EQ(window.GetSlotList().GetY(), 188);
    EXPECT_EQ(window.GetSkillList()->GetX(), 320);
    EXPECT_EQ(window.GetSkillList()->GetHeight(), 28 + window.GetSlotList().GetHeight() + 4);
    EXPECT_EQ(window.GetSlotList().GetContentHeight(), 80);
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{thv::kSeRefused});
    EXPECT_TRUE(window.IsState(&CJobSkillWindow::OnSlots));
}

// A slot takes skills whose slot level is not above its own index. Skill n has level n - 1, so
// slot 0 accepts skill 1 alone and slot 4 accepts all five.
TEST_F(JobWindowsTest, SkillsAboveTheChosenSlotAreRedAndRefused)
{
    for (std::uint32_t id = 1; id <= 5; ++id)
        ASSERT_TRUE(Hero().LearnJobSkill(id));
    CJobSkillWindow& window = Open<CJobSkillWindow>("openjobskill");
    // The colour is settled while drawing, so the window is drawn before the rows are asked. The
    // result holds true for each row drawn red.
    auto colours = [&] {
        window.Draw(0, 0);
        std::vector<bool> red;
        for (int i = 0; i < window.GetSkillList()->GetCount(); ++i)
            red.push_back(dynamic_cast<thv::CJobSkillRow*>(window.GetSkillList()->GetItem(i).pointer())
                              ->GetDrawnColour() == 0xFF4040u);
        return red;
    };
    EXPECT_EQ(colours(), (std::vector<bool>{false, true, true, true, true}));
    // Slot 1: the skill of slot level 1 is refused.
    Tap(kConfirm);
    Tap(kDown);
    Tap(kConfirm);
    // Confirm enters the skill list (2), the cursor moves to skill 2 (4) and the second confirm is
    // refused (25). A refusal keeps the focus in the skill list, so another skill can be picked
    // straight away.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 4, 25}));
    EXPECT_TRUE(window.IsState(&CJobSkillWindow::OnSkills));
    Tap(kCancel);
    for (int i = 0; i < 4; ++i)
        Tap(kDown);
    EXPECT_EQ(window.SelectedSlot(), 4);
    EXPECT_EQ(colours(), (std::vector<bool>(5, false)));
}

// The second slot has index 1 and skill 2 has level 1, so it just fits. Setting it returns the
// focus to the slots and refreshes both the row and the detail box.
TEST_F(JobWindowsTest, SetClearAndConfirmThenCancel)
{
    for (std::uint32_t id = 1; id <= 2; ++id)
        ASSERT_TRUE(Hero().LearnJobSkill(id));
    CJobSkillWindow& window = Open<CJobSkillWindow>("openjobskill");
    Tap(kDown); // slot 2
    Tap(kConfirm);
    Tap(kDown); // Skill2, slot level 1
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 2, 4, 5}));
    EXPECT_EQ(Hero().GetJobSkillSlot(1), thv::GetJobSkillTable().Find(2));
    EXPECT_EQ(SlotText(window, 1), "Lv2    Skill2");
    EXPECT_FALSE(window.GetSkillList()->IsActive());
    EXPECT_EQ(window.GetDetailBox().GetRecord(), thv::GetJobSkillTable().Find(2));

    // Confirm then cancel changes nothing.
    Tap(kConfirm);
    Tap(kUp);
    Tap(kCancel);
    EXPECT_EQ(Hero().GetJobSkillSlot(1), thv::GetJobSkillTable().Find(2));
    EXPECT_FALSE(window.GetSkillList()->IsActive());
    EXPECT_TRUE(window.GetSlotList().IsActive());
    EXPECT_TRUE(window.IsState(&CJobSkillWindow::OnSlots));
    Sounds();

    // The third button empties the chosen slot directly from the slot list, with sound 6. On an
    // already empty slot it is silent, so one sound is expected for two taps.
    Tap(kThird);
    EXPECT_EQ(Hero().GetJobSkillSlot(1), nullptr);
    EXPECT_EQ(SlotText(window, 1), "Lv2    " + std::string(24, '-'));
    Tap(kThird); // an empty slot: nothing
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{6});
}

// The level is stored from 0 and shown from 1, so byte1 = 2 reads Lv3. Seconds are frames / 30 cut
// towards zero: 89 gives 2, -29 gives 0 and -31 gives -1. Rounding down would turn the last two
// into -1 and -2.
TEST_F(JobWindowsTest, DetailDurationInWholeSeconds)
{
    thv::CJobSkillInfoPanel panel;
    thv::CJobSkillRecord record;
    record.byte1 = 2;
    record.value2 = 7;
    record.value3 = 9;
    for (const auto& [frames, text] : {std::pair{89, "Lv3 7/9 2s"}, {-29, "Lv3 7/9 0s"}, {-31, "Lv3 7/9 -1s"}}) {
        record.value4 = frames;
        panel.SetRecord(&record);
        EXPECT_EQ(panel.DetailText(), text) << frames;
    }
}

// Inside the status page the window has neither ticker nor skill list, and starts invisible until
// its tab is made active. It is not the HUD's current window, so the test sets the pad word and
// calls Update itself.
TEST_F(JobWindowsTest, InPageSkillWindowOnlyLooks)
{
    ASSERT_TRUE(Hero().LearnJobSkill(1));
    ASSERT_TRUE(Hero().SetJobSkillSlot(0, 1));
    bren::ref_object<CJobSkillWindow> window = CJobSkillWindow::Create(player_, true);
    EXPECT_TRUE(window->GetTicker().empty());
    EXPECT_TRUE(window->GetSkillList().empty());
    EXPECT_EQ(window->GetCaption().GetY(), 72);
    EXPECT_EQ(window->GetCaption().GetX(), 192);
    EXPECT_FALSE(window->IsTabActive());
    EXPECT_EQ(window->GetCaption().GetDrawAlpha(), 0);
    window->SetTabActive(true);
    // Five updates without a button let the fade run to 255 and bring the window to OnSlots.
    for (int i = 0; i < 5; ++i) {
        pad = 0;
        window->Update();
    }
    EXPECT_EQ(window->GetCaption().GetDrawAlpha(), 255);
    EXPECT_TRUE(window->IsState(&CJobSkillWindow::OnSlots));
    // A zero after each word releases the button, so the next one counts as a new press. Confirm,
    // cancel and the third button must leave slot 0 alone; down still moves the cursor, which
    // gives the one sound.
    for (std::uint32_t word : {kConfirm, 0u, kCancel, 0u, kThird, 0u, kDown, 0u}) {
        pad = word;
        window->Update();
    }
    EXPECT_EQ(Hero().GetJobSkillSlot(0), thv::GetJobSkillTable().Find(1));
    EXPECT_EQ(window->SelectedSlot(), 1);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{thv::kSeCursor});
    window->SetTabActive(false);
    for (int i = 0; i < 5; ++i)
        window->Update();
    EXPECT_TRUE(window->IsState(&CJobSkillWindow::OnIdle));
    EXPECT_EQ(window->GetCaption().GetDrawAlpha(), 0);
}

// ---- passives ----

TEST_F(JobWindowsTest, CapacityIsHalfTheEffectiveJobLevelPlusTen)
{
    // The half is rounded down: level 1 gives 0 + 10, level 20 gives 10 + 10, and level 21 still
    // gives 20. A fresh hero for each case keeps the levels apart.
    for (const auto& [level, capacity] : {std::pair{1, 10}, {20, 20}, {21, 20}}) {
        thv::CHero hero(player_, 9);
        ASSERT_TRUE(hero.LearnJob(0, static_cast<std::uint8_t>(level), 0, false));
        ASSERT_TRUE(hero.ChangeJob(0, false));
        EXPECT_EQ(hero.GetPassiveCapacity(), capacity) << level;
    }
}

TEST_F(JobWindowsTest, PointsLimitWhatCanBeSetAndTheLineFollows)
{
    ASSERT_TRUE(Hero().LearnJob(0, 20, 0, false));
    ASSERT_TRUE(Hero().ChangeJob(0, false));
    for (std::uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(Hero().LearnPassive(id));
    // Passive 1 costs 18 of the 20 points that level 20 allows, leaving 2.
    ASSERT_TRUE(Hero().EquipPassive(1)); // 18 of 20
    CPassiveWindow& window = Open<CPassiveWindow>("openpassive");
    EXPECT_EQ(window.GetPointsLine().GetText(), "Points  18/ 20");
    EXPECT_EQ(window.GetPointsLine().GetY(), 36);
    EXPECT_EQ(window.GetPassiveList().GetHeight(), 328);
    auto* row = dynamic_cast<thv::CPassiveRow*>(window.GetPassiveList().GetItem(0).pointer());
    // The name is padded to 34 columns, 8 letters and 26 spaces here, and the cost is
    // right-aligned in three.
    EXPECT_EQ(row->GetText().GetText(), "Passive1" + std::string(26, ' ') + " 18 pt");
    Tap(kDown);
    // 18 + 3 would be 21, over the capacity of 20.
    Tap(kDown); // cost 3: refused
    Tap(kConfirm);
    EXPECT_FALSE(Hero().FindEquippedPassive(3));
    Tap(kUp); // cost 2: fits
    // A single frame instead of a tap, to prove that the points line is rewritten in the frame of
    // the press. The release follows separately, so the later confirm counts as a new press and
    // takes the passive off again.
    Frame(kConfirm);
    EXPECT_TRUE(Hero().FindEquippedPassive(2));
    EXPECT_EQ(window.GetPointsLine().GetText(), "Points  20/ 20"); // the same frame
    Frame(0);
    EXPECT_EQ(window.GetDescriptionBox().GetText(), "What passive 2 does");
    Frame(kConfirm); // unset
    EXPECT_EQ(window.GetPointsLine().GetText(), "Points  18/ 20");
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4, 25, 4, 5, 6}));
}

// 40 letters exceed the 34 columns for the name. It is neither cut nor padded, and the cost
// follows directly, still three columns wide.
TEST_F(JobWindowsTest, LongNamesPushTheCost)
{
    thv::GetPassiveTable().Put(4).text1 = std::string(40, 'x');
    ASSERT_TRUE(Hero().LearnPassive(4));
    thv::CPassiveRow row(Hero().GetPassive(4));
    EXPECT_EQ(row.GetText().GetText(), std::string(40, 'x') + "  4 pt");
}

// The empty text takes up a row of its own, so the count is 1 although IsEmpty is true. That row
// must not react to confirm or the cursor.
TEST_F(JobWindowsTest, NoPassivesShowsTheEmptyText)
{
    CPassiveWindow& window = Open<CPassiveWindow>("openpassive");
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_EQ(window.GetPassiveList().GetCount(), 1);
    Tap(kConfirm);
    Tap(kDown);
    EXPECT_TRUE(Sounds().empty());
}

// In the page the points line sits 36 lower than in the window of its own, and the list is 40
// shorter.
TEST_F(JobWindowsTest, InPagePassiveLayoutAndInertConfirm)
{
    ASSERT_TRUE(Hero().LearnPassive(2));
    bren::ref_object<CPassiveWindow> window = CPassiveWindow::Create(player_, true);
    EXPECT_TRUE(window->GetTicker().empty());
    EXPECT_EQ(window->GetPointsLine().GetY(), 72);
    EXPECT_EQ(window->GetPassiveList().GetHeight(), 288);
    EXPECT_FALSE(window->IsTabActive());
    window->SetTabActive(true);
    // The five zeros let the fade-in finish, so confirm arrives while the window is taking input.
    // It must still set nothing.
    for (std::uint32_t word : {0u, 0u, 0u, 0u, 0u, kConfirm, 0u}) {
        pad = word;
        window->Update();
    }
    EXPECT_TRUE(window->IsState(&CPassiveWindow::OnMain));
    EXPECT_FALSE(Hero().FindEquippedPassive(2));
    EXPECT_TRUE(window->IsTabActive());
}

} // namespace
