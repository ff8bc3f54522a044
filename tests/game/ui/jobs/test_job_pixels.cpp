// The job skill window drawn on the OpenGL device: its five slot rows and the skill list.
#include <gtest/gtest.h>

#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/ui/jobs/job_windows.h"
#include "tests/game/ui/windows/window_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

// Draws the job windows on the OpenGL device and judges the picture by counting pixels of a colour
// inside a rectangle. Each test fills the texts and tables, teaches the hero, creates the window,
// updates it ten times and only then draws it. The rectangles are taken from the window's own
// lists, so they follow the layout, with rows 16 high. The colour tests are thresholds and not
// exact values, which leaves room for blended edges of the letters.
class JobPixelTest : public wintest::WindowTest {
protected:
    // Takes the place of the fixture's usual device start, since pixels can only be read back from
    // a device that really draws.
    bool StartDevice() override { return StartGl(); }
};

TEST_F(JobPixelTest, JobSkillWindowShowsSlotsAndSkills)
{
    uitest::SetStrings({{"equiped_jobskill", "Set skills"},
                        {"info_jobskill", "Choose a slot, then the skill to set in it."},
                        {"_js", "Slot Lv%d  Cost %d  Wait %d  %ds"}});
    const char* names[] = {"Whirl", "Guard Stance", "Flare Bolt", "Frost Field", "Second Wind"};
    for (std::uint32_t id = 1; id <= 5; ++id) {
        thv::CJobSkillRecord& skill = thv::GetJobSkillTable().Put(id);
        skill.text1 = names[id - 1];
        skill.value1 = id;
        // The slot level is one less than the id, so ids 1 to 5 get 0 to 4. That makes four skills
        // of level 1 or more, which the red count at the end relies on.
        skill.byte1 = static_cast<std::uint8_t>(id == 1 ? 0 : id - 1);
        skill.value2 = 12;
        skill.value4 = 150;
        skill.text2 = "Spins with the blade out,\nstriking all around.";
    }
    for (std::uint32_t id = 1; id <= 5; ++id)
        ASSERT_TRUE(Hero().LearnJobSkill(id));
    // Slot indexes count from 0. Skill 1 of level 0 goes into slot 0 and skill 3 of level 2 into
    // slot 2, while the other three stay empty but must still show text.
    ASSERT_TRUE(Hero().SetJobSkillSlot(0, 1));
    ASSERT_TRUE(Hero().SetJobSkillSlot(2, 3));
    bren::ref_object<thv::CJobSkillWindow> window = thv::CJobSkillWindow::Create(player_);
    for (int i = 0; i < 10; ++i)
        window->Update();

    const std::vector<std::uint32_t> frame = DrawOnDevice(*window);

    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
    auto white = [](int r, int g, int b) { return r > 0xD0 && g > 0xD0 && b > 0xD0; };
    // Red has to stand out from both other channels: (200, 100, 100) counts, while (200, 140, 100)
    // does not, as green is less than 65 below red. White text never counts.
    auto red = [](int r, int g, int b) { return r > 0x80 && r > g + 0x40 && r > b + 0x30; };
    const thv::CGuiList& slots = window->GetSlotList();
    // Five slot rows of text inside the slot list.
    for (int row = 0; row < 5; ++row)
        EXPECT_GT(thvtest::CountPixels(frame, slots.GetX() + 8, slots.GetY() + slots.TopBorder() + row * 16, 60, 16,
                                       white),
                  10)
            << row;
    // Slot 1 chosen: the four skills of slot level 1 and more are red in the skill list.
    const thv::CGuiList& skills = *window->GetSkillList();
    // The whole list is searched, as the red rows together must give the pixels; a single stray
    // spot would stay below 100.
    EXPECT_GT(thvtest::CountPixels(frame, skills.GetX(), skills.GetY(), skills.GetWidth(), skills.GetHeight(), red), 100);
}

} // namespace

namespace {

// Takes the base class, so the job change and passive tests can share it. The picture shows the
// window after its tenth update and not as it was just created.
std::vector<std::uint32_t> DrawWindow(thv::CScriptWindow& window)
{
    for (int i = 0; i < 10; ++i)
        window.Update();
    return wintest::DrawWindowOnDevice(window);
}

// Blue must be low and well below red: (200, 150, 100) counts, while white at (255, 255, 255)
// fails on blue. So the icons are told apart from the text beside them.
bool Gold(int r, int g, int b) { return r > 0xB0 && g > 0x80 && b < 0x90 && r > b + 0x40; }

TEST_F(JobPixelTest, JobChangeWindowMarksTheCurrentJob)
{
    uitest::SetStrings({{"joblist", "Learned jobs"},
                        {"info_jobchange", "Choose a job and confirm to change to it."},
                        {"_jb", "%s (%s)  Lv %s/%s/%s/%s/%s/%s/%s/%s/%s/%s"}});
    const char* names[] = {"Soldier", "Hardy", "Brave"};
    for (std::uint8_t job = 0; job < 3; ++job) {
        thv::CJobRecord& record = thv::GetJobTable().Put(job);
        // Sorting by the job number fixes the rows: job 0 first, job 1 second, job 2 third. The
        // icon checks below depend on it.
        record.sortOrder = job;
        record.text1 = names[job];
        record.text3 = "Fights in the front rank\nwith sword and shield.";
        record.equipKinds.fill(static_cast<std::uint8_t>(job + 3));
    }
    for (std::uint8_t job = 0; job < 3; ++job)
        ASSERT_TRUE(Hero().LearnJob(job, static_cast<std::uint8_t>(4 + job * 3), 0, false));
    // Job 1 is the second row, so its icon is looked for 16 below the top of the content, and the
    // third row at 32 must have no gold at all.
    ASSERT_TRUE(Hero().ChangeJob(1, false));
    bren::ref_object<thv::CJobChangeWindow> window = thv::CJobChangeWindow::Create(player_);
    const std::vector<std::uint32_t> frame = DrawWindow(*window);
    const thv::CGuiList& list = window->GetJobList();
    RECT inner{};
    list.GetContentRect(inner);
    // The icon beside the second row (the current job) only.
    EXPECT_GT(thvtest::CountPixels(frame, inner.left + 16, inner.top + 16, 32, 16, Gold), 10);
    EXPECT_EQ(thvtest::CountPixels(frame, inner.left + 16, inner.top + 32, 32, 16, Gold), 0);
}

TEST_F(JobPixelTest, PassiveWindowMarksSetPassives)
{
    uitest::SetStrings({{"_passivept", "Passive points %s"},
                        {"info_passive", "Confirm sets or unsets the passive under the cursor."}});
    const char* names[] = {"Deep Pockets", "Strength Up", "Tough Body"};
    for (std::uint32_t id = 1; id <= 3; ++id) {
        thv::CPassiveRecord& p = thv::GetPassiveTable().Put(id);
        p.text1 = names[id - 1];
        p.text2 = "Carries two more items in the bag.";
        p.value1 = id;
        p.byte2 = static_cast<std::uint8_t>(id * 2);
    }
    for (std::uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(Hero().LearnPassive(id));
    // Only the first passive is set, so the mark is expected in the first row.
    ASSERT_TRUE(Hero().EquipPassive(1));
    bren::ref_object<thv::CPassiveWindow> window = thv::CPassiveWindow::Create(player_);
    const std::vector<std::uint32_t> frame = DrawWindow(*window);
    RECT inner{};
    window->GetPassiveList().GetContentRect(inner);
    // The mark sits in the leftmost 16 by 16 square of the row, so the search stops there and
    // leaves out the rest of the line.
    EXPECT_GT(thvtest::CountPixels(frame, inner.left, inner.top, 16, 16, Gold), 10);
}

} // namespace
