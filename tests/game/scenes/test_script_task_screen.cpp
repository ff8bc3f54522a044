#include <gtest/gtest.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/scenes/script_task.h"
#include "game/ui/widgets/screen_objects.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

// Runs the alpha of its object from 255 down to 0 over the given frames, then ends.
class FadeOut : public thv::CScreenAction {
public:
    explicit FadeOut(int frames) : frames_(frames) {}
    void Step(thv::CScreenObject& object) override
    {
        ++step_;
        object.SetColor(static_cast<D3DCOLOR>(255 - 255 * step_ / frames_) << 24);
        if (step_ >= frames_)
            ReleaseHandle();
    }

private:
    int frames_;
    int step_ = 0;
};

// The script task of the sample on the started sample copy: its screen-object list holds the
// logo image, a black fader fading out and a shadowed coloured text, and the last frame shows
// the text over the image.
TEST(ScriptTaskScreen, TheLastFrameShowsAColouredShadowedTextOverTheImage)
{
    thvtest::MapFixture::Options options;
    // The logo sequence replaced by a script that only waits, so the test owns the screen.
    options.prepare = [](thvtest::SampleCopy& copy) {
        copy.RepackDamaged("boot", {"logo.lua"},
                           [](const std::string&) { return std::string("sys.log('screens.lua') sys.wait(sys.timer_f(1000))\n"); });
    };
    // The program starts the sprite system with the device.
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    thvtest::MapFixture fx(options);
    ASSERT_TRUE(fx.Started());
    thv::CreateFonts();
    thv::InitInputDevices();

    thv::CScriptTask task({"logo.lua"});
    thv::CScreenObjectList& screen = task.GetSpriteMonitor();
    thv::ScreenObjectRef logo = screen.LoadImage("default", "logo.tml", 1, 0);
    logo->destination = {192.0f, 140.0f, 256.0f, 128.0f};
    thv::ScreenObjectRef fader = screen.LoadFader("top", "black", 1, 0);
    fader->AddAction(bren::ref_object<thv::CScreenAction>(new FadeOut(10)));
    thv::ScreenObjectRef text = screen.LoadText("top", "PRESS ANY BUTTON", "large", true);
    text->destination.x = 272.0f;
    text->destination.y = 255.0f; // inside the image, under the name
    text->SetColor(0xFFFF6020u);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    std::vector<std::uint32_t> frame;
    for (int i = 0; i < 15; ++i) {
        task.GetFlags();
        ASSERT_TRUE(task.Update());
        frame = thvtest::ReadBackBuffer(device);
    }
    thvtest::DumpFrameIfAsked(frame);
    const std::string log = fx.Log();
    EXPECT_NE(log.find("screens.lua"), std::string::npos) << log;
    EXPECT_EQ(log.find("uniqueid_generator"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("dxerr"), std::string::npos) << log;
    EXPECT_TRUE(fader->GetActions().empty()) << "the fade has run out";

    auto at = [&](int x, int y) { return frame[std::size_t(y) * 640 + std::size_t(x)] & 0xFFFFFFu; };
    int orange = 0, shadow = 0, gold = 0;
    for (int y = 251; y < 271; ++y)
        for (int x = 268; x < 372; ++x) {
            const std::uint32_t p = at(x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            orange += r > 0xE0 && g > 0x40 && g < 0x80 && b < 0x40;
        }
    for (int y = 140; y < 250; ++y)
        for (int x = 192; x < 448; ++x) {
            const std::uint32_t p = at(x, y);
            gold += int(p >> 16) > 0xB0 && int((p >> 8) & 0xFF) > 0x80 && int(p & 0xFF) < 0x90;
        }
    // The shadow lies one pixel right and down of a lit pixel of the text.
    for (int y = 251; y < 271; ++y)
        for (int x = 268; x < 372; ++x)
            if ((at(x, y) >> 16) > 0xE0 && at(x + 1, y + 1) == 0)
                ++shadow;
    EXPECT_GT(orange, 40) << "the text keeps the colour set";
    EXPECT_GT(shadow, 5) << "with its black shadow";
    EXPECT_GT(gold, 300) << "the logo image under it, no longer covered by the fader";
}

} // namespace
