// The sprite library on the recording device: objects made, found and changed by id, moves and
// fades stepped by their object and waited on by scripts.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/texture_cache.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/script_hosts.h"
#include "game/script/sprite_library.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/support/ui_harness.h"

namespace {

using bren::CScriptState;
using thv::ScreenObjectRef;

// Runs Lua source in one script state whose sprite bindings work on a list of screen objects owned
// by the fixture and published to the scripts as g_sprite. A test runs a statement, then looks at
// the result through a Lua global or through the object that a global's id names in the list. Time
// passes by hand: Frame updates the script state, then the objects, then draws them, and waits,
// moves and fades all depend on that order. The id generator is shared through a global pointer
// that is set before the first script runs and withdrawn in TearDown.
class SpriteLibraryTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before anything is built on it.
        if (HasFatalFailure())
            return;
        thv::SetScreenObjectIds(&ids_);
        thv::OpenHostLibraries(state, thv::ScriptHost::SceneScript);
        bren::SetContextGlobal(state.GetState(), "g_sprite", &monitor);
    }
    void TearDown() override
    {
        // The list is emptied while the id generator and the base fixture are still in place; the
        // members themselves are destroyed only after TearDown.
        monitor.Clear("all");
        thv::SetScreenObjectIds(nullptr);
        UiTest::TearDown();
    }

    // Answers the status of the run: the tests expect 0 from a script that ran to its end and 1
    // from one that stopped in sys.wait and goes on in a later state.Update.
    int Run(const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state.Run(chunk);
    }

    // A global of the state as text ("nil" for nil).
    std::string Global(const char* name)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, name);
        // Fit for nil, booleans, numbers and strings: for other types lua_tostring gives null,
        // which std::string cannot take. A number is turned into text on the stack's copy, so the
        // global stays a number.
        std::string text = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                                           : lua_tostring(L, -1);
        // Pops the one value pushed above. The text was copied first, because Lua may free its
        // string once it is off the stack.
        lua_settop(L, -2);
        return text;
    }

    // Runs the statement, then answers the global r as text.
    std::string Eval(const std::string& statement)
    {
        // The statement must finish in this run and set r itself; otherwise the answer is what an
        // earlier statement left there.
        EXPECT_EQ(Run(statement), 0) << statement;
        return Global("r");
    }

    // Whether running the code in a fresh state with g_sprite throws an error ending in the text.
    ::testing::AssertionResult Throws(const std::string& code, const std::string& error)
    {
        // The failing code gets a state of its own, so its error leaves the fixture's state alone.
        // Both states share the list, so an id made in one is valid in the other.
        CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::SceneScript);
        bren::SetContextGlobal(fresh.GetState(), "g_sprite", &monitor);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(code);
        fresh.Run(chunk);
        const std::string thrown = fresh.GetLastError();
        // Comparing the end alone lets the message carry text in front, such as Lua's chunk name
        // and line.
        if (thvtest::EndsWith(thrown, error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << code << " threw \"" << thrown << "\"";
    }

    ScreenObjectRef Object(const char* global)
    {
        // The global must hold an id: std::stoul throws on the text "nil".
        return monitor.Find(static_cast<std::uint32_t>(std::stoul(Global(global))));
    }

    // One frame as the script task runs it: the script state, then the objects, then a draw.
    void Frame()
    {
        // Scripts go first, so a script waiting on a move sees its end in the frame after the
        // move's last step, not in the same one.
        state.Update();
        monitor.Update();
        monitor.Draw("default");
        monitor.Draw("top");
        // The recorded draws are taken and dropped; these tests look at the objects instead.
        uitest::SpriteRecorder::Take();
    }

    bren::uniqueid_generator ids_{0, 0xFFFF};
    thv::CScreenObjectList monitor;
    CScriptState state;
};

TEST_F(SpriteLibraryTest, LoadOptionsModesAndLayers)
{
    const std::string low = "low", plain, compress = "compress", both = "low compress";
    // A missing option counts as "low compress": both give 2. The word "low" changes the low bits
    // from 1 to 2, and "compress" takes 0x80 away, so "low" alone gives 0x82 and "compress" alone
    // 1.
    EXPECT_EQ(thv::ScreenLoadOption(nullptr), 2u);
    EXPECT_EQ(thv::ScreenLoadOption(&plain), 0x81u);
    EXPECT_EQ(thv::ScreenLoadOption(&low), 0x82u);
    EXPECT_EQ(thv::ScreenLoadOption(&compress), 1u);
    EXPECT_EQ(thv::ScreenLoadOption(&both), 2u);

    // Names match by exact case: "Alpha" gets the same -2 as "hide".
    const struct {
        const char* name;
        int mode;
    } modes[] = {{"opaque", 0}, {"alpha", 1}, {"mul", 2}, {"add", 3}, {"sub", 4}, {"destinverse", 5},
                 {"hide", -2}, {"Alpha", -2}, {"", -2}};
    for (const auto& m : modes)
        EXPECT_EQ(thv::BlendModeFromName(m.name), m.mode) << m.name;

    // Both "top" and "front" mean the top layer, and an unknown name such as 'd' falls back to the
    // default one. The layer is the third argument of load and fader but the fourth of loadtext,
    // after the shadow flag.
    const struct {
        const char* call;
        bool top;
    } layers[] = {{"sprite.load('white')", false},           {"sprite.load('white', 'alpha', 'top')", true},
                  {"sprite.load('white', 'alpha', 'front')", true}, {"sprite.load('white', 'alpha', 'default')", false},
                  {"sprite.load('white', 'alpha', 'd')", false},    {"sprite.load('white', 'alpha', '')", false},
                  {"sprite.fader()", false},                    {"sprite.fader('white', 'add', 'top', '')", true},
                  {"sprite.loadtext('Hi', 'large')", false},             {"sprite.loadtext('Hi', 'large', true, 'top')", true}};
    for (const auto& c : layers) {
        const std::string id = Eval(std::string("r = ") + c.call);
        const ScreenObjectRef object = monitor.Find(static_cast<std::uint32_t>(std::stoul(id)));
        ASSERT_TRUE(object) << c.call;
        const auto& layer = monitor.GetLayer(c.top ? "top" : "default");
        // A new object goes to the end of its layer, so the last entry is the right one although
        // the objects of earlier cases are still there.
        EXPECT_EQ(layer.back().get(), object.get()) << c.call;
    }
}

TEST_F(SpriteLibraryTest, ObjectsTakeTheirDefaultsAndTheirTextures)
{
    Run("logo = sprite.load('logo.tml') fader = sprite.fader() text = sprite.loadtext('Hi', 'large', true)");
    const ScreenObjectRef logo = Object("logo"), fader = Object("fader"), text = Object("text");
    ASSERT_TRUE(logo && fader && text);
    EXPECT_EQ(logo->sprite.mode, 1);
    // No size was given, so the 256 by 128 comes with the texture.
    EXPECT_EQ(logo->destination.width, 256.0f);
    EXPECT_EQ(logo->destination.height, 128.0f);
    ASSERT_NE(dynamic_cast<thv::CScreenFader*>(fader.get()), nullptr);
    EXPECT_EQ(fader->sprite.mode, 1);
    // The mask leaves the alpha byte out; the check is on the colour alone.
    EXPECT_EQ(fader->sprite.vertices[0].diffuse & 0xFFFFFFu, 0u) << "black";
    auto* shown = dynamic_cast<thv::CScreenText*>(text.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->HasShadow());
    EXPECT_GT(text->destination.width, 0.0f);

    EXPECT_EQ(Eval("sprite.setmode(logo, 'add') sprite.setpos(logo, 10.5, -4) sprite.setsize(logo, 64, 32) "
                   "sprite.setsrc(logo, 1, 2, 3, 4) sprite.setdiffuse(logo, 0x80FF8040) "
                   "r = sprite.getX(logo) .. ',' .. sprite.getY(logo) .. ',' .. sprite.getW(logo) .. ',' .. "
                   "sprite.getH(logo)"),
              "10.5,-4,64,32");
    EXPECT_EQ(logo->sprite.mode, 3);
    EXPECT_EQ(logo->source.x, 1.0f);
    EXPECT_EQ(logo->source.height, 4.0f);
    // This colour is above 0x7FFFFFFF, so a conversion through a signed 32-bit number could spoil
    // it; all four bytes have to arrive.
    EXPECT_EQ(logo->sprite.vertices[0].diffuse, 0x80FF8040u);
    // A text takes the mode as well, for its glyphs.
    Run("sprite.setmode(text, 'opaque')");
    EXPECT_EQ(shown->GetTextSprite().mode, 0);
}

TEST_F(SpriteLibraryTest, WrongTypesThrowButABadIdIsOnlyLogged)
{
    Run("id = sprite.load('white')");
    // A valid id is written into the calls below, so that the later argument is the one that
    // fails.
    const std::string id = Global("id");
    // The number in each error is the position of the bad argument, counted from 1. Text is not
    // taken for a number even when it reads as one: moveto with '3' as its fourth argument ends in
    // "moveto 4".
    for (const auto& [call, error] : std::vector<std::pair<std::string, std::string>>{
             {"sprite.load(1)", "Failedl:load 1"},
             {"sprite.load()", "Failedl:load 1"},
             {"sprite.load('a', 1)", "Failedl:load 2"},
             {"sprite.load('white', 'alpha', '', 5)", "Failedl:load 4"},
             {"sprite.fader(1)", "Failedl:fader 1"},
             {"sprite.loadtext('a', 'large', 1)", "Failedl:load 3"},
             {"sprite.delete('x')", "Failedl:delete 1"},
             {"sprite.clear(1)", "Failedl:clear 1"},
             {"sprite.setpos(" + id + ", 'x', 1)", "Failedl:setpos 2"},
             {"sprite.setmode(" + id + ", 1)", "Failedl:setmode 2"},
             {"sprite.moveto(" + id + ", 1, 2, '3')", "Failedl:moveto 4"},
             {"sprite.fade(" + id + ", '1', 0, 1)", "Failedl:fade 2"},
             {"sprite.centering(" + id + ", 1)", "Failedl:centering 2"},
         })
        EXPECT_TRUE(Throws(call, error));

    // Capturing starts here, so nothing the throwing calls may have logged enters the exact
    // comparison below.
    thvtest::ScriptLogCapture log;
    // select('#', ...) counts the returned values, which tells no value at all (0) from a single
    // nil (1).
    for (const char* call : {"sprite.getX('1')", "sprite.setpos(nil, 1, 2)", "sprite.moveto(true, 1, 2, 3)",
                             "sprite.getX(999)", "sprite.fade(999, 0, 0, 1)"})
        EXPECT_EQ(Eval(std::string("r = select('#', ") + call + ")"), "0") << call;
    // An id that names nothing gives no value and logs nothing.
    EXPECT_EQ(log.Text(), "Failedl:get 1\nFailedl:setpos 1\nFailedl:moveto 1\n");
}

TEST_F(SpriteLibraryTest, WithoutTheMonitorBindingsLogAndDoNothing)
{
    // Takes away the global that SetUp published; the list itself lives on and can be checked for
    // staying empty.
    lua_pushnil(state.GetState());
    lua_setglobal(state.GetState(), "g_sprite");
    thvtest::ScriptLogCapture log;
    for (const char* call : {"sprite.load('white')", "sprite.getX(0)", "sprite.clear()"})
        EXPECT_EQ(Eval(std::string("r = select('#', ") + call + ")"), "0") << call;
    EXPECT_EQ(log.Text(), "Failedg:load g_sprite\nFailedg:get g_sprite\nFailedg:clear g_sprite\n");
    EXPECT_TRUE(monitor.GetLayer("default").empty());
}

TEST_F(SpriteLibraryTest, ClearTakesALayerOnlyAsItsOnlyArgument)
{
    // One object in each layer before the call, so the counts afterwards show which layer it
    // emptied.
    const std::string make = "sprite.load('white') sprite.load('white', 'alpha', 'top') ";
    const struct {
        const char* call;
        // With 'top' alone the default layer keeps its object (1, 0); with a second argument the
        // name is ignored and both layers go (0, 0).
        std::size_t defaults, tops;
    } cases[] = {{"sprite.clear()", 0, 0},        {"sprite.clear('all')", 0, 0},        {"sprite.clear('')", 0, 0},
                 {"sprite.clear('top')", 1, 0},   {"sprite.clear('default')", 0, 1},   {"sprite.clear('top', 1)", 0, 0}};
    for (const auto& c : cases) {
        monitor.Clear("all");
        ASSERT_EQ(Run(make + c.call), 0) << c.call;
        EXPECT_EQ(monitor.GetLayer("default").size(), c.defaults) << c.call;
        EXPECT_EQ(monitor.GetLayer("top").size(), c.tops) << c.call;
    }
}

TEST_F(SpriteLibraryTest, CentringReadsTheAxesOnlyWithExactlyTwoArguments)
{
    // Centring a 100 by 100 object on the 640 by 480 screen gives x = (640 - 100) / 2 = 270 and y
    // = (480 - 100) / 2 = 190. An axis that is not centred keeps its 5. A third argument makes 'h'
    // count for nothing, and both axes are centred.
    const struct {
        const char* call;
        float x, y;
    } cases[] = {{"sprite.centering(id)", 270.0f, 190.0f},       {"sprite.centering(id, 'h')", 270.0f, 5.0f},
                 {"sprite.centering(id, 'v')", 5.0f, 190.0f},    {"sprite.centering(id, 'vh')", 270.0f, 190.0f},
                 {"sprite.centering(id, '')", 5.0f, 5.0f},       {"sprite.centering(id, 'h', 1)", 270.0f, 190.0f}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run(std::string("id = sprite.load('white') sprite.setsize(id, 100, 100) sprite.setpos(id, 5, 5) ") +
                      c.call),
                  0)
            << c.call;
        const ScreenObjectRef object = Object("id");
        EXPECT_EQ(object->destination.x, c.x) << c.call;
        EXPECT_EQ(object->destination.y, c.y) << c.call;
    }
}

TEST_F(SpriteLibraryTest, MovesReachTheirTargetInTheirLastStepAndWaitsResumeInTheNextFrame)
{
    // From 0 to 30 in three frames the steps are 10, 20 and 30. Zero or negative frames behave
    // like one: the target is reached in the first step, not at the call.
    const struct {
        int frames;
        std::vector<float> xs;
    } cases[] = {{0, {30.0f}}, {1, {30.0f}}, {3, {10.0f, 20.0f, 30.0f}}, {-2, {30.0f}}};
    for (const auto& c : cases) {
        monitor.Clear("all");
        ASSERT_EQ(Run("done = nil id = sprite.load('white') sys.wait(sprite.moveto(id, 30, 60, " +
                      std::to_string(c.frames) + ")) done = true"),
                  1);
        const ScreenObjectRef object = Object("id");
        for (std::size_t step = 0; step < c.xs.size(); ++step) {
            EXPECT_EQ(Global("done"), "nil") << c.frames << " step " << step;
            Frame();
            EXPECT_EQ(object->destination.x, c.xs[step]) << c.frames << " step " << step;
            // The target (30, 60) has y at twice x, and so has each step on the way from (0, 0).
            EXPECT_EQ(object->destination.y, c.xs[step] * 2.0f) << c.frames << " step " << step;
        }
        // The last step is done, but the script had its turn earlier in that frame and is still
        // waiting. A move of three frames therefore resumes its script in the fourth.
        EXPECT_EQ(Global("done"), "nil");
        Frame();
        EXPECT_EQ(Global("done"), "true") << c.frames;
        EXPECT_TRUE(object->GetActions().empty()) << "taken off in the update after";
    }
}

TEST_F(SpriteLibraryTest, OfTwoMovesTheLaterWinsAndACancelledOneStopsWhereItStood)
{
    ASSERT_EQ(Run("id = sprite.load('white') a = sprite.moveto(id, 100, 0, 4) b = sprite.moveto(id, 0, 40, 4)"), 0);
    const ScreenObjectRef object = Object("id");
    Frame();
    EXPECT_EQ(object->destination.x, 0.0f);
    // Both moves stepped, the first to (25, 0) and then the second to (0, 10), which overwrote it.
    EXPECT_EQ(object->destination.y, 10.0f);
    ASSERT_EQ(Run("sys.cancel(b)"), 0);
    Frame();
    // A step is worked out from the move's start and not from where the object stands: the second
    // of four steps towards 100 gives 50, although the other move had just put x at 0. Adding 25
    // to the current place would have given 25.
    EXPECT_EQ(object->destination.x, 50.0f) << "the first move is alone now";
    EXPECT_EQ(object->destination.y, 0.0f);
    ASSERT_EQ(Run("sys.cancel(a)"), 0);
    Frame();
    Frame();
    // The object neither jumps to the target of 100 nor goes back to its start.
    EXPECT_EQ(object->destination.x, 50.0f);
    EXPECT_TRUE(object->GetActions().empty());
}

TEST_F(SpriteLibraryTest, AFadeShowsEachStepsColourAndFinishesAfterTheLastDraw)
{
    // A fade of no frames puts the end colour on at once and keeps it for its one step.
    const struct {
        int frames;
        std::uint32_t atOnce;
        // A fade of two frames takes three updates: the first shows the start colour, the second
        // the middle (alpha 255 / 2 = 127.5, stored as 0x80) and the third the end colour.
        std::vector<std::uint32_t> colours;
    } cases[] = {{2, 0xFF000000u, {0xFF000000u, 0x80000000u, 0x00000000u}}, {0, 0x00000000u, {0x00000000u}}};
    for (const auto& c : cases) {
        monitor.Clear("all");
        ASSERT_EQ(Run("id = sprite.load('white') f = sprite.fade(id, 0xFF000000, 0, " + std::to_string(c.frames) + ")"),
                  0);
        const ScreenObjectRef object = Object("id");
        // The number a fade returns is the one its script state finds it by, for as long as it
        // runs.
        const std::int32_t fade = std::stoi(Global("f"));
        EXPECT_EQ(object->sprite.vertices[0].diffuse, c.atOnce) << "set at once";
        for (std::size_t step = 0; step < c.colours.size(); ++step) {
            EXPECT_FALSE(state.FindObject(fade).empty()) << c.frames << " step " << step;
            // Update and Draw are called singly instead of through Frame, so the fade can be
            // looked at between the two.
            monitor.Update();
            EXPECT_EQ(object->sprite.vertices[0].diffuse, c.colours[step]) << c.frames << " step " << step;
            // The draw after the last step is held back for the checks below, because that draw is
            // what ends the fade.
            if (step + 1 < c.colours.size()) {
                monitor.Draw("default");
                EXPECT_FALSE(state.FindObject(fade).empty()) << c.frames << " step " << step;
            }
        }
        EXPECT_FALSE(state.FindObject(fade).empty()) << "still running until the frame is drawn";
        monitor.Draw("default");
        EXPECT_TRUE(state.FindObject(fade).empty()) << c.frames;
        uitest::SpriteRecorder::Take();
    }
}

TEST_F(SpriteLibraryTest, DeleteFreesTheTextureAndEndsWaitsOnTheObjectsActions)
{
    // A hundred frames keep the move far from finished when its object is deleted.
    ASSERT_EQ(Run("id = sprite.load('logo.tml') m = sprite.moveto(id, 5, 5, 100)"), 0);
    ASSERT_FALSE(bren::FindTexture("logo.tml").empty());
    // Deleting the same id twice, or an id never given out, passes without an error.
    ASSERT_EQ(Run("sprite.delete(id) sprite.delete(id) sprite.delete(4000)"), 0);
    EXPECT_TRUE(bren::FindTexture("logo.tml").empty()) << "freed through the cache at once";
    // Status 0 and not 1: the wait on the deleted object's move returns at once instead of
    // stopping the script for good.
    EXPECT_EQ(Run("sys.wait(m) done = true"), 0) << "nothing left to wait for";
    EXPECT_EQ(Global("done"), "true");
}

// The script task's objects outlive the scripts that made them: moves and fades run on after
// their state has gone, and a state that goes first leaves nothing behind for them to touch.
TEST_F(SpriteLibraryTest, ActionsRunOnAfterTheirScriptStateHasGone)
{
    std::uint32_t id = 0;
    {
        CScriptState early;
        thv::OpenHostLibraries(early, thv::ScriptHost::SceneScript);
        bren::SetContextGlobal(early.GetState(), "g_sprite", &monitor);
        bren::CScriptChunk chunk;
        // The long timer at the end keeps the script waiting, so the state is destroyed in the
        // middle of a run, with the move and the fade still to do.
        chunk.SetSourceText("id = sprite.load('white') sprite.moveto(id, 30, 0, 3) "
                            "sprite.fade(id, 0xFFFFFFFF, 0x00FFFFFF, 3) sys.wait(sys.timer_f(100))");
        ASSERT_EQ(early.Run(chunk), 1);
        // Read by hand, since Global looks into the fixture's state and not this one.
        lua_getglobal(early.GetState(), "id");
        id = static_cast<std::uint32_t>(lua_tonumber(early.GetState(), -1));
        lua_settop(early.GetState(), -2);
    }
    const ScreenObjectRef object = monitor.Find(id);
    ASSERT_TRUE(object);
    // The move needs three updates, the fade four and the draw after them, and one more update
    // takes the finished fade off; six frames leave room for that.
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(object->destination.x, 30.0f);
    EXPECT_EQ(object->sprite.vertices[0].diffuse, 0x00FFFFFFu);
    EXPECT_TRUE(object->GetActions().empty());
}

TEST_F(SpriteLibraryTest, FontsRegisterByNameAndUnregisterOnlyByNumber)
{
    ASSERT_EQ(Run("r = sys.registFont('IPAGothic', 8, 16, 400, 'script', 128, 128)"), 0);
    bren::CGlyphCache* font = bren::FindFont("script");
    ASSERT_NE(font, bren::kNoFont);
    // The number is the font's key; read as a number (its text form rounds a large key).
    lua_getglobal(state.GetState(), "r");
    // The pointer's value becomes a Lua number, and the comparison makes the same conversion on
    // both sides.
    EXPECT_EQ(lua_tonumber(state.GetState(), -1), static_cast<lua_Number>(reinterpret_cast<std::uintptr_t>(font)));
    lua_settop(state.GetState(), -2);
    ASSERT_EQ(Run("t = sprite.loadtext('Hi', 'script')"), 0);
    EXPECT_EQ(dynamic_cast<thv::CScreenText*>(Object("t").get())->GetTextSprite().GetFont(), font);
    // A name, the number as text, numbers that are no font's key and no argument at all leave the
    // font registered.
    for (const char* nothing : {"sys.unregistFont('script')", "sys.unregistFont(r .. '')", "sys.unregistFont(-1)",
                                "sys.unregistFont(0)", "sys.unregistFont()"}) {
        ASSERT_EQ(Run(nothing), 0) << nothing;
        EXPECT_TRUE(bren::IsFontRegistered(font)) << nothing;
    }
    // The same key passed as a real number does remove it, and its name is then unknown too.
    ASSERT_EQ(Run("sys.unregistFont(r)"), 0);
    EXPECT_FALSE(bren::IsFontRegistered(font));
    EXPECT_EQ(bren::FindFont("script"), bren::kNoFont);
    Frame(); // the text of a font that went draws nothing and does not fail
}

} // namespace
