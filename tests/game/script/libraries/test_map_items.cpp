// Map items: lifetime and fade, opening, transformations, saving, ids; the script's addMapItem,
// deleteMapItem and countBox.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/io/archive.h"
#include "game/resource/media.h"
#include "game/world/characters/enemy.h"
#include "game/world/action/simple_actions.h"
#include "game/data/enemy_tables.h"
#include "game/player/player_list.h"
#include "game/player/hero.h"
#include "game/app/game_state.h"
#include "game/item/alchemy_table.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/player/player.h"
#include "game/script/map_hooks.h"
#include "game/world/map/map_state.h"
#include "game/world/map/treasure.h"
#include "game/world/visual/model_visual.h"
#include "tests/game/script/libraries/map_lib_test.h"
#include "platform/win32/module.h"
#include "tests/game/item/item_fixture.h"
#include "tests/support/test_support.h"

namespace {

using maplibtest::MapLibTest;
using thv::CTreasure;

// Makes map items, opens, transforms or steps them by hand and checks the state, content, sounds
// and effects that result. Put creates a CTreasure and hands it to the scene, and Steps advances
// that one item without stepping the scene, so step counts are exact. MapItemTablesTest adds the
// sample's tables for the cases that create real items or enemies. The script cases go through the
// map functions instead and read the scene's treasures back in the order they were made.
thv::ItemRef Money(std::uint32_t amount) { return thv::CreateMoneyItem(amount); }

class MapItemTest : public MapLibTest {
public:
    // The scene gets the reference that keeps the item alive; the pointer returned is only
    // borrowed and must not be used once the scene has let the item go. A negative lifetime means
    // that it does not run out, and the empty options reference leaves the item with the default
    // options.
    CTreasure* Put(const thv::ItemRef& content, std::uint8_t flags, std::int32_t lifetime)
    {
        auto* item = new CTreasure(content, flags, lifetime, thv::MapItemOptionsRef());
        item->Place(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 0, 1));
        scene.AddTreasure(thv::ActorRef(item));
        return item;
    }
    static void Steps(CTreasure& item, int n)
    {
        for (int i = 0; i < n; ++i)
            item.Step();
    }
};

// For lifetime 3 the whole course is 20 steps: 1 and 2 leave the item openable, 3 empties it and
// makes it opened, 4 to 18 take a fifteenth off the fade each, 19 changes the state to remove and
// 20 deactivates it.
TEST_F(MapItemTest, ANegativeLifetimeNeverEndsAndLifetimeThreeEndsAtTheThirdStepThenFadesOver15)
{
    CTreasure* forever = Put(Money(5), 0, -1);
    Steps(*forever, 500);
    EXPECT_TRUE(forever->CanOpen());
    EXPECT_STREQ(forever->GetStateName(), "waiting");

    CTreasure* item = Put(Money(5), 0, 3);
    Steps(*item, 2);
    EXPECT_TRUE(item->CanOpen());
    Steps(*item, 1);
    EXPECT_FALSE(item->CanOpen());
    EXPECT_TRUE(item->GetItem().empty());
    EXPECT_STREQ(item->GetStateName(), "opened");
    Steps(*item, 1);
    EXPECT_FLOAT_EQ(item->GetFade(), 1.0f - 1.0f / 15.0f);
    Steps(*item, 14);
    EXPECT_FLOAT_EQ(item->GetFade(), 0.0f);
    EXPECT_STREQ(item->GetStateName(), "opened");
    // Reaching fade 0 does not end the opened state by itself; the step after it does, and the
    // item is still active until one more step has run in the remove state.
    Steps(*item, 1);
    EXPECT_STREQ(item->GetStateName(), "remove");
    EXPECT_TRUE(item->IsActive());
    Steps(*item, 1);
    EXPECT_FALSE(item->IsActive());
}

TEST_F(MapItemTest, OpeningAChestPlaysSound29AndEffect702AndEmptiesIt)
{
    struct Case {
        std::uint8_t flags;
        std::int32_t sound;
    } cases[] = {{thv::MAPITEM_RED, 29}, {thv::MAPITEM_YELLOW, 29}, {0, 46}, {thv::MAPITEM_MOBCORE, 46}};
    for (const Case& c : cases) {
        // Emptied for each case, since the comparison below expects a list of exactly one sound.
        sounds.clear();
        scene.KeepEffectJournal(false);
        scene.KeepEffectJournal(true);
        CTreasure* item = Put(Money(50), c.flags, -1);
        // An empty actor reference is allowed: the item opens without anyone to open it.
        item->Open(bren::ref_entry<thv::CActor>());
        EXPECT_EQ(sounds, std::vector<std::int32_t>{c.sound}) << int(c.flags);
        ASSERT_FALSE(scene.GetSpawnedEffects().empty());
        EXPECT_EQ(scene.GetSpawnedEffects().back().number, 702u);
        EXPECT_EQ(scene.GetSpawnedEffects().back().position, D3DXVECTOR3(1, 0, 2));
        EXPECT_FALSE(item->CanOpen());
        EXPECT_STREQ(item->GetStateName(), "opened");
        // A second open does nothing.
        item->Open(bren::ref_entry<thv::CActor>());
        EXPECT_EQ(sounds.size(), 1u);
    }
}

// A chest whose look did not load has the plain visual: nothing to open, so it fades and goes
// like any other opened item rather than waiting on an opening that never plays.
TEST_F(MapItemTest, AnOpenedChestWithThePlainVisualFadesAndIsRemoved)
{
    CTreasure* chest = Put(Money(50), thv::MAPITEM_RED, -1);
    chest->SetVisual(thv::VisualRef(new thv::CModelVisual()));
    chest->Open(bren::ref_entry<thv::CActor>());
    EXPECT_STREQ(chest->GetStateName(), "opened");
    // The fade begins with the first step after Open, so it is 15 steps of fading, the 16th to
    // remove and the 17th to go inactive, the same count as for an item whose lifetime ran out.
    Steps(*chest, 1);
    EXPECT_FLOAT_EQ(chest->GetFade(), 1.0f - 1.0f / 15.0f);
    Steps(*chest, 15);
    EXPECT_STREQ(chest->GetStateName(), "remove");
    Steps(*chest, 1);
    EXPECT_FALSE(chest->IsActive());
}

TEST_F(MapItemTest, TheTrapContentTurnsTheChestIntoTheTrapState)
{
    // Money of amount 0 is how the trap content is written; the script's 'trap' item further down
    // holds the same.
    CTreasure* chest = Put(Money(0), thv::MAPITEM_RED, -1);
    chest->Open(bren::ref_entry<thv::CActor>());
    EXPECT_STREQ(chest->GetStateName(), "trap");
    EXPECT_TRUE(sounds.empty()) << "no chest sound for a mimic";
}

TEST_F(MapItemTest, TransformationsByName)
{
    // "mimic" only deactivates a chest holding the trap content; "transfer" needs an actor.
    CTreasure* mimic = Put(Money(0), thv::MAPITEM_BLUE, -1);
    // Takes effect within the call: the item is inactive and sound 41 is recorded before any step.
    mimic->Transform("mimic", nullptr);
    EXPECT_FALSE(mimic->IsActive());
    EXPECT_EQ(sounds, std::vector<std::int32_t>{41});
    CTreasure* plain = Put(Money(9), thv::MAPITEM_BLUE, -1);
    // The same kind of chest with 9 in it is no trap, so mimic leaves it active, and so does
    // transfer when it gets a null actor.
    plain->Transform("mimic", nullptr);
    plain->Transform("transfer", nullptr);
    EXPECT_TRUE(plain->IsActive());

    // "gold" of a content worth nothing still gives 1; a second transformation does nothing.
    sounds.clear();
    CTreasure* soul = Put(Money(7), thv::MAPITEM_MOBCORE, -1);
    EXPECT_EQ(thv::MapItemVisualName(soul->GetItem().get(), soul->GetFlags()), "soul00.viml");
    soul->Transform("gold", nullptr);
    ASSERT_NE(soul->GetItem()->AsMoney(), nullptr);
    EXPECT_EQ(soul->GetItem()->AsMoney()->amount, 1u);
    // The old flags are replaced, not added to. The visual name is worked out from content and
    // flags, so it moves from soul00.viml to bag00.viml with them.
    EXPECT_EQ(soul->GetFlags(), thv::MAPITEM_CHEAP);
    EXPECT_EQ(thv::MapItemVisualName(soul->GetItem().get(), soul->GetFlags()), "bag00.viml");
    EXPECT_EQ(sounds, std::vector<std::int32_t>{31});
    EXPECT_EQ(Effects().back(), 2213u);
    // The item's address is compared because the amount would tell nothing: a second gold would be
    // worth 1 as well.
    const thv::CItem* first = soul->GetItem().get();
    soul->Transform("gold", nullptr);
    EXPECT_EQ(soul->GetItem().get(), first);
    EXPECT_EQ(sounds.size(), 1u);
    // It keeps turning: a soul is no chest.
    EXPECT_FALSE(soul->IsChest());

    // Any name on a chest changes nothing and leaves it untransformed.
    CTreasure* chest = Put(Money(9), thv::MAPITEM_RED, -1);
    chest->Transform("gold", nullptr);
    EXPECT_FALSE(chest->IsTransformed());
    EXPECT_EQ(chest->GetItem()->AsMoney()->amount, 9u);
    // An unknown name only sets the flag.
    CTreasure* other = Put(Money(9), 0, -1);
    other->Transform("exp", nullptr);
    EXPECT_TRUE(other->IsTransformed());
    EXPECT_EQ(other->GetItem()->AsMoney()->amount, 9u);
}

// Item a is saved with its kind and its lifetime, still 40 because no step was taken; item b was
// opened first and so leaves no record.
TEST_F(MapItemTest, OnlyAnOpenableMapItemIsSavedAndIdsFollowEachOther)
{
    CTreasure* a = Put(Money(5), thv::MAPITEM_BLUE, 40);
    CTreasure* b = Put(Money(6), 0, -1);
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    b->Open(bren::ref_entry<thv::CActor>());
    thv::CMapState state;
    a->SaveMapState(state);
    b->SaveMapState(state);
    ASSERT_EQ(state.GetTreasures().size(), 1u);
    EXPECT_EQ(state.GetTreasures()[0].kind, thv::MAPITEM_BLUE);
    EXPECT_EQ(state.GetTreasures()[0].life, 40);
    // Put passed no options, yet the saved record has some to look up.
    EXPECT_EQ(state.GetTreasures()[0].options->at("sence"), "1") << "the shared default options";
    // Read before the scene drops its treasures, as a may no longer exist after that.
    const std::uint32_t id = a->GetId();
    scene.RemoveAllTreasures();
    EXPECT_FALSE(thv::GetMapItemIds().IsInUse(id)) << "a map item gives its id back";
}

TEST(MapItemWords, KindsFlagsAndMoney)
{
    // The word has to match in full up to a colon: 'normal:3' is kind 1, while 'emptyx' is not
    // empty and gets 9, the kind that money and unknown words such as 'gem' get.
    const std::pair<const char*, int> kinds[] = {{"empty", 0}, {"emptyx", 9}, {"normal:3", 1}, {"weapon", 3},
                                                 {"ring", 4}, {"protector", 5}, {"skill", 6}, {"magic", 7},
                                                 {"money", 9}, {"tune", 2}, {"trap", 100}, {"gem", 9}};
    for (const auto& [spec, kind] : kinds)
        EXPECT_EQ(thv::MapItemKindFromSpec(spec), kind) << spec;
    // Unknown names such as bogus add no bit, and quotes around a name are ignored, as the next
    // line shows.
    EXPECT_EQ(thv::ParseMapItemFlags("red|mobcore|bogus"), 18);
    EXPECT_EQ(thv::ParseMapItemFlags("'shop_free'|cheap"), 129);
    // The amount is drawn at random, so the limits are tried 200 times. They lie about a tenth
    // either side of 675 for flags 4 and of 506 for flags 2.
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t blue = thv::MapItemMoney(4, 10);
        EXPECT_GE(blue, 607u);
        EXPECT_LE(blue, 743u);
        const std::uint32_t red = thv::MapItemMoney(2, 10);
        EXPECT_GE(red, 455u);
        EXPECT_LE(red, 557u);
    }
}

TEST_F(MapItemTest, TheScriptAddsMapItemsCountsChestsAndDeactivatesThemAll)
{
    SetPointer("g_player", &record); // not read for money and trap contents
    SetPointer("g_entity", static_cast<thv::CWorldObject*>(Add(D3DXVECTOR3(0, 0, 0))));
    // The first and third calls give only a position; the second has nine arguments, the last
    // three being a direction. Only the blue and the red item count as chests, hence 2 from
    // countBox with three items in the scene.
    ASSERT_EQ(Run("map.addMapItem('money', 'blue', -1, 1, 0, 1)\n"
                  "map.addMapItem('trap', 'red', 100, 2, 0, 1, 0, 0, -1)\n"
                  "map.addMapItem('money', 'cheap|mobcore', 5, 3, 0, 1)\n"
                  "n = map.countBox()"),
              0);
    EXPECT_EQ(Number("n"), 2);
    ASSERT_EQ(scene.GetTreasures().size(), 3u);
    // The items are taken in the order the script made them, so the first is the blue one and the
    // next the trap.
    auto it = scene.GetTreasures().begin();
    const auto& blue = static_cast<CTreasure&>(*it->second);
    ASSERT_NE(blue.GetItem()->AsMoney(), nullptr);
    EXPECT_GE(blue.GetItem()->AsMoney()->amount, 607u);
    EXPECT_LE(blue.GetItem()->AsMoney()->amount, 743u);
    const auto& trap = static_cast<CTreasure&>(*(++it)->second);
    EXPECT_EQ(trap.GetItem()->AsMoney()->amount, 0u);
    EXPECT_EQ(trap.GetLifetime(), 100);
    ASSERT_EQ(Run("map.deleteMapItem()\nn = map.countBox()"), 0);
    // The count drops to 0 in the same script, with no scene step between: items that were
    // deactivated are not counted.
    EXPECT_EQ(Number("n"), 0);
    // Without an entity and fewer than nine arguments: the global error.
    SetPointer("g_entity", nullptr);
    EXPECT_EQ(Error("map.addMapItem('money', 'blue', -1, 1, 0, 1)"), "Failedg:addMapItem g_entity");
    // g_entity is still null here, but the wrong argument is what gets reported, so the arguments
    // up to that one are checked before the global.
    EXPECT_EQ(Error("map.addMapItem('money', 2, -1)"), "Failedl:addMapItem 2");
}

} // namespace

namespace {

// The item-making transformations over the sample's item and alchemy tables (boot.cr mounted for
// the test, the mount list put back after).
class MapItemTablesTest : public MapItemTest {
public:
    void SetUp() override
    {
        MapItemTest::SetUp();
        // The mount list is global, so the reference is held here until TearDown can put it back;
        // otherwise later tests would go on reading from this one's archive.
        previous_ = thv::GetMountList();
        bren::ref_object<bren::CArchive> boot(new bren::CArchive());
        ASSERT_TRUE(boot->Load((thvtest::SampleMedia() / "cr" / "boot.cr").string()));
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(boot));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        // Neither load takes a path, so boot.cr has to be mounted before they are called.
        thv::LoadNormalItemTable();
        thv::LoadAlchemyTable();
    }
    void TearDown() override
    {
        thv::GetMountList() = previous_;
        MapItemTest::TearDown();
    }
    // Gives the base id of whatever the transformation left, or 0 if the item is empty. Flags 0
    // matter: a chest would refuse the transformation and keep its content.
    std::uint32_t Made(const thv::ItemRef& content, const char* name)
    {
        CTreasure* item = Put(content, 0, -1);
        item->Transform(name, nullptr);
        return item->GetItem().empty() ? 0 : item->GetItem()->GetBaseId();
    }

    bren::ref_object<bren::CMountList> previous_;
};

TEST_F(MapItemTablesTest, BombAndAlchemyMakeTheirItems)
{
    thv::ItemRef iron;
    thv::CreateItem(iron, 101, 1);
    ASSERT_FALSE(iron.empty());
    thv::ItemRef herb;
    thv::CreateItem(herb, 1, 1);
    struct Case {
        const char* what;
        thv::ItemRef content;
        const char* name;
        std::uint32_t made;
    } cases[] = {
        {"a bomb is the festival ticket", Money(5), "bomb", 500},
        {"iron ore's alchemy (a.tbl)", iron, "alchemy", 102},
        {"a herb has no alchemy record: item 1", herb, "alchemy", 1},
    };
    for (const Case& c : cases) {
        sounds.clear();
        EXPECT_EQ(Made(c.content, c.name), c.made) << c.what;
        EXPECT_EQ(sounds.size(), 1u) << c.what;
    }
}

// An opener whose hero plays at the given job level.
class Opener : public charlibtest::Character {
public:
    // The job has to be learned at the wanted level before it can be changed to; the hero's
    // effective job level is then the one the chest goes by.
    Opener(thv::CPlayer& player, std::uint8_t level) : Character(1), hero_(new thv::CHero(player, 5))
    {
        hero_->LearnJob(0, level, 0, false);
        hero_->ChangeJob(0, false);
    }
    // The opener's level reaches the chest by way of this hero, which the opener owns.
    thv::CHero* GetHero() override { return hero_.get(); }

private:
    bren::ref_object<thv::CHero> hero_;
};

TEST_F(MapItemTablesTest, TheTrapContentSpringsTheMimicOfTheOpenersLevelFacingAway)
{
    thv::LoadEnemyTable();
    thv::CPlayer player;
    player.SetUpSeat(-1);
    // The levels sit on the edges of bands of ten: 1 to 10 give 5200, 11 gives 5201, 33 gives 5203
    // and 70 gives 5206. From 71 on it stays at 5207, so 99 gets no higher number.
    const struct {
        std::uint8_t level;
        std::uint32_t mimic;
    } cases[] = {{33, 5203}, {1, 5200}, {10, 5200}, {11, 5201}, {70, 5206}, {71, 5207}, {99, 5207}};
    for (const auto& c : cases) {
        Opener* opener = charharness::AddCharacter<Opener>(scene, D3DXVECTOR3(0, 0, 0), player, c.level);
        ASSERT_EQ(opener->GetHero()->GetEffectiveJobLevel(), c.level);
        sounds.clear();
        CTreasure* chest = Put(Money(0), thv::MAPITEM_RED, -1);
        chest->SetDirection(D3DXVECTOR3(1, 0, 0));
        chest->Open(opener->GetSelfReference());
        EXPECT_STREQ(chest->GetStateName(), "trap");
        // Open by itself only reaches the trap state. After this one step the chest is in remove
        // and its mimic stands in the scene.
        chest->Step();
        EXPECT_STREQ(chest->GetStateName(), "remove");
        thv::CEnemy* mimic = nullptr;
        for (const auto& [id, entity] : scene.GetEntities())
            if (auto* e = dynamic_cast<thv::CEnemy*>(entity.get()); e && e->GetKindRecord()->id == c.mimic)
                mimic = e;
        ASSERT_NE(mimic, nullptr) << int(c.level);
        // The mimic is three levels above its opener: 36 for 33, and 102 for 99.
        EXPECT_EQ(mimic->GetLevel(), c.level + 3) << int(c.level);
        D3DXVECTOR3 facing;
        mimic->GetDirection(facing);
        EXPECT_NEAR(facing.x, -1.0f, 1e-5f) << "facing away from the chest";
        EXPECT_EQ(sounds, std::vector<std::int32_t>{25});
        // Both are taken out before the next case. Levels 1 and 10 expect the same mimic, so one
        // left over from the first would be found again in the second.
        scene.RemoveEntity(mimic->GetId());
        scene.RemoveEntity(opener->GetId());
    }
}

TEST_F(MapItemTablesTest, PotionsFollowTheContentsLevelAndTheExtraDungeon)
{
    // The game state's first user is the player the transformation asks.
    thvtest::TempDir root;
    std::ofstream(root.path() / "setting.ini") << "[Setting]\n";
    platform::SetInstallRoot(root.str());
    // Has to be asked before GetInstance, which would make the state. A state that exists only
    // because of this test is discarded at the end, and one that was there before stays.
    const bool hadState = thv::CGameState::GetInstanceIfAny() != nullptr;
    thv::LoadEquipTable();
    thv::CEquipRecord* sword = thv::GetEquipTable().Find(3001);
    ASSERT_NE(sword, nullptr);
    // The record belongs to the shared equip table and is changed for each case, so its own level
    // is kept to be put back.
    const std::uint8_t kept = sword->baseLevel;
    bren::ref_object<thv::CPlayerList> saved = thv::CGameState::GetInstance().currentPlayers;
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    bren::ref_object<thv::CPlayer> player(new thv::CPlayer());
    users->Append(player);
    thv::CGameState::GetInstance().currentPlayers = users;
    // The level picks a potion from 1 to 8, with a border between 6 and 7 and another between 61
    // and 62. When rgExdLv is set to a number, 100 is added: level 62 gives 7 without it and 107
    // with it.
    const struct {
        std::uint8_t level;
        bool exd;
        std::uint32_t potion;
    } cases[] = {{62, false, 7}, {62, true, 107}, {61, false, 6}, {83, false, 8}, {6, false, 1}, {7, true, 102}};
    for (const auto& c : cases) {
        sword->baseLevel = c.level;
        // The variable is set or deleted in each case, because the same player serves them all and
        // would carry the last value over.
        if (c.exd)
            player->GetVariable("rgExdLv").SetInt(3);
        else
            player->DeleteVariable("rgExdLv");
        thv::ItemRef content;
        thv::CreateItemWithRate(content, 3001, 0.5f);
        EXPECT_EQ(Made(content, "potion"), c.potion) << int(c.level) << " " << c.exd;
    }
    player->GetVariable("rgExdLv").SetString("x");
    EXPECT_EQ(Made(Money(3), "potion"), 1u) << "no level: 1; a text in rgExdLv adds nothing";
    sword->baseLevel = kept;
    thv::CGameState::GetInstance().currentPlayers = saved;
    if (!hadState)
        thv::CGameState::DiscardInstance();
    platform::SetInstallRoot("");
}

TEST_F(MapItemTest, AMapItemWhoseNextIdIsStillLiveIsRecursive)
{
    CTreasure* first = Put(Money(5), 0, -1);
    const std::uint32_t next = first->GetId() + 1;
    // Takes the id the next map item is going to ask for, as if an item with it were still alive.
    ASSERT_TRUE(thv::GetMapItemIds().Reserve(next));
    try {
        // Made directly and not through Put, since the constructor is expected to throw and
        // nothing must reach the scene.
        CTreasure blocked(Money(5), 0, -1, thv::MapItemOptionsRef());
        ADD_FAILURE() << "made with a live id";
    } catch (const bren::Common::CException& e) {
        EXPECT_EQ(e.Text().find(" uniqueid_generator::get Recursive"), e.Text().find("error:") + 6) << e.Text();
    }
    thv::GetMapItemIds().Release(next);
    // The failed attempt used up its number, so the next item gets next + 1 even though next has
    // been released.
    EXPECT_EQ(Put(Money(5), 0, -1)->GetId(), next + 1) << "the counter moved on";
}

TEST_F(MapItemTablesTest, AnItemStringWithAnIdIsMadeByTheRateOrSeedOption)
{
    thv::LoadEquipTable();
    SetPointer("g_player", &record); // not read for an item string with an id
    SetPointer("g_entity", static_cast<thv::CWorldObject*>(Add(D3DXVECTOR3(0, 0, 0))));
    // Four items from one base id: by rate, by seed, with a rate that cannot be read beside a
    // seed, and with no options. The option values are strings and are read as numbers.
    ASSERT_EQ(Run("map.addMapItem('weapon:3001', 'cheap', -1, {rate = '1'})\n"
                  "map.addMapItem('weapon:3001', 'cheap', -1, {seed = '77'})\n"
                  "map.addMapItem('weapon:3001', 'cheap', -1, {rate = 'x', seed = '78'})\n"
                  "map.addMapItem('weapon:3001', 'cheap', -1)"),
              0);
    thv::ItemRef byRate;
    thv::CreateItemWithRate(byRate, 3001, 1.0f);
    thv::ItemRef bySeed;
    thv::CreateItem(bySeed, 3001, 77);
    thv::ItemRef byOtherSeed;
    thv::CreateItem(byOtherSeed, 3001, 78);
    std::vector<std::string> made;
    // The saved form is compared, as it shows the rolled values and not just the base id. The
    // indexes below rely on the items coming in the order they were made.
    for (const auto& [id, item] : scene.GetTreasures())
        made.push_back(itemtest::XmlText(static_cast<CTreasure&>(*item).GetItem()->CreateXml()));
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0], itemtest::XmlText(byRate->CreateXml()));
    EXPECT_EQ(made[1], itemtest::XmlText(bySeed->CreateXml()));
    EXPECT_NE(made[2], itemtest::XmlText(byOtherSeed->CreateXml()))
        << "a rate that does not read makes it from a fresh seed, not the seed entry";
    EXPECT_NE(made[3].find("baseid=\"3001\""), std::string::npos) << "a fresh seed";
}

TEST_F(MapItemTablesTest, AnAddedEnemyAppearsUnlessItsRecordSaysNotAndWaitsBeforeItActs)
{
    thv::LoadEnemyTable();
    SetPointer("g_entity", static_cast<thv::CWorldObject*>(Add(D3DXVECTOR3(0, 0, 0))));
    // Returns how many fade actions the enemy has running, 1 for an appearance and 0 for none, and
    // checks on the way that its brain starts with a wait of 60.
    auto appearance = [this](double id) {
        auto* enemy = dynamic_cast<thv::CEnemy*>(scene.FindEntityEntry(static_cast<std::uint32_t>(id)).get());
        EXPECT_NE(enemy, nullptr);
        int fades = 0;
        for (const auto& action : enemy->GetActionList().GetRunning())
            fades += dynamic_cast<thv::CVisualFadeAction*>(action.get()) != nullptr;
        EXPECT_EQ(enemy->GetBrain().GetWaitCounter(), 60);
        return fades;
    };
    ASSERT_EQ(Run("a = map.addEnemy(5200, 4)"), 0);
    EXPECT_EQ(appearance(Number("a")), 1);
    bren::ref_object<thv::CEnemyRecord> record = thv::FindEnemyRecord(5201);
    ASSERT_FALSE(record.empty());
    // The flag is set on the shared record before the enemy is added, and cleared at the end so
    // that later tests find it without.
    record->flags |= 0x08000000u;
    ASSERT_EQ(Run("b = map.addEnemy(5201, 4)"), 0);
    EXPECT_EQ(appearance(Number("b")), 0) << "flag 0x08000000: no appearance";
    record->flags &= ~0x08000000u;
}

} // namespace
