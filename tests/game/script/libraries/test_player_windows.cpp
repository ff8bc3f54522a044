// The window openers and storage functions of the "player" library on the started sample: what
// each opener reads, in which order the window gets it, the id it answers with the window made
// current on the player's display; the storage checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/storage_limits.h"
#include "game/ui/hud/hud.h"
#include "game/ui/info_windows/quest_board_window.h"
#include "game/ui/info_windows/waypoint_window.h"
#include "game/ui/jobs/job_windows.h"
#include "game/ui/jobs/shift_window.h"
#include "game/ui/online/arena_list_window.h"
#include "game/ui/online/select_mob_core_window.h"
#include "game/ui/shop/shop_window.h"
#include "game/ui/storage/depot_window.h"
#include "game/ui/storage/invest_window.h"
#include "game/ui/storage/mob_core_window.h"
#include "game/ui/widgets/widget.h"
#include "game/ui/windows/modal_window.h"
#include "game/ui/windows/script_window.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/online/online_fixture.h"
#include "tests/game/script/libraries/player_lib_test.h"
#include "tests/game/ui/shop/shop_fixture.h"

namespace {

// The shop tests' player (one hero, the first, with its bags) and a second hero.
class PlayerWindowsTest : public shoptest::ShopTest {
protected:
    // The base set-up must run first, because the second hero is built on the player it prepares.
    // The tests reach the two heroes by their ids, 1 and 2.
    void SetUp() override
    {
        ShopTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to
        // dereference FindHero(2) without that hero.
        ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 2))));
    }

    // The call's results as text ("error ..." for a raised error), in a fresh state.
    std::string Run(const std::string& source) { return playerlibtest::Run({{"g_player", &player}}, source); }
    thv::WindowRef Current() { return player.GetHud()->GetCurrentWindow(); }
    template <class Window>
    Window* CurrentAs()
    {
        // The cast gives null when no window is current or when it is of another type, so callers
        // assert on the result before using it. Another opener call changes the current window, so
        // the pointer has to be fetched again after each one.
        return dynamic_cast<Window*>(Current().get());
    }
    // n copies of an item on the shelf of its kind and type.
    static void Fill(thv::CItemListBase& container, std::uint8_t kind, std::uint8_t type, int n)
    {
        thv::ItemRef item;
        // Only two base items are used: 3001 for equipment, 1 for every other kind, mob cores and
        // combos included. The shelf is chosen by the kind and type passed in, not by the item.
        thv::CreateItem(item, kind == thv::ITEM_EQUIP ? 3001 : 1, 7);
        // This leaves Fill only; the calling test carries on with its shelf unfilled, though it is
        // marked as failed.
        ASSERT_TRUE(item);
        // Entries are added to what the shelf already holds. Filling to a limit and then calling
        // again with 1 therefore puts the shelf exactly one over.
        for (int i = 0; i < n; ++i)
            container.Shelf(kind, type)->Append(item);
    }
    // The hero is not checked for null, so only ids 1 and 2 may be passed. This is the container
    // that checkdepot weighs and getDepots looks into.
    thv::CItemListBase& Depot(std::int32_t hero) { return player.FindHero(hero)->GetContainer(0x40); }
    // This store belongs to the player and not to one hero, so an overfull one makes checkdepot
    // fail for hero 2 as well.
    thv::CItemListBase& Combos() { return *player.GetItemStore("rgcmb", false); }
};

// Accepts digits only. An empty answer, a minus sign or the "error ..." text of a raised error all
// fail, so one check covers both "an id came back" and "nothing was raised".
bool IsNumber(const std::string& result) { return !result.empty() && result.find_first_not_of("0123456789") == std::string::npos; }

// Each opener is called twice: with the player it answers an id and its window is current; with
// nil it raises nothing, answers nothing and logs a line that is the same for all of them.
TEST_F(PlayerWindowsTest, WindowsWithoutArgumentsBecomeCurrentUnderTheirIds)
{
    // The lambdas capture nothing and so convert to plain function pointers. One that captured a
    // variable would not fit this table.
    const struct {
        const char* name;
        bool (*is)(thv::CWindowTask*);
    } cases[] = {
        {"openjobskill", [](thv::CWindowTask* w) { return dynamic_cast<thv::CJobSkillWindow*>(w) != nullptr; }},
        {"openjobchange", [](thv::CWindowTask* w) { return dynamic_cast<thv::CJobChangeWindow*>(w) != nullptr; }},
        {"openquest", [](thv::CWindowTask* w) { return dynamic_cast<thv::CQuestBoardWindow*>(w) != nullptr; }},
        {"openinvest", [](thv::CWindowTask* w) { return dynamic_cast<thv::CInvestWindow*>(w) != nullptr; }},
        {"openpassive", [](thv::CWindowTask* w) { return dynamic_cast<thv::CPassiveWindow*>(w) != nullptr; }},
        {"openeditmobcore", [](thv::CWindowTask* w) { return dynamic_cast<thv::CMobCoreEditWindow*>(w) != nullptr; }},
        {"openshiftinfo", [](thv::CWindowTask* w) { return dynamic_cast<thv::CShiftInfoWindow*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        const std::string id = Run(std::string("player.") + c.name + "(g_player)");
        EXPECT_TRUE(IsNumber(id)) << c.name << ": " << id;
        EXPECT_TRUE(c.is(Current().get())) << c.name;
        // The capture starts after the good call and is made anew for each opener, so the text
        // compared below is exactly the one line of the nil call.
        thvtest::ScriptLogCapture log;
        EXPECT_EQ(Run(std::string("player.") + c.name + "(nil)"), "") << c.name;
        EXPECT_EQ(log.Text(), "Failedl:open 1\n") << c.name;
    }
    // Two windows of one script have ids of their own.
    EXPECT_EQ(Run("(player.openquest(g_player) ~= player.openinvest(g_player))"), "true");
}

TEST_F(PlayerWindowsTest, TheCautionTakesItsTextSkinAndLayerAndACopyOfThePlayersDevice)
{
    EXPECT_TRUE(IsNumber(Run("player.opencaution(g_player, 'The gate is shut.')")));
    auto* caution = CurrentAs<thv::CCautionWindow>();
    ASSERT_NE(caution, nullptr);
    EXPECT_EQ(caution->GetLabel().GetText(), "The gate is shut.");
    // With the layer left out the window gets 2147483647, the largest signed 32-bit value; the
    // second call passes 5 and gets 5.
    EXPECT_EQ(caution->GetLayer(), 2147483647);
    EXPECT_EQ(caution->GetOwner(), static_cast<void*>(&player));
    EXPECT_NE(&caution->GetInput(), &player.GetInputDevice()) << "a copy, the player's own is not touched";

    EXPECT_TRUE(IsNumber(Run("player.opencaution(g_player, 'Saved.', 'wnd03', 5)")));
    // The second call made another window current, so the pointer is fetched again instead of
    // reusing the first caution's.
    caution = CurrentAs<thv::CCautionWindow>();
    ASSERT_NE(caution, nullptr);
    EXPECT_EQ(caution->GetLayer(), 5);
    EXPECT_EQ(caution->GetLabel().GetText(), "Saved.");

    // The number in an error is the place of the bad argument, counting g_player as 1: text 2,
    // skin 3, layer 4. The 5 is refused as text although Lua itself would convert a number to a
    // string.
    const std::pair<const char*, const char*> wrong[] = {
        {"player.opencaution(g_player, 5)", "error Failedl:opencaution 2"},
        {"player.opencaution(g_player, 'x', {})", "error Failedl:opencaution 3"},
        {"player.opencaution(g_player, 'x', 'wnd00', 'top')", "error Failedl:opencaution 4"},
    };
    for (const auto& [call, error] : wrong)
        EXPECT_EQ(Run(call), error) << call;
}

TEST_F(PlayerWindowsTest, TheDepotAndWaypointOpenersHandOverTheirArgumentsInOrder)
{
    EXPECT_TRUE(IsNumber(Run("player.opendepot(g_player)")));
    auto* depot = CurrentAs<thv::CDepotWindow>();
    ASSERT_NE(depot, nullptr);
    // With both texts left out all three flags are on, the capacity line included; the call with
    // empty texts below differs in that line alone.
    EXPECT_TRUE(depot->MayStore() && depot->MayTake() && depot->ShowsCapacity());
    EXPECT_EQ(depot->GetLevelLimit(), 255);
    EXPECT_EQ(depot->GetNamedDepot(), nullptr) << "the hero's own depot";
    // Empty texts keep the window's own defaults: storing and taking, no capacity line.
    EXPECT_TRUE(IsNumber(Run("player.opendepot(g_player, '', '')")));
    depot = CurrentAs<thv::CDepotWindow>();
    ASSERT_NE(depot, nullptr);
    EXPECT_TRUE(depot->MayStore() && depot->MayTake());
    EXPECT_FALSE(depot->ShowsCapacity());

    // The fourth argument counts only when it is the last of four: 2 becomes the current id, and
    // 'two' raises the error checked after the loop. With a fifth argument behind it the same
    // 'two' is passed over and the id stays -1.
    const struct {
        const char* call;
        std::int32_t current;
    } ways[] = {
        {"player.openway(g_player, 'l_Map', 'l_Entry')", -1},
        {"player.openway(g_player, 'l_Map', 'l_Entry', 2)", 2},
        {"player.openway(g_player, 'l_Map', 'l_Entry', 'two', 5)", -1},
    };
    for (const auto& w : ways) {
        EXPECT_TRUE(IsNumber(Run(w.call))) << w.call;
        auto* way = CurrentAs<thv::CWaypointWindow>();
        ASSERT_NE(way, nullptr) << w.call;
        // The window is given the names of the two variables, not their values; nothing in this
        // test sets variables of those names.
        EXPECT_EQ(way->GetMapVariable(), "l_Map");
        EXPECT_EQ(way->GetEntryVariable(), "l_Entry");
        EXPECT_EQ(way->GetCurrentId(), w.current) << w.call;
    }
    EXPECT_EQ(Run("player.openway(g_player, 'l_Map', 'l_Entry', 'two')"), "error Failedl:openway 4");
}

TEST_F(PlayerWindowsTest, TheArenaAndMobCoreOpenersCheckTheirArguments)
{
    // Taken ahead of the failing calls, so that one comparison further down shows that neither
    // they nor the field editor changed the current window.
    const thv::WindowRef before = Current();
    // A missing argument is reported at the place where it should stand: the text 'a' at 5 needs a
    // partner, so the error names 6. In the long arena call 'v1' stands at 4, which puts 'v6' at
    // 9, the place refused.
    const std::pair<const char*, const char*> wrong[] = {
        {"player.openselectmobcore(g_player, 1, 2, 'x', 'a', 'b')", "error Failedl:openselectmobcore 4"},
        {"player.openselectmobcore(g_player, 1, 2, 3, 'a')", "error Failedl:openselectmobcore 6"},
        {"player.openselectmobcore(g_player, 1, 2, 3, 'a', 'b', 7)", "error Failedl:openselectmobcore 7"},
        {"player.openarenalist(g_player, 'a')", "error Failedl:openarenalist 3"},
        {"player.openarenalist(g_player, 'a', 'b', 'c', 4)", "error Failedl:openarenalist 5"},
        {"player.openarenalist(g_player, 'a', 'b', 'v1', 'v2', 'v3', 'v4', 'v5', 'v6')",
         "error Failedl:openarenalist 9"},
        {"player.openrgc(g_player, 1)", "error Failedl:openrgc 2"},
    };
    for (const auto& [call, error] : wrong)
        EXPECT_EQ(Run(call), error) << call;

    // The field editor only checks its player.
    EXPECT_EQ(Run("player.openeditfield(g_player)"), "");
    // Started after the good call, so the log holds only the line for the bad player. That call
    // logs and answers nothing, where the openers above raise an error.
    thvtest::ScriptLogCapture log;
    EXPECT_EQ(Run("player.openeditfield(3)"), "");
    EXPECT_EQ(log.Text(), "Failedl:openeditfield 1\n");
    EXPECT_EQ(Current().get(), before.get());

    // The arena list opens with its mode and kind; its request goes to a port nothing serves.
    onlinetest::UseMainServer("127.0.0.1:" + std::to_string(thvtest::UnusedLoopbackPort()));
    // The first row spells out its tuple type, which fixes the type for the second row of bare
    // braces. 'result' comes back unchanged with the check off, while 'challenge' is expected as
    // "entry" with the check on.
    for (const auto& [call, from, check] :
         {std::tuple<const char*, const char*, bool>{"player.openarenalist(g_player, 'duel', 'result', 'a')", "result", false},
          {"player.openarenalist(g_player, 'team', 'challenge')", "entry", true}}) {
        EXPECT_TRUE(IsNumber(Run(call))) << call;
        auto* list = CurrentAs<thv::CArenaListWindow>();
        ASSERT_NE(list, nullptr) << call;
        EXPECT_EQ(list->GetFrom(), from) << call;
        EXPECT_EQ(list->IsCheck(), check) << call;
    }
    // The display is handed an empty reference first and the requests are ended second, before the
    // mob-core part opens windows of its own.
    player.GetHud()->OpenWindow(thv::WindowRef());
    onlinetest::EndRequests();

    // The mob-core selection opens: three line-ups with a level variable, one without.
    for (const auto& [call, lineUps] : {std::pair<const char*, std::size_t>{"player.openselectmobcore(g_player, 0, 9, 2, 'a', 'b')", 1},
                                        {"player.openselectmobcore(g_player, 0, 9, 2, 'a', '', 'c', 'd')", 3}}) {
        EXPECT_TRUE(IsNumber(Run(call))) << call;
        auto* select = CurrentAs<thv::CSelectMobCoreWindow>();
        ASSERT_NE(select, nullptr) << call;
        // The count is not one line-up for each pair of texts: two texts after the numbers give 1,
        // four give 3.
        EXPECT_EQ(select->GetLineUpCount(), lineUps) << call;
    }
}

TEST_F(PlayerWindowsTest, IsItemEmptyAsksTheNamedStore)
{
    EXPECT_EQ(Run("player.isItemEmpty(g_player, 'chest')"), "true");
    Fill(*player.GetItemStore("chest", false), thv::ITEM_NORMAL, 0xFF, 1);
    EXPECT_EQ(Run("player.isItemEmpty(g_player, 'chest')"), "false");
    // The store's name must be a real string; a number is refused rather than converted.
    EXPECT_EQ(Run("player.isItemEmpty(g_player, 5)"), "error Failedl:isItemEmpty 2");
}

// The steps follow the order of the check: first the hero lookup with empty stores, then the
// combos at and over their limit, then each kind of depot shelf. A store at its limit passes, one
// entry more fails.
TEST_F(PlayerWindowsTest, CheckDepotWeighsTheCombosFirstThenEveryShelfOfTheHerosDepot)
{
    EXPECT_EQ(Run("player.checkdepot(g_player)"), "true");
    EXPECT_EQ(Run("player.checkdepot(g_player, 99)"), "false") << "a hero the player lacks";
    EXPECT_EQ(Run("player.checkdepot(g_player, 2)"), "true");

    // Combos at their limit pass; with the flag the answer comes before the hero is looked up.
    Fill(Combos(), thv::ITEM_RGCOMBO, 0xFF, 100);
    // Hero 99 gave false above without the flag, so the true here can only come from an answer
    // given before the lookup.
    EXPECT_EQ(Run("player.checkdepot(g_player, 99, true)"), "true");
    // The hundred entries are still there, so this makes 101. Both the full check and the one for
    // the combos alone now fail.
    Fill(Combos(), thv::ITEM_RGCOMBO, 0xFF, 1);
    EXPECT_EQ(Run("player.checkdepot(g_player)"), "false");
    EXPECT_EQ(Run("player.checkdepot(g_player, 2, true)"), "false");
    // Left overfull, the combos would make the depot checks below false before any shelf was
    // weighed.
    Combos().Clear();

    // One entry over any shelf's limit; a second argument that is no number means the current hero.
    const struct {
        std::uint8_t kind, type;
    } shelves[] = {{thv::ITEM_NORMAL, 0xFF}, {thv::ITEM_MOBCORE, 0xFF}, {thv::ITEM_EQUIP, 2}, {thv::ITEM_EQUIP, 42}};
    for (const auto& s : shelves) {
        thv::CItemListBase& depot = Depot(1);
        // The limit is asked for, not written out, so this pins the edge (limit passes, limit plus
        // one fails) and not the figure itself.
        Fill(depot, s.kind, s.type, thv::DepotShelfLimit(s.kind, s.type));
        EXPECT_EQ(Run("player.checkdepot(g_player, 'me')"), "true") << int(s.kind) << "/" << int(s.type);
        Fill(depot, s.kind, s.type, 1);
        EXPECT_EQ(Run("player.checkdepot(g_player, 'me')"), "false") << int(s.kind) << "/" << int(s.type);
        EXPECT_EQ(Run("player.checkdepot(g_player, 1, true)"), "true") << "the combos only";
        EXPECT_EQ(Run("player.checkdepot(g_player, 2)"), "true") << "another hero's depot";
        // Emptied on each pass so that only one shelf is over at a time; otherwise the next shelf
        // could not pass at its limit.
        depot.Clear();
    }
    // The flag must be a boolean. The number 1 is refused, although Lua would count it as true in
    // a condition.
    EXPECT_EQ(Run("player.checkdepot(g_player, 1, 1)"), "error Failedl:checkdepot 3");
    EXPECT_TRUE(thv::CheckStorageLimits(player, thv::kCurrentHeroId, false));
}

// getDepots gets the names of two globals and fills them with tables, which the script then joins
// into one text. The states are built by hand here because the test reads a global back.
TEST_F(PlayerWindowsTest, GetDepotsListsTheHeroesWithStoredItemsLeavingOutTheExcluded)
{
    const std::string show = " join(ids) .. '|' .. join(names)";
    // Taking # of nil raises an error in Lua, so the row that expects only "|" also shows that
    // both tables are made when no hero is left to list.
    const std::string join = "local function join(t) local s = '' for i = 1, #t do s = s .. (i > 1 and ',' or '') .. t[i] end "
                             "return s end ";
    Fill(Depot(1), thv::ITEM_NORMAL, 0xFF, 1);
    Fill(Depot(2), thv::ITEM_EQUIP, 0, 1);
    const std::string kail = player.FindHero(1)->GetName(), mira = player.FindHero(2)->GetName();
    // Excluded entries are read as numbers: '2' and 2 both leave out hero 2, '0x1' leaves out hero
    // 1, and 'x' is passed over. A fourth argument that is no table, or a fifth argument behind
    // it, means nobody is left out.
    const struct {
        const char* args;
        std::string shown;
    } cases[] = {
        {"'ids', 'names'", "1,2|" + kail + "," + mira},
        {"'ids', 'names', {'2'}", "1|" + kail},
        {"'ids', 'names', {2, 'x'}", "1|" + kail},
        {"'ids', 'names', {'0x1', '2'}", "|"},
        {"'ids', 'names', 2", "1,2|" + kail + "," + mira},
        {"'ids', 'names', {'2'}, 5", "1,2|" + kail + "," + mira},
    };
    for (const auto& c : cases) {
        bren::CScriptState state;
        thv::OpenPlayerLibrary(state);
        bren::SetContextGlobal(state.GetState(), "g_player", &player);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(join + "player.getDepots(g_player, " + c.args + ") shown =" + show);
        // This has to be fatal: if the script failed, shown would be nil, lua_tostring would give
        // null, and a std::string cannot be built from that.
        ASSERT_EQ(state.Run(chunk), 0) << c.args;
        lua_getglobal(state.GetState(), "shown");
        EXPECT_EQ(std::string(lua_tostring(state.GetState(), -1)), c.shown) << c.args;
    }
    Depot(2).Clear();
    EXPECT_EQ(thv::CollectDepotHeroes(player, {}).size(), 1u) << "an empty depot is left out";
    EXPECT_EQ(Run("player.getDepots(g_player, 1, 'names')"), "error Failedl:getDepots 2");
    EXPECT_EQ(Run("player.getDepots(g_player, 'ids', {})"), "error Failedl:getDepots 3");
}

TEST_F(PlayerWindowsTest, BuyStocksAreMadeKeptAndForgottenByTheirName)
{
    // Null means either that no shop is current or that its stock is not a CItemList. The hero's
    // depot further down is therefore compared through GetStock itself.
    auto stock = [&]() -> thv::CItemList* {
        auto* shop = CurrentAs<thv::CShopWindow>();
        return shop ? dynamic_cast<thv::CItemList*>(shop->GetStock().get()) : nullptr;
    };
    // The second argument names the stock and the last is the number of entries, so three are
    // expected, kept under "smithy" with the active hero.
    const std::string weapons = "player.openbuy(g_player, 'smithy', 1, 10, 0.5, 1.0, 'weapon', 3)";
    ASSERT_TRUE(IsNumber(Run(weapons)));
    thv::CItemList* first = stock();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetCount(), 3);
    for (const thv::ItemRef& item : first->GetEntries())
        EXPECT_EQ(item->GetBaseId(), 3001u);
    EXPECT_EQ(player.GetActiveHero().GetNamedList("smithy").get(), first);
    // Run uses a fresh script state each time, so getting the same list back shows that the hero
    // keeps it and not the script.
    Run(weapons);
    EXPECT_EQ(stock(), first) << "the same stock again";
    Run("player.resetshop(g_player, 'all')");
    EXPECT_TRUE(player.GetActiveHero().GetNamedLists().empty());

    // An empty name stores nothing and makes a new stock every call.
    Run("player.openbuy(g_player, '', 'shop_stock.itml')");
    thv::CItemList* once = stock();
    Run("player.openbuy(g_player, '', 'shop_stock.itml')");
    EXPECT_NE(stock(), once);
    EXPECT_TRUE(player.GetActiveHero().GetNamedLists().empty());

    // The buy tabs: bag scopes with their labels.
    const std::vector<thv::ShopTab>& tabs = CurrentAs<thv::CShopWindow>()->GetTabs();
    ASSERT_EQ(tabs.size(), 4u);
    // The two arrays run in parallel with the tabs, so the order is checked too. Each scope is
    // 0x80 plus one bit of its own, from 0x81 for "item" to 0x88 for "protector".
    const char* words[] = {"item", "weapon", "ring", "protector"};
    const std::uint8_t scopes[] = {0x81, 0x82, 0x84, 0x88};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs[i].label, thv::LookupText(words[i]));
        EXPECT_EQ(tabs[i].filter->GetScope(), scopes[i]);
    }

    // A hero's depot as the stock, the hero handed to the window, nothing stored.
    Fill(Depot(2), thv::ITEM_EQUIP, 0, 2);
    // With 'herodepot' in the place of the name, the next argument is a hero id. The pointers
    // compared below show that the shop works on the depot itself and not on a copy.
    Run("player.openbuy(g_player, 'herodepot', 2)");
    ASSERT_NE(CurrentAs<thv::CShopWindow>(), nullptr);
    EXPECT_EQ(CurrentAs<thv::CShopWindow>()->GetStock().get(), player.FindHero(2)->GetDepotRef().get());
    EXPECT_EQ(CurrentAs<thv::CShopWindow>()->GetDepotHero(), 2);
    EXPECT_TRUE(player.GetActiveHero().GetNamedLists().empty());
    EXPECT_EQ(Run("player.openbuy(g_player, 'herodepot', 'two')"), "error Failedl:openbuy 3");

    // Generated stock follows the game mode: the level-20 herb is sold in free play only.
    const std::string herbs = "player.openbuy(g_player, '', 20, 99, 1.0, 1.0, 'normal', 4)";
    // The mode has to be set before the call, since the stock is made on opening. The empty name
    // matters as well: a named stock would be kept, and the second call would get the empty
    // scenario one back.
    player.SetGameMode(1);
    Run(herbs);
    EXPECT_EQ(stock()->GetCount(), 0) << "scenario";
    player.SetGameMode(2);
    Run(herbs);
    EXPECT_EQ(stock()->GetCount(), 4) << "free";
    // Missing arguments are again named by their place: seven arguments lack the count at 8, five
    // lack the one at 6.
    EXPECT_EQ(Run("player.openbuy(g_player, 'x', 1, 10, 0.5, 1.0, 'weapon')"), "error Failedl:openbuy 8");
    EXPECT_EQ(Run("player.openbuy(g_player, 'x', 1, 10, 0.5)"), "error Failedl:openbuy 6");
}

// A further seat's friend who talks to a trader deals with the trader herself: the window is on
// her seat's display and reads her input, for her own hero; the user's display stays as it was.
TEST_F(PlayerWindowsTest, AFurtherSeatsShopDepotAndInvestmentOpenOnItsOwnDisplay)
{
    // The seat is a local of the test and refers to the fixture's player, so it is destroyed
    // before the player is.
    std::unique_ptr<thv::CPlayerBase> seat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_NE(seat, nullptr);
    // The seat plays hero 2 so that its hero differs from the user's hero 1; with the same hero,
    // the checks on the shop's hero and the named stock could not tell the two apart.
    ASSERT_TRUE(seat->SelectHero(2));
    const thv::WindowRef before = Current();
    const char* const calls[] = {
        "player.openbuy(g_player, 'wares', 1, 10, 0.5, 1.0, 'normal', 2)",
        "player.opensell(g_player, 'bag')",
        "player.opendepot(g_player)",
        "player.openinvest(g_player)",
    };
    for (const char* call : calls) {
        // The shared helper is called directly because the fixture's Run binds g_player to the
        // user's player, and here it has to be the seat.
        EXPECT_TRUE(IsNumber(playerlibtest::Run({{"g_player", seat.get()}}, call))) << call;
        auto* opened = dynamic_cast<thv::CScriptWindow*>(seat->GetHud()->GetCurrentWindow().get());
        ASSERT_NE(opened, nullptr) << call;
        EXPECT_EQ(&opened->GetPlayer(), seat.get()) << call;
        EXPECT_EQ(opened->GetOwner(), static_cast<void*>(seat.get())) << call;
        EXPECT_EQ(Current().get(), before.get()) << call;
        // The buy and sell calls open shop windows, which also carry a hero; for the others the
        // cast gives null and this check is skipped.
        if (auto* shop = dynamic_cast<thv::CShopWindow*>(opened)) {
            EXPECT_EQ(&shop->GetHero(), player.FindHero(2).get()) << call;
        }
    }
    // The named stock is kept with her hero, and she forgets it there.
    EXPECT_FALSE(player.FindHero(2)->GetNamedList("wares").empty());
    EXPECT_TRUE(player.FindHero(1)->GetNamedList("wares").empty());
    // Run with the seat as g_player, so it is hero 2's list that is dropped. A single name is
    // given here, where the stock test above used 'all'.
    playerlibtest::Run({{"g_player", seat.get()}}, "player.resetshop(g_player, 'wares')");
    EXPECT_TRUE(player.FindHero(2)->GetNamedList("wares").empty());
}

TEST_F(PlayerWindowsTest, ServiceTabsByWhereAndWhat)
{
    // Turns the opened shop into one text: the mode, a colon, then each tab's label followed by a
    // comma. If the call failed, its own answer is returned, so the mismatch shows the error text.
    auto scopes = [&](const std::string& call) {
        const std::string id = Run(call);
        auto* shop = CurrentAs<thv::CShopWindow>();
        if (!IsNumber(id) || !shop)
            return id;
        std::string out = std::to_string(shop->GetMode()) + ":";
        for (const thv::ShopTab& tab : shop->GetTabs())
            out += tab.label + ",";
        return out;
    };
    // Adds the same comma as the text built above, so expected labels can simply be strung
    // together.
    auto text = [](const char* key) { return thv::LookupText(key) + ","; };
    EXPECT_EQ(scopes("player.openrepair(g_player, 'bag')"), "2:" + text("weapon") + text("ring"));
    EXPECT_EQ(scopes("player.opensell(g_player, 'depot', 'item')"),
              "1:" + text("normal") + text("tune") + text("mobcore") + text("skill") + text("magic"));
    EXPECT_EQ(scopes("player.openrefining(g_player, 'depot', 'ring')"), "5:" + text("ring"));
    // Only the first tab is compared: 2 characters for "4:" plus the label with its comma. The row
    // may hold further tabs without failing here.
    EXPECT_EQ(scopes("player.opentakedown(g_player, 'depot', 'protector')").substr(0, 2 + text("armor0").size()),
              "4:" + text("armor0"));
    // A what that names no kind container gives the weapon row; so does "rgcombo".
    for (const char* what : {"rgcombo", "nothing"}) {
        const std::string shown = scopes(std::string("player.openbuildup(g_player, 'depot', '") + what + "')");
        EXPECT_EQ(shown.substr(0, 2 + text("knife").size()), "6:" + text("knife")) << what;
        // The text above covers only the first label, so the count pins the length of the row:
        // nine tabs for either word.
        EXPECT_EQ(CurrentAs<thv::CShopWindow>()->GetTabs().size(), 9u) << what;
    }
}

} // namespace
