// The monster dictionary on the sample's "enm.tbl": the four type pages, what a row and the detail
// page reveal for the kills in the enemy log, the model view, turning it, and the two cancels.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/framework/script/script_test_support.h"
#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/item/item.h"
#include "game/player/option_settings.h"
#include "framework/app/task_manager.h"
#include "game/ui/info_windows/dictionary_task.h"
#include "game/ui/info_windows/dictionary_window.h"
#include "game/world/visual/model_visual.h"
#include "tests/game/ui/info_windows/info_fixture.h"

namespace {

using thv::CDictionaryRow;
using thv::CDictionaryWindow;

// An enemy log entry with the kills and, per drop slot, that many falls.
bren::ref_object<thv::CEnemyLogEntry> Entry(std::uint32_t id, int kills, std::vector<int> drops = {})
{
    bren::ref_object<thv::CEnemyLogEntry> e(new thv::CEnemyLogEntry(id));
    // Each fall is a kill of its own and is taken off the total: kills 3 with drops {1, 0, 1}
    // count one kill for slot 0, one for slot 2 and leave one without a drop. If the falls
    // outnumber the kills, the last loop does nothing and the falls alone make the total.
    for (int slot = 0; slot < static_cast<int>(drops.size()); ++slot)
        for (int i = 0; i < drops[static_cast<std::size_t>(slot)]; ++i) {
            e->CountKill(slot);
            --kills;
        }
    for (int i = 0; i < kills; ++i)
        e->CountKill(-1);
    return e;
}

// Builds a record without the sample table, so that a test chooses the sort order and type itself.
// The remaining values are fixed, and the detail tests expect the texts that come from them.
thv::CEnemyRecord Enemy(std::uint32_t id, std::uint32_t order, std::uint8_t type, const char* name)
{
    thv::CEnemyRecord r;
    r.id = id;
    r.fileWord = order;
    r.byte3 = type;
    // A name longer than the array is cut and still ends in a zero.
    std::snprintf(r.name.data(), r.name.size(), "%s", name);
    r.mobFlag = 0x10000; // mob3
    r.flags = 0x20;      // sight
    r.stats[0] = 90;
    r.stats[2] = 72;
    r.stats[4] = 50;
    r.stats[5] = 10;
    r.stats[7] = 95;
    // Fills stats 8 to 13 with -20, -10, 0, 10, 20 and 30, so both signs occur; the detail page
    // shows the first as "  -20%" and the last as "  +30%".
    for (int i = 0; i < 6; ++i)
        r.stats[8 + static_cast<std::size_t>(i)] = static_cast<std::int16_t>(10 * i - 20);
    // Slots 0 and 2 hold an item and slot 1 holds none, so one record covers both the hidden drop
    // and the missing one.
    r.drops[0].itemId = 101;
    r.drops[1].itemId = 0;
    r.drops[2].itemId = 102;
    return r;
}

class DictionaryTest : public infotest::InfoWindowTest {
protected:
    // Replaces the player's whole entry for this enemy. Kills of 0 still leave an entry, which
    // means met but never defeated; an enemy counts as unmet only without one.
    void Log(std::uint32_t id, int kills, std::vector<int> drops = {})
    {
        player.GetEnemyLog()[id] = Entry(id, kills, std::move(drops));
    }
    // Use runs two frames and clears the sounds, so a test hears only what its own taps cause.
    CDictionaryWindow& Open() { return Use(CDictionaryWindow::Create(player)); }
    static std::vector<std::string> Texts(const CDictionaryWindow& w, std::int32_t page)
    {
        std::vector<std::string> out;
        for (const auto& row : w.GetPage(page))
            out.push_back(row->GetText().GetText());
        return out;
    }
    // The texts of the detail page at (column, row, x offset).
    static std::map<std::tuple<int, int, int>, std::string> Detail(const CDictionaryRow& row)
    {
        std::map<std::tuple<int, int, int>, std::string> out;
        // The position is the key, so of two texts at the same place only the later one would be
        // seen.
        for (const auto& t : CDictionaryWindow::DetailTexts(row))
            out[{t.column, t.row, t.dx}] = t.text;
        return out;
    }
    using DetailMap = std::map<std::tuple<int, int, int>, std::string>;
    // A missing text comes back as a visible marker, so the comparison fails readably and an
    // absent text is not mistaken for an empty one.
    static std::string At(const DetailMap& d, int column, int row, int dx)
    {
        auto it = d.find({column, row, dx});
        return it != d.end() ? it->second : std::string("<none>");
    }
    static float Yaw(thv::CGuiModelView& view)
    {
        // The third row of the matrix is the rig's z axis. For a turn by a about y it holds sin a
        // in _31 and cos a in _33, so atan2 gives a back in radians, between -pi and pi.
        const D3DXMATRIX m = view.GetCameraRig().GetLocalMatrix();
        return std::atan2(m._31, m._33);
    }
};

TEST_F(DictionaryTest, FourTypePagesWithNumberedRowsAndUnmetEnemiesAsQuestionMarks)
{
    // No kills, yet the row below shows the name: having an entry is enough for the list.
    Log(1, 0);
    Log(3, 1);
    CDictionaryWindow& w = Open();
    const std::string unmet(16, '?');
    // The green slime, then the Ember Trail's and the Ember Hollow's three slimes each, the four
    // of the hollow's way out and the gravel pit, the ford's lurker, the gravel pit's pebble slime and
    // the hollow's amber and knell slimes, the gravel pit's leech slime and the ferryman's old ring
    // slime, never met.
    EXPECT_EQ(Texts(w, 0), (std::vector<std::string>{"001 Green Slime", unmet, unmet, unmet, unmet, unmet, unmet, unmet,
                                                     unmet, unmet, unmet, unmet, unmet, unmet, unmet, unmet, unmet}));
    EXPECT_EQ(Texts(w, 1), std::vector<std::string>{std::string(16, '?')}) << "the bog wisp was never met";
    EXPECT_EQ(Texts(w, 2), std::vector<std::string>{std::string(16, '?')});
    EXPECT_EQ(Texts(w, 3), std::vector<std::string>{"001 Ashen Wyrm Valdrak"});
    EXPECT_EQ(w.GetSelector().GetChoices().size(), 4u);
    EXPECT_EQ(w.GetList().GetCount(), 17);
    EXPECT_TRUE(w.GetSelector().IsActive());
    EXPECT_FALSE(w.GetList().IsActive());
    // Moving the selector changes the list at once, without a confirm: its first row is now the
    // second page's enemy, id 25.
    Tap(0x8);
    EXPECT_EQ(w.GetSelector().index, 1);
    EXPECT_EQ(static_cast<CDictionaryRow&>(*w.GetList().GetItem(0)).GetRecord().id, 25u);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{4});
}

TEST_F(DictionaryTest, EqualOrderNumbersKeepTheirTableOrderAndEachPageCountsFromOne)
{
    // Type 1 sorts by order to ids 11, 13, 10 and 14. Ids 11 and 13 share order 2 and keep their
    // table order, and 0xFFFFFFFF has to come last, which a signed comparison would break by
    // reading it as -1.
    const std::vector<thv::CEnemyRecord> records = {Enemy(10, 5, 1, "Late"),   Enemy(11, 2, 1, "First"),
                                                    Enemy(12, 2, 2, "Other"),  Enemy(13, 2, 1, "Second"),
                                                    Enemy(14, 0xFFFFFFFF, 1, "Last"), Enemy(15, 1, 2, "Lead")};
    thv::CPlayerBase::EnemyLog log;
    for (std::uint32_t id : {10u, 11u, 12u, 13u, 14u, 15u})
        log[id] = Entry(id, 1);
    // Id 13 becomes unmet but keeps its place: its row shows question marks and uses up number
    // 002, so "Late" is 003.
    log.erase(13);
    std::vector<std::string> one, two;
    for (const auto& row : CDictionaryWindow::BuildPage(log, records, 1))
        one.push_back(row->GetText().GetText());
    for (const auto& row : CDictionaryWindow::BuildPage(log, records, 2))
        two.push_back(row->GetText().GetText());
    EXPECT_EQ(one, (std::vector<std::string>{"001 First", std::string(16, '?'), "003 Late", "004 Last"}));
    EXPECT_EQ(two, (std::vector<std::string>{"001 Lead", "002 Other"}));
    EXPECT_TRUE(CDictionaryWindow::BuildPage(log, records, 3).empty());
}

TEST_F(DictionaryTest, DetailsRevealByTypeAndKills)
{
    struct Case {
        std::uint8_t type;
        int kills;
        bool known;
    };
    // Pairs on both sides of each limit: type 2 is known from 5 kills and type 1 from 10, while
    // types 3 and 4 are known with none.
    const Case cases[] = {{2, 4, false}, {2, 5, true}, {1, 9, false}, {1, 10, true}, {0, 10, true},
                          {3, 0, true},  {4, 0, true}, {3, 1, true}};
    for (const Case& c : cases) {
        CDictionaryRow row(Enemy(40, 1, c.type, "Probe"), Entry(40, c.kills), 1);
        EXPECT_EQ(row.IsKnown(), c.known) << int(c.type) << " " << c.kills;
        auto d = Detail(row);
        const std::string mob = c.known ? Text("atrib_mob3") : Text("atrib_mobunknown");
        // The three formats all come to 17 characters (10 + 7, 5 + 12, 10 + 7), so the values line
        // up on their right edge.
        EXPECT_EQ(At(d, 0, 4, 0), bren::FormatString("%-10s%7s", Text("mobtype").c_str(), mob.c_str()));
        const std::string sense = c.known ? Text("sence_sight") : Text("sence_unknown");
        EXPECT_EQ(At(d, 0, 5, 0), bren::FormatString("%-5s%12s", Text("sence").c_str(), sense.c_str()));
        // The kill count is shown whether or not the enemy is known yet.
        EXPECT_EQ(At(d, 0, 6, 0), bren::FormatString("%-10s%7d", Text("killcount").c_str(), c.kills));
        // Ranks are padded to two characters, so a single letter or the question mark has a space
        // in front.
        EXPECT_EQ(At(d, 1, 2, 90), c.known ? "SS" : " ?") << "hit points";
        EXPECT_EQ(At(d, 1, 3, 90), c.known ? " A" : " ?");
        EXPECT_EQ(At(d, 1, 6, 90), c.known ? "SS" : " ?") << "magic defence";
        // A known enemy has its percentages in separate texts at offset 72, and an unknown one has
        // a single text of six lines at offset 90. Each branch also checks that the other form is
        // absent.
        if (c.known) {
            EXPECT_EQ(At(d, 2, 1, 72), "  -20%");
            EXPECT_EQ(At(d, 2, 6, 72), "  +30%");
            EXPECT_EQ(d.count({2, 1, 90}), 0u);
        } else {
            EXPECT_EQ(At(d, 2, 1, 90), "?%\n?%\n?%\n?%\n?%\n?%");
            EXPECT_EQ(d.count({2, 1, 72}), 0u);
        }
        // The name needs only an entry, so it appears even in the cases that are not known.
        EXPECT_EQ(At(d, 0, 0, 0), "Probe");
    }
    // The rank colours follow the letters.
    CDictionaryRow known(Enemy(40, 1, 3, "Probe"), Entry(40, 1), 1);
    for (const auto& t : CDictionaryWindow::DetailTexts(known))
        if (t.column == 1 && t.dx == 90) {
            // The padding is cut off before the colour is looked up, so " A" is compared as "A".
            EXPECT_EQ(t.colour, thv::RankColour(t.text.substr(t.text.find_first_not_of(' ')))) << t.text;
        }
}

TEST_F(DictionaryTest, SenseTextsAndClassTextsFollowTheFlags)
{
    // 0x60 is 0x20 and 0x40 together. The enemy is of type 3 and so known at one kill, which means
    // the unknown text in the last case comes from the flags and not from too few kills.
    const std::pair<std::uint32_t, const char*> senses[] = {
        {0x20, "sence_sight"}, {0x40, "sence_hearing"}, {0x60, "sence_both"}, {0x0, "sence_unknown"}};
    for (const auto& [flags, key] : senses) {
        thv::CEnemyRecord r = Enemy(40, 1, 3, "Probe");
        r.flags = flags;
        EXPECT_NE(At(Detail(CDictionaryRow(r, Entry(40, 1), 1)), 0, 5, 0).find(Text(key)), std::string::npos) << key;
    }
    // The third case sets two bits and must still give a single class text.
    const std::pair<std::uint32_t, const char*> classes[] = {
        {0x4000, "atrib_mob1"}, {0x80000, "atrib_mob6"}, {0x8000 | 0x40000, "atrib_mob2"}, {0x0, "atrib_mobunknown"}};
    for (const auto& [flag, key] : classes) {
        thv::CEnemyRecord r = Enemy(40, 1, 3, "Probe");
        r.mobFlag = flag;
        EXPECT_NE(At(Detail(CDictionaryRow(r, Entry(40, 1), 1)), 0, 4, 0).find(Text(key)), std::string::npos) << key;
    }
}

TEST_F(DictionaryTest, DropsShowDashesForNoDropQuestionMarksUntilOneFellAndTheNameAfter)
{
    const std::string dash(18, '-'), unknown(18, '?');
    // Never met: dashes everywhere, the name hidden, no kills.
    auto unmet = Detail(CDictionaryRow(Enemy(40, 1, 3, "Probe"), {}, 1));
    // The detail page hides the name behind 18 question marks, where a list row uses 16.
    EXPECT_EQ(At(unmet, 0, 0, 0), std::string(18, '?'));
    EXPECT_EQ(At(unmet, 0, 6, 0), bren::FormatString("%-10s%7d", Text("killcount").c_str(), 0));
    // The record does have items in slots 0 and 2, but without an entry the page does not even
    // tell that there is a drop.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(At(unmet, 3, 3 + slot, 0), dash) << slot;
    // Met but never defeated: its name, and question marks for the drops there are.
    auto met = Detail(CDictionaryRow(Enemy(40, 1, 3, "Probe"), Entry(40, 0), 1));
    EXPECT_EQ(At(met, 0, 0, 0), "Probe");
    EXPECT_EQ(At(met, 3, 3, 0), unknown);
    EXPECT_EQ(At(met, 3, 4, 0), dash) << "item id 0";
    EXPECT_EQ(At(met, 3, 5, 0), unknown);
    // Slot 0 fell once: its name; slot 1 stays a dash even for a known enemy.
    auto known = Detail(CDictionaryRow(Enemy(40, 1, 3, "Probe"), Entry(40, 3, {1}), 1));
    // One of the three kills dropped slot 0, which reveals that slot alone; slot 2 stays hidden
    // although the enemy itself is known.
    EXPECT_EQ(At(known, 3, 3, 0), thv::GetItemName(101));
    EXPECT_EQ(At(known, 3, 4, 0), dash);
    EXPECT_EQ(At(known, 3, 5, 0), unknown);
    EXPECT_EQ(At(known, 3, 1, 0), Text("drop"));
    // A mob core: the enemy's own (-1) is named after it; one of an enemy the table does not
    // hold reads "unknown" instead of failing the draw.
    thv::CEnemyRecord cores = Enemy(1, 1, 3, "Probe");
    cores.drops[0].itemId = -1;
    cores.drops[2].itemId = 1000999;
    // Slots 0 and 2 must each have fallen once, or question marks would hide the core names. The
    // first reads "Probe", so the name comes from this record and not from the sample table's
    // enemy with id 1.
    auto coreDetail = Detail(CDictionaryRow(cores, Entry(1, 3, {1, 0, 1}), 1));
    EXPECT_EQ(At(coreDetail, 3, 3, 0), "Probe");
    EXPECT_EQ(At(coreDetail, 3, 5, 0), "unknown");
}

TEST_F(DictionaryTest, TheModelViewShowsAMetEnemyAndNothingForAnUnmetOne)
{
    Log(1, 10);
    CDictionaryWindow& w = Open();
    thv::CGuiModelView* view = w.GetModelView();
    ASSERT_NE(view, nullptr);
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CDictionaryWindow::OnList));
    EXPECT_TRUE(w.GetList().IsActive());
    EXPECT_FALSE(w.GetSelector().IsActive());
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{2});
    const thv::VisualRef& shown = view->GetActor()->GetVisual();
    ASSERT_FALSE(shown.empty());
    // CModelVisual is the plain visual that stands there when no enemy is shown, so any other type
    // means the slime's model is in place.
    EXPECT_EQ(dynamic_cast<thv::CModelVisual*>(shown.get()), nullptr) << "the slime's model";
    D3DXVECTOR3 cam, fcs, vis;
    view->GetCameraNode().GetWorldPosition(&cam);
    view->GetFocusNode().GetWorldPosition(&fcs);
    view->GetVisualNode().GetWorldPosition(&vis);
    // The distance in the ground plane stays the same however far the view is turned, so this
    // check does not depend on the yaw.
    EXPECT_NEAR(std::hypot(cam.x, cam.z), 9.0f, 1e-3f);
    EXPECT_NEAR(cam.y, 1.5f, 1e-3f);
    EXPECT_NEAR(fcs.y, 3.0f, 1e-3f);
    EXPECT_NEAR(vis.y, 2.0f, 1e-6f) << "the sample's offset";
    EXPECT_NEAR(vis.x * vis.x + vis.z * vis.z, 0.0f, 1e-6f);
    // 3 x 5 degrees = 15 degrees = 0.2618 radians.
    EXPECT_NEAR(Yaw(*view), -0.2617994f, 1e-3f) << "three turns of -5 degrees";

    // Cancel: back to the selector with the model cleared.
    Tap(0x20);
    // Cancel in the list goes back one step only; the window itself stays open.
    EXPECT_TRUE(w.IsState(&CDictionaryWindow::OnTypes));
    EXPECT_TRUE(w.GetSelector().IsActive());
    EXPECT_FALSE(w.GetList().IsActive());
    EXPECT_NE(dynamic_cast<thv::CModelVisual*>(view->GetActor()->GetVisual().get()), nullptr);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});

    // The bog wisp was never met: a plain visual and no log line about it.
    const std::size_t logBefore = fx->Log().size();
    Tap(0x8);
    Tap(0x10);
    EXPECT_NE(dynamic_cast<thv::CModelVisual*>(view->GetActor()->GetVisual().get()), nullptr);
    EXPECT_EQ(fx->Log().substr(logBefore), "");
}

TEST_F(DictionaryTest, PageButtonsTurnTheViewBothHeldTurnAsTheFirstAndTheOptionSwapsThem)
{
    Log(1, 10);
    CDictionaryWindow& w = Open();
    Tap(0x10);
    // Throws away the confirm sound, so that the check for silence below covers the turning alone.
    Sounds();
    thv::CGuiModelView& view = *w.GetModelView();
    // Presses for one frame and releases for one, so each call is a new press, and returns the
    // change in yaw. The angles stay near zero here, so the difference does not wrap round at pi.
    auto turn = [&](std::uint32_t pad) {
        const float before = Yaw(view);
        Frame(pad);
        Frame(0);
        return Yaw(view) - before;
    };
    const float back = turn(0x200);
    const float forward = turn(0x400);
    // 0.0872665 radians is 5 degrees, one turn step.
    EXPECT_NEAR(back, 0.0872665f, 1e-3f);
    EXPECT_NEAR(forward, -back, 1e-4f);
    EXPECT_NEAR(turn(0x600), back, 1e-4f);
    // Held: one turn every frame, no sound.
    const float start = Yaw(view);
    for (int i = 0; i < 3; ++i)
        Frame(0x200);
    Frame(0);
    EXPECT_NEAR(Yaw(view) - start, 3 * back, 1e-3f);
    EXPECT_TRUE(Sounds().empty());
    // The open window follows the changed option at once: 0x200 now turns the way 0x400 did.
    player.GetOptionSettings(0).SetCameraRotationInverse(1);
    EXPECT_NEAR(turn(0x200), forward, 1e-4f);
}

TEST_F(DictionaryTest, CancelAtTheSelectorClosesTheNextFrameWithoutAFade)
{
    CDictionaryWindow& w = Open();
    Tap(0x20);
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
    EXPECT_TRUE(w.IsFinished());
    // The fade still stands at its full 255 when the window is finished.
    EXPECT_EQ(w.GetSelector().GetFade().current, 255);
}

TEST_F(DictionaryTest, TheOpenerShowsTheDictionaryOnTheDisplay)
{
    {
        thvtest::ScriptLogCapture log;
        Run("player.opendictionary(g_player)");
        EXPECT_NE(log.Text().find("Failedg:opendictionary g_map"), std::string::npos) << "no map to show it over";
    }
    EXPECT_TRUE(Current().empty());
    // Drops the state that ran without a map, so that EnterTown builds a new one and sets g_map in
    // it.
    state.reset();
    EnterTown();
    // Counted after the town is entered, so the difference below is the dictionary's task alone.
    const std::uint32_t listed = bren::GetTaskManager().Count();
    ASSERT_EQ(Run("id = player.opendictionary(g_player)"), 0);
    EXPECT_NE(dynamic_cast<CDictionaryWindow*>(Current().get()), nullptr);
    ASSERT_EQ(bren::GetTaskManager().Count(), listed + 1);
    auto* task = dynamic_cast<thv::CDictionaryTask*>(bren::GetTaskManager().Top().get());
    ASSERT_NE(task, nullptr) << "in front of the map";
    EXPECT_EQ(task->GetWindow().get(), Current().get()) << "the display's current window";
    // The task manager is global and would keep the task beyond this test.
    bren::GetTaskManager().PopTop(0);
}

// A window that counts its updates and draws and finishes in its second update.
class CountingWindow : public thv::CWindowTask {
public:
    void Update() override
    {
        if (++updates == 2)
            ReleaseHandle();
    }
    void Draw(std::int32_t x, std::int32_t y) override
    {
        ++draws;
        at = {x, y};
    }
    int updates = 0;
    int draws = 0;
    // Starts off at a place no draw here uses, so a draw at (0, 0) can be told from none at all.
    std::pair<std::int32_t, std::int32_t> at{-1, -1};
};

// Runs below the dictionary: counts the passes that reach it.
class CountingTask : public bren::ITask {
public:
    // The comma counts the pass first and then returns kTaskStop.
    DWORD Run() override { return ++runs, bren::kTaskStop; }
    bool IsPaused() override { return false; }
    void Pause() override {}
    void Resume() override {}
    float GetMeasuredFps() override { return 0.0f; }
    int runs = 0;
};

TEST_F(DictionaryTest, TheTaskOwnsTheFrameUntilTheFrameAfterTheWindowFinished)
{
    bren::ref_object<CountingWindow> window(new CountingWindow());
    thv::CDictionaryTask task{thv::WindowRef(window)};
    EXPECT_EQ(task.Step(), DWORD(bren::kTaskStop));
    EXPECT_EQ(window->updates, 0) << "the first frame is not updated";
    // This draws the window without updating it: the two steps that follow account for both
    // updates.
    ASSERT_TRUE(task.Update());
    EXPECT_EQ(window->draws, 1) << "but drawn";
    EXPECT_EQ(window->at, std::make_pair(0, 0));
    EXPECT_EQ(task.Step(), DWORD(bren::kTaskStop));
    EXPECT_EQ(task.Step(), DWORD(bren::kTaskStop)) << "the frame the window finishes";
    EXPECT_EQ(window->updates, 2);
    // The finished window is noticed one step late: this step neither updates nor draws it, and
    // its different return value asks for the task's removal.
    EXPECT_EQ(task.Step(), DWORD(0x2C)) << "removed, undrawn, the pass ended";
    EXPECT_EQ(window->updates, 2);

    // In the task list the map below runs again from the next pass.
    bren::CTaskManager tasks;
    // The list owns the task through its handle; the raw pointer is kept only to read the count
    // and is valid while the task stays listed.
    auto* map = new CountingTask();
    // PushBack puts the map behind and Push puts the dictionary in front, so a pass reaches the
    // dictionary first.
    tasks.PushBack(bren::MakeTaskHandle(map));
    bren::ref_object<CountingWindow> second(new CountingWindow());
    tasks.Push(thv::OpenDictionary(thv::WindowRef(second)));
    int passes = 0;
    // Four passes: one without an update, two with one each, the second of which finishes the
    // window, and one that removes the task. The limit of 10 ends the loop if the task were never
    // removed.
    while (tasks.Count() == 2 && passes < 10) {
        tasks.Step();
        ++passes;
    }
    EXPECT_EQ(passes, 4);
    // The removing pass does not reach the map either; its first run comes with the pass after
    // that.
    EXPECT_EQ(map->runs, 0) << "still for as long as the dictionary was listed";
    tasks.Step();
    EXPECT_EQ(map->runs, 1);
}

class EmptyDictionaryTest : public DictionaryTest {
protected:
    // Replaces the base set-up, because the options must be there when the fixture is constructed.
    // The sprite hook is therefore repeated here, and SetUpAfterStart does the rest.
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        thvtest::MapFixture::Options options;
        options.prepare = [](thvtest::SampleCopy& copy) {
            // The table's contents become a single "x", which yields no enemy records, so the
            // first page opens empty.
            copy.RepackDamaged("boot", {"enm.tbl"}, [](const std::string&) { return std::string("x"); });
        };
        fx = std::make_unique<thvtest::MapFixture>(options);
        SetUpAfterStart();
    }
};

TEST_F(EmptyDictionaryTest, ConfirmingAnEmptyPageIsRefused)
{
    CDictionaryWindow& w = Open();
    EXPECT_TRUE(w.GetList().IsEmpty());
    Tap(0x10);
    EXPECT_TRUE(w.IsState(&CDictionaryWindow::OnTypes));
    EXPECT_FALSE(w.GetList().IsActive());
    // A refused confirm plays sound 25 instead of the 2 heard when the list opens.
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    // Either no visual or the plain one will do; what must not appear is an enemy's model.
    EXPECT_TRUE(w.GetModelView()->GetActor()->GetVisual().empty() ||
                dynamic_cast<thv::CModelVisual*>(w.GetModelView()->GetActor()->GetVisual().get()) != nullptr);
}

} // namespace
