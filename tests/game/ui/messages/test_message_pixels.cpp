// The sample conversation of a copy of the built sample, played through a message window on the
// OpenGL device: the text panel with Japanese text, the name plate from "name.tbl" and the
// button icon. THV_TEST_PNG_DIR=<folder> also writes the frame as <test name>.png there.
#include <gtest/gtest.h>

#include <functional>

#include "framework/gfx/sprite.h"
#include "tests/game/ui/messages/msg_fixture.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/sample_copy.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Runs message tests on the OpenGL device, so that what a window draws can be read back and
// counted as pixels. The sample's files are copied into the memory provider that the base fixture
// mounts, and the window then finds them by name as usual.
class MessagePixelTest : public msgtest::MessageTest {
protected:
    bool StartDevice() override { return StartGl(); }

    // Counts the pixels of the w by h rectangle at (x0, y0) whose red, green and blue pass the
    // test.
    static int Count(const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h,
                     const std::function<bool(int, int, int)>& test)
    {
        return thvtest::CountPixels(frame, x0, y0, w, h, test);
    }
};

TEST_F(MessagePixelTest, TheSampleGreetingShowsPanelNamePlateAndButtonIcon)
{
    thvtest::SampleCopy sample;
    // The message file, its include and the speaker table must be in place before the table is
    // loaded and the text is asked for.
    for (const char* entry : {"town.msg", "common.msg", "name.tbl"})
        PutFile(entry, sample.EntryBytes("boot", entry));
    thv::LoadNameTable();
    msgtest::TestWindow window;
    bren::HandleEntry done = window.Say(nullptr, "town", "welcome");
    // An empty handle would mean that nothing was queued, and the loops below would run to their
    // limits for nothing.
    ASSERT_TRUE(done);
    // The guard's page, typed out, waiting for confirm.
    for (int i = 0; i < 400 && window.GetButtonIndicator() == nullptr; ++i)
        window.Update();
    // The icon alone doesn't prove that the page is typed, so this also waits for more than 60
    // bytes of text, about 30 Japanese characters at two bytes each in CP932. The limit keeps a
    // stuck window from hanging the test.
    for (int i = 0; i < 200 && !(window.GetButtonIndicator() && window.GetTextLabel().GetText().size() > 60); ++i)
        window.Update();
    ASSERT_NE(window.GetButtonIndicator(), nullptr);
    EXPECT_EQ(window.GetNameLabel().GetText(), "\x89\x71\x95\xBA\x91\xE0\x92\xB7\x83\x43\x83\x8B\x83\x5B")
        << "衛兵隊長イルゼ from the speaker table";

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // The clear colour is the one the background test below looks for, so a pixel that still has
    // it was not drawn over.
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF203040u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    window.Draw(0, 0);
    // Has to come before EndScene, so that sprites still batched from Draw land in this frame.
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    EXPECT_EQ(Log().find("NotFound"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
    RECT panel{}, inner{}, plate{};
    window.GetTextLabel().GetRect(panel);
    window.GetTextLabel().GetContentRect(inner);
    window.GetNameLabel().GetRect(plate);
    EXPECT_EQ(panel.bottom, 480);
    EXPECT_EQ(panel.left, 82);
    // The name plate stands directly on the panel's top edge.
    EXPECT_EQ(plate.bottom, panel.top);
    auto background = [](int r, int g, int b) { return r == 0x20 && g == 0x30 && b == 0x40; };
    auto ink = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    // The blue limit keeps white letters out: ink needs blue above 0xC0, gold needs it below 0x90.
    auto gold = [](int r, int g, int b) { return r > 0xB0 && g > 0x80 && b < 0x90 && r > b + 0x40; };
    EXPECT_EQ(Count(frame, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, background), 0)
        << "the panel covers its area";
    // 48 pixels in height give three lines of 16.
    EXPECT_GT(Count(frame, inner.left + 8, inner.top + 10, 300, 48, ink), 300) << "three lines of text";
    EXPECT_GT(Count(frame, plate.left, plate.top, plate.right - plate.left, plate.bottom - plate.top, ink), 60)
        << "the speaker's name";
    EXPECT_GT(Count(frame, inner.right - 32, inner.bottom - 32, 32, 32, gold), 20) << "the button icon's arrow";
    // The top 300 rows must be untouched, all 192000 pixels of them.
    EXPECT_EQ(Count(frame, 0, 0, 640, 300, background), 640 * 300) << "nothing else drawn";
}

TEST_F(MessagePixelTest, EverySampleTextParsesAndTheEventScriptCompiles)
{
    thvtest::SampleCopy sample;
    for (const char* entry : {"town.msg", "common.msg"})
        PutFile(entry, sample.EntryBytes("boot", entry));
    thv::MsgRef town = thv::GetMsgCache().Get("town.msg");
    // Must hold before the include is taken by index on the next line.
    ASSERT_EQ(town->GetIncludes().size(), 1u);
    std::vector<thv::MsgRef> files = {town, town->GetIncludes()[0]};
    std::size_t keys = 0;
    // The key count runs on across both files, and the total checked below keeps an empty file
    // from passing unnoticed.
    for (const thv::MsgRef& file : files)
        for (std::size_t i = 0; i < file->GetKeyCount(); ++i, ++keys) {
            const std::string text = msgtest::Text(file->Get(file->GetKey(i)));
            thv::CMessageParser parser;
            ASSERT_TRUE(parser.Parse(nullptr, text.data(), static_cast<int>(text.size()))) << file->GetKey(i);
            // The smallest text gives a name, a text, a page end and the closing end command.
            EXPECT_GE(parser.GetCommands().size(), 4u) << file->GetKey(i) << ": a name, a page and its end at least";
        }
    EXPECT_EQ(keys, 10u);
    EXPECT_EQ(msgtest::Text(town->Get("inn")).empty(), false) << "through the include";

    const std::string script = sample.EntryBytes("boot", "ev_town_talk.lua");
    lua_State* L = luaL_newstate();
    // Loading compiles the script without running it. A failure leaves its message on top of the
    // stack, where the output reads it before the state is closed.
    EXPECT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "ev_town_talk"), 0) << lua_tostring(L, -1);
    lua_close(L);
}

TEST(MessageProgram, TheSampleStartsWithItsSpeakerTable)
{
    thvtest::SampleCopy sample;
    // Runs the sample itself for 30 frames; a clean exit code is not enough, so its log is
    // searched too.
    EXPECT_EQ(sample.RunGame({"--frames", "30"}), 0);
    const std::string log = sample.Log();
    EXPECT_EQ(log.find("NotFound:"), std::string::npos) << log;
    EXPECT_EQ(log.find("name.tbl"), std::string::npos) << log;
}

} // namespace
