/*
 * Checks the list that holds screen images, texts and faders in two layers, default and top: id
 * assignment, lookup, removal, texture lifetime, drawing and the actions attached to objects. The
 * fixture plugs its own id generator into the shared hook, which makes the ids predictable, and
 * unplugs it before the generator goes away. Drawing tests read back what the sprite recorder
 * collected since its last Take, either line by line or against a golden file.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/gfx/d3d8_device.h"
#include "game/ui/widgets/screen_objects.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CScreenObjectList;
using thv::ScreenObjectRef;
using uitest::SpriteRecorder;

// A fresh id source for the test: ids start at 0 whatever earlier tests made.
class ScreenObjectTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        thv::SetScreenObjectIds(&ids_);
    }
    void TearDown() override
    {
        thv::SetScreenObjectIds(nullptr);
        UiTest::TearDown();
    }
    // Gives the ids in list order, so a test can check both what is left and where a new object
    // was put.
    std::vector<std::uint16_t> Ids(const std::string& layer)
    {
        std::vector<std::uint16_t> out;
        for (const ScreenObjectRef& o : list_.GetLayer(layer))
            out.push_back(o->GetId());
        return out;
    }

    // Declared before the list and therefore destroyed after it, so objects left in the list go
    // while the generator still exists.
    bren::uniqueid_generator ids_{0, 0xFFFF};
    CScreenObjectList list_;
};

// Counts its steps and finishes itself after `steps` of them.
class CountingAction : public thv::CScreenAction {
public:
    // Needs at least 1 step: the count is lowered before it is compared with 0, so a start of 0
    // would go to -1 and miss the stop.
    explicit CountingAction(int steps) : left(steps) {}
    void Step(thv::CScreenObject& o) override
    {
        // Moves the object by 1 a step, which lets a test read the number of steps from its
        // position as well.
        ++stepped;
        o.destination.x += 1.0f;
        if (--left == 0)
            ReleaseHandle();
    }
    void OnRemove(thv::CScreenObject&) override { ++finished; }
    void AfterDraw(thv::CScreenObject&) override { ++drawn; }
    int left, stepped = 0, finished = 0, drawn = 0;
};

// Both layers draw from one generator, so an image in top and a text in default continue the same
// count. Deleting or clearing objects gives their ids back.
TEST_F(ScreenObjectTest, IdsStartAtZeroAndComeBackToTheGenerator)
{
    EXPECT_EQ(list_.LoadImage("", "white", 1, 0)->GetId(), 0);
    EXPECT_EQ(list_.LoadImage("top", "black", 1, 0)->GetId(), 1);
    EXPECT_EQ(list_.LoadText("default", "Hi", "large", false)->GetId(), 2);
    EXPECT_EQ(ids_.CountInUse(), 3u);
    EXPECT_TRUE(list_.Delete(1));
    EXPECT_FALSE(ids_.IsInUse(1));
    list_.Clear("all");
    EXPECT_EQ(ids_.CountInUse(), 0u);
}

TEST_F(ScreenObjectTest, AfterAWrapIdsStillHeldArePassedOverUntilAllAreTaken)
{
    // Both bounds are included, so four images use up 0 to 3 and the fifth request has to reuse a
    // freed id.
    bren::uniqueid_generator small(0, 3);
    thv::SetScreenObjectIds(&small);
    for (int i = 0; i < 4; ++i)
        list_.LoadImage("", "white", 1, 0);
    list_.Delete(2);
    // The counter has wrapped to 0; 0 and 1 are held (a HUD image kept all game), 2 is free.
    EXPECT_EQ(list_.LoadImage("", "white", 1, 0)->GetId(), 2);
    try {
        list_.LoadImage("top", "white", 1, 0);
        FAIL() << "every id is taken";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(e.Text().find(" uniqueid_generator::get Recursive"), std::string::npos) << e.Text();
    }
    EXPECT_TRUE(list_.GetLayer("top").empty()) << "nothing added";
    // The object that reused id 2 stands at the end: a new object is appended, not put back in the
    // old place.
    EXPECT_EQ(Ids(""), (std::vector<std::uint16_t>{0, 1, 3, 2}));
    // The objects hold ids from the local generator, so they must go before it leaves scope and
    // before the fixture's generator is put back.
    list_.Clear("");
    thv::SetScreenObjectIds(&ids_);
}

// An empty name or a lower-case d at the start means the default layer, and the other names tried
// mean top. The comparison is by address, so two names match when they give the very same list.
// Even "all" names top here, although Clear treats it as both layers.
TEST_F(ScreenObjectTest, TheFirstCharacterChoosesTheLayer)
{
    const struct {
        const char* name;
        bool top;
    } cases[] = {{"", false}, {"default", false}, {"d", false}, {"dark", false},
                 {"top", true}, {"Default", true}, {"D", true}, {"all", true}};
    for (const auto& c : cases)
        EXPECT_EQ(&list_.GetLayer(c.name), &list_.GetLayer(c.top ? "top" : "default")) << c.name;
}

TEST_F(ScreenObjectTest, FindAndDeleteSearchDefaultThenTop)
{
    const std::uint16_t low = list_.LoadImage("default", "white", 1, 0)->GetId();
    const std::uint16_t high = list_.LoadImage("top", "logo.tml", 1, 0)->GetId();
    EXPECT_EQ(list_.Find(high)->GetId(), high);
    // With high = 1 this asks for 0x10001, whose low 16 bits are 1 again.
    EXPECT_EQ(list_.Find(high + 0x10000u)->GetId(), high) << "the low 16 bits name the object";
    EXPECT_TRUE(list_.Find(77).empty());
    EXPECT_FALSE(list_.Delete(77));
    // Shows that the texture is cached while the object lives; without this the check after the
    // delete would prove nothing.
    ASSERT_FALSE(bren::FindTexture("logo.tml").empty());
    EXPECT_TRUE(list_.Delete(high));
    EXPECT_TRUE(bren::FindTexture("logo.tml").empty()) << "the unused texture is freed at once";
    EXPECT_TRUE(list_.GetLayer("top").empty());
    EXPECT_EQ(Ids("default"), (std::vector<std::uint16_t>{low}));
    EXPECT_FALSE(list_.Delete(high));
}

TEST_F(ScreenObjectTest, ATextureStillUsedElsewhereStaysInTheCache)
{
    // This sprite holds the same texture, so deleting the list's object does not remove the last
    // user.
    bren::CSprite2D kept = bren::CSprite2D::Load("logo.tml", 0, 1, 0, static_cast<D3DPOOL>(1), 1);
    const std::uint16_t id = list_.LoadImage("", "logo.tml", 1, 0)->GetId();
    EXPECT_TRUE(list_.Delete(id));
    EXPECT_FALSE(bren::FindTexture("logo.tml").empty());
}

// In the table, left is what remains in default and right what remains in top. The empty name
// clears both layers here, while in GetLayer it stands for default alone.
TEST_F(ScreenObjectTest, ClearTakesAllTheEmptyNameOrOneLayer)
{
    auto fill = [&] {
        list_.LoadImage("default", "white", 1, 0);
        list_.LoadImage("top", "black", 1, 0);
    };
    const struct {
        const char* name;
        std::size_t left;
        std::size_t right;
    } cases[] = {{"all", 0, 0}, {"", 0, 0}, {"top", 1, 0}, {"default", 0, 1}};
    for (const auto& c : cases) {
        fill();
        list_.Clear(c.name);
        EXPECT_EQ(list_.GetLayer("default").size(), c.left) << c.name;
        EXPECT_EQ(list_.GetLayer("top").size(), c.right) << c.name;
        // Empties both layers, so that the next row starts from one object in each again.
        list_.Clear("all");
    }
}

TEST_F(ScreenObjectTest, WhiteAndBlackAreSizeZeroAndLoadNoTexture)
{
    // Taken before the loads, since textures already in the cache must not affect the comparison.
    const std::size_t cached = bren::CachedTextureCount();
    ScreenObjectRef white = list_.LoadImage("", "white", 3, 2);
    ScreenObjectRef black = list_.LoadImage("", "black", 3, 2);
    EXPECT_EQ(bren::CachedTextureCount(), cached);
    for (const ScreenObjectRef& o : {white, black}) {
        EXPECT_EQ(o->destination.width, 0.0f);
        EXPECT_EQ(o->destination.height, 0.0f);
        EXPECT_EQ(o->sprite.mode, 3);
        EXPECT_EQ(o->sprite.texture.GetRecord()->name, "");
    }
    // The colour sits in the vertices with full alpha in the top byte: opaque white, then opaque
    // black. That is why no image is needed.
    EXPECT_EQ(white->sprite.vertices[2].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(black->sprite.vertices[2].diffuse, 0xFF000000u);
    ScreenObjectRef logo = list_.LoadImage("", "logo.tml", 1, 0);
    EXPECT_EQ(logo->destination.width, 256.0f);
    EXPECT_EQ(logo->destination.height, 128.0f);
}

TEST_F(ScreenObjectTest, ImagesDrawWholeOrTheirSourceRectangle)
{
    ScreenObjectRef logo = list_.LoadImage("", "logo.tml", 1, 0);
    // Half of the 256 by 128 image in both directions, so the first draw scales the whole picture
    // down.
    logo->destination = {20, 30, 128, 64};
    list_.Draw("default");
    // The second draw takes the lower left quarter of the picture, at half alpha. Drawing the
    // empty top layer adds nothing to the recording.
    logo->source = {0, 64, 128, 64};
    logo->SetColor(0x80FFFFFFu);
    list_.Draw("d");
    list_.Draw("top");
    SpriteRecorder::ExpectGolden("game/ui/widgets", "screen_images", SpriteRecorder::Take());
}

// The fader follows the device viewport of 600 by 400 at 10,20 and ignores the 1.25 scale, which
// would otherwise enlarge and move it. The expected corner is half a pixel less, 9.5,19.5, the
// usual Direct3D 8 shift that lines texels up with pixels.
TEST_F(ScreenObjectTest, AFaderCoversTheDeviceViewportUnderAScaledVirtualScreen)
{
    bren::GetScreenScale() = bren::ScreenScale{1.25f, 1.25f, 0.0f, 0.0f};
    const D3DVIEWPORT8 viewport{10, 20, 600, 400, 0.0f, 1.0f};
    ASSERT_EQ(bren::CD3D8::GetInstance().GetDevice()->SetViewport(&viewport), D3D_OK);
    ScreenObjectRef fader = list_.LoadFader("top", "black", 1, 0);
    fader->SetColor(0x80000000u);
    list_.Draw("top");
    const auto lines = SpriteRecorder::Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "tex=- dst=9.5,19.5,600,400 src=0,0,0,0 col=80000000,80000000,80000000,80000000 mode=1");
    EXPECT_EQ(bren::GetScreenScale().scaleX, 1.25f) << "the scale comes back";
}

// The shadow is black but takes its alpha from the text, 80 here. Drawing twice shows that the
// shadow's colour does not stick to the text: the second pass must look like the first.
TEST_F(ScreenObjectTest, AShadowedTextKeepsItsColourAndAlpha)
{
    ScreenObjectRef plain = list_.LoadText("", "Ab", "large", false);
    ScreenObjectRef shadowed = list_.LoadText("", "Ab", "large", true);
    shadowed->destination.x = 100;
    shadowed->SetColor(0x80FFC040u);
    EXPECT_EQ(shadowed->destination.width, 12.0f) << "measured in the large font";
    list_.Draw("");
    list_.Draw("");
    const auto lines = SpriteRecorder::Take();
    // Each pass: the plain text (two glyphs), the black shadow, the text in its own colour.
    ASSERT_EQ(lines.size(), 12u);
    // Two glyphs for each of three texts make six lines a pass, so the passes start at 0 and 6.
    // Within a pass the shadow begins at +2 and the coloured text at +4.
    for (std::size_t pass : {0u, 6u}) {
        EXPECT_NE(lines[pass].find("col=FFFFFFFF"), std::string::npos) << lines[pass];
        EXPECT_NE(lines[pass + 2].find("col=80000000"), std::string::npos) << lines[pass + 2];
        EXPECT_NE(lines[pass + 4].find("col=80FFC040"), std::string::npos) << lines[pass + 4];
    }
    SpriteRecorder::ExpectGolden("game/ui/widgets", "screen_text_shadow", {lines.begin(), lines.begin() + 6});
}

// The action stops in the second frame's update but is still drawn in that frame, hence two draws.
// The remaining frames show that it gets no further step and that OnRemove runs once.
TEST_F(ScreenObjectTest, ActionsStepUntilTheyStopThenFinishOnceAndLeave)
{
    ScreenObjectRef image = list_.LoadImage("top", "white", 1, 0);
    auto* action = new CountingAction(2);
    // Holds a reference for the whole test, because the counters are read through the raw pointer
    // after the image has let go of the action.
    bren::ref_object<thv::CScreenAction> handle(action);
    image->AddAction(handle);
    for (int frame = 0; frame < 4; ++frame) {
        list_.Update();
        list_.Draw("top");
    }
    EXPECT_EQ(action->stepped, 2);
    EXPECT_EQ(action->finished, 1);
    EXPECT_EQ(action->drawn, 2) << "drawn while in the list";
    EXPECT_TRUE(image->GetActions().empty());
    EXPECT_EQ(image->destination.x, 2.0f);
}

TEST_F(ScreenObjectTest, LoadNamedTakesTheHudImageSettings)
{
    // Starts with values other than the expected 1 and 0, so the checks below show that LoadNamed
    // sets them itself.
    bren::CSprite2D sprite(5, 3);
    sprite.LoadNamed("logo.tml");
    EXPECT_EQ(sprite.mode, 1);
    EXPECT_EQ(sprite.GetBatchKey(), 0);
    ASSERT_NE(sprite.texture.GetRecord(), nullptr);
    EXPECT_EQ(sprite.texture.GetRecord()->name, "logo.tml");
    EXPECT_EQ(sprite.texture.GetRecord()->width, 256);
    EXPECT_EQ(sprite.vertices[0].diffuse, 0xFFFFFFFFu);
}

} // namespace
