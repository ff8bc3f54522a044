// The sys bindings that reach other parts of the game: music and its waits, the virtual screen,
// fonts, the scene change, the "system" player, web requests, arena definitions and Bloom.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/core/module.h"
#include "framework/io/archive.h"
#include "framework/net/http_reply.h"
#include "framework/script/handle_object.h"
#include "framework/sound/dsound8.h"
#include "framework/sound/sound_manager.h"
#include "game/app/game_data.h"
#include "game/app/compressed_text.h"
#include "game/app/game_state.h"
#include "game/resource/media.h"
#include "game/item/item.h"
#include "game/online/online_request.h"
#include "game/script/script_hosts.h"
#include "game/world/arena/arena_scene.h"
#include "framework/io/archive.h"
#include "framework/core/module.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"
#include "platform/sound/virtual_device.h"
#include "platform/win32/clock.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/online/online_fixture.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/loopback_service.h"
#include "tests/support/se_recorder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bren::CScriptState;

// Drives the bindings through Lua text and reads the outcome back from globals, logs and the
// game's own singletons. The script state is new for each test, but the game state and the handle
// registry are shared by the whole process, so both ends of a test reset them.
class SysBindingsTest : public scripttest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The settings file is in place before the old game state is thrown away, so no instance
        // made during a test can come into being without it.
        Write("setting.ini", "[CurrentSetting]\nBgmVolume=100\n");
        // The Bloom test switches a flag of this instance off and expects it on at its start, so
        // no instance may be carried from one test into the next.
        thv::CGameState::DiscardInstance();
        thv::OpenHostLibraries(state, thv::ScriptHost::MediaScript);
        bren::CTextHandleRegistry::Instance().Clear();
    }
    void TearDown() override
    {
        // Handles hold references to objects such as items and arena definitions, so they are
        // released before the game state and the fixture's base go.
        bren::CTextHandleRegistry::Instance().Clear();
        thv::CGameState::DiscardInstance();
        ScriptTest::TearDown();
    }

    // Whether running the code in a fresh state (a failed run leaves its state dead) throws an
    // error ending in the text; g_map names the scene when one is given.
    ::testing::AssertionResult Throws(const std::string& code, const std::string& error, thv::CScene* scene = nullptr)
    {
        CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::MediaScript);
        // Without a scene the global stays unset, which is itself a case: sys.taskChange must then
        // complain about g_map.
        if (scene) {
            bren::SetContextGlobal(fresh.GetState(), "g_map", scene);
        }
        const std::string thrown = Thrown(fresh, code);
        // Only the end of the message is compared, so whatever precedes the binding's own words,
        // such as a chunk position, does not matter.
        if (thvtest::EndsWith(thrown, error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << code << " threw \"" << thrown << "\"";
    }

    // Runs a statement and answers the global r as text.
    std::string Eval(const std::string& statement)
    {
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns one. After a failed run the text is therefore whatever r
        // held before, and the caller's comparison may fail as well.
        EXPECT_EQ(Run(state, statement), 0) << statement;
        return Global(state, "r");
    }

    CScriptState state;
};

TEST_F(SysBindingsTest, ArgumentsAreCheckedByTheirExactType)
{
    // The number that ends each error is the position, from 1, of the first argument refused; a
    // missing argument counts as wrong, as the seventh of registFont does. Lua would turn '640'
    // into a number by itself, so these cases hold the bindings to the real type. Two things
    // differ from the call as written: httprequest reports itself as "post", and the argument
    // count of makeArml selects the form whose types are then checked.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"sys.centering('640', 100)", "Failedl:centering 1"},
        {"sys.centering(640)", "Failedl:centering 2"},
        {"sys.registFont(1, 6, 12, 400, 'f', 64, 64)", "Failedl:registFont 1"},
        {"sys.registFont('a', '6', 12, 400, 'f', 64, 64)", "Failedl:registFont 2"},
        {"sys.registFont('a', 6, 12, 400, 'f', 64)", "Failedl:registFont 7"},
        {"sys.registFont('a', 6, 12, 400, 5, 64, 64)", "Failedl:registFont 5"},
        {"sys.httprequest(1, {})", "Failedl:post 1"},
        {"sys.httprequest('v', 'x')", "Failedl:post 2"},
        {"sys.makeArml(1, '', 3)", "Failedl:makeArml 1"},
        {"sys.makeArml('o', 2, 3)", "Failedl:makeArml 2"},
        {"sys.makeArml('f.arml', 'o', true)", "Failedl:makeArml 3"},
        {"sys.makeArml('a', '', 'b', 4)", "Failedl:makeArml 4"},
        {"sys.makeArml('a', '', 'b', '', 5)", "Failedl:makeArml 5"},
        {"sys.arenaGroupB64('o', '', '', 4)", "Failedl:arenaGroupB64 4"},
        {"sys.arenaGroupB64('o', '', 3, 'p')", "Failedl:arenaGroupB64 3"},
        {"sys.simulateArena(1)", "Failedl:simulateArena 1"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Throws(c.call, c.error));
}

TEST_F(SysBindingsTest, ScreenSizeAndCentring)
{
    // Centring is half the difference of the two sizes: (640 - 100) / 2 = 270, and with the sizes
    // swapped -270. The result is neither clamped at zero nor rounded, so (7 - 2) / 2 stays 2.5.
    EXPECT_EQ(Eval("r = sys.getBaseScreenW() .. 'x' .. sys.getBaseScreenH()"), "640x480");
    EXPECT_EQ(Eval("r = sys.centering(640, 100)"), "270");
    EXPECT_EQ(Eval("r = sys.centering(100, 640)"), "-270");
    EXPECT_EQ(Eval("r = sys.centering(7, 2)"), "2.5");
}

TEST_F(SysBindingsTest, BloomFollowsTheGameStatesFlag)
{
    EXPECT_EQ(Eval("r = sys.bloom()"), "true");
    // The flag changes after a first call has already read it, so a binding that kept the value
    // from that call would fail the next line.
    thv::CGameState::GetInstance().bloom = false;
    EXPECT_EQ(Eval("r = sys.bloom()"), "false");
}

TEST_F(SysBindingsTest, SetSystemGameStateActivatesTheSystemPlayer)
{
    // The save has to exist before the call, and the name checked at the end is the one in its
    // userinfo element.
    Write("save/system.sav", "<?xml version=\"1.0\"?><svml><userinfo name=\"system\"/></svml>");
    ASSERT_EQ(Run(state, "sys.setSystemGameState()"), 0);
    const auto& players = thv::CGameState::GetInstance().currentPlayers;
    // The reference is tested before the arrow is used on it, and the count before the first entry
    // is read; either failure ends the test there and does not crash it.
    ASSERT_FALSE(players.empty());
    ASSERT_GT(players->Count(), 0);
    EXPECT_EQ(players->GetAt(0)->GetName(), "system");
}

TEST_F(SysBindingsTest, TaskChangePostsTheNameAndArgumentsToTheMapScene)
{
    // A missing scene is reported with "Failedg:" and the name of the global, unlike the
    // "Failedl:" and position of a bad argument.
    EXPECT_TRUE(Throws("sys.taskChange('title')", "Failedg:taskChange g_map"));
    // The script global is given this local by address. It is gone when the test body ends, before
    // the fixture's state is, so no script may run on that state afterwards.
    thv::CScene scene;
    bren::SetContextGlobal(state.GetState(), "g_map", &scene);
    ASSERT_EQ(Run(state, "sys.taskChange('missionselect', 'mis:12', 'PlayerReload')"), 0);
    ASSERT_EQ(scene.GetCommands().size(), 1u);
    // The cast gives null for a command of another kind, which the next check catches before the
    // name is read.
    auto* command = dynamic_cast<thv::CTaskChangeCommand*>(scene.GetCommands().front().get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetTaskName(), "missionselect");
    // The first text becomes the task name and the rest become the arguments, in the order of the
    // call.
    EXPECT_EQ(command->GetArguments(), (std::vector<std::string>{"mis:12", "PlayerReload"}));
    // A further argument that is no text is refused by its position, and a refused call posts
    // nothing: a half-made change would run later.
    EXPECT_TRUE(Throws("sys.taskChange('map', 'a', 3)", "Failedl:taskChange 3", &scene));
    EXPECT_TRUE(Throws("sys.taskChange(5)", "Failedl:taskChange 1", &scene));
    // Still the single command of the good call, so neither refusal above added one.
    EXPECT_EQ(scene.GetCommands().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Music on the virtual device: "tone.ogg" of the sample in the music folder.

class SysMusicTest : public SysBindingsTest {
protected:
    // The order matters: the music folder is filled and mounted first, then the device is opened
    // and told to read through the mount list, and only then is the sound manager started, which
    // needs both.
    void SetUp() override
    {
        SysBindingsTest::SetUp();
        fs::create_directories(Path("bgm"));
        fs::copy_file(thvtest::SampleMedia() / "bgm" / "tone.ogg", Path("bgm/tone.ogg"));
        bren::ref_object<bren::CArchive> bgm(new bren::CArchive());
        bgm->GetFallback().AddFolder(bren::GetModuleDirectory() + "bgm\\", ".ogg");
        thv::GetMountList()->Add(bren::ProviderRef(bgm));
        // The virtual device is a member and so already exists when SetUp runs; it also outlives
        // TearDown, where the device opened here is closed.
        ASSERT_TRUE(bren::CDSound8::GetInstance().Initialize(nullptr, DSBCAPS_GLOBALFOCUS));
        bren::CDSound8::GetInstance().SetResourceProvider(bren::ProviderRef(thv::GetMountList()));
        thv::InitSound();
    }
    void TearDown() override
    {
        // The reverse of the set-up: the manager goes while the device it plays on is still open.
        thv::ReleaseSoundManager();
        bren::CDSound8::GetInstance().Terminate();
        SysBindingsTest::TearDown();
    }

    // One frame: the manager's step, the device's samples, the script's update.
    void Frame()
    {
        // The script comes last, so a wait sees in the same frame what the manager's step has
        // changed. 1470 samples are a thirtieth of a second at 44100 a second (44100 / 30). Tests
        // that call only state.Update() leave the sound standing still.
        thv::GetSoundManager().Step();
        virtual_.Advance(1470);
        state.Update();
    }

    platform::sound::VirtualSoundDevice virtual_;
};

TEST_F(SysMusicTest, AStopOfMusicThatIsNotPlayingEndsAtTheNextUpdate)
{
    // Run answers 1 when the script has yielded and 0 when it ran to its end. So even with nothing
    // to stop, sys.wait gives up control once and resumes in the following update.
    ASSERT_EQ(Run(state, "sys.wait(sys.stopbgm('tone.ogg')) done = true"), 1);
    EXPECT_EQ(Global(state, "done"), "nil");
    state.Update();
    EXPECT_EQ(Global(state, "done"), "true");
}

TEST_F(SysMusicTest, StopWaitsLastWhileTheFadeRunsAndCancelEndsThemAtOnce)
{
    ASSERT_EQ(Run(state, "sys.playbgm('tone.ogg')"), 0);
    ASSERT_FALSE(thv::GetSoundManager().IsBgmIdle());
    ASSERT_EQ(Run(state, "sys.wait(sys.stopbgm('tone.ogg')) done = true"), 1);
    int frames = 0;
    // The limit of 200 keeps a wait that never ends from hanging the test; the range check after
    // the loop then reports it.
    while (Global(state, "done") == "nil" && frames < 200) {
        Frame();
        ++frames;
    }
    // 2000 ms at 30 frames a second, and the stop of the player behind it.
    EXPECT_GE(frames, 59);
    // A fade of 2000 ms is 60 frames at 30 a second. The range allows one frame less at the start
    // and leaves some room for the player's stop at the end.
    EXPECT_LE(frames, 70);

    // Cancelled, both waits end at once; the fades go on.
    ASSERT_EQ(Run(state, "sys.playbgm('tone.ogg')"), 0);
    // The result 0 is the point here: sys.wait did not yield, although both stops had only just
    // begun. Compare the 1 of the uncancelled wait above.
    ASSERT_EQ(Run(state, "local a, b = sys.stopbgm('tone.ogg'), sys.stopbgmall() sys.cancel(a, b) sys.wait(a, b) r = 1"),
              0);
    EXPECT_EQ(Global(state, "r"), "1");
    Frame();
    EXPECT_FALSE(thv::GetSoundManager().IsBgmIdle()) << "the fade still runs";
}

TEST_F(SysMusicTest, StopAllWaitsUntilTheLastMusicHasStopped)
{
    ASSERT_EQ(Run(state, "sys.playbgm('tone.ogg')"), 0);
    ASSERT_EQ(Run(state, "sys.wait(sys.stopbgmall()) done = true"), 1);
    int frames = 0;
    while (Global(state, "done") == "nil" && frames < 200) {
        Frame();
        ++frames;
        // As long as the script waits, music must still be playing after the frame. Together with
        // the idle check behind the loop this pins the end of the wait to the very frame in which
        // the manager falls idle.
        if (Global(state, "done") == "nil") {
            EXPECT_FALSE(thv::GetSoundManager().IsBgmIdle()) << frames;
        }
    }
    EXPECT_TRUE(thv::GetSoundManager().IsBgmIdle());
    EXPECT_GE(frames, 59);
    // Without music the wait ends at the next update.
    ASSERT_EQ(Run(state, "sys.wait(sys.stopbgmall()) again = true"), 1);
    // No step of the manager is needed here, since nothing is left to fade.
    state.Update();
    EXPECT_EQ(Global(state, "again"), "true");
}

TEST_F(SysMusicTest, EffectsPlayByTheirTruncatedNumber)
{
    std::vector<std::int32_t> played;
    // The recorder sits in an optional so that it can be ended before the list is read, and the
    // list is declared first so that it outlives the recorder.
    std::optional<thvtest::SeRecorder> recording(std::in_place, played);
    EXPECT_EQ(Run(state, "sys.se(60) sys.se(2.9) sys.se(-3.5)"), 0);
    recording.reset();
    // Truncation is towards zero: 2.9 becomes 2 and -3.5 becomes -3, where rounding down would
    // give -4.
    EXPECT_EQ(played, (std::vector<std::int32_t>{60, 2, -3}));
}

// ---------------------------------------------------------------------------------------------
// Web requests against the loopback stand-in service.

class SysWebTest : public SysBindingsTest {
protected:
    void SetUp() override
    {
        SysBindingsTest::SetUp();
        onlinetest::UseNetLimits(3000, 10000);
    }
    void TearDown() override
    {
        // Requests run on threads of their own, so they are ended before the state and the folders
        // of the fixture are taken down.
        onlinetest::EndRequests();
        SysBindingsTest::TearDown();
    }
    static void UseMainServer(const std::string& host) { onlinetest::UseMainServer(host); }
    // Updates the state (real time between, the request runs on its thread) until the global
    // is set; at most ten seconds.
    void UpdateUntilSet(const char* global)
    {
        // Running out of time is no failure in itself: the function just returns, and the caller's
        // check of the global reports it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Global(state, global) == "nil" && std::chrono::steady_clock::now() < limit) {
            state.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The reply a handle text names.
    static const bren::CHttpReply* Reply(const std::string& handle)
    {
        // Two ways to find nothing lead to null: the text names no reply, or it names an entry
        // whose reference is empty. The pointer returned holds no reference of its own, so it is
        // good only while the registry keeps the reply.
        auto* found = bren::ParseTextHandle<bren::CHttpReply>(handle, "");
        return found && *found ? found->get() : nullptr;
    }
};

TEST_F(SysWebTest, TheReplyReachesTheNamedGlobalAndCancelLeavesTheRequestRunning)
{
    // A single answer is prepared, and the check further down that exactly one request arrived
    // rules out a repeat.
    thvtest::LoopbackService service({{thvtest::XmlReply("<thv><result>success</result></thv>")}});
    UseMainServer(service.Host());
    // The script's HOST is not where the request goes.
    ASSERT_EQ(Run(state, "local id = sys.httprequest('answer', {HOST = '127.0.0.1:1', URI = 'u', METHOD = 'POST', "
                         "mode = 'ping'}) sys.cancel(id) sys.wait(id) done = true"),
              1);
    // The run above ended with 1, so sys.wait yielded even though the id had been cancelled. A
    // stop of music behaves otherwise: there cancel ends the wait at once.
    UpdateUntilSet("answer");
    const std::string handle = Global(state, "answer");
    const bren::CHttpReply* reply = Reply(handle);
    ASSERT_NE(reply, nullptr) << handle;
    EXPECT_EQ(reply->GetStatusLine(), "HTTP/1.1 200 OK");
    EXPECT_NE(reply->GetBody().find("success"), std::string::npos) << reply->GetBody();
    ASSERT_EQ(service.Requests().size(), 1u);
    // The script's own field must have travelled with the request, next to the fields such as
    // METHOD that steer it.
    EXPECT_NE(service.Requests()[0].find("mode"), std::string::npos);
    // The wait ended in the update that set the global.
    EXPECT_EQ(Global(state, "done"), "true");
}

TEST_F(SysWebTest, ACoroutineOfTheScriptSendsItsOwnTable)
{
    // The call comes from inside a coroutine, so the table lies on the coroutine's stack and not
    // on the main one; a binding that read the main state would miss it. The id goes back to the
    // main script, which waits on it. The numeric key 7 must not keep the request from being sent.
    thvtest::LoopbackService service({{thvtest::XmlReply("<thv><result>success</result></thv>")}});
    UseMainServer(service.Host());
    ASSERT_EQ(Run(state, "local f = coroutine.wrap(function(t) return sys.httprequest('answer', t) end) "
                         "sys.wait(f({METHOD = 'POST', word = 'from_the_coroutine', [7] = 8})) done = true"),
              1);
    UpdateUntilSet("answer");
    EXPECT_EQ(Global(state, "done"), "true");
    ASSERT_EQ(service.Requests().size(), 1u);
    EXPECT_NE(service.Requests()[0].find("from_the_coroutine"), std::string::npos) << service.Requests()[0];
}

TEST_F(SysWebTest, ARefusedConnectionGivesTheErrorReply)
{
    // Nobody listens on this port, so the connection is refused and no server writes the reply
    // that is checked below.
    UseMainServer("127.0.0.1:" + std::to_string(thvtest::UnusedLoopbackPort()));
    ASSERT_EQ(Run(state, "sys.wait(sys.httprequest('answer', {METHOD = 'GET'})) done = true"), 1);
    UpdateUntilSet("answer");
    const bren::CHttpReply* reply = Reply(Global(state, "answer"));
    ASSERT_NE(reply, nullptr);
    // The failure arrives in the form of an ordinary reply with a status line and an XML body, so
    // a script handles it along the same path as an answer, and its wait ends too.
    EXPECT_EQ(reply->GetStatusLine(), "HTTP/1.1 400 Bad Request");
    EXPECT_NE(reply->GetBody().find("<result code=\"err_winsock:"), std::string::npos) << reply->GetBody();
    EXPECT_EQ(Global(state, "done"), "true");
}

TEST_F(SysWebTest, AStateThatEndsFirstParksItsRequest)
{
    thvtest::LoopbackService service({{std::string(), 0, true}});
    UseMainServer(service.Host());
    {
        // The inner block destroys this state directly after the call, before any update could
        // deliver a reply to it.
        CScriptState early;
        thv::OpenHostLibraries(early, thv::ScriptHost::MediaScript);
        ASSERT_EQ(Run(early, "sys.httprequest('answer', {METHOD = 'GET'})"), 0);
    }
    // The request outlives its state and is still counted; TearDown ends it.
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Arena definitions.

class SysArenaTest : public SysBindingsTest {
protected:
    // Registers n items and answers their handles joined by commas.
    std::string Members(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i) {
            thv::ItemRef item(new thv::CMoneyItem(static_cast<std::uint32_t>(10 + i)));
            // The list grows over several calls of Members, so positions in it match handles only
            // when the test calls Members once, as the duel test does. It also keeps the items
            // alive and lets a test compare them by address.
            items.push_back(item);
            // The comma goes before every handle but the first, so there is none at the end.
            text += (i ? "," : "") + bren::CTextHandleRegistry::Instance().Add(item);
        }
        return text;
    }
    // The definition a returned handle names.
    thv::CArml* Definition(const std::string& handle)
    {
        // Five characters are compared, the length of the prefix. The same prefix is then passed
        // to the parser, which has to skip it.
        EXPECT_EQ(handle.compare(0, 5, "arml:"), 0) << handle;
        auto* found = bren::ParseTextHandle<thv::CArml>(handle, "arml:");
        return found && *found ? found->get() : nullptr;
    }
    std::vector<thv::ItemRef> items;
};

TEST_F(SysArenaTest, TeamFormsPutGroupBBeforeGroupAInOneRound)
{
    // Different sizes, two and one, so that swapped groups would show in the item counts.
    const std::string a = Members(2), b = Members(1);
    const struct {
        const char* kind;
        int battleKind;
    } cases[] = {{nullptr, 1}, {"team", 1}, {"duel", 2}, {"Team", 0}, {"", 0}};
    // A null kind leaves the fifth argument out, which counts as "team". An empty text is passed
    // on as a fifth argument and gives 0, as does any spelling other than the exact lower-case
    // words tried here.
    for (const auto& c : cases) {
        std::string call = "r = sys.makeArml('alice', '" + a + "', 'bob', '" + b + "'";
        call += c.kind ? std::string(", '") + c.kind + "')" : ")";
        thv::CArml* arml = Definition(Eval(call));
        ASSERT_NE(arml, nullptr) << call;
        EXPECT_EQ(arml->GetType(), c.battleKind) << call;
        ASSERT_EQ(arml->GetRounds().size(), 1u);
        const thv::ArenaRound& round = arml->GetRounds()[0];
        ASSERT_EQ(round.size(), 2u);
        // The call names alice first, yet the round lists bob's side first under id -2 and alice's
        // second under id 1. Code that takes a side by its index depends on this order.
        EXPECT_EQ(round[0].GetId(), -2);
        EXPECT_EQ(round[0].GetOwner(), "bob");
        EXPECT_EQ(round[0].GetItems().size(), 1u);
        EXPECT_EQ(round[1].GetId(), 1);
        EXPECT_EQ(round[1].GetOwner(), "alice");
        EXPECT_EQ(round[1].GetItems().size(), 2u);
        EXPECT_EQ(round[1].GetLevel(), thv::CArenaGroup::kNoLevel);
        EXPECT_FALSE(arml->GetHoldRounds());
    }
}

TEST_F(SysArenaTest, TheDuelFormMakesThreeRoundsOfThreeAndRefusesFewerThanNine)
{
    const std::string nine = Members(9);
    // A number in third place selects this form. All nine items go to one owner, and the number
    // becomes the level.
    thv::CArml* arml = Definition(Eval("r = sys.makeArml('carol', '" + nine + "', 300.7)"));
    ASSERT_NE(arml, nullptr);
    EXPECT_EQ(arml->GetType(), 2);
    ASSERT_EQ(arml->GetRounds().size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const thv::ArenaRound& round = arml->GetRounds()[k];
        ASSERT_EQ(round.size(), 1u);
        EXPECT_EQ(round[0].GetId(), -2);
        EXPECT_EQ(round[0].GetOwner(), "carol");
        // The level is cut to a whole number and then to its low byte: 300.7 gives 300, and 300 -
        // 256 = 44.
        EXPECT_EQ(round[0].GetLevel(), 300 & 0xFF);
        ASSERT_EQ(round[0].GetItems().size(), 3u);
        // The items are dealt out in the order of the list, so the second round (k = 1) holds
        // items 3, 4 and 5.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(round[0].GetItems()[i].get(), items[k * 3 + i].get()) << k << " " << i;
    }
    // Cutting at the last comma drops the ninth handle. The other eight stay valid in the new
    // state that Throws makes, because the registry belongs to the process, so the count alone is
    // refused, and it is blamed on argument 2.
    const std::string eight = nine.substr(0, nine.rfind(','));
    EXPECT_TRUE(Throws("sys.makeArml('carol', '" + eight + "', 3)", "Failedl:makeArml 2"));
}

TEST_F(SysArenaTest, TheJoinFormPutsThePlayersGroupFirstInEveryRound)
{
    // Each round of the file has a different owner, so the checks can tell whether the rounds kept
    // their order.
    Write("arena/ar_two.arml", "<?xml version=\"1.0\"?><arml><round><group id=\"-2\" owner=\"x\"/></round>"
                               "<round><group id=\"-2\" owner=\"y\"/></round></arml>");
    bren::ref_object<bren::CArchive> folder(new bren::CArchive());
    folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "arena\\", "*");
    // The file is asked for by its bare name, so its folder has to be on the mount list before the
    // call.
    thv::GetMountList()->Add(bren::ProviderRef(folder));
    thv::CArml* arml = Definition(Eval("r = sys.makeArml('ar_two.arml', 'dave', '" + Members(2) + "')"));
    ASSERT_NE(arml, nullptr);
    EXPECT_TRUE(arml->GetHoldRounds());
    ASSERT_EQ(arml->GetRounds().size(), 2u);
    for (const thv::ArenaRound& round : arml->GetRounds()) {
        // The group from the file is kept and moves to second place, behind the player's, in both
        // rounds.
        ASSERT_EQ(round.size(), 2u);
        EXPECT_EQ(round[0].GetId(), 1);
        EXPECT_EQ(round[0].GetOwner(), "dave");
        EXPECT_EQ(round[0].GetItems().size(), 2u);
    }
    EXPECT_EQ(arml->GetRounds()[0][1].GetOwner(), "x");
    EXPECT_EQ(arml->GetRounds()[1][1].GetOwner(), "y");
    // Another count names an empty definition.
    thv::CArml* empty = Definition(Eval("r = sys.makeArml('a', 'b')"));
    // Two arguments still give a usable handle, not an error; only the list of rounds is empty.
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetRounds().empty());
}

TEST_F(SysArenaTest, GroupExportsTakeTheirSideFromTheExactWordPlayer)
{
    // Only the lower-case word gives id 1; anything else tried here, 'Player' included, gives -2.
    // A null lv means the attribute must be absent, which differs from zero: 256 keeps its low
    // byte 0 and is written as lv="0".
    const struct {
        const char* args;
        const char* id;
        const char* lv;
    } cases[] = {
        {"'player'", "id=\"1\"", nullptr},
        {"'Player'", "id=\"-2\"", nullptr},
        {"'enemy', 7", "id=\"-2\"", " lv=\"7\""},
        {"'player', 256", "id=\"1\"", " lv=\"0\""},
    };
    for (const auto& c : cases) {
        const std::string text = Eval(std::string("r = sys.arenaGroupB64('erin', '', 'hi & bye', ") + c.args + ")");
        EXPECT_EQ(text.compare(0, 6, "<group"), 0) << text;
        EXPECT_NE(text.find(" win=\"0\" los=\"0\" date=\"_DATE_\" key=\"_KEY_\" pass=\"_PASS_\" encoded=\"yes\">"),
                  std::string::npos)
            << text;
        // Compares two truths, so the level must appear exactly when one was passed.
        EXPECT_EQ(text.find(" lv=") != std::string::npos, c.lv != nullptr) << text;
        if (c.lv) {
            EXPECT_NE(text.find(c.lv), std::string::npos) << text;
        }
        // The body runs from behind the first '>' to the last closing tag. The counters and the
        // level stand readable on the outer tag, while the side, the owner and the comment are
        // inside the compressed body.
        const std::size_t open = text.find('>') + 1, close = text.rfind("</group>");
        std::string plain;
        ASSERT_TRUE(thv::DecodeCompressedTextLimited(text.substr(open, close - open), plain)) << text;
        EXPECT_NE(plain.find(c.id), std::string::npos) << plain;
        EXPECT_NE(plain.find("owner=\"erin\""), std::string::npos) << plain;
        // The comment is escaped before it is compressed, so the decoded text is valid XML again.
        EXPECT_NE(plain.find("<comment>hi &amp; bye</comment>"), std::string::npos) << plain;
    }
}

TEST_F(SysArenaTest, SimulatingAHandleThatNamesNoLiveDefinitionGivesAnEmptyTextAndALogLine)
{
    // Both groups are empty, and the handle is still a live one, which separates this first
    // failure from those below.
    const std::string arml = Eval("r = sys.makeArml('a', '', 'b', '')");
    // Without the arena map the battle cannot start: no winner, and the reason logged.
    EXPECT_EQ(Eval("r = sys.simulateArena('" + arml + "')"), "");
    EXPECT_NE(Log().find("Failed Initialize(arena00.mpml)"), std::string::npos) << Log();
    const std::string item = bren::CTextHandleRegistry::Instance().Add(thv::ItemRef(new thv::CMoneyItem(5)));
    // Three ways to miss: a number not in use, the handle of a live object of another type behind
    // the right prefix, and a text without the prefix.
    for (const std::string& handle : {std::string("arml:99999"), std::string("arml:") + item, std::string("12")}) {
        EXPECT_EQ(Eval("r = sys.simulateArena('" + handle + "')"), "") << handle;
        EXPECT_NE(Log().find("simulateArena: no arena definition " + handle + "\n"), std::string::npos) << Log();
    }
    // Repeated sweeps drop a definition that nothing else holds. The handle that reached the
    // battle at the top of the test is now answered like an unknown one, so a script cannot keep a
    // handle text indefinitely.
    for (int i = 0; i < 5; ++i)
        bren::CTextHandleRegistry::Instance().Sweep();
    EXPECT_EQ(Eval("r = sys.simulateArena('" + arml + "')"), "");
    EXPECT_NE(Log().find("simulateArena: no arena definition " + arml + "\n"), std::string::npos) << Log();
}

} // namespace
