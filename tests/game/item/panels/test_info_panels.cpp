// The item info panels: signed values, metrics, the pages each kind of item gets and what they
// draw (golden draw logs: THV_UPDATE_GOLDEN=1 writes them).
#include <typeinfo>

#include "game/data/enumerations.h"
#include "game/data/equip_mod_tables.h"
#include "game/item/combo_item.h"
#include "game/item/core_panels.h"
#include "game/item/equipment_item.h"
#include "game/item/item_panels.h"
#include "game/item/item_tables.h"
#include "game/item/mob_core.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"
#include "tests/game/item/panels/panel_fixture.h"

namespace {

using paneltest::PanelTest;

// The text is padded to the width of 5, unit included. A limit of -1 leaves the value alone, while
// 100 cuts it on both sides: 130 becomes "+100%" in its own colour, 99 stays below and is green,
// and -130 becomes "-100%" in the same red as -7. An unsigned value gets no plus sign and stays
// white.
TEST(SignedValue, TextAndColour)
{
    struct Case {
        std::int32_t value;
        bool isSigned;
        std::int32_t limit;
        const char* text;
        std::uint32_t colour;
    } cases[] = {
        {0, true, -1, "   0%", 0xffffffffu},    {130, true, 100, "+100%", 0xffffc040u},
        {99, true, 100, " +99%", 0xff80ff80u},  {-7, true, -1, "  -7%", 0xffff8080u},
        {12, false, -1, "  12%", 0xffffffffu},  {-130, true, 100, "-100%", 0xffff8080u},
    };
    for (const Case& c : cases) {
        const auto [text, colour] = thv::SignedValueText(5, "%", c.value, c.isSigned, false, c.limit);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_EQ(colour, c.colour) << c.value;
    }
    // The highlight flag changes the colour of a gain but not of a zero, which stays white.
    EXPECT_EQ(thv::SignedValueText(5, "%", 3, true, true, -1).second, 0xffc0ff40u) << "highlighted";
    EXPECT_EQ(thv::SignedValueText(5, "%", 0, true, true, -1).second, 0xffffffffu);
}

TEST(PanelMetrics, RowsAndColumns)
{
    // Rows are 12 apart, so row 6 starts at 72. Column 3 starts at 3 * 115 = 345, and in a
    // division by three column 1 starts at 153, a third of the full 4 * 115 = 460 with the
    // fraction dropped.
    EXPECT_EQ(thv::TextRowY(6), 72);
    EXPECT_EQ(thv::TextColumnX(3), 345);
    EXPECT_EQ(thv::ColumnXOf(1, 3), 153);
    EXPECT_EQ(thv::GetDashLine(), std::string(18, '-'));
    // The two kinds of limit that SignedValueText is tested with above: a cap of 100, and -1 for
    // no cap.
    EXPECT_EQ(thv::AttributeGroupLimit(3), 100);
    EXPECT_EQ(thv::AttributeGroupLimit(4), -1);
}

// The item comes back through the handle passed in. The fixed default seed gives the same item on
// each run, which the golden logs depend on.
thv::ItemRef Make(std::uint32_t id, std::uint32_t seed = 5)
{
    thv::ItemRef item;
    thv::CreateItem(item, id, seed);
    return item;
}

// Fixes the parts of a combo that the tests do not vary. The skill and magic lists hold five
// entries, with 0 for an unused one. The last string is built with an explicit length because its
// bytes are raw values and not text.
thv::ItemRef Combo(std::uint8_t weapon, std::uint32_t ring, const std::vector<std::uint32_t>& passives,
                   const std::string& comment)
{
    return thv::MakeRegisteredComboItem("Rain of Blows", comment, "Rowan", 1765000000, 5, 310, 1, 0, weapon, ring,
                                        {6000, 6001, 0, 0, 0}, {7000, 0, 0, 0, 0}, {2001, 2002, 0, 0, 0}, passives,
                                        std::string("\x01\x02", 2));
}

// The enemy number is added to the base id of the mob cores. An empty key and rank 0 stand for a
// core on which neither is set, and acts is a list of numbers joined by colons.
thv::ItemRef Core(const std::string& key, std::int32_t rank, std::uint32_t enemy = 1, const std::string& acts = "")
{
    return thv::MakeMobCore(thv::kMobCoreIdBase + enemy, key, rank, 12, 3, acts, "", "4:0:-2:0:0:1", "0:0:10:0:0:-5");
}

// Compares the exact dynamic type. A dynamic_cast would not do here: the blank page is a plain
// CInfoPanel, and a page of a derived class would pass as one too.
template <typename T>
bool Is(const thv::InfoPanelRef& page)
{
    return typeid(*page) == typeid(T);
}

TEST_F(PanelTest, PagesByKind)
{
    using namespace thv;
    // An empty item still gets one page, a blank one, while money gets none, so a caller has to be
    // ready for an empty list.
    std::vector<InfoPanelRef> pages = BuildItemInfoText(ItemRef(), player);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Is<CInfoPanel>(pages[0])) << "blank page";
    EXPECT_TRUE(BuildItemInfoText(CreateMoneyItem(50), player).empty());

    // One id from each range that is shown as plain text: a normal item, an important one, a skill
    // and a magic.
    for (std::uint32_t id : {1u, 9001u, 6000u, 7000u}) {
        pages = BuildItemInfoText(Make(id), player);
        ASSERT_EQ(pages.size(), 1u) << id;
        EXPECT_TRUE(Is<CItemTextPanel>(pages[0])) << id;
    }
    pages = BuildItemInfoText(Make(1021), player);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Is<CTuneItemPanel>(pages[0]));

    pages = BuildItemInfoText(Make(3001), player);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_TRUE(Is<CEquipmentPanel>(pages[0]));
    EXPECT_TRUE(Is<CEquipmentComparePanel>(pages[1]));
    // Part 80 is the weapon's place, so a sword is compared with the weapon in hand.
    EXPECT_EQ(static_cast<CEquipmentComparePanel&>(*pages[1]).GetPart(), 80);
    EXPECT_TRUE(Is<CRefiningPanel>(pages[2]));
    // The counter as it stands before the first draw. It has to start where that draw already
    // builds the rows, as the rebuild test below checks.
    EXPECT_EQ(static_cast<CRefiningPanel&>(*pages[2]).GetRefreshCounter(), 254);
    EXPECT_TRUE(Is<CEquipableJobsPanel>(pages[3]));

    pages = BuildItemInfoText(Core("", 0), player);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(Is<CMobCorePanel>(pages[0]));
    EXPECT_TRUE(Is<CTextColumnsPanel>(pages[1]));

    // An empty passive list and an empty comment do not remove their pages: a combo has three
    // pages either way.
    pages = BuildItemInfoText(Combo(2, 0x100, {}, ""), player);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(Is<CComboPanel>(pages[0]));
    EXPECT_TRUE(Is<CComboPassivePanel>(pages[1]));
    EXPECT_TRUE(Is<CComboCommentPanel>(pages[2]));
}

TEST_F(PanelTest, JobsOfTheWholePartyOnceEachInFourColumns)
{
    using namespace thv;
    const ItemRef sword = Make(3001);
    bren::ref_object<CHero> mira = player->FindHero(2);
    ASSERT_FALSE(mira.empty());
    // Seven jobs the sample sword allows: the sample hero knows 0 and 10 and learns 1 to 3, the
    // second hero (a mage, whom the sword does not suit) learns 3, 4 and 8, so job 3 is listed once.
    const CEquipRecord& record = *sword->AsEquipment();
    // Checks the starting point, because the expected columns below hold only if the hero knows
    // exactly these two of the sword's jobs.
    ASSERT_EQ(Hero().FilterLearnedJobs(record.jobs), (std::vector<std::uint8_t>{0, 10}));
    for (std::uint8_t job : {1, 2, 3})
        Hero().LearnJob(job, 1, 0, false);
    for (std::uint8_t job : {3, 4, 8})
        mira->LearnJob(job, 1, 0, false);
    CEquipableJobsPanel panel(sword, player);
    // Names are dealt out across the columns, entry i going to column i % 4. With seven entries,
    // index 4 opens the second line under index 0, and the last column is left with one name. Each
    // name ends in a line feed, also the last one of a column.
    const std::array<std::string, 4> columns = {"Soldier\nAvenger\n", "Hardy\nWarrior\n", "Brave\nKnight\n",
                                                "Saver\n"};
    EXPECT_EQ(panel.GetColumns(), columns) << "jobs 0 1 2 3 on the first line, 4 5 6 on the second";
}

TEST_F(PanelTest, LowDurabilityInRed)
{
    using namespace thv;
    const ItemRef sword = Make(3001);
    auto& equipment = dynamic_cast<CEquipmentItem&>(*sword);
    CEquipmentPanel panel(sword, player);
    // 2 of 25 is 8 percent and red, 3 of 25 is 12 percent and white, so the change lies between
    // the two. The panel is built once before the loop, which also shows that it reads the
    // durability when it draws and not when it is made.
    for (const auto& [current, colour] : {std::pair<int, std::uint32_t>{2, 0xff4040u}, {3, 0xffffffu}}) {
        equipment.GetDurability().Set(static_cast<std::uint16_t>(current), 25);
        const auto draws = Draws(panel);
        const bren::TextDrawRecord* value = At(draws, 48, 72);
        ASSERT_NE(value, nullptr);
        // The current value is right-aligned in four places, hence three blanks before one digit.
        EXPECT_EQ(value->text, "   " + std::to_string(current));
        EXPECT_EQ(value->rgb, colour) << current << " of 25";
    }
}

TEST_F(PanelTest, NameColourOfAFixedRecord)
{
    using namespace thv;
    const ItemRef blade = Make(3003);
    ASSERT_TRUE(blade->AsEquipment()->IsFixed());
    Hero().LearnJob(0, 30, 0, false);
    CEquipmentPanel panel(blade, player);
    const auto draws = Draws(panel);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].text, "Flame Blade");
    const bool mayEquip = HeroMayEquip(&Hero(), *blade);
    // A fixed record's name has a colour of its own, but red for a hero who may not equip it comes
    // first. The expectation asks HeroMayEquip, so it follows the sample data whichever way that
    // turns out.
    EXPECT_EQ(draws[0].rgb, mayEquip ? 0xffc040u : 0xff4040u);
}

TEST_F(PanelTest, RefiningRowsRebuildOnTheFirstAndEveryEleventhDraw)
{
    using namespace thv;
    // Making the panel builds no rows. Draw 1 builds them, draws 2 to 11 reuse them and draw 12
    // builds them again, so a change to the item can take up to eleven draws to show.
    CRefiningPanel panel(Make(3001), player);
    EXPECT_EQ(panel.GetRebuildCount(), 0u);
    Draws(panel);
    EXPECT_EQ(panel.GetRebuildCount(), 1u);
    for (int i = 0; i < 10; ++i)
        Draws(panel);
    EXPECT_EQ(panel.GetRebuildCount(), 1u);
    Draws(panel);
    EXPECT_EQ(panel.GetRebuildCount(), 2u);
    // The sample's two recipes of the bronze sword: results named, materials from the tune table.
    EXPECT_EQ(panel.GetRow(0)[0], "Steel Sword");
    EXPECT_EQ(panel.GetRow(1)[0], "Flame Blade");
    EXPECT_EQ(panel.GetRow(0)[5], GetDashLine());
}

TEST_F(PanelTest, ItemPagesDrawAsRecorded)
{
    using namespace thv;
    struct Page {
        std::uint32_t id;
        std::size_t index;
        const char* log;
    } pages[] = {
        {1, 0, "normal"},         {9001, 0, "important"}, {6002, 0, "skill"},      {7000, 0, "magic"},
        {1021, 0, "tune"},        {3001, 0, "equipment"}, {3001, 1, "equipment_compare"},
        {3001, 2, "refining"},    {3001, 3, "equipable_jobs"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.log);
        std::vector<InfoPanelRef> built = BuildItemInfoText(Make(p.id), player);
        // Guards the index below: a missing page ends the test here instead of reading past the
        // vector.
        ASSERT_GT(built.size(), p.index);
        ExpectPageLog(*built[p.index], p.log);
    }
}

TEST_F(PanelTest, MobCorePagesDrawAsRecorded)
{
    using namespace thv;
    std::vector<InfoPanelRef> pages = BuildItemInfoText(Core("", 0), player);
    ASSERT_EQ(pages.size(), 2u);
    const auto draws = Draws(*pages[0]);
    ASSERT_NE(At(draws, 0, 12), nullptr);
    // A core without a key shows twelve dashes in its place, and rank 0 shows three dashes instead
    // of a number.
    EXPECT_EQ(At(draws, 0, 12)->text, "Key " + std::string(12, '-'));
    ASSERT_NE(At(draws, 0, 72), nullptr);
    EXPECT_EQ(At(draws, 0, 72)->text, "Rank          ---");
    ExpectPageLog(*pages[0], "mob_core");
    // The bog wisp's acts: seven names in two rows of the columns page.
    pages = BuildItemInfoText(Core("Marsh", 4, 25, "0:1:2:3:4:5:6"), player);
    ASSERT_EQ(pages.size(), 2u);
    ExpectPageLog(*pages[0], "mob_core_keyed");
    ExpectPageLog(*pages[1], "mob_core_acts");
}

TEST_F(PanelTest, ComboPagesDrawAsRecorded)
{
    using namespace thv;
    // Passive 9999 has no record: it leaves no gap. Six names: heading, four, two.
    // 73 bytes of words, then a double-byte character across the 74-byte line end.
    std::string comment = "A long chain that opens with a cross slash, rises and ends in fire";
    // The text has 66 bytes, so seven exclamation marks bring it to 73. The fill count is
    // unsigned, so the text must not grow beyond 73 bytes.
    comment.append(73 - comment.size(), '!');
    // The lead byte falls on byte 74 and its second byte on 75. A cut made by bytes alone would
    // part them and leave the second, 0x41, to be read as the letter A. The blank after the escape
    // matters as well: it ends the hex digits, which the a of "and" would otherwise continue.
    comment += "\x83\x41 and more words after it";
    std::vector<InfoPanelRef> pages =
        BuildItemInfoText(Combo(9, 0x700, {1000, 1001, 9999, 1002, 1003, 1004, 1600}, comment), player);
    ASSERT_EQ(pages.size(), 3u);
    auto& first = static_cast<CComboPanel&>(*pages[0]);
    // The column is one string with line feeds, and the part before the first feed is the name of
    // the weapon or ring setting.
    EXPECT_EQ(first.GetWeaponColumn().substr(0, first.GetWeaponColumn().find('\n')), "Weapon free");
    EXPECT_EQ(first.GetRingColumn().substr(0, first.GetRingColumn().find('\n')), "Ring free");
    EXPECT_EQ(static_cast<CComboPassivePanel&>(*pages[1]).GetText(),
              "Passives\nBlade ParrySteady ParryIron ParrySpell Ward\nSteady WardCharged Blade") << "names of ten bytes or more get no blanks";
    const auto draws = Draws(*pages[2]);
    ASSERT_EQ(draws.size(), 2u);
    const std::string& wrapped = draws[1].text;
    const std::size_t feed = wrapped.find('\n');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_LE(feed, 74u);
    // The line keeps 73 bytes although 74 would fit, because the next character needs two.
    EXPECT_EQ(wrapped.substr(0, feed), comment.substr(0, 73)) << "the double-byte character moves on whole";
    ExpectPageLog(*pages[0], "combo");
    ExpectPageLog(*pages[1], "combo_passives");
    ExpectPageLog(*pages[2], "combo_comment");

    // A plain setup names the weapon type and the ring's element.
    auto plain = BuildItemInfoText(Combo(2, 0x100, {}, ""), player);
    auto& named = static_cast<CComboPanel&>(*plain[0]);
    EXPECT_EQ(named.GetWeaponColumn().substr(0, named.GetWeaponColumn().find('\n')), "Sword");
    EXPECT_EQ(named.GetRingColumn().substr(0, named.GetRingColumn().find('\n')), "FireElementRing");
}

TEST_F(PanelTest, HeroEquipmentPageDrawsAsRecorded)
{
    using namespace thv;
    // Nothing on the ring: 18 '-' on row 3.
    Hero().Unequip(90);
    CHeroEquipmentPanel panel(player, player->GetActiveHeroRef(), Hero().GetCharacterRef());
    const auto draws = Draws(panel);
    // Row 3 lies at 3 * 12 = 36. The slot is emptied first so that the result does not depend on
    // what the sample hero wears.
    ASSERT_NE(At(draws, 0, 36), nullptr);
    EXPECT_EQ(At(draws, 0, 36)->text, std::string(18, '-'));
    ExpectPageLog(panel, "hero_equipment");
}

TEST_F(PanelTest, PartnerStatsShowJobLevelHitPointsAndTheFourValues)
{
    using namespace thv;
    CCharacter& character = *Hero().GetCharacterRef();
    // A reference to the live slot: the value 42 set here is what the panel must read when it
    // draws, and the maximum is taken from the same slot below.
    CParamSlot& hp = character.GetParamBlock().GetSlot(kStatHp);
    hp.current = 42;
    CPartnerStatsInfoLine panel(player, player->GetActiveHeroRef(), Hero().GetCharacterRef());
    const auto draws = Draws(panel);
    ASSERT_NE(At(draws, 0, 0), nullptr);
    EXPECT_EQ(At(draws, 0, 0)->text, Hero().GetName());
    ASSERT_NE(At(draws, 0, 48), nullptr);
    EXPECT_EQ(At(draws, 0, 48)->text, JobName(Hero().GetJob()));
    ASSERT_NE(At(draws, 0, 60), nullptr);
    EXPECT_EQ(At(draws, 0, 60)->text, FormatPanel("%-14s%3d", "Lv", Hero().GetEffectiveJobLevel()));
    ASSERT_NE(At(draws, 0, 72), nullptr);
    EXPECT_EQ(At(draws, 0, 72)->text, FormatPanel("%-8s%4d/%4d", "HP", 42, hp.GetEffective()));
    ASSERT_NE(At(draws, 115, 36), nullptr);
    // The label goes through the same lookup as the panel's, so the check holds whatever text the
    // table has for it. The second column starts at x 115.
    EXPECT_EQ(At(draws, 115, 36)->text,
              FormatPanel("%-13s%4d", LookupText("physical_atk").c_str(), character.GetParamBlock().GetEffective(0x4000000)));
    ASSERT_NE(At(draws, 115, 72), nullptr) << "magic defence";
    // Without a character: the hero's lines only.
    CPartnerStatsInfoLine bare(player, player->GetActiveHeroRef(), bren::ref_object<CCharacter>());
    // The draws are a temporary here, which is fine for a comparison with null within this one
    // expression.
    EXPECT_EQ(At(Draws(bare), 0, 72), nullptr);
    // A missing character is allowed and leaves lines out, but a missing hero is not. The
    // exception comes from Draw, and making the panel with an empty handle succeeds.
    CPartnerStatsInfoLine none(player, bren::ref_object<CHero>(), bren::ref_object<CCharacter>());
    EXPECT_THROW(none.Draw(0, 0, 255), bren::Common::CNullPointerException);
}

TEST_F(PanelTest, EmptyItemWhereOneIsNeededThrows)
{
    using namespace thv;
    // The constructor accepts the empty handle, so the error shows up at the first draw. The same
    // holds one level down for the header function, which is called directly below.
    CEquipmentPanel panel{ItemRef(), player};
    EXPECT_THROW(panel.Draw(0, 0, 255), bren::Common::CNullPointerException);
    CPanelText text(255);
    EXPECT_THROW(DrawEquipmentHeader(text, 0, 0, "x", kPanelWhite, ItemRef(), ItemRef()),
                 bren::Common::CNullPointerException);
}

// The formats come from the string table, which is data: they never reach printf, so a text with
// more conversions than values (or "%n") only loses those conversions.
TEST_F(PanelTest, FormatsFromTheStringTableNeverReachPrintf)
{
    // A changed copy: the shared map stays as it is, and the next test's SetUp installs it again.
    std::map<std::string, std::string> texts = paneltest::PanelStrings();
    texts["_durability"] = "%s%s%s%n %d/%d";
    uitest::SetStrings(texts);
    thv::ItemRef tune;
    thv::CreateItem(tune, 1021, 5);
    thv::CTuneItemPanel panel(tune, player);
    const auto draws = Draws(panel);
    const bren::TextDrawRecord* line = At(draws, 0, 72);
    ASSERT_NE(line, nullptr);
    // The tune's durability is 45 of 45. The first two %s take the two values, the third %s and %n
    // have nothing left and vanish, and so do both %d, which leaves "4545", the blank and the
    // slash.
    EXPECT_EQ(line->text, "4545 /");
}

// A boosted item: the level after its name, both in blue, and the required level raised; a hero
// below that level sees it red, and the name too when the job may not equip it.
TEST_F(PanelTest, BoostLevelAndRequiredLevelColours)
{
    thv::ItemRef sword;
    thv::CreateItem(sword, 3002, 5);
    auto& equipment = dynamic_cast<thv::CEquipmentItem&>(*sword);
    equipment.AddBoostLevel(1);
    ASSERT_EQ(equipment.GetBoostLevel(), 1);
    thv::CEquipmentPanel panel(sword, player);
    // Level 60 in job 0 gives the hero a known state. The expected colours are still worked out
    // from the hero and the item, not written down as fixed results.
    Hero().LearnJob(0, 60, 0, false);
    ASSERT_TRUE(Hero().ChangeJob(0, false));
    auto draws = Draws(panel);
    ASSERT_FALSE(draws.empty());
    // The name is padded so that the level ends at column 20: 11 letters, 7 blanks and "+1".
    EXPECT_EQ(draws[0].text, "Steel Sword       +1");
    const std::uint32_t nameColour = thv::HeroMayEquip(&Hero(), equipment) ? 0x80c0ffu : 0xff4040u;
    EXPECT_EQ(draws[0].rgb, nameColour);
    const bren::TextDrawRecord* level = At(draws, 0, 36);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->text, "Level");
    // The value is drawn right after its label, so it is the next record in the log. Putting a
    // draw between the two would break this and the category check of the set bonus test.
    const bren::TextDrawRecord* value = &level[1];
    EXPECT_EQ(value->text, thv::FormatPanel("%17d", equipment.GetRequiredLevel()));
    const bool below = Hero().GetEffectiveJobLevel() < equipment.GetRequiredLevel();
    EXPECT_EQ(value->rgb, below ? 0xff4040u : 0x80c0ffu);
}

// Pages share their item: they draw after every other handle of it is gone (a freed item would
// show here as a crash or, under the address sanitiser, a use after free).
TEST_F(PanelTest, PagesKeepTheirItemAlive)
{
    std::vector<thv::InfoPanelRef> pages = thv::BuildItemInfoText(Make(3001), player);
    ASSERT_EQ(pages.size(), 4u);
    // Two handles to pages are kept, and clearing the list drops the others. From here on the item
    // lives through these two pages alone.
    std::vector<thv::InfoPanelRef> kept = {pages[0], pages[2]};
    pages.clear();
    EXPECT_EQ(Draws(*kept[0]).front().text, "Bronze Sword");
    EXPECT_FALSE(Draws(*kept[1]).empty());
}

// A sword whose five iron tunes complete a set: the set's name before the category in lime, and
// each stat's set bonus in parentheses beside its value.
TEST_F(PanelTest, SetBonusPageDrawsAsRecorded)
{
    thv::ItemRef sword;
    // Rate 1.0 for the sword and its tunes leaves nothing to chance, so the golden log needs no
    // seed.
    thv::CreateItemWithRate(sword, 3002, 1.0f);
    auto& equipment = dynamic_cast<thv::CEquipmentItem&>(*sword);
    for (std::size_t i = 0; i < 5; ++i) {
        thv::ItemRef tune;
        // State 1 is an open, empty slot. It is set before the tune goes in, so that the result
        // does not depend on which slots the record opens.
        equipment.SetTuneSlotState(i, 1);
        equipment.SetTuneSlot(i, thv::CreateItemWithRate(tune, 1011, 1.0f));
    }
    // The slot changes reach the totals only through a recompute, and the argument true makes it
    // look for the set bonus as well.
    equipment.Recompute(true);
    ASSERT_NE(equipment.GetSetBonus(), nullptr);
    thv::CEquipmentPanel panel(sword, player);
    const auto draws = Draws(panel);
    const bren::TextDrawRecord* category = At(draws, 0, 24);
    ASSERT_NE(category, nullptr);
    // The record after the category label carries the set's name and its colour.
    EXPECT_EQ(category[1].rgb, 0xc0ff40u);
    EXPECT_NE(category[1].text.find(equipment.GetSetBonus()->name), std::string::npos);
    ExpectPageLog(panel, "equipment_set");
}

} // namespace
