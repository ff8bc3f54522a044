// The multiplayer select on the started sample: four columns, the host's hero list on the
// keyboard, the other columns on virtual joysticks, joining users and further seats, and the
// hand-over to the map or back to the mission select.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "framework/io/archive.h"
#include "framework/script/handle_object.h"
#include "game/data/hero_tables.h"
#include "game/player/hero.h"
#include "game/player/player_list.h"
#include "game/player/sub_player.h"
#include "game/resource/media.h"
#include "game/scenes/multi_select.h"
#include "game/scenes/user_select.h"
#include "tests/game/scenes/front_scene_fixture.h"

namespace {

using thv::CLobbyPanel;
using thv::CMultiSelectTask;
namespace fs = std::filesystem;

constexpr int kDecideButton = 0; // PAD_BUTTON1, binding A
constexpr int kCancelButton = 1; // PAD_BUTTON2, binding B

// Three virtual joysticks, one for each of the input devices 1 to 3.
class VirtualPads {
public:
    // The function-local static attaches the pads on first use and keeps them for the rest of the
    // run, so all tests share them and a button left pressed would carry over.
    static VirtualPads& Get()
    {
        static VirtualPads pads;
        return pads;
    }
    bool Ready() const { return ready_; }
    // Valid for devices 1 to 3. Device 0 is the keyboard and would index the array at -1.
    SDL_Joystick* Pad(int device) const { return pads_[device - 1]; }
    int Index(int device) const { return indices_[device - 1]; }

private:
    VirtualPads()
    {
        // Virtual pads need SDL's joysticks started (the program's layer starts them only where
        // pad devices may exist), read without the focus as the layer reads them.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // SDL_InitSubSystem returns 0 on success. A constructor cannot return an error, so an
        // early return leaves ready_ false and SetUp reports SDL_GetError through it.
        if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return;
        for (int i = 0; i < 3; ++i) {
            // Two axes, four buttons and no hats. Down moves axis 1, Tap uses buttons 0 and 1, and
            // TearDown releases all four.
            indices_[i] = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
            // The || order matters: the joystick is opened only when attaching gave a valid index,
            // and a failed open yields null and ends the setup.
            if (indices_[i] < 0 || !(pads_[i] = SDL_JoystickOpen(indices_[i])))
                return;
        }
        ready_ = true;
    }
    bool ready_ = false;
    SDL_Joystick* pads_[3] = {};
    int indices_[3] = {-1, -1, -1};
};

// Fixture that drives panel n of the scene through input device n. The helpers turn presses into
// frames, and most tests are written as a sequence of such presses followed by checks on the
// panels, the lobby members and the requested scene change.
class MultiSelectTest : public frontscene::FrontSceneTest {
protected:
    void SetUp() override
    {
        FrontSceneTest::SetUp();
        ASSERT_TRUE(VirtualPads::Get().Ready()) << SDL_GetError();
        // Heroes 1 and 2 appear in the lists as Kail and Mira. Mode 4 is the multiplayer mode, and
        // a joined user is expected to take it over from the host.
        UseSampleUser({1, 2}).SetGameMode(4);
        // Mounting the test folder lets OpenResource find the mission file there by its bare name.
        bren::ref_object<bren::CArchive> root(new bren::CArchive());
        root->GetFallback().AddFolder(fx_->Root().string(), "*");
        thv::GetMountList()->Add(bren::ProviderRef(root));
        // The registry is shared by the whole process, so it is emptied both here and in TearDown
        // to keep one test's mission handle out of the next.
        bren::CTextHandleRegistry::Instance().Clear();
        WriteSave("nell.sav", PlainSave("Nell"));
        // Device 0 is the keyboard (Z decides, X cancels), devices 1 to 3 read their pads (button 1
        // decides, 2 cancels).
        for (int n = 0; n <= 3; ++n) {
            // The name is taken before Load puts the test's file in place; TearDown loads the
            // device by this name again.
            names_[n] = thv::GetInputDevice(n).GetName();
            ASSERT_TRUE(thv::GetInputDevice(n).Load(DeviceFile(n, "A=Z\nB=X\n")));
        }
    }
    // The device's file: the keyboard's bindings on device 0, the pad's on the others.
    std::string DeviceFile(int n, const std::string& keys)
    {
        // Each device gets its own file, for example pad2.ini for device 2, whose DeviceID is the
        // SDL index of that pad. The keys argument is used for device 0 and ignored for the pads.
        const fs::path ini = fx_->Root() / ("pad" + std::to_string(n) + ".ini");
        std::ofstream out(ini);
        out << "[DeviceType]\nType=Multiple\nDeviceID=" << (n == 0 ? 15 : VirtualPads::Get().Index(n)) << "\n";
        if (n == 0)
            out << "[Keyboard]\nUP=UP\nDOWN=DOWN\nLEFT=LEFT\nRIGHT=RIGHT\n" << keys;
        else
            out << "[GamePad]\nUP=PAD_UP\nDOWN=PAD_DOWN\nLEFT=PAD_LEFT\nRIGHT=PAD_RIGHT\nA=PAD_BUTTON1\nB=PAD_BUTTON2\n";
        // The stream closes when the function returns, so the text is on disk before the caller's
        // Load opens the path.
        return ini.string();
    }
    void TearDown() override
    {
        for (int n = 0; n <= 3; ++n) {
            // Device 0 has no pad to release. The pads outlive the test, hence the release of all
            // their buttons here.
            if (n > 0)
                for (int b = 0; b < 4; ++b)
                    SDL_JoystickSetVirtualButton(VirtualPads::Get().Pad(n), b, SDL_RELEASED);
            thv::GetInputDevice(n).Load(names_[n]);
        }
        bren::CTextHandleRegistry::Instance().Clear();
        FrontSceneTest::TearDown();
    }

    // The mission the mission select hands over, in the multiplayer mode's file name.
    std::string Mission(const std::string& body = std::string())
    {
        // The body goes inside the root element, so a test can add a hero or a hero filter.
        // Calling this again rewrites the same file name.
        File("mm009.msml", "<?xml version=\"1.0\"?><msml name=\"Twin Patrol\" sortid=\"1\">" + body + "</msml>");
        bren::ref_object<thv::CMsmlHeader> header(
            new thv::CMsmlHeader(thv::OpenResource("mm009.msml"), "mm009.msml", 9));
        // Scene arguments are strings, so the header object goes into the registry and the scene
        // receives a text handle that leads back to it.
        return "msml:" + bren::CTextHandleRegistry::Instance().Add(header);
    }
    CMultiSelectTask* Open(const std::vector<std::string>& arguments)
    {
        CMultiSelectTask* scene = Start(new CMultiSelectTask(arguments));
        Frames(scene, 6); // the opening fade
        return scene;
    }
    // One press of a button on the panel's device: the keyboard's Z or X for panel 0.
    DWORD Tap(CMultiSelectTask* scene, int panel, int button)
    {
        if (panel == 0)
            return Press(scene, button == kDecideButton ? 'Z' : 'X');
        SDL_JoystickSetVirtualButton(VirtualPads::Get().Pad(panel), button, SDL_PRESSED);
        // The first frame sees the button down and the second sees it up. Without the second, two
        // taps in a row would look like one long press.
        const DWORD flags = Frame(scene);
        SDL_JoystickSetVirtualButton(VirtualPads::Get().Pad(panel), button, SDL_RELEASED);
        // Once a frame has asked for removal, the scene is not run again and those flags are
        // returned. Otherwise the result is that of the release frame.
        return (flags & bren::kTaskRemove) ? flags : Frame(scene);
    }
    DWORD Down(CMultiSelectTask* scene, int panel)
    {
        if (panel == 0)
            return Press(scene, VK_DOWN);
        // A full deflection of axis 1 counts as down. It is centred again for a second frame so
        // that the next call is a new movement, and the flags returned are those of that second
        // frame.
        SDL_JoystickSetVirtualAxis(VirtualPads::Get().Pad(panel), 1, 32767);
        Frame(scene);
        SDL_JoystickSetVirtualAxis(VirtualPads::Get().Pad(panel), 1, 0);
        return Frame(scene);
    }
    // The at() call throws for a panel number outside the list instead of reading past it.
    static CLobbyPanel& Panel(CMultiSelectTask* scene, int n) { return *scene->GetPanels().at(n); }
    static std::vector<std::string> Rows(CLobbyPanel& panel)
    {
        std::vector<std::string> rows;
        // The cast is to a reference, so an item that is not a text item throws std::bad_cast
        // rather than giving a null pointer.
        for (int i = 0; i < panel.GetList().GetCount(); ++i)
            rows.push_back(dynamic_cast<thv::CGuiTextItem&>(*panel.GetList().GetItem(i)).GetText().GetText());
        return rows;
    }
    // The host takes Kail, the seat in panel 2 takes Mira, and the host departs: the scene ends.
    void DepartAsKailAndMira(CMultiSelectTask* scene)
    {
        // The host's first tap takes the row it stands on, Kail. Panel 2 has to move down first
        // because a hero can be taken once, and the host's second tap then starts the departure.
        Tap(scene, 0, kDecideButton);
        Down(scene, 2);
        Tap(scene, 2, kDecideButton);
        Tap(scene, 0, kDecideButton);
        // A failed ASSERT leaves just this helper, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(Frames(scene, 10), bren::kTaskRemove | bren::kTaskStop);
        ASSERT_NE(Change(), nullptr);
    }
    // Joins the user of that name in the panel (from the join prompt) and stays in its hero list.
    void Join(CMultiSelectTask* scene, int panel, const std::string& name)
    {
        // From the join prompt one decide opens the user list, which is the state PickUser
        // requires.
        Tap(scene, panel, kDecideButton);
        PickUser(scene, panel, name);
    }
    // The user of that name decided in the panel's user list.
    void PickUser(CMultiSelectTask* scene, int panel, const std::string& name)
    {
        ASSERT_EQ(Panel(scene, panel).GetState(), &CLobbyPanel::ChooseUser);
        const std::vector<std::string> rows = Rows(Panel(scene, panel));
        const auto found = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(found, rows.end()) << name;
        // One step down for each row above the wanted one: a name in the third row takes two. This
        // relies on the list standing on its first row, as it does right after opening.
        for (auto i = rows.begin(); i != found; ++i)
            Down(scene, panel);
        Tap(scene, panel, kDecideButton);
    }
    std::string names_[4];
};

TEST_F(MultiSelectTest, FourColumnsTheHostsHeroListAndThreeJoinPrompts)
{
    CMultiSelectTask* scene = Open({Mission()});
    ASSERT_EQ(scene->GetPanels().size(), 4u);
    for (int n = 0; n < 4; ++n) {
        CLobbyPanel& panel = Panel(scene, n);
        // Four columns of 160 pixels fill the 640 wide screen, so the buttons start at x 2, 162,
        // 322 and 482.
        EXPECT_EQ(panel.GetKeyButton().GetX(), 160 * n + 2);
        EXPECT_EQ(panel.GetKeyButton().GetText(), thv::LookupText("multi_key"));
        EXPECT_EQ(panel.GetList().GetX(), 160 * n + 2);
        // The lists are measured by their lower edge: y plus height comes to 444 in every column,
        // whatever the height of the list.
        EXPECT_EQ(panel.GetList().GetY() + panel.GetList().GetHeight(), 444);
        const D3DVIEWPORT8 view = panel.GetPreview().ComputeViewport(640, 480);
        EXPECT_EQ(view.X, 160u * n);
        EXPECT_EQ(view.Width, 160u);
        EXPECT_EQ(panel.GetState(), n == 0 ? &CLobbyPanel::ChooseHero : &CLobbyPanel::WaitJoin);
    }
    EXPECT_EQ(Rows(Panel(scene, 0)), (std::vector<std::string>{"Kail", "Mira"}));
    // The host is in its hero list from the start and needs no join prompt, so its key button is
    // fully transparent.
    EXPECT_EQ(Panel(scene, 0).GetKeyButton().GetDrawAlpha(), 0);
    EXPECT_EQ(scene->GetHelp().GetText(), thv::LookupText("multi_inf"));
    // The users of the save folder in byte order, the pseudo-user "system" left out.
    std::vector<std::string> users;
    for (const auto& light : scene->GetLightSaves())
        users.push_back(light->GetName());
    EXPECT_NE(std::find(users.begin(), users.end(), "Nell"), users.end());
    EXPECT_EQ(std::find(users.begin(), users.end(), "system"), users.end());
    Frames(scene, 4);
    Screen();
}

TEST_F(MultiSelectTest, TheHostStartsAtOnceWithUntouchedPanelsAndTheMapFollowsTheMission)
{
    CMultiSelectTask* scene = Open({Mission()});
    // Deciding works in two stages for the host: the first tap fixes the hero and makes the panel
    // Ready, the second starts the game.
    Tap(scene, 0, kDecideButton);
    ASSERT_EQ(Panel(scene, 0).GetState(), &CLobbyPanel::Ready);
    EXPECT_EQ(Panel(scene, 0).GetWaitLabel().GetText(), thv::LookupText("multi_ready"));
    EXPECT_TRUE(Panel(scene, 0).GetWaitLabel().IsActive());
    se_.clear();
    Tap(scene, 0, kDecideButton);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(Panel(scene, 0).GetState(), nullptr) << "the panels stop with the closing fade";
    ASSERT_EQ(Frames(scene, 10), bren::kTaskRemove | bren::kTaskStop);
    thv::CTaskChange* change = Change();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdMap);
    ASSERT_EQ(change->Arguments().size(), 2u);
    EXPECT_EQ(thv::GetPlayer().GetActiveHero().GetId(), 1);
    // The three panels still waiting for a join neither hold up the start nor add a player.
    EXPECT_EQ(thv::CGameState::GetInstance().currentPlayers->Count(), 1u);
}

TEST_F(MultiSelectTest, APanelInItsListsBlocksTheStart)
{
    CMultiSelectTask* scene = Open({Mission()});
    Tap(scene, 1, kDecideButton); // panel 1 in its user list
    Tap(scene, 0, kDecideButton);
    // The first pass finds panel 1 in its user list, the second in its hero list. Both must refuse
    // the start, leave the host Ready and change its label.
    for (int step = 0; step < 2; ++step) {
        se_.clear();
        Tap(scene, 0, kDecideButton);
        EXPECT_EQ(se_, (std::vector<std::int32_t>{25}));
        EXPECT_EQ(Panel(scene, 0).GetState(), &CLobbyPanel::Ready);
        EXPECT_EQ(Panel(scene, 0).GetWaitLabel().GetText(), thv::LookupText("multi_waitother"));
        EXPECT_FALSE(Panel(scene, 0).GetWaitLabel().IsActive());
        if (step == 0)
            PickUser(scene, 1, "Nell"); // now in its hero list: still blocking
    }
    Down(scene, 1); // Kail is the host's
    Tap(scene, 1, kDecideButton);
    ASSERT_EQ(Panel(scene, 1).GetState(), &CLobbyPanel::Ready);
    // A further frame lets the host's panel take notice that panel 1 is now Ready before its label
    // is read.
    Frame(scene);
    EXPECT_EQ(Panel(scene, 0).GetWaitLabel().GetText(), thv::LookupText("multi_ready"));
}

TEST_F(MultiSelectTest, TheSameUserInTwoPanelsJoinsAsAFurtherSeat)
{
    CMultiSelectTask* scene = Open({Mission()});
    Join(scene, 1, "Nell");
    ASSERT_EQ(scene->GetLobbyPlayers().size(), 2u);
    // Taken as a copy, because the next Join adds to the lobby's list and a reference into it
    // might no longer be valid. The copy is compared with the third member below.
    const thv::CLobbyMember nell = scene->GetLobbyPlayers()[1];
    auto* lobbyPlayer = dynamic_cast<thv::CLobbyPlayer*>(nell.user.get());
    ASSERT_NE(lobbyPlayer, nullptr);
    EXPECT_EQ(lobbyPlayer->GetSeatIndex(), 1);
    EXPECT_EQ(lobbyPlayer->GetHost().get(), &thv::GetPlayer());
    EXPECT_EQ(lobbyPlayer->GetGameMode(), 4);
    // The save is gone: a second join of Nell does not read it again.
    fs::remove(SaveDir() / "nell.sav");
    Join(scene, 2, "Nell");
    ASSERT_EQ(scene->GetLobbyPlayers().size(), 3u);
    const thv::CLobbyMember seat = scene->GetLobbyPlayers()[2];
    // Both members point to one user object. What sets the second apart is its seat, and Get()
    // then answers with that seat, whose index is its panel number 2.
    EXPECT_EQ(seat.user.get(), nell.user.get());
    ASSERT_TRUE(seat.seat);
    EXPECT_EQ(seat.Get().GetSeatIndex(), 2);
    EXPECT_EQ(Panel(scene, 2).GetState(), &CLobbyPanel::ChooseHero);
    // The host's own user joins as a seat of the host as well.
    Join(scene, 3, "Rowan");
    EXPECT_EQ(scene->GetLobbyPlayers()[3].user.get(), &thv::GetPlayer());
    // The host itself is not counted among its seats, so joining Rowan in panel 3 makes exactly
    // one.
    EXPECT_EQ(thv::GetPlayer().GetSeats().size(), 1u);
}

TEST_F(MultiSelectTest, LeavingAndJoiningAgain)
{
    CMultiSelectTask* scene = Open({Mission()});
    scene->LeavePanel(0);
    scene->LeavePanel(3);
    EXPECT_EQ(scene->GetLobbyPlayers().size(), 1u) << "never the host, and nobody has number 3";
    Join(scene, 1, "Nell");
    se_.clear();
    // Cancel goes back one stage at a time: from the hero list to the user list, dropping the
    // joined player, and with a second press to the join prompt.
    Tap(scene, 1, kCancelButton);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(Panel(scene, 1).GetState(), &CLobbyPanel::ChooseUser);
    EXPECT_TRUE(Panel(scene, 1).GetPlayer().empty());
    EXPECT_EQ(scene->GetLobbyPlayers().size(), 1u);
    Tap(scene, 1, kCancelButton);
    EXPECT_EQ(Panel(scene, 1).GetState(), &CLobbyPanel::WaitJoin);
    // In another panel with nobody else of that user: the save is read again.
    Join(scene, 2, "Nell");
    ASSERT_EQ(scene->GetLobbyPlayers().size(), 2u);
    const thv::CLobbyMember again = scene->GetLobbyPlayers()[1];
    // With no other Nell in the lobby she joins as a user in her own right, so the seat is empty
    // and the user carries the panel number.
    EXPECT_FALSE(again.seat);
    EXPECT_EQ(again.user->GetSeatIndex(), 2);
    EXPECT_NE(dynamic_cast<thv::CLobbyPlayer*>(again.user.get()), nullptr);
    // Nell's further seat in panel 3 goes back to its user list when Nell leaves panel 2.
    Join(scene, 3, "Nell");
    // The host has not taken a hero here, so the first row, Kail, is still free for panel 3.
    Tap(scene, 3, kDecideButton);
    ASSERT_EQ(Panel(scene, 3).GetState(), &CLobbyPanel::Ready);
    // A further seat depends on its user. Panel 2 leaving therefore undoes panel 3 even though it
    // was Ready: player and chosen hero are cleared and the lobby is back to the host.
    Tap(scene, 2, kCancelButton);
    EXPECT_EQ(Panel(scene, 3).GetState(), &CLobbyPanel::ChooseUser);
    EXPECT_TRUE(Panel(scene, 3).GetPlayer().empty());
    EXPECT_EQ(Panel(scene, 3).GetChosenHero(), nullptr);
    EXPECT_EQ(scene->GetLobbyPlayers().size(), 1u);
}

TEST_F(MultiSelectTest, TheHostsCancelReturnsToTheMissionSelectWithNothingAdded)
{
    CMultiSelectTask* scene = Open({Mission()});
    Join(scene, 1, "Nell");
    se_.clear();
    Tap(scene, 0, kCancelButton);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{3}));
    // The mission is dropped at once, before the closing frames have run.
    EXPECT_TRUE(scene->GetMission().empty());
    ASSERT_EQ(Frames(scene, 10), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMissionSelect);
    // Nell was in the lobby but not yet in the game's player list; joining that list is left to
    // the start, so cancelling has nothing to take back there.
    EXPECT_EQ(thv::CGameState::GetInstance().currentPlayers->Count(), 1u);
    EXPECT_EQ(thv::CGameState::GetInstance().currentPlayers->CountSeats(), 0u);
}

TEST_F(MultiSelectTest, MessagesForABrokenSaveAnEmptyListAndATakenHero)
{
    WriteSave("zed.sav", "not a save");
    CMultiSelectTask* scene = Open({Mission()});
    CLobbyPanel& panel = Panel(scene, 1);
    Tap(scene, 1, kDecideButton);
    const std::vector<std::string> rows = Rows(panel);
    // The broken save is expected in the last row, so this takes one step fewer than there are
    // rows. Writing i + 1 on the left avoids the unsigned wrap that size() - 1 would give for an
    // empty list.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        Down(scene, 1);
    auto& row = dynamic_cast<thv::CUserListItem&>(*panel.GetList().GetItem(panel.GetList().GetCurrentIndex()));
    ASSERT_EQ(row.GetFileName(), "zed.sav");
    se_.clear();
    Tap(scene, 1, kDecideButton);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{25}));
    EXPECT_TRUE(row.IsBroken());
    EXPECT_EQ(panel.GetMessageLabel().GetText(), thv::LookupText("multi_err_bad"));
    EXPECT_EQ(panel.GetState(), &CLobbyPanel::ChooseUser);
    EXPECT_EQ(scene->GetLobbyPlayers().size(), 1u);
    // A message lasts 60 frames; shown again, it starts over.
    Frames(scene, 30);
    Tap(scene, 1, kDecideButton);
    // Tap spans two frames, so one of the 60 is already used up. Then 58 more leave 1, and the
    // last frame brings 0 and turns the label's fade target from 255 to 0.
    EXPECT_EQ(panel.GetMessageFrames(), 59);
    Frames(scene, 58);
    EXPECT_EQ(panel.GetMessageFrames(), 1);
    EXPECT_EQ(panel.GetMessageLabel().GetFade().target, 255);
    Frame(scene);
    EXPECT_EQ(panel.GetMessageFrames(), 0);
    EXPECT_EQ(panel.GetMessageLabel().GetFade().target, 0);

    // The host takes Kail; panel 2's Nell may not.
    Tap(scene, 0, kDecideButton);
    Join(scene, 2, "Nell");
    // A taken hero stays in the list and is refused when decided, rather than being filtered out.
    // The panel remains in its hero list, so one step down reaches Mira.
    ASSERT_EQ(Rows(Panel(scene, 2)).front(), "Kail");
    se_.clear();
    Tap(scene, 2, kDecideButton);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{25}));
    EXPECT_EQ(Panel(scene, 2).GetMessageLabel().GetText(), thv::LookupText("multi_err_used"));
    EXPECT_EQ(Panel(scene, 2).GetState(), &CLobbyPanel::ChooseHero);
    Down(scene, 2);
    Tap(scene, 2, kDecideButton);
    EXPECT_EQ(Panel(scene, 2).GetState(), &CLobbyPanel::Ready);
    EXPECT_EQ(Panel(scene, 2).GetChosenHero()->id, 2);
}

TEST_F(MultiSelectTest, AnEmptyUserListShowsTheEmptyMessage)
{
    // The host's player was set up before this, so its panel works without a save. The file
    // system.sav can stay because the user list leaves it out.
    for (const auto& entry : fs::directory_iterator(SaveDir()))
        if (entry.path().extension() == ".sav" && entry.path().filename() != "system.sav")
            fs::remove(entry.path());
    CMultiSelectTask* scene = Open({Mission()});
    Tap(scene, 3, kDecideButton);
    // An empty list still opens; the message comes when something is decided in it.
    EXPECT_EQ(Panel(scene, 3).GetState(), &CLobbyPanel::ChooseUser);
    se_.clear();
    Tap(scene, 3, kDecideButton);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{25}));
    EXPECT_EQ(Panel(scene, 3).GetMessageLabel().GetText(), thv::LookupText("multi_err_empty"));
}

TEST_F(MultiSelectTest, EnterAndBackspaceCountOnlyWhenTheDeviceBindsThem)
{
    CMultiSelectTask* scene = Open({Mission()});
    se_.clear();
    Press(scene, VK_RETURN);
    Press(scene, VK_BACK);
    EXPECT_EQ(Panel(scene, 0).GetState(), &CLobbyPanel::ChooseHero);
    EXPECT_TRUE(se_.empty());
    // The first scene is removed before the device changes, so the second one opens alone with the
    // new binding.
    bren::GetTaskManager().Clear();
    // A device whose decide button is Enter (a binding the file leaves to the defaults).
    bren::CInputDevice& device = thv::GetInputDevice(0);
    std::int32_t keys[16];
    std::fill(std::begin(keys), std::end(keys), 255);
    // Index 4 is the slot of the decide button A. Configure supplies the defaults and has to come
    // before Load, since the file written next names B and leaves A to them.
    keys[4] = VK_RETURN;
    device.Configure(1, 10, 7, keys, keys, -1);
    ASSERT_TRUE(device.Load(DeviceFile(0, "B=X\n")));
    scene = Open({Mission()});
    Press(scene, VK_RETURN);
    EXPECT_EQ(Panel(scene, 0).GetState(), &CLobbyPanel::Ready);
    const std::int32_t keys0[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10,
                                    0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
    std::int32_t pad0[16];
    for (int i = 0; i < 16; ++i)
        pad0[i] = 10000 + i;
    // The device is shared with later tests, and TearDown loads a file without resetting the
    // defaults, so a full set is put in place here.
    device.Configure(1, 10, 7, keys0, pad0, -1);
}

TEST_F(MultiSelectTest, StartPlayAppendsThePlayersInJoinOrderAndLendsTheMissionsHero)
{
    WriteSave("ada.sav", PlainSave("Ada"));
    CMultiSelectTask* scene = Open({Mission("<hero id=\"1\" money=\"777\"/>")});
    // Nell joins in panel 2 before Ada joins in panel 1, so panel order and join order differ and
    // the comparison can tell them apart.
    Join(scene, 2, "Nell");
    Join(scene, 1, "Ada");
    std::vector<std::string> order;
    for (const thv::CLobbyMember& member : scene->GetLobbyPlayers())
        order.push_back(member.Get().GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"Rowan", "Nell", "Ada"})) << "join order, not panel order";
    // The sample has two heroes: Ada leaves again.
    Tap(scene, 1, kCancelButton);
    Tap(scene, 1, kCancelButton);
    ASSERT_NO_FATAL_FAILURE(DepartAsKailAndMira(scene));
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMap);
    bren::GetTaskManager().Clear(); // the joined user outlives the scene
    thv::CPlayerList& players = *thv::CGameState::GetInstance().currentPlayers;
    ASSERT_EQ(players.Count(), 2u);
    EXPECT_EQ(players.GetAt(1)->GetName(), "Nell");
    // The seat index keeps the panel number 2 although Nell is at position 1 of the player list;
    // the two are not interchangeable.
    EXPECT_EQ(players.GetAt(1)->GetSeatIndex(), 2);
    EXPECT_EQ(players.GetAt(0)->GetActiveHero().GetId(), 1);
    EXPECT_EQ(players.GetAt(1)->GetActiveHero().GetId(), 2);
    for (std::size_t i = 0; i < players.Count(); ++i) {
        thv::CPlayer& player = *players.GetAt(i);
        // The mission names hero 1 alone, yet 777 is expected for Nell's hero 2 as well: the
        // mission's values go to whichever hero each player has chosen.
        EXPECT_EQ(player.GetActiveHero().GetMoney(), 777u) << player.GetName();
        EXPECT_TRUE(player.IsHeroLent(player.GetActiveHero().GetId())) << player.GetName();
    }
    // A save during the mission keeps the user's own hero.
    ASSERT_TRUE(players.GetAt(1)->WriteSave(false, nullptr));
    // The save is read into a separate list so that the check sees what was written, not the lent
    // hero still in memory.
    thv::CPlayerList saved;
    ASSERT_TRUE(saved.LoadUser("nell.sav"));
    EXPECT_NE(saved.GetAt(0)->FindHero(2)->GetMoney(), 777u);
}

// A mission's hero that does not read (a modder's file): the start is refused with the file and
// the missing attribute in the log, nobody joins the game and the mission select comes back.
TEST_F(MultiSelectTest, AMissionHeroWithoutAnIdRefusesTheStart)
{
    CMultiSelectTask* scene = Open({Mission("<hero money=\"777\"/>")});
    Join(scene, 2, "Nell");
    // A refused start also ends the scene with a change request, so the helper passes here too and
    // the target is what tells the outcomes apart.
    ASSERT_NO_FATAL_FAILURE(DepartAsKailAndMira(scene));
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMissionSelect);
    bren::GetTaskManager().Clear();
    EXPECT_EQ(thv::CGameState::GetInstance().currentPlayers->Count(), 1u) << "no seat joined";
    EXPECT_FALSE(thv::GetPlayer().IsHeroLent(1));
    EXPECT_NE(fx_->Log().find("mm009.msml"), std::string::npos) << fx_->Log();
    EXPECT_NE(fx_->Log().find("NotFound:id"), std::string::npos) << fx_->Log();
}

TEST_F(MultiSelectTest, AHeroThatCanNoLongerBeSelectedSendsBackToTheMissionSelect)
{
    CMultiSelectTask* scene = Open({Mission()});
    Tap(scene, 0, kDecideButton);
    // The hero vanishes after the panel is already Ready, so the second tap has to cope with a
    // choice that was valid when it was made.
    thv::GetPlayer().GetHeroTable().erase(1);
    Tap(scene, 0, kDecideButton);
    ASSERT_EQ(Frames(scene, 10), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMissionSelect);
}

TEST_F(MultiSelectTest, WithoutAMissionEveryHeroIsAcceptedAndTheStartGoesBack)
{
    // The returned handle is dropped on purpose: the file exists and excludes hero 2, but the
    // scene is not told of it, so both heroes must still be listed.
    Mission("<herofilter id=\"2\" valid=\"false\"/>"); // not handed over
    CMultiSelectTask* scene = Open({});
    EXPECT_EQ(Rows(Panel(scene, 0)), (std::vector<std::string>{"Kail", "Mira"}));
    Tap(scene, 0, kDecideButton);
    Tap(scene, 0, kDecideButton);
    ASSERT_EQ(Frames(scene, 10), bren::kTaskRemove | bren::kTaskStop);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMissionSelect);
    EXPECT_TRUE(thv::GetPlayer().GetActiveHeroRef().empty()) << "nothing was started";
}

TEST_F(MultiSelectTest, TheMissionsHeroFilterAppliesToEveryPanel)
{
    // Excluding hero 2 leaves Kail alone, for the host's heroes as well as for those of a user who
    // joins later.
    CMultiSelectTask* scene = Open({Mission("<herofilter id=\"2\" valid=\"false\"/>")});
    EXPECT_EQ(Rows(Panel(scene, 0)), (std::vector<std::string>{"Kail"}));
    Join(scene, 1, "Nell");
    EXPECT_EQ(Rows(Panel(scene, 1)), (std::vector<std::string>{"Kail"}));
}

// The participants outlive the scene: the player list keeps the further seat and its user.
TEST_F(MultiSelectTest, JoinedPlayersOutliveTheScene)
{
    CMultiSelectTask* scene = Open({Mission()});
    Join(scene, 1, "Rowan"); // a further seat of the host's own user
    Tap(scene, 0, kDecideButton);
    // The seat shares its user with the host but still needs a different hero, so it moves on from
    // Kail to Mira.
    Down(scene, 1);
    Tap(scene, 1, kDecideButton);
    Tap(scene, 0, kDecideButton);
    ASSERT_EQ(Frames(scene, 10), bren::kTaskRemove | bren::kTaskStop);
    bren::GetTaskManager().Clear(); // the scene is gone
    // Holding the list by reference keeps it alive for the checks. It counts users and further
    // seats apart, so one user with one seat gives 1 and 1.
    bren::ref_object<thv::CPlayerList> players = thv::CGameState::GetInstance().currentPlayers;
    ASSERT_EQ(players->Count(), 1u);
    ASSERT_EQ(players->CountSeats(), 1u);
    thv::CPlayerBase& seat = *players->GetSeatAt(0);
    EXPECT_EQ(seat.GetName(), "Rowan");
    EXPECT_EQ(seat.GetSeatIndex(), 1);
    EXPECT_EQ(seat.GetActiveHero().GetId(), 2);
    EXPECT_EQ(players->GetAt(0)->GetActiveHero().GetId(), 1);
    ASSERT_EQ(players->GetAt(0)->GetSeats().size(), 1u);
    EXPECT_EQ(players->GetAt(0)->GetSeats()[0], &seat);
    // The variable is set through the seat and must land on the seat's hero 2, while hero 1 of the
    // same user stays without it.
    seat.GetVariable("hrTest").SetInt(5);
    EXPECT_EQ(players->GetAt(0)->FindHero(2)->GetVariable("hrTest").ToText(), "5") << "the seat's own hero";
    EXPECT_EQ(players->GetAt(0)->FindHero(1)->GetVariable("hrTest").GetType(), bren::TYPE_NIL);
    // Back to the mode select: the seats go, the user stays.
    players->KeepFirstSeat();
    EXPECT_EQ(players->CountSeats(), 0u);
    EXPECT_TRUE(players->GetAt(0)->GetSeats().empty());
}

TEST_F(MultiSelectTest, ALobbyPlayerSharesTheHostsGameStateButKeepsItsHeroes)
{
    CMultiSelectTask* scene = Open({Mission()});
    Join(scene, 1, "Nell");
    thv::CPlayer& nell = *scene->GetLobbyPlayers().at(1).user;
    thv::CPlayer& host = thv::GetPlayer();
    Tap(scene, 1, kDecideButton);
    Tap(scene, 0, kDecideButton);
    // With hero 1 selected, the "hr" variable set below has a hero to go to.
    ASSERT_TRUE(nell.SelectHero(1));
    // The first two names must show up at the host, the other two must not. The prefix decides:
    // "rg" and "g_" are shared, "l_" stays with the player and "hr" with the player's hero.
    nell.GetVariable("rgShared").SetInt(1);
    nell.GetVariable("g_Shared").SetInt(2);
    nell.GetVariable("l_Own").SetInt(3);
    nell.GetVariable("hrOwn").SetInt(4);
    EXPECT_EQ(host.GetVariable("rgShared").ToText(), "1");
    EXPECT_EQ(host.GetVariable("g_Shared").ToText(), "2");
    EXPECT_EQ(host.GetVariable("l_Own").GetType(), bren::TYPE_NIL);
    // The host is asked about its own hero 1, the same id as Nell's, to show that equal ids do not
    // make the two heroes one.
    EXPECT_EQ(host.GetVariable("hrOwn", 1).GetType(), bren::TYPE_NIL) << "never the host's hero";
    EXPECT_EQ(nell.FindHero(1)->GetVariable("hrOwn").ToText(), "4");
}

} // namespace
