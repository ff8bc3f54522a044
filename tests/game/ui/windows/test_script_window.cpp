// The frame every script window shares: opening from a script, ids, wait and cancel, input read
// from the window's own device, closing, description pages and the layout of the common pieces.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "tests/framework/script/script_test_support.h"
#include "framework/script/lua_state.h"
#include "game/script/window_opener.h"
#include "game/ui/windows/script_window.h"
#include "tests/game/ui/windows/window_fixture.h"

namespace {

using thv::CScriptWindow;

// A window with a ticker, a description box and page arrows (or no widget at all) that counts
// its frames and confirms, and closes on cancel.
class ProbeWindow : public CScriptWindow {
public:
    ProbeWindow(thv::CPlayerBase& player, bool widgets) : CScriptWindow(player)
    {
        if (widgets) {
            ticker = MakeHelpTicker("help");
            box = MakeDescriptionBox();
            arrows = MakePageArrows();
            AddHandle(arrows);
            AddHandle(ticker);
            AddHandle(box);
        }
        SetState(&ProbeWindow::OnTop);
    }
    void OnTop()
    {
        ++frames;
        const std::uint32_t bits = ReadCommands();
        if (bits & thv::kCommandConfirm)
            ++confirms;
        else if (bits & thv::kCommandCancel)
            BeginClose();
    }

    int frames = 0;
    int confirms = 0;
    bren::ref_object<thv::CGuiTickerLabel> ticker;
    bren::ref_object<thv::CGuiLabel> box;
    bren::ref_object<thv::CGuiPageArrows> arrows;
};

ProbeWindow* g_last = nullptr;

// probe.open(player [, widgets]): a probe window with its widgets (true by default).
int OpenProbe(lua_State* L)
{
    thv::CPlayer* player = thv::PlayerArg(L, "openprobe");
    if (!player)
        return 0;
    bool widgets = true;
    if (lua_gettop(L) >= 2) {
        if (lua_type(L, 2) != LUA_TBOOLEAN)
            bren::ThrowArgumentError("openprobe", 2);
        widgets = lua_toboolean(L, 2) != 0;
    }
    bren::ref_object<ProbeWindow> window(new ProbeWindow(*player, widgets));
    g_last = window.get();
    return thv::PushOpenedWindow(L, *player, thv::WindowRef(window));
}

class ScriptWindowTest : public wintest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        static const luaL_Reg kProbe[] = {{"open", &OpenProbe}, {nullptr, nullptr}};
        state_.Register("probe", kProbe);
        g_last = nullptr;
    }
    void TearDown() override
    {
        g_last = nullptr;
        WindowTest::TearDown();
    }
    // The run's logged lines: a binding's error ends the run with its message.
    std::string Thrown(const std::string& source)
    {
        thvtest::ScriptLogCapture log;
        Run(source);
        return log.Text();
    }
};

TEST_F(ScriptWindowTest, AnOpenerLogsAWrongPlayerAndThrowsOnAWrongLaterArgument)
{
    thvtest::ScriptLogCapture log;
    ASSERT_EQ(Run("a, b = 1, 1 a, b = probe.open(nil), probe.open(5)"), 0);
    EXPECT_EQ(Global("a") + Global("b"), "nilnil") << "no result";
    EXPECT_EQ(log.Text(), "Failedl:openprobe 1\nFailedl:openprobe 1\n");
    EXPECT_NE(Thrown("probe.open(g_player, 'x')").find("Failedl:openprobe 2"), std::string::npos);
    EXPECT_TRUE(Hud().GetCurrentWindow().empty()) << "no window is made";
}

TEST_F(ScriptWindowTest, IdsCountFromZeroAndTheNewestWindowIsCurrent)
{
    ASSERT_EQ(Run("a = probe.open(g_player) b = probe.open(g_player)"), 0);
    EXPECT_EQ(Global("a") + "," + Global("b"), "0,1");
    ProbeWindow* second = g_last;
    EXPECT_EQ(Hud().GetCurrentWindow().get(), second);
    // Held here, so that it can still be read once the display lets it go.
    const auto held = Hud().GetCurrentWindow();
    Frames(3);
    EXPECT_EQ(second->frames, 3);
    // The first one was let go by the display: its id reads as gone only once it is released,
    // but nothing drives it any more.
    EXPECT_EQ(Run("c = probe.open(g_player)"), 0);
    Frames(2);
    EXPECT_EQ(second->frames, 3);
    EXPECT_EQ(Global("c"), "2");
}

TEST_F(ScriptWindowTest, WaitEndsWhenTheWindowHasFadedOutAfterCancel)
{
    ASSERT_EQ(Run("id = probe.open(g_player) sys.wait(id) done = true"), 1);
    ProbeWindow* window = g_last;
    Frame();
    Sounds();
    Frame(0x20);
    EXPECT_TRUE(window->IsState(&CScriptWindow::OnClosing));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{3});
    int frames = 1;
    while (Global("done") != "true" && frames < 20) {
        Frame();
        ++frames;
    }
    // The fade of 4 frames, then the release.
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
}

TEST_F(ScriptWindowTest, CancelClosesInTheSameFrameWithoutTheFade)
{
    ASSERT_EQ(Run("id = probe.open(g_player)"), 0);
    bren::ref_object<thv::CWindowTask> window = Hud().GetCurrentWindow();
    ASSERT_EQ(Run("sys.cancel(id) gone = sys.wait(id)"), 0) << "a wait on a closed window does not yield";
    EXPECT_TRUE(window->IsFinished());
    EXPECT_EQ(static_cast<ProbeWindow&>(*window).ticker->GetFade().current, 255) << "no fade";
    Frame();
    EXPECT_TRUE(Hud().GetCurrentWindow().empty());
}

TEST_F(ScriptWindowTest, AButtonHeldAtOpeningCountsOnlyAfterARelease)
{
    pad = 0x10;
    ASSERT_EQ(Run("probe.open(g_player)"), 0);
    Frames(4, 0x10);
    EXPECT_EQ(g_last->confirms, 0);
    Frame(0);
    Frame(0x10);
    EXPECT_EQ(g_last->confirms, 1);
    Frame(0x10);
    EXPECT_EQ(g_last->confirms, 1) << "held, not pressed again";
}

TEST_F(ScriptWindowTest, AnEmptyMainGroupClosesOnTheFirstClosingFrame)
{
    ASSERT_EQ(Run("id = probe.open(g_player, false) sys.wait(id) done = true"), 1);
    Frame();
    Frame(0x20);
    EXPECT_EQ(Global("done"), "nil");
    Frame();
    EXPECT_EQ(Global("done"), "true");
}

TEST_F(ScriptWindowTest, PagesWrapAndOnePageShowsNoArrows)
{
    ProbeWindow window(player_, true);
    thv::CDescriptionPager pager;
    thv::CGuiPageArrows& arrows = *window.arrows;
    EXPECT_EQ(arrows.GetDrawAlpha(), 0) << "hidden at first";

    EXPECT_FALSE(pager.Turn(0x400, 1, arrows));
    EXPECT_EQ(pager.GetPage(), 0);
    EXPECT_FALSE(arrows.IsActive());
    EXPECT_TRUE(Sounds().empty());

    std::vector<std::int32_t> pages;
    for (std::uint32_t bits : {0x400u, 0x400u, 0x400u, 0x200u, 0x200u}) {
        EXPECT_TRUE(pager.Turn(bits, 3, arrows));
        pages.push_back(pager.GetPage());
    }
    EXPECT_EQ(pages, (std::vector<std::int32_t>{1, 2, 0, 2, 1}));
    EXPECT_TRUE(arrows.IsActive());
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 4, 4, 4, 4}));

    EXPECT_FALSE(pager.Turn(0x400, 0, arrows)) << "no row";
    EXPECT_EQ(pager.GetPage(), 0);
    EXPECT_FALSE(arrows.IsActive());
}

TEST_F(ScriptWindowTest, TheCommonPiecesSitAtTheirPlaces)
{
    ProbeWindow window(player_, true);
    auto place = [](const thv::CGuiWidget& w) {
        return std::to_string(w.GetX()) + "," + std::to_string(w.GetY()) + "," + std::to_string(w.GetWidth()) + "," +
               std::to_string(w.GetHeight());
    };
    EXPECT_EQ(place(*window.ticker), "64,0,512,32");
    EXPECT_TRUE(window.ticker->IsActive());
    EXPECT_EQ(place(*window.box), "82,396,476,84");
    const std::int32_t h = window.arrows->GetHeight();
    EXPECT_GT(h, 0);
    EXPECT_EQ(place(*window.arrows), "82," + std::to_string(396 - h) + ",476," + std::to_string(h));
    // 472 - 32 - 84 - 16 = 340 of space; 296 of content start 22 below the ticker and its gap.
    EXPECT_EQ(thv::WindowLayout::ContentTop(296, 16), 58);
    EXPECT_EQ(thv::WindowLayout::ContentTop(340, 16), 36);
    EXPECT_EQ(thv::WindowLayout::SingleColumnX(), 192);
    EXPECT_EQ(thv::WindowLayout::LeftColumnX(), 64);
    EXPECT_EQ(thv::WindowLayout::RightColumnX(), 320);
    EXPECT_EQ(window.GetLayer(), 0);
    EXPECT_EQ(&window.GetPlayer(), &player_);
    EXPECT_EQ(window.GetInput().GetState(), 7u);
}

} // namespace
