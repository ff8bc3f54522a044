// The monster dictionary drawn on the OpenGL device: the type selector and list on the left, the
// slime's model in the view beside them and its detail page in the description box.
#include <gtest/gtest.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/ui/info_windows/dictionary_window.h"
#include "tests/game/ui/info_windows/info_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

class DictionaryPixelTest : public infotest::InfoWindowTest {};

TEST_F(DictionaryPixelTest, TheDetailPageWithTheEnemyModelBesideIt)
{
    bren::ref_object<thv::CEnemyLogEntry> entry(new thv::CEnemyLogEntry(1));
    for (int i = 0; i < 12; ++i)
        entry->CountKill(i % 4 == 0 ? 0 : -1);
    player.GetEnemyLog()[1] = entry;
    thv::CDictionaryWindow& w = Use(thv::CDictionaryWindow::Create(player));
    Tap(0x10);
    for (int i = 0; i < 12; ++i)
        Frame();
    ASSERT_TRUE(w.IsState(&thv::CDictionaryWindow::OnList));

    const std::vector<std::uint32_t> frame = DrawOnDevice(w);

    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed", "dxerr", "CNullPointerException"}));
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    const thv::CGuiLabel& box = w.GetDescriptionBox();
    EXPECT_GT(thvtest::CountPixels(frame, box.GetX() + 8, box.GetY() + 4, box.GetWidth() - 16, box.GetHeight() - 8, light),
              200)
        << "the detail page";
    EXPECT_GT(thvtest::CountPixels(frame, w.GetList().GetX() + 8, w.GetList().GetY() + 4, w.GetList().GetWidth() - 16, 24,
                                   light),
              20)
        << "the list row";
    // The model: anything but the cleared colour inside the view, away from the widgets' frames.
    const auto model = [](int r, int g, int b) { return !(r == 0x20 && g == 0x30 && b == 0x40); };
    const int left = w.GetList().GetX() + w.GetList().GetWidth() + 20;
    EXPECT_GT(thvtest::CountPixels(frame, left, 60, 576 - left - 20, 300, model), 500) << "the slime";
}

} // namespace
