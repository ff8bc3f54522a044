/*
 * Checks the slot panel, the frame skin and single images by raising widget events by hand and
 * comparing the sprites that drawing leaves in SpriteRecorder. The slot panel tests share a
 * fixture whose sword supplies the item and state of each slot, and a change to the sword reaches
 * the icons at the next EVENT_UPDATE. Take empties the recorder, so the sprites of one drawing
 * have to be taken before the next is counted. The image fade tests go through Run, which updates
 * and then draws in each frame, because the fade event depends on both.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/gfx/d3d8_device.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/ui/widgets/gui_images.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiImage;
using thv::CGuiSlotPanel;
using thv::CGuiWidget;
using thv::ItemRef;
using uitest::SpriteRecorder;

struct Counter {
    int n = 0;
    void Hit() { ++n; }
};

// An open slot has a texture record with an empty name, so "?" keeps the case of no record at all
// apart from it.
std::string ImageName(const thv::CGuiSlotIcon& icon)
{
    const bren::CTextureRecord* record = icon.image.texture.GetRecord();
    return record ? record->name : "?";
}

// A sword with the first skill and tune slots filled, skill slot 1 locked, the rest open.
class SlotPanelTest : public uitest::UiTest {
protected:
    // All ten slots are cleared first and then filled. Skill slots are panel slots 0 to 4 and tune
    // slots 5 to 9, so tune slot 0 appears as icon 5.
    void SetUp() override
    {
        UiTest::SetUp();
        equipRecord_.name = "Bronze Sword";
        skillRecord_.icon = "wss_cross.tml";
        tuneRecord_.icon = "t_fire.tml";
        sword_ = ItemRef(new thv::CEquipmentItem(equipRecord_, 0, 0, "", "", "", "", ""));
        for (std::size_t i = 0; i < 10; ++i)
            Sword().SetSlot(i, {});
        Sword().SetSkillSlot(0, NewSkill());
        Sword().SetTuneSlot(0, ItemRef(new thv::CItem(&tuneRecord_)));
        Sword().SetSkillSlotState(1, 0);
    }
    // The cast holds because SetUp puts a CEquipmentItem into sword_ and no test replaces it.
    thv::CEquipmentItem& Sword() { return static_cast<thv::CEquipmentItem&>(*sword_); }
    // Each call makes a new object on the same record, so two results share an icon name but
    // differ in identity. The reload test depends on that.
    ItemRef NewSkill() { return ItemRef(new thv::CItem(&skillRecord_)); }

    thv::CEquipRecord equipRecord_;
    thv::CSkillRecord skillRecord_;
    thv::CTuneRecord tuneRecord_;
    // Declared after the records so that it is destroyed before them: the items are built from the
    // addresses of those records.
    ItemRef sword_;
};

TEST_F(SlotPanelTest, TheCursorStopsAtTheEdgesAndReportsOnlyRealMoves)
{
    CGuiSlotPanel panel(nullptr, 0, 0, sword_);
    EXPECT_EQ(panel.GetWidth(), 268);
    EXPECT_EQ(panel.GetHeight(), 64);
    Counter moved;
    panel.AddHandler(CGuiSlotPanel::EVENT_SLOT_CHANGED, &moved, &Counter::Hit);
    // The slots form two rows of five. Event 500 moves up, 501 down, 502 left and 503 right, so 7
    // goes to 2 and 2 goes to 7. A row end does not wrap: 4 with 503 stays at 4 and does not go on
    // to 5, and 5 with 502 stays at 5.
    const struct {
        std::int32_t from;
        std::int32_t event;
        std::int32_t to;
    } cases[] = {{2, 500, 2}, {7, 500, 2}, {2, 501, 7}, {7, 501, 7}, {0, 502, 0}, {5, 502, 5},
                 {3, 502, 2}, {4, 503, 4}, {9, 503, 9}, {5, 503, 6}, {4, 501, 9}};
    for (const auto& c : cases) {
        panel.currentSlot = c.from;
        // Read after currentSlot is set directly, so the difference counts only what the event
        // itself raised.
        const int before = moved.n;
        panel.RaiseEvent(c.event);
        EXPECT_EQ(panel.currentSlot, c.to) << c.from << " " << c.event;
        EXPECT_EQ(moved.n - before, c.to != c.from ? 1 : 0) << c.from << " " << c.event;
    }
}

TEST_F(SlotPanelTest, IconsFollowTheSlotsAndReloadOnlyOnAnItemChange)
{
    CGuiSlotPanel panel(nullptr, 0, 0, sword_);
    EXPECT_EQ(ImageName(panel.GetIcon(0)), "wss_cross.tml");
    EXPECT_EQ(ImageName(panel.GetIcon(1)), "lock.tml");
    EXPECT_EQ(ImageName(panel.GetIcon(2)), "") << "an open slot shows nothing";
    EXPECT_EQ(ImageName(panel.GetIcon(5)), "t_fire.tml");
    EXPECT_EQ(panel.GetIcon(0).state, 2);
    EXPECT_EQ(panel.GetIcon(1).state, 0);

    // A mark on the image survives a refresh unless the image is loaded again.
    panel.GetIcon(0).image.SetColor(0x80123456u, -1);
    panel.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_EQ(panel.GetIcon(0).image.vertices[0].diffuse, 0x80123456u) << "same item, no reload";
    Sword().SetSkillSlot(0, Sword().SkillSlotAt(0));
    panel.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_EQ(panel.GetIcon(0).image.vertices[0].diffuse, 0x80123456u) << "the same item put back";
    // The new item has the same icon name as the old one, so the reload is decided by the item
    // object and not by the picture.
    Sword().SetSkillSlot(0, NewSkill());
    panel.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_EQ(panel.GetIcon(0).image.vertices[0].diffuse, 0x80FFFFFFu) << "a new item: loaded, alpha kept";
    EXPECT_EQ(panel.GetIcon(0).item.pointer(), Sword().SkillSlotAt(0).pointer());

    Sword().SetSkillSlotState(0, 0);
    panel.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_EQ(ImageName(panel.GetIcon(0)), "lock.tml") << "locked at once";
    // The lock picture replaces the item's icon, and the icon also lets go of its item reference.
    EXPECT_TRUE(panel.GetIcon(0).item.empty());
}

TEST_F(SlotPanelTest, SlotReadsAndInformationLines)
{
    CGuiSlotPanel panel(nullptr, 0, 0, sword_);
    EXPECT_EQ(panel.GetSlotItem(0).pointer(), Sword().SkillSlotAt(0).pointer());
    EXPECT_EQ(panel.GetSlotState(1), 0);
    panel.currentSlot = 5;
    // Index -1 means the current slot, here 5, which is tune slot 5 - 5 = 0.
    EXPECT_EQ(panel.GetSlotItem(-1).pointer(), Sword().TuneSlotAt(0).pointer());
    thv::CItemInfoLine* line = panel.GetInfoLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetKind(), thv::CItemInfoLine::TUNE_SLOT);
    // The line draws the slot item's page: its name first.
    uitest::SpriteRecorder::RecordTexts();
    line->Draw(10, 20, 255);
    const std::vector<std::string> texts = uitest::SpriteRecorder::TakeTexts();
    uitest::SpriteRecorder::RecordTexts(false);
    uitest::SpriteRecorder::Take();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "x=10 y=20 col=FFFFFF a=255 text=" + Sword().TuneSlotAt(0)->GetName());
    panel.currentSlot = 0;
    line = panel.GetInfoLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetKind(), thv::CItemInfoLine::SKILL_SLOT);
    EXPECT_EQ(line->GetItem().pointer(), Sword().SkillSlotAt(0).pointer());
    panel.currentSlot = 2;
    EXPECT_EQ(panel.GetInfoLine(), nullptr) << "an empty slot";

    // Without equipment the icons turn to locks at once, with no update event. The information
    // line is then null, while reading a slot's item or state throws, so callers need equipment
    // before they ask for either.
    panel.SetEquipment({});
    for (std::int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(ImageName(panel.GetIcon(i)), "lock.tml") << i;
    EXPECT_EQ(panel.GetInfoLine(), nullptr);
    EXPECT_THROW(panel.GetSlotItem(0), bren::Common::CNullPointerException);
    EXPECT_THROW(panel.GetSlotState(0), bren::Common::CNullPointerException);
}

TEST_F(SlotPanelTest, DrawsReliefHolesIconsAndTheSpinningCursorWhileActive)
{
    CGuiSlotPanel panel(nullptr, 100, 200, sword_);
    // Slot 6 is open and empty. The cursor is drawn there all the same, and the three icons are
    // the skill in 0, the lock in 1 and the tune in 5.
    panel.currentSlot = 6;
    panel.SetActive(true);
    for (int i = 0; i < 10; ++i)
        panel.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    // Each update turns the cursor by 1/45 of a full circle, so ten updates give 80 degrees, about
    // 1.396 radians.
    EXPECT_FLOAT_EQ(panel.GetCursorAngle(), 6.2831855f * 10.0f / 45.0f);
    panel.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 2u + 10u + 3u + 1u) << "two halves, ten holes, three icons, the cursor";
    EXPECT_EQ(lines.back().rfind("tex=cur.tml", 0), 0u);
    EXPECT_NE(lines.back().find("mode=3"), std::string::npos);
    SpriteRecorder::ExpectGolden("game/ui/widgets", "slot_panel", lines);
    panel.SetActive(false);
    panel.RaiseEvent(CGuiWidget::EVENT_DRAW);
    EXPECT_EQ(SpriteRecorder::Take().size(), 15u) << "no cursor while inactive";
    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
}

TEST_F(SlotPanelTest, TheCursorFadesThroughGrey)
{
    CGuiSlotPanel panel(nullptr, 0, 0, sword_);
    panel.SetActive(true);
    panel.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    panel.SetAlpha(128);
    panel.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    // An alpha of 128 is 0x80. The panel carries it in the alpha byte over white, while the cursor
    // keeps alpha FF and darkens its red, green and blue to 80 instead.
    EXPECT_NE(lines.front().find("col=80FFFFFF"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("col=FF808080"), std::string::npos) << lines.back();
}

// ---------------------------------------------------------------------------------------------

class FrameSkinTest : public uitest::UiTest {};

TEST_F(FrameSkinTest, TheHalfSideIsDrawnAndMeasuredAtHalfThickness)
{
    // A full border is 8 thick. Value 2 halves the top and 3 the bottom, while 0 halves neither,
    // which gives heights of 30 + 4 + 8 = 42 in the first two cases and 46 in the last.
    const struct {
        std::uint8_t half;
        std::int32_t top;
        std::int32_t bottom;
        const char* golden;
    } cases[] = {{2, 4, 8, "frame_skin_top"}, {3, 8, 4, "frame_skin_bottom"}, {0, 8, 8, nullptr}};
    for (const auto& c : cases) {
        CGuiWidget panel(0, 0, 0, 0, bren::ref_object<bren::CGuiLayout>(new bren::CGuiSkinCenter("wnd00", 0, 0, 0, 0)),
                         bren::ref_object<bren::CGuiFrame>(new thv::CGuiFrameSkin(c.half, "wnd00")));
        panel.SetPosition(40, 60);
        panel.SetContentSize(100, 30);
        EXPECT_EQ(panel.TopBorder(), c.top) << int(c.half);
        EXPECT_EQ(panel.BottomBorder(), c.bottom) << int(c.half);
        EXPECT_EQ(panel.GetHeight(), 30 + c.top + c.bottom) << int(c.half);
        EXPECT_EQ(panel.LeftBorder(), 8);
        panel.Draw();
        const auto lines = SpriteRecorder::Take();
        // The count is the same in all three cases: a halved side is drawn thinner, not left out.
        ASSERT_EQ(lines.size(), 9u);
        // The case with no halved side has no golden file, so only its sizes and sprite count are
        // checked.
        if (c.golden)
            SpriteRecorder::ExpectGolden("game/ui/widgets", c.golden, lines);
    }
}

// ---------------------------------------------------------------------------------------------

class GuiImageTest : public uitest::UiTest {
protected:
    // Frames of update then draw; the frame numbers (from 1) in which event 200 arrived.
    static std::vector<int> Run(CGuiImage& image, int frames, std::vector<std::string>* drawn = nullptr)
    {
        Counter done;
        image.AddHandler(CGuiImage::EVENT_FADE_DONE, &done, &Counter::Hit);
        std::vector<int> at;
        for (int f = 1; f <= frames; ++f) {
            // Read before the update and compared before the draw, so a frame is listed only when
            // the event came from its update.
            const int before = done.n;
            image.RaiseEvent(CGuiWidget::EVENT_UPDATE);
            if (done.n != before)
                at.push_back(f);
            image.RaiseEvent(CGuiWidget::EVENT_DRAW);
            // Taken even when the caller wants no sprites, so that the recorder does not fill up
            // across frames.
            const auto lines = SpriteRecorder::Take();
            if (drawn)
                drawn->insert(drawn->end(), lines.begin(), lines.end());
        }
        // The handler points at the local counter, so it has to go before this function returns.
        // It also lets a test call Run again on the same image.
        image.RemoveHandler(CGuiImage::EVENT_FADE_DONE);
        return at;
    }
};

TEST_F(GuiImageTest, StartsActiveAtFullStrength)
{
    CGuiImage image(10, 20, 64, 32, "logo.tml");
    EXPECT_TRUE(image.IsActive());
    EXPECT_EQ(image.GetDrawAlpha(), 255);
    EXPECT_EQ(image.GetX(), 10);
    EXPECT_EQ(image.GetWidth(), 64);
    image.RaiseEvent(CGuiWidget::EVENT_DRAW);
    // The corner 10,20 is drawn at 9.5,19.5: the half pixel lines texels up with screen pixels in
    // Direct3D 8.
    EXPECT_EQ(SpriteRecorder::Take(),
              (std::vector<std::string>{
                  "tex=logo.tml dst=9.5,19.5,64,32 src=0,0,256,128 col=FFFFFFFF,FFFFFFFF,FFFFFFFF,FFFFFFFF mode=1"}));
    image.SetAlpha(64);
    // 64 is 0x40, held in the top byte of the vertex colour.
    EXPECT_EQ(image.GetSprite().vertices[3].diffuse, 0x40FFFFFFu);
}

TEST_F(GuiImageTest, EventTwoHundredFollowsTheFirstDrawingAfterTheFade)
{
    CGuiImage image(0, 0, 64, 32, "logo.tml");
    image.FadeColor(0xFFFF8000u, 0, 255, 4);
    EXPECT_EQ(image.GetFadeFlags(), CGuiImage::FADING);
    std::vector<std::string> drawn;
    // With a length of 4 the event arrives in the update of frame 6. The end of the fade is not
    // enough: the image has to be drawn once in its final state, and the update after that drawing
    // raises the event.
    EXPECT_EQ(Run(image, 12, &drawn), (std::vector<int>{6}));
    EXPECT_EQ(image.GetFadeFlags(), 0);
    ASSERT_FALSE(drawn.empty());
    // The fade ends at alpha 255 and leaves the given colour alone, hence FF in front of FF8000.
    EXPECT_NE(drawn.back().find("col=FFFF8000"), std::string::npos) << drawn.back();
}

TEST_F(GuiImageTest, FadedToZeroItDrawsNothingButStillReportsOnce)
{
    CGuiImage image(0, 0, 64, 32, "logo.tml");
    image.FadeColor(0xFFFFFFFFu, 255, 0, 4);
    std::vector<std::string> drawn;
    // The frame is the same as for a fade up to 255, so a draw event at alpha 0 counts as a
    // drawing although it records no sprite.
    EXPECT_EQ(Run(image, 12, &drawn), (std::vector<int>{6}));
    EXPECT_LT(drawn.size(), 5u) << "nothing once the alpha is 0";
    EXPECT_EQ(image.GetSprite().vertices[0].diffuse >> 24, 0u);
}

TEST_F(GuiImageTest, HiddenMidFadeItReportsOnlyAfterBeingDrawnAgain)
{
    CGuiImage image(0, 0, 64, 32, "logo.tml");
    image.FadeColor(0xFFFFFFFFu, 0, 255, 4);
    Run(image, 2);
    image.SetShown(false);
    // The fade is ended by force while the image is hidden. Draw events that reach a hidden image
    // do not count as drawings, so the report stays pending through the next ten frames.
    image.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    EXPECT_TRUE(Run(image, 10).empty());
    image.SetShown(true);
    EXPECT_EQ(Run(image, 5), (std::vector<int>{2})) << "drawn in the first frame, reported in the next";
    EXPECT_TRUE(Run(image, 5).empty()) << "once";
}

TEST_F(GuiImageTest, APictureCoversTheDeviceViewportInRealPixels)
{
    // A scale and an offset are set so that the test can tell them apart from real pixels: the
    // picture must come out at the viewport's own 10,20 and 600 by 400, neither multiplied by 1.25
    // nor moved by 8.
    bren::GetScreenScale() = bren::ScreenScale{1.25f, 1.25f, 8.0f, 0.0f};
    const D3DVIEWPORT8 viewport{10, 20, 600, 400, 0.0f, 1.0f};
    ASSERT_EQ(bren::CD3D8::GetInstance().GetDevice()->SetViewport(&viewport), D3D_OK);
    thv::CGuiPicture picture("userselect_bg.tml");
    picture.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("tex=userselect_bg.tml dst=9.5,19.5,600,400 ", 0), 0u) << lines[0];
    // The screen scale is shared by other widgets, so drawing the picture must leave it as it was.
    EXPECT_EQ(bren::GetScreenScale().offsetX, 8.0f);
}

} // namespace
