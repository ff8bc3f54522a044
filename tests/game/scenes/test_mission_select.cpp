// The mission select on the started sample: the list read from the mission files of the game
// mode, the settling of a finished mission, where the choice leads, and the ranking view and
// score upload against the loopback stand-in service.
#include <gtest/gtest.h>

#include <climits>

#include "framework/io/base64.h"
#include "framework/script/handle_object.h"
#include "game/mission/score_record.h"
#include "game/online/online_request.h"
#include "game/scenes/character_select.h"
#include "game/scenes/mission_select.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"
#include "tests/game/scenes/front_scene_fixture.h"
#include "tests/game/scenes/online_scene_fixture.h"

namespace {

using thv::CMissionSelectTask;
using thv::LookupText;

// The rest text goes between the msml tags as it is, so a test can pass whole child elements.
// Nothing is escaped: name and rest must already be valid XML unless a broken file is wanted.
std::string Msml(const std::string& name, int sortId, const std::string& rest = std::string())
{
    return "<?xml version=\"1.0\"?><msml name=\"" + name + "\" sortid=\"" + std::to_string(sortId) + "\">" + rest +
           "</msml>";
}

using frontscene::Reply;

constexpr std::uint8_t kSoldier = 0; // the job "SOL"

// The mission select runs on files a test writes in memory, with the sample's own files behind
// them. A test sets up its missions first and then calls Open, because the scene builds its list
// while it starts.
class MissionSelectTest : public frontscene::FrontSceneTest {
protected:
    void SetUp() override
    {
        FrontSceneTest::SetUp();
        // The sample user is set up while the sample's mount list is still in place; the list is
        // swapped afterwards.
        UseSampleUser({});
        // The files of the test stand in front of the sample's missions.
        sample_ = thv::GetMountList();
        // A fresh list takes the place of the sample's instead of adding to it, so the sample's
        // list stays unchanged and TearDown can put it back. The sample's list itself becomes the
        // second provider of the new one.
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        files_ = new thvtest::MemoryProvider();
        thv::GetMountList()->Add(bren::ProviderRef(files_));
        thv::GetMountList()->Add(bren::ProviderRef(sample_));
    }
    void TearDown() override
    {
        // The reference is still empty if SetUp stopped before it kept the list; putting that back
        // would leave the game without a mount list.
        if (sample_)
            thv::GetMountList() = sample_;
        // The registry is one shared instance, so handles a test added would otherwise still
        // resolve in the next test.
        bren::CTextHandleRegistry::Instance().Clear();
        FrontSceneTest::TearDown();
    }
    // Starts the scene in the given game mode and runs it until the list takes input. Mode 3 lists
    // the ms files and mode 4 the mm files. The arguments are those a task change would hand over,
    // such as a result handle or the reload word.
    CMissionSelectTask* Open(std::uint8_t mode, const std::vector<std::string>& arguments = {})
    {
        thv::GetPlayer().SetGameMode(mode);
        CMissionSelectTask* scene = Start(new CMissionSelectTask(arguments));
        // The limit of ten frames makes a scene that never reaches its list fail the check below
        // instead of hanging the test.
        for (int i = 0; i < 10 && scene->GetState() != &CMissionSelectTask::UpdateList; ++i)
            Frame(scene);
        EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateList);
        return scene;
    }
    // The mission numbers in list order, which lets a test compare the whole sorting at once.
    static std::vector<std::int32_t> Numbers(const CMissionSelectTask& scene)
    {
        std::vector<std::int32_t> out;
        for (const auto& mission : scene.GetMissions())
            out.push_back(mission->GetNumber());
        return out;
    }
    // The mount list that was in place before the test; it serves as the fallback provider and is
    // restored at the end.
    bren::ref_object<bren::CMountList> sample_;
    // The mission-mode files of the sample replaced by three of these sort ids (the sample's
    // fourth closed).
    void ThreeMissions()
    {
        // Zero has the lowest number but the highest sort id, so a list in file order would be
        // told apart from a sorted one: the expected order is 1, 2, 0.
        File("ms000.msml", Msml("Zero", 20, "<infomation>Zero info</infomation>"));
        File("ms001.msml", Msml("One", 10, "<infomation>Guard the bridge.</infomation>"));
        File("ms002.msml", Msml("Two", 10));
        File("ms003.msml", Msml("Closed", 0, "<precondition>return false</precondition>"));
    }
    // Only mission 0 (the sample user holds a record of mission 1).
    void OneMission()
    {
        // With a single open mission the first decide in the list reaches mission 0, for which the
        // upload test needs a user without a record.
        File("ms000.msml", Msml("Zero", 1));
        for (const char* file : {"ms001.msml", "ms002.msml", "ms003.msml"})
            File(file, Msml("Closed", 0, "<precondition>return false</precondition>"));
    }
    // Frames until the wait window's request has come back and been handled.
    bool WaitReply(CMissionSelectTask* scene)
    {
        // Tests assert the result before they look at the reply status, the rows or the sound,
        // which are settled once this state has been left.
        return frontscene::FramesWhile(scene, &CMissionSelectTask::UpdateWaitReply, [&] { Frame(scene); });
    }
    // A ranking entry; the details make up the total.
    static std::string Score(std::int32_t total, const std::string& heroes = "1",
                             std::vector<thv::CScoreDetail> details = {})
    {
        // Without details, one entry carries the whole total, so that the sum still agrees:
        // Score(400) gets Kills 400.
        if (details.empty())
            details = {{"Kills", total}};
        const std::string name = "Ann";
        // The key is ms001 even though the online tests ask for ms000; the ranking test still
        // expects all five rows, so rows are not filtered by their key. The length 3 in the Base64
        // call must match the name above.
        return "<score key=\"ms001\" total=\"" + std::to_string(total) + "\" rank=\"A\" hero=\"" + heroes +
               "\" detail=\"" + thv::EncodeScoreDetails(details) + "\" name=\"" +
               bren::Base64EncodeToString(name.data(), 3, bren::BASE64_NO_BREAKS) + "\" date=\"0\"/>";
    }
};

TEST_F(MissionSelectTest, ListsTheAvailableMissionsOfTheModeBySortId)
{
    ThreeMissions();
    File("ms003.msml", "<msml name=\"Broken\" sortid=\"1\"><time"); // does not parse
    // These stand in front of files of the same names in the sample, so no further mission can
    // slip into the expected order.
    for (const char* file : {"ms004.msml", "ms005.msml", "ms006.msml"})
        File(file, Msml("Closed", 0, "<precondition>return false</precondition>"));
    CMissionSelectTask* scene = Open(3);
    // One and Two share sort id 10 and follow each other by number, then comes Zero with 20. The
    // broken file's sort id 1 would have put it first had it been listed.
    EXPECT_EQ(Numbers(*scene), (std::vector<std::int32_t>{1, 2, 0}));
    // A file that does not parse is logged and left out; the remaining missions are listed all the
    // same.
    EXPECT_NE(fx_->Log().find("Failed Load:ms003.msml"), std::string::npos);
    EXPECT_TRUE(scene->GetMissionList().IsActive());
    EXPECT_NE(scene->GetInfo().GetText().find("Guard the bridge."), std::string::npos) << scene->GetInfo().GetText();
    EXPECT_EQ(scene->GetHelp().GetText(), LookupText("missionselect_inf0"));
    // The info label ends 4 above the four buttons.
    EXPECT_EQ(scene->GetInfo().GetHeight(), 232);
    // The label starts at y 68 and is 232 high, so it ends at 300 and the first button follows at
    // 304. The buttons are 36 apart, which puts the fourth at 412.
    EXPECT_EQ(scene->GetButtons().GetWidgetAt(0).GetY(), 304);
    EXPECT_EQ(scene->GetButtons().GetWidgetAt(3).GetY(), 304 + 3 * 36);
    // Down moves to Two, which has no information text, so the text of One must disappear and not
    // linger in the label.
    Press(scene, VK_DOWN);
    EXPECT_EQ(se_.back(), 4);
    EXPECT_EQ(scene->GetInfo().GetText().find("Guard the bridge."), std::string::npos);
    Press(scene, VK_UP);
    Frames(scene, 6);
    Screen();
}

TEST_F(MissionSelectTest, AnEmptyListRefusesDecideAndCancelGoesBackToTheModeSelect)
{
    for (const char* file : {"ms000.msml", "ms001.msml", "ms002.msml", "ms003.msml", "ms004.msml", "ms005.msml",
                             "ms006.msml"})
        File(file, Msml("Closed", 0, "<precondition>return false</precondition>"));
    CMissionSelectTask* scene = Open(3);
    EXPECT_TRUE(scene->GetMissions().empty());
    EXPECT_FALSE(scene->GetMissionList().IsActive());
    EXPECT_EQ(scene->GetInfo().GetText(), LookupText("mission_empty"));
    // Decide has nothing to open here: it gives the refusal sound, and the scene stays in its list
    // state instead of entering the commands.
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_.back(), 25);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateList);
    Press(scene, VK_BACK);
    // The scene needs some frames to finish; its last result removes the task and stops the pass,
    // and the task change can be looked at then.
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdModeSelect);
    EXPECT_TRUE(Change()->Arguments().empty());
}

TEST_F(MissionSelectTest, AgreeLeadsToTheCharacterSelectOfTheModeWithTheMission)
{
    ThreeMissions();
    File("mm000.msml", Msml("Free Zero", 3));
    const struct {
        std::uint8_t mode;
        std::int32_t target;
        std::int32_t number;
    } cases[] = {{3, thv::kTaskIdCharacterSelect, 1}, {4, thv::kTaskIdMultiSelect, 0}};
    for (const auto& c : cases) {
        // The task manager is emptied so that the second pass starts without the first one's scene
        // and task change.
        bren::GetTaskManager().Clear();
        CMissionSelectTask* scene = Open(c.mode);
        // The first decide opens the commands with the agree button active, the second one presses
        // that button.
        Press(scene, VK_RETURN);
        EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateCommands);
        EXPECT_TRUE(scene->GetButtons().GetWidgetAt(0).IsActive());
        Press(scene, VK_RETURN);
        EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
        ASSERT_NE(Change(), nullptr);
        EXPECT_EQ(Change()->GetTargetId(), c.target);
        ASSERT_EQ(Change()->Arguments().size(), 1u);
        // The mission travels as text, the prefix and a registry handle. A handle that does not
        // lead to a mission header gives null, which is why the result is checked before it is
        // followed.
        auto* mission = bren::ParseTextHandle<thv::CMsmlHeader>(Change()->Arguments()[0], "msml:");
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ((*mission)->GetNumber(), c.number);
    }
}

TEST_F(MissionSelectTest, CancelInTheCommandsGoesBackToTheList)
{
    ThreeMissions();
    CMissionSelectTask* scene = Open(3);
    Press(scene, VK_RETURN);
    // The cursor is moved off the first button beforehand, so cancel is tried from a button other
    // than the one the commands open on.
    Press(scene, VK_DOWN);
    EXPECT_TRUE(scene->GetButtons().GetWidgetAt(1).IsActive());
    Press(scene, VK_BACK);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateList);
    EXPECT_EQ(se_.back(), 3);
    // Leaving the commands must clear the active button as well, or list and buttons would both
    // appear to have the focus.
    EXPECT_EQ(scene->GetButtons().GetActiveWidget(), nullptr);
    EXPECT_TRUE(scene->GetMissionList().IsActive());
}

TEST_F(MissionSelectTest, AFinishedMissionIsSettledOnceAndSaved)
{
    ThreeMissions();
    // The sample user already holds 85 for ms001, so a total of 321 is a new best and the stored
    // value shows whether it was taken over.
    bren::ref_object<thv::CScoreRecord> result(new thv::CScoreRecord("ms001", {1}, "A", {{"Kills", 321}}));
    const std::string handle = "mis:" + bren::CTextHandleRegistry::Instance().Add(result);
    // The reload word comes along with the result: the settled score has to survive it, where a
    // plain return to the old save would show 85 again.
    Open(3, {handle, "PlayerReload"});
    const auto stored = thv::GetPlayer().FindScore("ms001");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored->GetTotal(), 321);
    // Saved: a reload keeps it.
    ASSERT_TRUE(thv::GetPlayer().Reload());
    EXPECT_FALSE(thv::GetPlayer().FindScore("ms001").empty());
}

TEST_F(MissionSelectTest, AStaleOrForeignHandleSettlesNothing)
{
    ThreeMissions();
    // A mission header, registered properly but of another type than the score record that the mis
    // prefix promises.
    bren::ref_object<thv::CMsmlHeader> other(
        new thv::CMsmlHeader(thv::OpenResource("ms001.msml"), "ms001.msml", 1));
    const std::string foreign = "mis:" + bren::CTextHandleRegistry::Instance().Add(other);
    // The first handle has a number this test never registered, the second one leads to the wrong
    // type. Both must be passed over without touching the stored score.
    Open(3, {"mis:4000000", foreign});
    EXPECT_EQ(thv::GetPlayer().FindScore("ms001")->GetTotal(), 85); // the sample user's own
}

TEST_F(MissionSelectTest, OnlyTheExactWordReloadsThePlayer)
{
    ThreeMissions();
    const auto unsaved = [] {
        // The score is recorded in memory and not written, so its absence later is the sign that
        // the player was read from the save again.
        thv::GetPlayer().RecordScore(
            bren::ref_object<thv::CScoreRecord>(new thv::CScoreRecord("ms002", {1}, "B", {{"Kills", 5}})));
    };
    unsaved();
    // The word in lower case does not count: the unsaved score is still there afterwards.
    Open(3, {"playerreload"});
    EXPECT_FALSE(thv::GetPlayer().FindScore("ms002").empty());
    bren::GetTaskManager().Clear();
    // The exact word drops the unsaved score; giving it twice does no harm.
    Open(3, {"PlayerReload", "PlayerReload"});
    EXPECT_TRUE(thv::GetPlayer().FindScore("ms002").empty());
}

// A mission that lent its own hero and ended without a result (the hero fell, or walked out):
// the mission select gives the user's own hero back, as the lending kept it, and ends the
// lending, so that the next save and the next mission have the user's hero; what else the
// mission changed stays (no reload).
TEST_F(MissionSelectTest, AMissionLeftWithoutAResultGivesTheLentHeroBack)
{
    ThreeMissions();
    thv::CPlayer& player = thv::GetPlayer();
    player.SetGameMode(3);
    ASSERT_TRUE(player.SelectHero(1));
    // Money and level have to be noted before the lending, which overwrites them in the active
    // hero.
    const std::uint32_t money = player.GetActiveHero().GetMoney();
    const std::uint8_t level = player.GetActiveHero().GetJobLevel(kSoldier);
    File("ms008.msml", "<?xml version=\"1.0\"?><msml name=\"Lent\" sortid=\"1\"><hero id=\"1\" money=\"777\">"
                       "<job_sec><job name=\"SOL\" lv=\"2\" exp=\"0\" current=\"true\"/></job_sec></hero></msml>");
    const thv::CMsmlHeader header(thv::OpenResource("ms008.msml"), "ms008.msml", 8);
    const bren::ref_object<thv::CHero> template_ = thv::ReadMissionHero(player, header);
    ASSERT_FALSE(template_.empty());
    thv::LendMissionHero(player, player.GetActiveHero(), *template_);
    // Confirms that the lending really changed the hero; otherwise the later comparison with the
    // user's own values would prove nothing.
    ASSERT_EQ(player.GetActiveHero().GetMoney(), 777u);
    ASSERT_EQ(player.GetActiveHero().GetJobLevel(kSoldier), 2);
    // The change is made in memory without a save. If it is still there after the scene has
    // opened, the hero was given back without a reload.
    player.GetVariable("rgFallCount").SetInt(3); // the fall the mission's death script counted

    Open(3);
    EXPECT_FALSE(player.IsHeroLent(1));
    EXPECT_EQ(player.GetActiveHero().GetId(), 1);
    EXPECT_EQ(player.GetActiveHero().GetMoney(), money);
    EXPECT_EQ(player.GetActiveHero().GetJobLevel(kSoldier), level);
    EXPECT_TRUE(player.GetActiveHero().HasCharacter());
    EXPECT_EQ(player.GetVariable("rgFallCount").ToText(), "3");
    // What the hero gains from here on is the user's and is saved.
    player.GetActiveHero().SetMoney(money + 5);
    ASSERT_TRUE(player.WriteSave(false, nullptr));
    // The save is read into a separate player list, so the check is on the file and not on the
    // hero still in memory.
    thv::CPlayerList saved;
    ASSERT_TRUE(saved.LoadUser("rowan.sav"));
    EXPECT_EQ(saved.GetAt(0)->FindHero(1)->GetMoney(), money + 5);
}

// A fall in a mission (the sample's own death script): back at the mission select the user is
// read from the save again, so the next mission's hero is a living character and not the fallen
// body, which stays out of play for good.
TEST_F(MissionSelectTest, AFallInAMissionComesBackToTheMissionSelectWithTheHeroOnHisFeet)
{
    ThreeMissions();
    thv::CPlayer& player = thv::GetPlayer();
    player.SetGameMode(3);
    ASSERT_TRUE(player.SelectHero(1));
    bren::ref_object<thv::CCharacter> fallen = player.GetActiveHero().GetCharacterRef();
    ASSERT_FALSE(fallen.empty());
    thv::CScene scene;
    // The character has to stand in a scene when it falls, because the task change its death
    // script asks for is queued among that scene's commands.
    scene.AddEntity(thv::ActorRef(fallen));
    fallen->Deactivate();
    ASSERT_FALSE(fallen->IsActive());
    ASSERT_EQ(scene.GetCommands().size(), 1u);
    const auto* change = dynamic_cast<const thv::CTaskChangeCommand*>(scene.GetCommands().front().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTaskName(), "missionselect");
    const std::vector<std::string> arguments = change->GetArguments();
    // The field task goes with its scene before the mission select is built.
    scene.RemoveEntity(fallen->GetId());
    fallen.release();

    // The arguments are the ones the death script itself passed on, so the test covers the script
    // and the mission select together.
    Open(3, arguments);
    const thv::CCharacter* standing = thv::GetPlayer().GetActiveHero().GetCharacter();
    ASSERT_NE(standing, nullptr);
    EXPECT_TRUE(standing->IsActive());
}

TEST(RankScoresTest, CompetitionRankingInReplyOrder)
{
    // A total lower than the one before takes its position as rank, otherwise the rank is
    // repeated. So 500, 400, 400, 400, 100 gives 1, 2, 2, 2 and then 5, and a rising pair such as
    // 100, 200 shares rank 1 because the reply is not sorted again.
    const struct {
        std::vector<std::int32_t> totals, ranks;
    } cases[] = {
        {{500, 400, 400, 400, 100}, {1, 2, 2, 2, 5}},
        {{100, 200}, {1, 1}},
        {{900, 900, 800}, {1, 1, 3}},
        {{}, {}},
        // A reply's top score may be the largest total there is.
        {{INT_MAX, 9}, {1, 2}},
        {{INT_MAX, INT_MAX, INT_MIN}, {1, 1, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thv::RankScores(c.totals), c.ranks);
}

// Adds the online setup and a loopback service to the mission select. Each test scripts its
// replies, points the game at the service and only then presses a button that sends a request.
class MissionOnlineTest : public MissionSelectTest {
protected:
    void SetUp() override
    {
        MissionSelectTest::SetUp();
        online_ = std::make_unique<frontscene::OnlineSceneSetup>();
        OneMission();
    }
    void TearDown() override
    {
        // The online setup goes first, in the reverse order of SetUp, while the base fixture it
        // was built on still stands.
        online_.reset();
        MissionSelectTest::TearDown();
    }
    // The scene on the commands of its only mission (number 0), the given button active.
    CMissionSelectTask* OnButton(int downs)
    {
        // Decide opens the commands on button 0, agree; one step down is the ranking and two are
        // the upload.
        CMissionSelectTask* scene = Open(3);
        Press(scene, VK_RETURN);
        for (int i = 0; i < downs; ++i)
            Press(scene, VK_DOWN);
        return scene;
    }
    std::unique_ptr<frontscene::OnlineSceneSetup> online_;
};

TEST_F(MissionOnlineTest, TheRankingIsFetchedRankedAndBrowsed)
{
    // The details of the first entry add up to its total, 300 + 0 + 120 + 80 = 500. The zero bonus
    // and hero 999 are there for the checks on left-out lines and missing pictures.
    thvtest::LoopbackService service(
        {{Reply("success", Score(500, "1,999,2",
                                             {{"Kills", 300}, {"Bonus", 0}, {"Time", 120}, {"Style", 80}}) +
                                           Score(400) + Score(400) + Score(400) + Score(100))}});
    onlinetest::UseMainServer(service.Host());
    CMissionSelectTask* scene = OnButton(1);
    Press(scene, VK_RETURN);
    ASSERT_TRUE(WaitReply(scene));
    EXPECT_EQ(se_.back(), 42);
    EXPECT_EQ(scene->GetReplyStatus(), 1);
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET ", 0), 0u);
    for (const char* field : {"mode=mission", "type=get", "key=ms000"})
        EXPECT_NE(requests[0].find(field), std::string::npos) << field << "\n" << requests[0];
    EXPECT_EQ(scene->GetRankingTitle().GetText(), "Zero" + LookupText("ranking"));
    thv::CGuiList& list = scene->GetRankingList();
    ASSERT_EQ(list.GetCount(), 5);
    std::vector<std::int32_t> ranks;
    // The cast to a reference throws if a row is of another type, so a wrong row ends the test
    // instead of being skipped.
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        ranks.push_back(dynamic_cast<thv::CMissionRankingRow&>(*list.GetItem(i)).GetRank());
    EXPECT_EQ(ranks, (std::vector<std::int32_t>{1, 2, 2, 2, 5}));
    auto& first = dynamic_cast<thv::CMissionRankingRow&>(*list.GetItem(0));
    ASSERT_EQ(first.GetPictures().size(), 3u);
    EXPECT_TRUE(first.GetPictures()[1].texture.GetTexture() == nullptr); // hero 999 has no picture; its slot stays
    // The sample heroes' pictures come through the mount list.
    EXPECT_TRUE(first.GetPictures()[0].texture.GetTexture() != nullptr);
    EXPECT_TRUE(first.GetPictures()[2].texture.GetTexture() != nullptr);
    EXPECT_EQ(first.GetWidth(), 430);
    EXPECT_EQ(first.GetHeight(), 40);

    Press(scene, VK_RETURN); // status 1 -> browsing
    EXPECT_EQ(scene->GetReplyStatus(), 2);
    EXPECT_EQ(scene->GetHelp().GetText(), LookupText("missionselect_inf1"));
    Press(scene, VK_RETURN);
    EXPECT_TRUE(first.IsExpanded());
    EXPECT_EQ(first.GetHeight(), 106);
    EXPECT_EQ(se_.back(), 2);
    std::vector<bren::TextDrawRecord> drawn;
    // The log points at a local vector and is switched off again after the frames, before the
    // vector goes out of scope.
    bren::SetTextDrawLog(&drawn);
    Frames(scene, 6);
    bren::SetTextDrawLog(nullptr);
    Screen();
    int detailLines = 0;
    for (const auto& record : drawn)
        detailLines += record.text.find("pts") != std::string::npos ? 1 : 0;
    // Six frames draw three lines each: the entry has four details, but the bonus of 0 is not
    // shown.
    EXPECT_EQ(detailLines, 3 * 6);
    Press(scene, VK_RETURN);
    EXPECT_FALSE(first.IsExpanded());
    EXPECT_EQ(first.GetHeight(), 40);
    EXPECT_EQ(se_.back(), 3);

    Press(scene, VK_BACK);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateCommands);
    // The help line keeps the ranking view's text.
    EXPECT_EQ(scene->GetHelp().GetText(), LookupText("missionselect_inf1"));
}

TEST_F(MissionOnlineTest, AFailedOrEmptyRankingReturnsOnDecideAndANewRequestClearsTheRows)
{
    // The replies are used up in order, one for each request: two rows, a refusal, then a success
    // without rows.
    thvtest::LoopbackService service({{Reply("success", Score(10) + Score(5))},
                                      {Reply("err_busy")},
                                      {Reply("success")}});
    onlinetest::UseMainServer(service.Host());
    CMissionSelectTask* scene = OnButton(1);
    Press(scene, VK_RETURN);
    ASSERT_TRUE(WaitReply(scene));
    EXPECT_EQ(scene->GetRankingList().GetCount(), 2);
    Press(scene, VK_RETURN);
    Press(scene, VK_BACK);
    // The rows of the first reply are gone as soon as the new request starts, before any answer,
    // so a refusal cannot leave an old ranking on view.
    Press(scene, VK_RETURN); // ranking again: refused by the service
    EXPECT_EQ(scene->GetRankingList().GetCount(), 0);
    ASSERT_TRUE(WaitReply(scene));
    EXPECT_EQ(scene->GetReplyStatus(), -1);
    EXPECT_EQ(se_.back(), 25);
    // The message is looked up under net_ followed by the result code of the reply.
    EXPECT_EQ(scene->GetWaitWindow().GetText(), LookupText("net_err_busy"));
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateCommands);
    Press(scene, VK_RETURN); // an empty ranking: decide does nothing, cancel returns
    ASSERT_TRUE(WaitReply(scene));
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetReplyStatus(), 2);
    EXPECT_EQ(scene->GetRankingList().GetCount(), 0);
    // The sounds so far are cleared, so an empty list after the press shows that decide did
    // nothing at all.
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_TRUE(se_.empty());
    Press(scene, VK_BACK);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateCommands);
}

TEST_F(MissionOnlineTest, UploadOnlyANewRecordAndKeepItOnlyOnSuccess)
{
    // Two replies suffice for four tries at uploading: the first try, without a record, and the
    // last, with a sent one, must be refused before a request is made.
    thvtest::LoopbackService service({{Reply("err_busy")}, {Reply("success", "<rank rank=\"3\" total=\"50\"/>")}});
    onlinetest::UseMainServer(service.Host());
    CMissionSelectTask* scene = OnButton(2);
    Press(scene, VK_RETURN); // no record
    EXPECT_EQ(se_.back(), 25);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateCommands);
    EXPECT_TRUE(service.Requests().empty());

    // The test keeps its reference to the record, so it can watch the sent mark change on the
    // object the player holds.
    bren::ref_object<thv::CScoreRecord> record(new thv::CScoreRecord("ms000", {1}, "A", {{"Kills", 50}}));
    thv::GetPlayer().RecordScore(record);
    ASSERT_TRUE(thv::GetPlayer().WriteSave(false, nullptr));
    Press(scene, VK_RETURN);
    ASSERT_TRUE(WaitReply(scene));
    EXPECT_EQ(se_.back(), 25);
    // A refused upload leaves the record unsent, and the upload button stays active, so the next
    // decide tries again.
    EXPECT_FALSE(record->IsUploaded());
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CMissionSelectTask::UpdateCommands);
    EXPECT_TRUE(scene->GetButtons().GetWidgetAt(2).IsActive());

    Press(scene, VK_RETURN);
    ASSERT_TRUE(WaitReply(scene));
    EXPECT_EQ(service.Requests().size(), 2u);
    EXPECT_TRUE(record->IsUploaded());
    EXPECT_EQ(se_.back(), 42);
    // An accepted upload has a status of its own, 3, where a fetched ranking has 1.
    EXPECT_EQ(scene->GetReplyStatus(), 3);
    // Reading the player back from the save shows that the mark was written to disk and not just
    // set in memory.
    ASSERT_TRUE(thv::GetPlayer().Reload());
    ASSERT_FALSE(thv::GetPlayer().FindScore("ms000").empty());
    EXPECT_TRUE(thv::GetPlayer().FindScore("ms000")->IsUploaded());

    // The first decide closes the result, the second asks for the upload again. It is refused on
    // the mark read back from the save, and the number of requests stays at two.
    Press(scene, VK_RETURN);
    Press(scene, VK_RETURN); // uploaded before
    EXPECT_EQ(se_.back(), 25);
    EXPECT_EQ(service.Requests().size(), 2u);
}

} // namespace
