// The investment window: the gain table, level-ups up to the cap and the top level, the shop
// variables read defensively, and the states of the source selector and the item list.
#include "tests/game/ui/storage/storage_fixture.h"

#include <algorithm>

#include "framework/io/type_names.h"
#include "game/ui/hud/talk.h"
#include "game/ui/storage/invest_window.h"

namespace {

using storagetest::StorageTest;
using thv::CInvestWindow;

constexpr std::uint32_t kConfirm = 0x10;
constexpr std::uint32_t kCancel = 0x20;
constexpr std::uint32_t kRight = 0x8;

// Tune items of the sample by level.
constexpr std::uint32_t kTuneLv2 = 1011;
// The gain depends on item level minus shop level, called d below, so these three tunes reach
// different rows of the table by changing the shop level: this one on a level 4 shop is d = 0, on
// a level 7 shop d = -3.
constexpr std::uint32_t kTuneLv4 = 1021;
constexpr std::uint32_t kTuneLv10 = 1100;

class InvestTest : public StorageTest {
protected:
    // Called before OpenInvest, because the opened window already shows the level in its label and
    // has put the level variable in order.
    void SetShop(std::int32_t level, std::int32_t points, std::int32_t cap)
    {
        Hero().GetVariable("g_ShopLv").SetInt(level);
        Hero().GetVariable("g_ShopExp").SetInt(points);
        Hero().GetVariable("g_ShopLvCap").SetInt(cap);
    }
    // GetData is untyped, so the type is checked before the cast. This also proves that the window
    // has written an integer back where a test first stored a string or a float.
    std::int32_t Var(const char* name)
    {
        bren::CTypedValue& v = Hero().GetVariable(name);
        EXPECT_EQ(v.GetType(), bren::TYPE_INT) << name;
        return *static_cast<const std::int32_t*>(v.GetData());
    }
    // The fixture keeps its own reference in made, so Give can ask for the window's state later. A
    // second call replaces it, which lets the loops below start each case with a fresh window.
    CInvestWindow& OpenInvest()
    {
        made = CInvestWindow::Create(player);
        return Open(made);
    }
    // From the source selector into the list, then one gift.
    void Give()
    {
        // While items remain after a gift the window stays in the list, so a further Give needs a
        // single confirm. An extra one there would give away a second item.
        if (made->IsState(&CInvestWindow::OnSource))
            Tap(kConfirm);
        // Cleared after the step into the list, so that Sounds() afterwards holds the sound of the
        // gift alone.
        sounds.clear();
        Tap(kConfirm);
    }
    // The expected label is built from the same text entry that the window uses, so the tests do
    // not depend on its wording.
    std::string Level(std::int32_t level) { return thv::FillTextFormatArgs(Text("_ivslv"), {std::to_string(level)}); }

    bren::ref_object<CInvestWindow> made;
};

TEST(InvestGain, FollowsTheTableOfTheLevelDifferenceClamped)
{
    // The gain peaks at 200 for items 3 or 4 levels above the shop, falls off on both sides, and
    // is held at its end values: 0 from -7 down, 50 from 7 up.
    const struct {
        std::int32_t d;
        std::int32_t gain;
    } cases[] = {{-10, 0}, {-7, 0}, {-6, 10}, {-5, 30}, {-4, 50},  {-3, 60},  {-2, 80}, {-1, 90},
                 {0, 100}, {1, 120}, {2, 160}, {3, 200}, {4, 200}, {5, 160}, {6, 100}, {7, 50}, {9, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(thv::InvestmentGain(static_cast<std::uint8_t>(20 + c.d), 20), c.gain) << c.d;
    // The bytes' difference is signed: level 12 on a level-3 shop gives 50, level 0 on 10 gives 0.
    EXPECT_EQ(thv::InvestmentGain(12, 3), 50);
    // 0 - 10 must stay -10, which gives 0. Taken as an unsigned byte it would be 246 and land on
    // the upper end with 50.
    EXPECT_EQ(thv::InvestmentGain(0, 10), 0);
}

TEST_F(InvestTest, OpensFromTheScriptWithTheShopLevelAndTheSampleCurve)
{
    SetShop(3, 0, 10);
    ASSERT_EQ(Run("id = player.openinvest(g_player)"), 0) << Global("id");
    EXPECT_EQ(Global("id"), "0");
    auto* opened = dynamic_cast<CInvestWindow*>(Hud().GetCurrentWindow().get());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetLevelLabel().GetText(), Level(3));
    EXPECT_EQ(opened->GetTicker().GetText(), Text("info_invest"));
    EXPECT_EQ(opened->GetSource().GetChoices(), (std::vector<std::string>{Text("bag"), Text("depot")}));
    // One entry for each level from 0 to 99, so a level can be used directly as the index of the
    // points it needs.
    ASSERT_EQ(opened->GetThresholds().size(), 100u);
    EXPECT_EQ(opened->GetThresholds()[0], 0x7FFFFFFF) << "a level the curve lacks is never reached";
    EXPECT_LT(opened->GetThresholds()[1], 0x7FFFFFFF);
    // The comment stands right of the list, bottom-aligned, the level label 4 pixels above it.
    EXPECT_EQ(opened->GetComment().GetX(), opened->GetList().GetX() + 256);
    // The numbers 64 and 256 are the heights of comment and list. The comment therefore starts 192
    // below the top of the list, and the 32 pixel label with its gap starts at 156.
    EXPECT_EQ(opened->GetComment().GetY() + 64, opened->GetList().GetY() + 256);
    EXPECT_EQ(opened->GetLevelLabel().GetY() + 32 + 4, opened->GetComment().GetY());
}

TEST_F(InvestTest, ALevelUpAnswersWithJoyTheNoticeAndAFreshStock)
{
    SetShop(4, 0, 10);
    InBag(kTuneLv4);
    InBag(kTuneLv2);
    // A stock has to exist before the gift, or the check for no named lists at the end would prove
    // nothing.
    Hero().AddNamedList("weapons", thv::ItemListRef(new thv::CItemList()));
    CInvestWindow& w = OpenInvest();
    // The window opens with the sample curve, so the entry for the current level is replaced
    // afterwards. The level 4 tune brings exactly 100 at d = 0, which shows that reaching the
    // threshold is enough and leaves 0 points.
    w.Thresholds()[4] = 100;
    ASSERT_EQ(w.GetList().GetCount(), 2);
    // The first entry must be the level 4 tune for the numbers below to hold: the level 2 tune is
    // d = -2, gives 80 and would not raise the level.
    const std::uint32_t first = w.GetList().GetEntry(0)->GetBaseId();
    Give();
    EXPECT_EQ(Var("g_ShopLv"), 5);
    EXPECT_EQ(Var("g_ShopExp"), 0);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{26}));
    EXPECT_EQ(Hud().GetRightPortrait().GetEmotionName(), "em02");
    EXPECT_EQ(w.GetComment().GetText(), Text("ivs_4"));
    EXPECT_EQ(w.GetLevelLabel().GetText(), Level(5));
    const std::vector<std::string> notices = Notices();
    // The notice is searched for among all notices, so others shown at the same time do not
    // matter.
    EXPECT_NE(std::find(notices.begin(), notices.end(),
                        thv::FillTextFormatArgs(Text("_ivslvup"), {"5"})),
              notices.end());
    EXPECT_TRUE(Hero().GetNamedLists().empty()) << "every shop's stock is discarded";
    // The gift left the bag; the talk runs on the portrait.
    EXPECT_EQ(Hero().GetContainer(thv::kContainerItem).Count(first), 0);
    // One tune is left, which is why the window stays in the list instead of going back to the
    // source.
    EXPECT_EQ(w.GetList().GetCount(), 1);
    ASSERT_FALSE(w.GetTalkAction().empty());
    EXPECT_TRUE(w.IsState(&CInvestWindow::OnItems));
}

TEST_F(InvestTest, OneGiftMayRaiseTwoLevelsAndKeepsTheRest)
{
    SetShop(4, 0, 10);
    InBag(kTuneLv10); // d = 6: 100 points
    CInvestWindow& w = OpenInvest();
    // The 100 points are spent level by level: 100 - 30 leaves 70 at level 5, 70 - 50 leaves 20 at
    // level 6, and 20 is short of 1000, so the climb ends there.
    w.Thresholds()[4] = 30;
    w.Thresholds()[5] = 50;
    w.Thresholds()[6] = 1000;
    Give();
    EXPECT_EQ(Var("g_ShopLv"), 6);
    EXPECT_EQ(Var("g_ShopExp"), 20);
}

TEST_F(InvestTest, AtTheCapTheItemIsConsumedForNothing)
{
    // A cap of 266 is read as its low byte, 10.
    for (std::int32_t cap : {10, 266}) {
        // Below the cap this gift would be d = 0 and bring 100 points. At the cap the points stay
        // at 40, yet the tune is gone, so every round needs a new one.
        SetShop(10, 40, cap);
        InBag(kTuneLv10);
        CInvestWindow& w = OpenInvest();
        Give();
        EXPECT_EQ(Var("g_ShopLv"), 10) << cap;
        EXPECT_EQ(Var("g_ShopExp"), 40) << cap;
        EXPECT_TRUE(w.GetList().IsEmpty()) << cap;
        EXPECT_EQ(w.GetComment().GetText(), Text("ivs_0")) << cap;
        EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{47})) << cap;
    }
}

TEST_F(InvestTest, TheAnswerFollowsTheGain)
{
    // The sample curve is left in place here, so these gains have to stay below its thresholds: a
    // level-up would answer with ivs_4 and sound 26 instead.
    const struct {
        std::int32_t shop;
        std::uint32_t tune;
        const char* comment;
    } cases[] = {
        {8, kTuneLv10, "ivs_1"}, // d = 2: 160
        {4, kTuneLv4, "ivs_2"},  // d = 0: 100
        {7, kTuneLv4, "ivs_3"},  // d = -3: 60
        {12, kTuneLv2, "ivs_0"}, // d = -10: nothing
    };
    for (const auto& c : cases) {
        // The cap of 50 lies above every shop level in the table, so the ivs_0 of the last case
        // comes from the zero gain and not from the cap.
        SetShop(c.shop, 0, 50);
        InBag(c.tune);
        CInvestWindow& w = OpenInvest();
        Give();
        EXPECT_EQ(w.GetComment().GetText(), Text(c.comment)) << c.shop;
        EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{47})) << c.shop;
    }
}

TEST_F(InvestTest, VariablesOfAnotherTypeTakeTheirDefaultsAndValuesAreClamped)
{
    Hero().GetVariable("g_ShopLv").SetString("high");
    Hero().GetVariable("g_ShopExp").SetInt(50000);
    Hero().GetVariable("g_ShopLvCap").SetFloat(3.0f);
    InBag(kTuneLv2);
    CInvestWindow& w = OpenInvest();
    EXPECT_EQ(w.GetLevelLabel().GetText(), Level(1));
    EXPECT_EQ(Var("g_ShopLv"), 1);
    // With this threshold the 10120 points cannot raise the level, so the sum stays readable in
    // the variable. The tune is d = 1 here, hence the 120.
    w.Thresholds()[1] = 0x7FFFFFFF;
    Give();
    // Var also requires an integer, so by now the float has been replaced by the default cap.
    EXPECT_EQ(Var("g_ShopLvCap"), 10);
    EXPECT_EQ(Var("g_ShopLv"), 1);
    EXPECT_EQ(Var("g_ShopExp"), 10000 + 120) << "the points are clamped before the gain";

    // A level above the top is taken as 99.
    SetShop(150, 0, 255);
    InBag(kTuneLv2);
    OpenInvest();
    Give();
    EXPECT_EQ(Var("g_ShopLv"), 99);
}

TEST_F(InvestTest, TheLevelStopsAtTheTopWithThePointsKept)
{
    // The tune is d = -96 and brings nothing, so the level-up is paid from the stored points: 500
    // - 100 leaves 400.
    SetShop(98, 500, 255);
    InBag(kTuneLv2);
    CInvestWindow& w = OpenInvest();
    w.Thresholds()[98] = 100;
    // The remaining 400 would cover this threshold as well, so it is the top level that ends the
    // climb, not a lack of points.
    w.Thresholds()[99] = 100;
    Give();
    EXPECT_EQ(Var("g_ShopLv"), 99);
    EXPECT_EQ(Var("g_ShopExp"), 400);
}

TEST_F(InvestTest, TheLastItemReturnsToTheSourceAndCancelEndsTheTalk)
{
    SetShop(1, 0, 10);
    InBag(kTuneLv2);
    CInvestWindow& w = OpenInvest();
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CInvestWindow::OnItems));
    EXPECT_TRUE(w.GetList().IsActive());
    // This gives the only tune away. With nothing left to choose, the focus goes back to the
    // source selector.
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CInvestWindow::OnSource));
    EXPECT_TRUE(w.GetSource().IsActive());
    EXPECT_FALSE(w.GetList().IsActive());
    // An empty list refuses.
    sounds.clear();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25}));

    InBag(kTuneLv2);
    InBag(kTuneLv2, 9);
    // The items were added behind the window's back, so the list has to be built again before it
    // offers them.
    w.RefreshList();
    Tap(kConfirm);
    Tap(kConfirm);
    // The window drops its reference when the talk ends. This one keeps the action alive so that
    // its release can still be checked.
    const thv::BustActionRef talk = w.GetTalkAction();
    ASSERT_FALSE(talk.empty());
    EXPECT_FALSE(talk->IsReleased());
    sounds.clear();
    Tap(kCancel);
    EXPECT_TRUE(talk->IsReleased()) << "the talk ends at once";
    EXPECT_TRUE(w.GetTalkAction().empty());
    EXPECT_TRUE(w.IsState(&CInvestWindow::OnSource));
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{3}));
    // Cancel at the source closes the window after the fade.
    Tap(kCancel);
    // The window is not finished on the press itself, so the frames of the fade have to pass
    // first.
    Frames(6);
    EXPECT_TRUE(w.IsFinished());
}

TEST_F(InvestTest, TheDepotSourceGivesFromTheTuneShelf)
{
    SetShop(4, 0, 10);
    // This tune stays in the bag as a control: its count must still be 1 after the gift, which
    // proves that the item came from the depot.
    InBag(kTuneLv2);
    const thv::ItemRef stored = InDepot(kTuneLv4);
    InDepot(3001); // a sword stays out of the list
    CInvestWindow& w = OpenInvest();
    Tap(kRight);
    EXPECT_EQ(w.GetSource().index, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4}));
    ASSERT_EQ(w.GetList().GetCount(), 1);
    // The entry is compared by pointer: the list holds the stored item itself and not a copy.
    EXPECT_EQ(w.GetList().GetEntry(0).get(), stored.get());
    Give();
    EXPECT_EQ(Hero().GetContainer(thv::kContainerDepot).Count(kTuneLv4), 0);
    EXPECT_EQ(Hero().GetContainer(thv::kContainerItem).Count(kTuneLv2), 1);
    EXPECT_EQ(Var("g_ShopExp"), 100);
}

} // namespace
