#include <gtest/gtest.h>

#include <functional>

#include "game/ui/gui_list.h"
#include "game/ui/widgets.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiWidget;

class WidgetPixelTest : public uitest::UiTest {
protected:
    bool StartDevice() override { return StartGl(); }

    // Pixels of the rectangle for which the test holds.
    static int Count(const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h,
                     const std::function<bool(int, int, int)>& test)
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const std::uint32_t p = frame[std::size_t(y) * 640 + std::size_t(x)];
                n += test(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
            }
        return n;
    }
    static bool Gold(int r, int g, int b) { return r > 0xB0 && g > 0x80 && b < 0x90 && r > b + 0x40; }
};

TEST_F(WidgetPixelTest, SkinnedScreenWithEmblemLabelSelectorAndList)
{
    thv::CGuiEmblem::PresetCounter() = 2;
    thv::CGuiEmblem emblem("modeselect");
    thv::CGuiLabel label(40, 90, 240, 40, "Continue");
    thv::CGuiSelector selector(40, 150, 280, 32, "Sound");
    selector.SetChoices("Off/Low/High");
    selector.SetIndex(1);
    selector.SetActive(true);
    thv::CGuiList list(true, true, 360, 90, 240, 150);
    const char* rows[] = {"Sword", "Shield", "Herb", "Potion", "Ether", "Map", "Lamp", "Rope", "Key", "Gem", "Ring", "Coin"};
    for (const char* r : rows)
        list.AppendItem(thv::ListItemRef(new thv::CGuiTextItem(r, 4, 2)));
    list.Select(8);
    list.SetActive(true);
    std::vector<CGuiWidget*> widgets = {&emblem, &label, &selector, &list};
    for (int i = 0; i < 20; ++i)
        for (CGuiWidget* w : widgets)
            w->RaiseEvent(CGuiWidget::EVENT_UPDATE);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (CGuiWidget* w : widgets) {
        w->RaiseEvent(CGuiWidget::EVENT_DRAW);
        bren::FlushSprites();
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("NotFound"), std::string::npos) << Log();
    auto lit = [](int r, int g, int b) { return r + g + b > 40; };
    EXPECT_EQ(Count(frame, 0, 400, 640, 80, lit), 640 * 80) << "the emblem's background covers the screen";
    EXPECT_GT(Count(frame, 300, 150, 20, 32, Gold), 20) << "the selector's right arrow";
    EXPECT_GT(Count(frame, 170, 150, 30, 32, Gold), 20) << "the selector's left arrow";
    RECT inner{};
    list.GetContentRect(inner);
    EXPECT_GT(Count(frame, inner.left - 4, inner.top, 20, inner.bottom - inner.top, Gold), 20) << "the list cursor";
    auto barBlue = [](int r, int g, int b) { return b > 0xB0 && g > 0x80 && r < g && r > 0x40; };
    EXPECT_GT(Count(frame, inner.right - 16, inner.top + 10, 16, inner.bottom - inner.top - 20, barBlue), 20)
        << "the scroll bar";
    // An inactive label draws at half strength: grey text.
    auto grey = [](int r, int g, int b) { return r > 0x70 && g > 0x70 && b > 0x70 && std::abs(r - g) < 0x20; };
    EXPECT_GT(Count(frame, 40, 90, 240, 40, grey), 30) << "the label's text";
}

} // namespace
