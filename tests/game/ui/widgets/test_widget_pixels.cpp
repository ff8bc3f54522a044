/*
 * Draws real widgets on a GL-backed device and judges the result by counting pixels of a given
 * colour inside screen rectangles. Each test builds its widgets, sends a fixed number of updates,
 * clears the target, draws back to front between BeginScene and EndScene, and only then reads the
 * frame back. Most counts are lower bounds, so small shifts in shading pass; the background checks
 * demand every pixel. The tests share the device singleton and also search the run's log for load
 * failures.
 */
#include <gtest/gtest.h>


#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/text_box.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/modal_window.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiWidget;

class WidgetPixelTest : public uitest::UiTest {
protected:
    bool StartDevice() override { return StartGl(); }

    // The gap between red and blue keeps pale tones out: (200, 150, 100) passes since 200 > 164,
    // while (200, 150, 140) fails since 200 is not above 204.
    static bool Gold(int r, int g, int b) { return r > 0xB0 && g > 0x80 && b < 0x90 && r > b + 0x40; }
};

TEST_F(WidgetPixelTest, SkinnedScreenWithEmblemLabelSelectorAndList)
{
    // The counter is static and moves on with emblems built earlier, so it is pinned here;
    // otherwise the preset drawn would depend on which tests ran before.
    thv::CGuiEmblem::PresetCounter() = 2;
    thv::CGuiEmblem emblem("modeselect");
    thv::CGuiLabel label(40, 90, 240, 40, "Continue");
    thv::CGuiSelector selector(40, 150, 280, 32, "Sound");
    selector.SetChoices("Off/Low/High");
    // The middle of three choices leaves a step open both ways, and both arrows are measured
    // below.
    selector.SetIndex(1);
    selector.SetActive(true);
    thv::CGuiList list(true, true, 360, 90, 240, 150);
    const char* rows[] = {"Sword", "Shield", "Herb", "Potion", "Ether", "Map", "Lamp", "Rope", "Key", "Gem", "Ring", "Coin"};
    for (const char* r : rows)
        list.AppendItem(thv::ListItemRef(new thv::CGuiTextItem(r, 4, 2)));
    list.Select(8);
    list.SetActive(true);
    // This order is also the draw order. The emblem comes first because its background covers the
    // screen and would hide widgets drawn before it.
    std::vector<CGuiWidget*> widgets = {&emblem, &label, &selector, &list};
    // All four widgets advance together, one update each per round, so their animations have moved
    // on by the time the single frame is drawn.
    for (int i = 0; i < 20; ++i)
        for (CGuiWidget* w : widgets)
            w->RaiseEvent(CGuiWidget::EVENT_UPDATE);

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // Opaque black sums to 0 and so fails the `lit` test; a pixel the emblem leaves untouched
    // can't be counted as covered.
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (CGuiWidget* w : widgets) {
        w->RaiseEvent(CGuiWidget::EVENT_DRAW);
        // Flushing after each widget keeps the layers in order and gets the sprites out before the
        // scene ends.
        bren::FlushSprites();
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("NotFound"), std::string::npos) << Log();
    auto lit = [](int r, int g, int b) { return r + g + b > 40; };
    // The strip runs from y 400 to 480, below the list's end at 240, so nothing but the emblem can
    // light it. All 640 * 80 = 51200 pixels must pass.
    EXPECT_EQ(thvtest::CountPixels(frame, 0, 400, 640, 80, lit), 640 * 80) << "the emblem's background covers the screen";
    // The selector spans x 40 to 320, which puts this box over its last 20 pixels.
    EXPECT_GT(thvtest::CountPixels(frame, 300, 150, 20, 32, Gold), 20) << "the selector's right arrow";
    EXPECT_GT(thvtest::CountPixels(frame, 170, 150, 30, 32, Gold), 20) << "the selector's left arrow";
    RECT inner{};
    list.GetContentRect(inner);
    // The box covers the full content height, so the check holds wherever the list has scrolled
    // the selected row to. It starts 4 pixels left of the content to take in a cursor that
    // overhangs the text.
    EXPECT_GT(thvtest::CountPixels(frame, inner.left - 4, inner.top, 20, inner.bottom - inner.top, Gold), 20) << "the list cursor";
    auto barBlue = [](int r, int g, int b) { return b > 0xB0 && g > 0x80 && r < g && r > 0x40; };
    // Ten pixels are left out at the top and the bottom, so the bar's ends don't take part in the
    // count.
    EXPECT_GT(thvtest::CountPixels(frame, inner.right - 16, inner.top + 10, 16, inner.bottom - inner.top - 20, barBlue), 20)
        << "the scroll bar";
    // An inactive label draws at half strength: grey text.
    auto grey = [](int r, int g, int b) { return r > 0x70 && g > 0x70 && b > 0x70 && std::abs(r - g) < 0x20; };
    EXPECT_GT(thvtest::CountPixels(frame, 40, 90, 240, 40, grey), 30) << "the label's text";
}

} // namespace

namespace {

// A caution over a picture, with a name box in its editing look holding ASCII and Japanese text.
TEST_F(WidgetPixelTest, CautionOverAPictureWithATextBoxBeingEdited)
{
    thv::CGuiPicture picture("userselect_bg.tml");
    thv::CGuiTextBox box(nullptr, 180, 330, 280, 60, "Name");
    box.Layout(1, 18, 6, 12);
    box.GetEditWindow().SetMultiLine(false);
    box.SetActive(true);
    ASSERT_TRUE(box.CheckEnter());
    // Bytes are sent one at a time, so each Japanese letter arrives as two calls: six for "Rowan "
    // and six for the three letters. The unsigned type matters, since a signed 0x83 would widen to
    // a huge WPARAM instead of 0x83.
    for (unsigned char c : std::string("Rowan \x83\x8D\x83\x8F\x83\x93")) {
        WPARAM w = c;
        LPARAM l = 0;
        LRESULT r = 0;
        box.GetEditWindow().OnChar(nullptr, 0x0102, w, l, r);
    }
    bren::CInputDevice owner(8);
    auto caution = thv::CCautionWindow::Create(nullptr, owner, "The game was saved.");
    for (int i = 0; i < 10; ++i) {
        box.RaiseEvent(CGuiWidget::EVENT_UPDATE);
        picture.RaiseEvent(CGuiWidget::EVENT_UPDATE);
        caution->Update();
    }

    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Back to front: the picture fills the screen, so it has to be flushed before the box and the
    // caution.
    picture.RaiseEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
    box.RaiseEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
    caution->Draw(0, 0);
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
    auto lit = [](int r, int g, int b) { return r + g + b > 40; };
    EXPECT_EQ(thvtest::CountPixels(frame, 0, 0, 640, 40, lit), 640 * 40) << "the picture covers the screen";
    thv::CGuiLabel& label = caution->GetLabel();
    RECT inner{};
    label.GetContentRect(inner);
    auto white = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_GT(thvtest::CountPixels(frame, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top, white), 40)
        << "the caution's text";
    thv::CGuiEditWindow& edit = box.GetEditWindow();
    // A strip one pixel high at the edit window's top edge. More than half of its width must be
    // gold, so a width of 200 would need at least 101 pixels.
    EXPECT_GT(thvtest::CountPixels(frame, edit.GetX(), edit.GetY(), edit.GetWidth(), 1, Gold), edit.GetWidth() / 2)
        << "the editing frame's gold top line";
    EXPECT_GT(thvtest::CountPixels(frame, edit.GetContentX(), edit.GetContentY(), 30, edit.GetContentHeight(), white), 20)
        << "the ASCII letters";
    // "Rowan " takes six columns of 6 pixels, so the Japanese text starts at 36; three letters of
    // 12 pixels fill the next 36.
    EXPECT_GT(thvtest::CountPixels(frame, edit.GetContentX() + 36, edit.GetContentY(), 36, edit.GetContentHeight(), white), 30)
        << "the Japanese letters";
}

} // namespace

namespace {

// The slot panel of a sword with a skill, a tune and a locked slot, under the logo image.
TEST_F(WidgetPixelTest, SlotPanelUnderAnImage)
{
    // The items below are built on these records, the skill and tune by pointer. Locals die in
    // reverse order, so declaring the records first keeps them alive longer than the sword.
    thv::CEquipRecord equipRecord;
    thv::CSkillRecord skill;
    thv::CTuneRecord tune;
    skill.icon = "wss_cross.tml";
    tune.icon = "t_fire.tml";
    thv::ItemRef sword(new thv::CEquipmentItem(equipRecord, 0, 0, "", "", "", "", ""));
    auto& equipment = static_cast<thv::CEquipmentItem&>(*sword);
    for (std::size_t i = 0; i < 10; ++i)
        equipment.SetSlot(i, {});
    equipment.SetSkillSlot(0, thv::ItemRef(new thv::CItem(&skill)));
    equipment.SetTuneSlot(1, thv::ItemRef(new thv::CItem(&tune)));
    equipment.SetSkillSlotState(4, 0);
    equipment.SetTuneSlotState(4, 0);
    thv::CGuiImage logo(192, 60, 256, 128, "logo.tml");
    thv::CGuiSlotPanel panel(nullptr, 186, 300, sword);
    // The cursor index runs through the skill row and then the tune row, five slots each, so tune
    // slot 1 is 5 + 1 = 6.
    panel.currentSlot = 6;
    panel.SetActive(true);
    for (int i = 0; i < 8; ++i) {
        panel.RaiseEvent(CGuiWidget::EVENT_UPDATE);
        logo.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    }
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    // The dark clear colour fails the gold, fire and red tests alike, so bare background never
    // adds to a count.
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF101018u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The logo ends at y 188 and the panel starts at 300; they don't overlap, so one flush serves
    // both.
    logo.RaiseEvent(CGuiWidget::EVENT_DRAW);
    panel.RaiseEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);

    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
    EXPECT_GT(thvtest::CountPixels(frame, 192, 60, 256, 128, Gold), 300) << "the logo's gold";
    // Slot 6 (tune slot 1) at (186 + 54 + 32, 300 + 32): the fire icon and the cursor around it.
    auto fire = [](int r, int g, int b) { return r > 0xC0 && g < 0xB0 && b < 0x40; };
    EXPECT_GT(thvtest::CountPixels(frame, 272, 332, 32, 32, fire), 20) << "the fire tune";
    // Two pixels wider than the icon on each side, to take in the cursor's frame.
    EXPECT_GT(thvtest::CountPixels(frame, 270, 330, 36, 36, Gold), 20) << "the cursor";
    auto red = [](int r, int g, int b) { return r > 0x60 && g < 0x40 && b < 0x40; };
    // Skill slot 0 is the first cell of the upper row: x is 186 + 54 = 240 and y is 300.
    EXPECT_GT(thvtest::CountPixels(frame, 240, 300, 32, 32, red), 50) << "the cross slash";
}

} // namespace
