// The hero: its save element written and read back, money, items and equipment, jobs and
// experience, passives and job skills, the refresh after a change, and the roster entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>

#include "framework/io/type_names.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/data/region_tables.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/resource/media.h"
#include "game/player/hero.h"
#include "game/script/act_nodes.h"
#include "framework/io/archive.h"
#include "framework/script/script_file.h"
#include "game/player/level_up_trigger.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/combat/param_block.h"
#include "tests/game/player/hero_fixture.h"
#include "tests/game/player/player_fixture.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using herotest::HeroTest;
using herotest::HeroXml;
using herotest::kKNT;
using herotest::kSOL;
using thv::CHero;
using thv::CPlayer;
using thv::ItemRef;

// Checks the element in two ways: the first write must equal the golden file, which fixes order
// and spelling, and a read of that text must write the same text again. With THV_UPDATE_GOLDEN=1
// Golden stores the text before reading it, so the first comparison then agrees with itself and
// only the second one tests.
TEST_F(HeroTest, TheElementIsWrittenInItsOrderAndReadsBackTheSame)
{
    // The children are deliberately untidy: passives and job skills stand out of id order (101
    // before 100, 2002 before 2001), one job has level 0 with experience -1, one job skill has
    // slot -1, and the money is above the highest limit the money test finds. The golden file thus
    // also fixes what reading does with such values.
    const std::string source = HeroXml(
        5,
        "<ai src=\"eJwLycgsVgCi4pLMvHQAGcgEFQ==\"/>"
        "<job_sec><job name=\"KNT\" lv=\"0\" exp=\"-1\"/><job name=\"SOL\" lv=\"7\" exp=\"30\" current=\"On\"/></job_sec>"
        "<passive_sec><passive id=\"101\" equiped=\"true\"/><passive id=\"100\"/><passive id=\"999\"/></passive_sec>"
        "<jobskill_sec><jobskill id=\"2002\" lv=\"3\"/><jobskill id=\"2001\" lv=\"5\"/><jobskill id=\"2003\" lv=\"-1\"/>"
        "<jobskill id=\"77\" lv=\"1\"/></jobskill_sec>"
        "<itemlist name=\"ow_stock\"><item category=\"money\" price=\"3\"/></itemlist>"
        "<variable name=\"global\"><var name=\"g_x\" type=\"int\" value=\"1\"/></variable>"
        "<mode mode=\"free\"><partner_sec><partner type=\"mob,summon\" src=\"4\"/>"
        "<partner type=\"event\" src=\"9\" hp=\"3\"/></partner_sec></mode>",
        " exptable=\"default\" money=\"999999999\"");
    bren::ref_object<CHero> hero = Read(source);
    EXPECT_EQ(hero->GetId(), 5);
    EXPECT_EQ(hero->GetJob(), kSOL) << "\"On\" makes the job current";
    ASSERT_NE(hero->GetJobSkillSlot(3), nullptr);
    // On a "jobskill" element "lv" is the slot number, not a skill level: id 2002 with lv="3" lies
    // in slot 3.
    EXPECT_EQ(hero->GetJobSkillSlot(3)->id, 2002u);
    EXPECT_FALSE(hero->GetNamedList("ow_stock").empty());
    // Partner sets are indexed by game mode, and the partners under mode "free" lie in set 2, the
    // same number that SetGameMode takes for the free mode.
    EXPECT_TRUE(hero->GetPartnerSet(2).size() == 2);
    const std::string text = Text(hero->WriteElement());
    EXPECT_EQ(text, Golden("hero_element.svml", text));
    // Read back, it writes the same.
    bren::ref_object<CHero> again = Read(text);
    // The first read may normalize its source, but the second must change nothing. A difference
    // here means that a save would drift each time it is loaded and stored.
    EXPECT_EQ(Text(again->WriteElement()), text);
}

TEST_F(HeroTest, CurrentTakesTheBooleanWordsAndTheSlotsTakeOnlyLearnedSkills)
{
    // The accepted words are tried in mixed case too ("ON"), and both "false" and the empty text
    // leave the job learned but not current.
    const struct {
        const char* current;
        bool made;
    } cases[] = {{"yes", true}, {"ON", true}, {"1", true}, {"true", true}, {"false", false}, {"", false}};
    for (const auto& c : cases) {
        bren::ref_object<CHero> hero =
            Read(HeroXml(5, std::string("<job name=\"SOL\" lv=\"2\" exp=\"0\" current=\"") + c.current + "\"/>"));
        EXPECT_EQ(hero->GetJob() == kSOL, c.made) << c.current;
    }
    // Level 5 matters: the reconciliation at load drops job skills that the level does not grant,
    // and 2002 is kept at 5 but lost at 1.
    bren::ref_object<CHero> hero = Read(HeroXml(
        5, "<job name=\"SOL\" lv=\"5\" exp=\"0\"/><jobskill id=\"2002\" lv=\"2\"/><jobskill id=\"2001\" lv=\"x\"/>"));
    ASSERT_NE(hero->GetJobSkillSlot(2), nullptr);
    EXPECT_EQ(hero->GetJobSkillSlot(2)->id, 2002u);
    EXPECT_EQ(hero->GetJobSkillSlot(0), nullptr) << "an unreadable slot places nothing";
    // Placing a skill does not move it: 2002 stays in slot 2 and is put into slot 4 as well. 2003
    // is refused because the hero has not learned it.
    EXPECT_TRUE(hero->SetJobSkillSlot(4, 2002)) << "one skill in two slots";
    EXPECT_FALSE(hero->SetJobSkillSlot(0, 2003)) << "not learned";
    // Clearing reports whether the slot held something, so the second call on the same slot
    // returns false.
    EXPECT_TRUE(hero->ClearJobSkillSlot(4));
    EXPECT_FALSE(hero->ClearJobSkillSlot(4));
}

// A missing attribute must throw instead of falling back to a default, and the message names the
// attribute with the line number in parentheses.
TEST_F(HeroTest, MissingOrBadAttributesFailTheLoadWithTheirLine)
{
    // In the first case "lv" is present, but 256 is one more than a byte holds, and it is reported
    // like a missing one. The line break before "lv" shows that the number given is the line where
    // the element starts, not that of the attribute.
    const struct {
        std::string children;
        const char* message;
    } cases[] = {
        {"<job name=\"SOL\"\nlv=\"256\" exp=\"0\"/>", "NotFound:lv(1)"},
        {"<job name=\"SOL\" lv=\"1\"/>", "NotFound:exp(1)"},
        {"<passive/>", "NotFound:id(1)"},
        {"<itemlist/>", "NotFound:name(1)"},
        {"<mode/>", "NotFound:mode(1)"},
        {"<mode mode=\"free\"><partner src=\"1\"/></mode>", "NotFound:type(1)"},
    };
    for (const auto& c : cases) {
        // Reading has to throw, so reaching the line after it is a failure. The message is
        // searched, not compared whole, because it may hold more than the attribute and line.
        try {
            Read(HeroXml(5, c.children));
            ADD_FAILURE() << c.children;
        } catch (const bren::Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " " << c.children;
        }
    }
    EXPECT_THROW(Read("<hero/>"), bren::Common::CException);
}

// Hero 7 stands first in the document with a job and a partner of its own, so anything of his that
// leaked into hero 5 would show in the checks below.
TEST_F(HeroTest, AnIdPicksOneHeroOfADocumentAndAForeignOneIsPassedOver)
{
    const std::string doc = "<svml><itemlist name=\"rgcmb\"/>" +
                            HeroXml(7, "<job name=\"KNT\" lv=\"4\" exp=\"0\" current=\"true\"/>"
                                       "<mode mode=\"free\"><partner_sec><partner type=\"mob\" src=\"1\"/></partner_sec></mode>") +
                            HeroXml(5, "<job name=\"SOL\" lv=\"2\" exp=\"0\" current=\"true\"/>") + "</svml>";
    // With an id given, the reader passes over hero 7's whole subtree and must have left its
    // skipping state by the end. Had it not, hero 5's own job would be missing.
    bren::ref_object<CHero> five = Read(doc, 5);
    EXPECT_EQ(five->GetJob(), kSOL);
    EXPECT_EQ(five->GetJobLevel(kKNT), 0) << "hero 7's jobs are not read";
    EXPECT_TRUE(five->GetPartnerSet(2).empty());
    EXPECT_FALSE(five->IsSkipping());
    EXPECT_TRUE(five->GetNamedLists().empty()) << "the player's lists are not the hero's";
    EXPECT_EQ(Read(doc)->GetId(), 7) << "without an id the first hero";
    // A name ending in ".SAV" is a file of the mount list; ".sav" alone is text (no document).
    try {
        Read("missing.SAV", 5);
        ADD_FAILURE();
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("error:NotFound:missing.SAV"), std::string::npos) << e.what();
    }
    // The same constructor takes either a document or a file name. ".sav" in lower case is taken
    // as the document itself, and since it is no XML the load fails with another message than the
    // missing file above.
    try {
        CHero text(player, ".sav", CHero::kNoHeroId);
        ADD_FAILURE();
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("Failed Load:"), std::string::npos) << e.what();
    }
}

// An id unknown to the hero table must still survive a load and a save. The job is learned at
// level 3 but not marked current, so the effective level is 1 and no "current" attribute is
// written.
TEST_F(HeroTest, AHeroWithoutARecordOrJobIsWrittenWithItsIdAndNoCurrent)
{
    bren::ref_object<CHero> hero = Read(HeroXml(4242, "<job name=\"SOL\" lv=\"3\" exp=\"1\"/>"));
    EXPECT_EQ(hero->GetRecord(), nullptr);
    const std::string text = Text(hero->WriteElement());
    EXPECT_NE(text.find("<hero id=\"4242\" exptable=\"default\" money=\"5\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("current"), std::string::npos);
    EXPECT_EQ(hero->GetEffectiveJobLevel(), 1) << "no current job";
}

TEST_F(HeroTest, LoadRepairsAndFreeModeHeroPartnersByAvailability)
{
    // The save lists no job at all, so the KNT at level 1 comes from the load itself. Heroes 89
    // and 90 are given passive 102 in the same way.
    bren::ref_object<CHero> knight = Read(HeroXml(106, ""));
    EXPECT_EQ(knight->GetJobLevel(kKNT), 1) << "hero 106 always knows KNT";
    for (int id : {89, 90}) {
        bren::ref_object<CHero> hero = Read(HeroXml(id, ""));
        EXPECT_FALSE(hero->GetPassive(102).empty()) << id;
    }
    // The script of hero 7's record decides whether he may be a partner, and this one refuses
    // everybody.
    thv::CHeroRecord& refused = thv::GetHeroTable().Put(7);
    refused.partnerScript.SetText("return false");
    // Source 7 appears once as a hero and once as a mob. The script is asked for the hero entry
    // alone, so of the three entries the unknown hero 31337 and the mob 7 remain, in their order.
    bren::ref_object<CHero> hero =
        Read(HeroXml(89, "<mode mode=\"free\"><partner_sec><partner type=\"hero\" src=\"7\"/>"
                         "<partner type=\"hero\" src=\"31337\"/><partner type=\"mob\" src=\"7\"/></partner_sec></mode>"));
    ASSERT_EQ(hero->GetPartnerSet(2).size(), 2u) << "7 refused for hero 89; an unknown hero is kept";
    EXPECT_EQ(hero->GetPartnerSet(2)[0]->GetSource(), "31337");
    // The hero id is handed to the script through the global store. Left behind there, it would be
    // visible to whatever runs next.
    EXPECT_EQ(player.GetGlobalStore().GetEntries().count("g_hid"), 0u) << "g_hid lives for the check only";
}

// A hero made from its id alone (a partner who joins from his record) saves a table name its
// element reads back: an empty one would name "exp_.tbl", which no sample has.
TEST_F(HeroTest, AHeroOfAnIdAloneSavesTheDefaultCurveAndReadsBack)
{
    // No document is read here, so the table name has to come from the constructor.
    bren::ref_object<CHero> hero(new CHero(player, 7));
    EXPECT_EQ(hero->GetExpTableName(), "default");
    const std::string text = Text(hero->WriteElement());
    EXPECT_NE(text.find("exptable=\"default\""), std::string::npos) << text;
    bren::ref_object<CHero> back = Read(text);
    EXPECT_EQ(back->GetExpTableName(), "default");
}

TEST_F(HeroTest, MoneyIsClampedToTheLimitOfTheBestJob)
{
    // The limits checked here follow 100 * (level + 5)^3: level 1 gives 100 * 6^3 = 21600, level
    // 30 gives 100 * 35^3 = 4287500 and level 95 gives 100 * 100^3 = 100000000. Level 200 gives no
    // more than level 95 does, so the limit stops at 100000000.
    bren::ref_object<CHero> hero(new CHero(player, 5));
    EXPECT_EQ(hero->GetMoneyLimit(), 21600u) << "no job: level 1";
    hero->LearnJob(kSOL, 30, 0, false);
    hero->AddMoney(5000000, false);
    EXPECT_EQ(hero->GetMoney(), 100u * 35 * 35 * 35);
    // The amount is far above what the hero owns. Money is unsigned, so the subtraction has to
    // stop at 0 instead of wrapping to a huge sum.
    hero->SubtractMoney(99999999);
    EXPECT_EQ(hero->GetMoney(), 0u);
    // Learning KNT is enough to raise the limit. It follows the highest level among the learned
    // jobs, whether or not that job is current.
    hero->LearnJob(kKNT, 95, 0, false);
    EXPECT_EQ(hero->GetMoneyLimit(), 100000000u);
    CHero other(player, 7);
    // The variable stands in for the job level when the limit is worked out, provided it holds an
    // integer. As a string it is ignored and this hero without a job stays at the limit of level
    // 1.
    player.GetVariable("rgMLimLv").SetString("200");
    EXPECT_EQ(other.GetMoneyLimit(), 21600u) << "a text is not a level";
    player.GetVariable("rgMLimLv").SetInt(200);
    EXPECT_EQ(other.GetMoneyLimit(), 100000000u);
    // 4000000000 does not fit a signed 32-bit number, so it would turn negative if the sum passed
    // through one. The element has to show the limit instead.
    other.SetMoney(4000000000u);
    EXPECT_NE(Text(other.WriteElement()).find("money=\"100000000\""), std::string::npos);
}

TEST_F(HeroTest, GainedItemsFindTheirPlaceAndAreAnnounced)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    hero->Refresh(); // eight slots a bag
    // Destination bit 0x80 stands for the bag and 0x40 for the depot. 0xC0 allows both and tries
    // the bag first, so the item reaches the depot when the bag is full. The result is 0 for the
    // bag, 1 for the depot and -1 when the item found no place.
    struct Case {
        const char* name;
        std::uint8_t destination;
        bool fullBag;
        std::int32_t result;
        const char* notice;
    } cases[] = {
        {"bag", 0x80, false, 0, "bag Bronze"},      {"depot", 0x40, false, 1, "depot Bronze"},
        {"either, full", 0xC0, true, 1, "depot Bronze"}, {"bag, full", 0x80, true, -1, "full Items"},
        {"nowhere", 0x00, false, -1, nullptr},
    };
    for (const Case& c : cases) {
        hero.reset(new CHero(player, 5));
        hero->Refresh();
        // The HUD belongs to the player and outlives the hero of each case, so notices of the case
        // before must go or the count of one would fail.
        player.GetHud()->GetNotices().Clear(-1);
        // Put straight into the bag, money items take up slots like any other item. Through
        // GainItem they would be added to the hero's money and leave the bag empty.
        if (c.fullBag)
            for (int i = 0; i < 8; ++i)
                hero->GetBag(1).Add(thv::CreateMoneyItem(1));
        thv::CNormalItemRecord record;
        record.name = "Bronze";
        ItemRef item(new thv::CItem(&record));
        EXPECT_EQ(hero->GainItem(item, true, c.destination), c.result) << c.name;
        const auto notices = Notices();
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1u) << c.name;
            EXPECT_EQ(notices[0], c.notice);
        } else {
            EXPECT_TRUE(notices.empty()) << c.name;
        }
    }
    // A full bag says so once however often it repeats (flag 2).
    hero.reset(new CHero(player, 5));
    hero->Refresh();
    for (int i = 0; i < 8; ++i)
        hero->GetBag(1).Add(thv::CreateMoneyItem(1));
    player.GetHud()->GetNotices().Clear(-1);
    thv::CNormalItemRecord record;
    // Both gains fail with -1, but the second finds the same notice already queued and adds no
    // other.
    EXPECT_EQ(hero->GainItem(ItemRef(new thv::CItem(&record)), true, 0x80), -1);
    EXPECT_EQ(hero->GainItem(ItemRef(new thv::CItem(&record)), true, 0x80), -1);
    EXPECT_EQ(Notices().size(), 1u);
    // Money: added, value 0 silent.
    player.GetHud()->GetNotices().Clear(-1);
    // Money counts as placed (result 0) although the bag is full, because it needs no slot. A
    // value of 0 is accepted too, but there is nothing to announce.
    EXPECT_EQ(hero->GainItem(thv::CreateMoneyItem(0), true, 0x80), 0);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(hero->GainItem(thv::CreateMoneyItem(70), true, 0x80), 0);
    EXPECT_EQ(hero->GetMoney(), 70u);
    EXPECT_EQ(Notices(), std::vector<std::string>({"bell 70"}));
    // The notice follows the text table as it is now, not as it was at the first gain.
    LoadStrings("_get_bell\t%d bells found\n");
    player.GetHud()->GetNotices().Clear(-1);
    // Both ways of getting money, a gained item and AddMoney with notify set, must take their
    // wording from the same table row.
    hero->GainItem(thv::CreateMoneyItem(3), true, 0x80);
    hero->AddMoney(4, true);
    EXPECT_EQ(Notices(), std::vector<std::string>({"3 bells found", "4 bells found"}));
    // Containers by flag: 0x20 is the combo bag.
    EXPECT_EQ(&hero->GetContainer(0x20), &hero->GetBag(0x10));
    // GetContainer takes destination flags, while GetBag takes bag numbers. 0x03 has none of the
    // bits 0x20, 0x40 or 0x80, so it falls back to the item bag.
    EXPECT_EQ(&hero->GetContainer(0x40), &hero->GetDepot());
    EXPECT_EQ(&hero->GetContainer(0x03), &hero->GetBag(1));
    EXPECT_EQ(hero->CountItem(0, 0x80), 8) << "the money items of the full bag count by base id";
    // The second argument selects the containers to search. With no flag set nothing is searched,
    // although the bag still holds the eight items.
    EXPECT_EQ(hero->CountItem(0, 0), 0);
}

// Equipping and checking are separate steps: Equip accepts gear that the job cannot wear yet, and
// ValidateEquipment takes it off later.
TEST_F(HeroTest, EquipmentGoesToItsOwnSlotAndLeavesWhatTheJobCannotWear)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    hero->LearnJob(kSOL, 5, 0, false);
    hero->ChangeJob(kSOL, false);
    // The first number of Gear is the item kind and 10 is a ring. The optional second one is the
    // level needed to wear it.
    ItemRef ring = Gear(10);
    EXPECT_TRUE(hero->Equip(ring, 80).empty());
    EXPECT_EQ(hero->GetEquipped(90), ring) << "a ring given slot 80 goes to 90";
    EXPECT_TRUE(ring->IsEquipped());
    ItemRef heavy = Gear(2, 9);
    hero->Equip(heavy, 80);
    // The result tells whether something was taken off, so the repeated call below returns false
    // once the sword is gone. The ring stays on.
    EXPECT_TRUE(hero->ValidateEquipment(false)) << "level 5 below the sword's 9";
    EXPECT_TRUE(hero->GetEquipped(80).empty());
    EXPECT_FALSE(heavy->IsEquipped());
    EXPECT_FALSE(hero->ValidateEquipment(false));
    EXPECT_EQ(hero->CopyEquipment().size(), 1u) << "emptied slots are left out";
    EXPECT_EQ(hero->GetSkillLevelCount(90), 5);
    EXPECT_EQ(hero->GetSkillLevelCount(80), 0) << "nothing there";
    // Slot 80 is empty by now, so the charge per level must not depend on an item being there.
    EXPECT_EQ(hero->GetChargePerLevel(80), 10);
}

TEST_F(HeroTest, ExperienceRaisesOneLevelAtATimeUpToTheCap)
{
    bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"1\" exp=\"0\" current=\"1\"/>"));
    ASSERT_EQ(hero->GetExpTable().size(), 100u);
    // A level costs 100 here, so 99 stops one point short of the next level and shows that nothing
    // is rounded up.
    hero->AddExp(99, 0, false, nullptr);
    EXPECT_EQ(hero->GetJobExp(), 99);
    // 99 + 100000 would pay for many levels. One gain raises a single level and the rest is
    // dropped, so the experience starts again at 0.
    hero->AddExp(100000, 0, false, nullptr);
    EXPECT_EQ(hero->GetEffectiveJobLevel(), 2) << "one level per gain, no carry";
    EXPECT_EQ(hero->GetJobExp(), 0);
    EXPECT_EQ(hero->FormatJobExp(), "   0/ 100");
    player.SetGameMode(2);
    // The stored level is set above the cap of the mode. The cap limits what the getters report
    // and leaves the stored 70 alone, which is why 70 comes back once rgLvCap allows 80: min(70,
    // 60) = 60, then min(70, 80) = 70.
    hero->FindJob(kSOL)->level = 70;
    EXPECT_EQ(hero->GetLevelCap(), 60);
    EXPECT_EQ(hero->GetEffectiveJobLevel(), 60);
    EXPECT_EQ(hero->FormatJobExp(), "----/----");
    hero->AddExp(50, 0, false, nullptr);
    EXPECT_EQ(hero->GetJobExp(), 0) << "nothing at the cap";
    player.GetVariable("rgLvCap").SetInt(80);
    EXPECT_EQ(hero->GetEffectiveJobLevel(), 70);
    // rgLvCap is still 80 here, so mode 0 does not take its cap from the variable.
    player.SetGameMode(0);
    EXPECT_EQ(hero->GetLevelCap(), 99);
}

// The weapon in slot 80 sets the factor for all worn gear. From 10 points, kinds 0 and 1 give 8
// (0.8), kind 2 gives 10, kinds 5 and 6 give 15 (1.5), and kinds 7 and 8 give 12 (1.2). The ring
// gets the same amount as the weapon.
TEST_F(HeroTest, SkillExperienceFollowsTheWeaponKind)
{
    const std::pair<std::uint8_t, std::int32_t> cases[] = {{0, 8}, {1, 8}, {2, 10}, {5, 15}, {6, 15}, {7, 12}, {8, 12}};
    for (const auto& [kind, abp] : cases) {
        bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"1\" exp=\"0\" current=\"1\"/>"));
        ItemRef weapon = Gear(kind);
        ItemRef ring = Gear(10);
        hero->Equip(weapon, 80);
        hero->Equip(ring, 90);
        hero->AddExp(0, 10, false, nullptr);
        EXPECT_EQ(dynamic_cast<thv::CEquipmentItem&>(const_cast<thv::CItem&>(*weapon)).GetAbp(), abp) << int(kind);
        EXPECT_EQ(dynamic_cast<thv::CEquipmentItem&>(const_cast<thv::CItem&>(*ring)).GetAbp(), abp) << int(kind);
    }
    bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"1\" exp=\"0\" current=\"1\"/>"));
    // The smallest gain with the smallest factor: 0.8 cut to a whole number would be 0, and a hero
    // with such a weapon would gain nothing from single points.
    ItemRef knife = Gear(0);
    hero->Equip(knife, 80);
    hero->AddExp(0, 1, false, nullptr);
    EXPECT_EQ(dynamic_cast<const thv::CEquipmentItem&>(*knife).GetAbp(), 1) << "0.8 of 1 is raised to 1";
}

TEST_F(HeroTest, NotifiedGainsShowTheExperienceAndTheScaledSkillExperience)
{
    bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"1\" exp=\"0\" current=\"1\"/>"));
    hero->Equip(Gear(5), 80);
    thv::CHudGainQueue& gains = player.GetHud()->GetNumberPanels().GetGains();
    gains.Reset();
    // The gains add up to 40 + 40 + 7 = 87, which is below the 100 of a level, so no level-up
    // mixes into the queue.
    hero->AddExp(40, 10, false, nullptr);
    EXPECT_TRUE(gains.pairs.empty()) << "silent without notify";
    hero->AddExp(40, 10, true, nullptr);
    // A gain of 0 skill experience must show as 0. The raise to at least 1 applies to real gains,
    // not to this one.
    hero->AddExp(7, 0, true, nullptr);
    ASSERT_EQ(gains.pairs.size(), 2u);
    // The axe gains one and a half times the skill experience, and that is what shows.
    thv::CHudNumberPanels expected;
    // The wanted panels are made by the queue itself from the scaled numbers, 10 * 1.5 = 15. The
    // glyphs can then be compared one by one without knowing how digits are drawn.
    expected.QueueGain(40, 15);
    expected.QueueGain(7, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        const thv::CHudNumberPair& shown = *gains.pairs[i];
        const thv::CHudNumberPair& wanted = *expected.GetGains().pairs[i];
        EXPECT_TRUE(std::equal(std::begin(shown.first.GetGlyphs()), std::end(shown.first.GetGlyphs()),
                               std::begin(wanted.first.GetGlyphs())));
        EXPECT_TRUE(std::equal(std::begin(shown.second.GetGlyphs()), std::end(shown.second.GetGlyphs()),
                               std::begin(wanted.second.GetGlyphs())));
    }
}

TEST_F(HeroTest, TheLevelUpWaitsForStandOrRun)
{
    charharness::TestCharacter character;
    bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"2\" exp=\"0\" current=\"1\"/>"));
    // 100 points are exactly one level. With a character given, the level-up is not played at
    // once: a trigger is put into its action list and waits there for a fitting motion.
    hero->AddExp(100, 0, false, &character);
    ASSERT_EQ(character.GetActionList().GetRunning().size(), 1u);
    auto* trigger = dynamic_cast<thv::CLevelUpTrigger*>(character.GetActionList().GetRunning().front().get());
    ASSERT_NE(trigger, nullptr);
    // The motion is passed to the trigger directly. "attack" and "down" must leave it armed, while
    // "run2" counts as running although it is not the bare word, and sets it off once.
    for (const char* motion : {"attack", "down"})
        trigger->OnOwnerMotion(&character, motion);
    EXPECT_TRUE(trigger->IsArmed());
    trigger->OnOwnerMotion(&character, "run2");
    EXPECT_FALSE(trigger->IsArmed());
}

TEST_F(HeroTest, LevelUpAnnouncesAndLearnsTheGrantsOfTheNewLevel)
{
    charharness::TestCharacter character;
    bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"3\" exp=\"0\" current=\"1\"/>"));
    // kNoPassive stands for all passives: it unequips every one but leaves them learned, as the
    // next check on 500 shows.
    hero->UnequipPassive(CHero::kNoPassive);
    EXPECT_FALSE(hero->GetPassive(500).empty()) << "reconciled at load: granted at 3";
    player.GetHud()->GetNotices().Clear(-1);
    // OnLevelUp does not raise the level, it announces the one already reached and then learns its
    // grants. Passive 500 was learned at load, so its notice takes the wording for a known one.
    hero->OnLevelUp(character);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"name_unknown the SOL is now 3", "name_unknown learns P500 (known)"}));
}

TEST_F(HeroTest, ALevelUpOnABattleMapPlaysTheEffectAndTheGlow)
{
    combattest::CombatScene scene;
    scene.SetMapType(1);
    auto* character = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 0));
    bren::ref_object<CHero> hero = Read(HeroXml(5, "<job name=\"SOL\" lv=\"3\" exp=\"0\" current=\"1\"/>"));
    hero->OnLevelUp(*character);
    bool effect = false, glow = false;
    // Looks through all running actions and asks for neither a fixed order nor a fixed count, so
    // other actions started by the level-up do not disturb the test.
    for (const auto& action : character->GetActionList().GetRunning()) {
        if (auto* e = dynamic_cast<thv::CActEffectCommand*>(action.get()))
            effect = effect || e->effectNumber == 90;
        if (auto* g = dynamic_cast<thv::CActManagedEffect*>(action.get()))
            glow = glow || (g->effectNumber == 744 && g->anchor == -2);
    }
    EXPECT_TRUE(effect);
    EXPECT_TRUE(glow);
    scene.RemoveAllEntities();
}

TEST_F(HeroTest, PassivesFitTheBudgetOfTheLevel)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    // Without a job the hero counts as level 1 and has 10 points. Level 99 has 59, which is 49
    // points more over 98 levels.
    EXPECT_EQ(hero->GetPassiveCapacity(), 10);
    hero->LearnJob(kSOL, 99, 0, false);
    hero->ChangeJob(kSOL, false);
    EXPECT_EQ(hero->GetPassiveCapacity(), 59);
    // Sets the level back by hand so that the budget is 10 again. Passives 500 and 501 cost 5 each
    // and fill it, and one more point is too many.
    hero->FindJob(kSOL)->level = 1;
    for (std::uint32_t id : {500u, 501u, 100u})
        hero->LearnPassive(id);
    EXPECT_TRUE(hero->EquipPassive(500));
    EXPECT_TRUE(hero->EquipPassive(501)) << "5 + 5 fills 10 exactly";
    EXPECT_FALSE(hero->EquipPassive(100)) << "one point over";
    EXPECT_FALSE(hero->EquipPassive(999));
    EXPECT_FALSE(hero->LearnPassive(999)) << "unknown to the table";
    EXPECT_FALSE(hero->LearnPassive(500)) << "known";
    EXPECT_EQ(hero->GetPassiveCostUsed(), 10);
    // The list is sorted by the order number of the records, not by id or by the time of
    // equipping: 500 was set first, yet 501 leads.
    EXPECT_EQ(hero->GetEquippedPassives().front()->record->id, 501u) << "by order number";
    EXPECT_TRUE(hero->UnequipPassive(CHero::kNoPassive));
    EXPECT_TRUE(hero->UnequipPassive(CHero::kNoPassive)) << "also with nothing set";
    // A single passive that is not equipped gives false, unlike the call for all of them, which
    // succeeds even with nothing set.
    EXPECT_FALSE(hero->UnequipPassive(500));
    for (std::uint32_t id : {100u, 103u}) {
        hero->LearnPassive(id);
        hero->EquipPassive(id);
    }
    // The bag starts with eight slots, so the passives equipped in the loop add four.
    EXPECT_EQ(hero->GetBagCapacity(), 12);
    hero->LearnPassive(250);
    hero->LearnPassive(251);
    // Both 250 and 251 are learned and lie in the range asked for, but only the equipped 250 may
    // count in the sum.
    hero->EquipPassive(250);
    EXPECT_FLOAT_EQ(hero->GetPassiveValueSum(250, 253), 0.3f) << "set passives only";
}

TEST_F(HeroTest, ReconciliationKeepsWhatTheJobsGrantOrTheRecordsKeep)
{
    // Each entry shows one outcome at level 1: 501 is granted by no job and goes, 502 is kept by
    // its record, job skill 2002 leaves slot 0, and 2003 stays in slot 1.
    bren::ref_object<CHero> hero =
        Read(HeroXml(5, "<job name=\"SOL\" lv=\"1\" exp=\"0\" current=\"1\"/>"
                        "<passive id=\"501\" equiped=\"true\"/><passive id=\"502\"/>"
                        "<jobskill id=\"2002\" lv=\"0\"/><jobskill id=\"2003\" lv=\"1\"/>"));
    EXPECT_FALSE(hero->GetPassive(100).empty()) << "granted at 1";
    EXPECT_TRUE(hero->GetPassive(500).empty()) << "granted at 3 only";
    EXPECT_TRUE(hero->GetPassive(501).empty()) << "granted by no job";
    EXPECT_EQ(hero->GetPassiveCostUsed(), 0) << "and no longer counted";
    EXPECT_FALSE(hero->GetPassive(502).empty()) << "its record keeps it";
    EXPECT_EQ(hero->GetJobSkillSlot(0), nullptr) << "2002 left its slot with the hero";
    // 2001 is not in the save. The job grants it at level 1, so reconciliation adds what is
    // missing as well as dropping what is not granted, without placing the new skill in a slot.
    EXPECT_EQ(hero->GetLearnedJobSkillIds(), (std::set<std::uint32_t>{2001, 2003}));
    ASSERT_NE(hero->GetJobSkillSlot(1), nullptr);
    EXPECT_EQ(hero->GetJobSkillSlot(1)->id, 2003u);
}

TEST_F(HeroTest, OnlyTheWornBagsAreEquippedAgainAndTheBagsKeepTheirCapacity)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    hero->LearnJob(kSOL, 5, 0, false);
    hero->ChangeJob(kSOL, false);
    ItemRef sword = Gear(2);
    ItemRef loose = Gear(3);
    // The bit is set by hand on both items, as a save may bring it. ReequipItems must trust it in
    // the worn bag 2 and not in the item bag 1.
    sword->SetEquipped(true);
    loose->SetEquipped(true);
    ASSERT_TRUE(hero->GetBag(2).Add(sword));
    ASSERT_TRUE(hero->GetBag(1).Add(loose));
    hero->ReequipItems();
    EXPECT_EQ(hero->GetEquipped(80), sword) << "the item bag's equipped bit counts for nothing";
    // Twelve in a bag of 8: four go to the depot, unless practice keeps them.
    for (std::uint8_t mode : {6, 1}) {
        bren::ref_object<CHero> bags(new CHero(player, 5));
        // The second argument is the container that takes the items which no longer fit. Both
        // rounds set rgPractice to 2, so the game mode alone makes the difference: mode 6 keeps
        // twelve slots, mode 1 shrinks to eight.
        bags->GetBag(1).SetSlotCount(12, bags->GetDepot());
        for (int i = 0; i < 12; ++i)
            bags->GetBag(1).Add(thv::CreateMoneyItem(1));
        player.SetGameMode(mode);
        player.GetVariable("rgPractice").SetInt(2);
        bags->Refresh();
        EXPECT_EQ(bags->GetBag(1).GetCount(), mode == 6 ? 12 : 8) << int(mode);
    }
}

TEST_F(HeroTest, SkillInfoTextHasAGroupPerWornItemAndTheJobSkills)
{
    bren::ref_object<CHero> hero =
        Read(HeroXml(5, "<job name=\"SOL\" lv=\"1\" exp=\"0\" current=\"1\"/><jobskill id=\"2001\" lv=\"1\"/>"));
    // The groups are the weapon, the second worn item and the job skills. Without gear the first
    // two are empty and have no heading either.
    auto groups = hero->GetSkillInfoText();
    EXPECT_TRUE(groups[0].empty());
    EXPECT_TRUE(groups[1].empty());
    // Slots count from 0 and the text counts from 1, so the skill read into slot 1 appears at Lv2.
    // Empty slots keep their line, which gives one heading and five rows.
    EXPECT_EQ(groups[2], (std::vector<std::string>{"Job skills", " Lv1 ", " Lv2 JS2001", " Lv3 ", " Lv4 ", " Lv5 "}));
    hero->Equip(Gear(2), 80);
    groups = hero->GetSkillInfoText();
    ASSERT_EQ(groups[0].size(), 6u);
    EXPECT_EQ(groups[0][0], "Weapon skills");
}

// ---- places and kills ----

TEST_F(HeroTest, TeleportPointsTakeTheLargestFreeIdAndKeepIt)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    // Without a point the call returns false and leaves kNone as the id, so a caller can tell an
    // unset point from a real one.
    thv::CTeleportPoint point;
    EXPECT_FALSE(hero->GetTeleportPoint(point));
    EXPECT_EQ(point.id, thv::CTeleportPoint::kNone);
    const std::int32_t first = hero->SetTeleportPoint("02_field.mpml", D3DXVECTOR3(1, 2, 3));
    // This is one below the largest signed 32-bit number. Ids are handed out downwards from here.
    EXPECT_EQ(first, 2147483646);
    // A hero has one point per scope: setting it again replaces map and position but keeps the id,
    // so whatever refers to the id stays valid.
    EXPECT_EQ(hero->SetTeleportPoint("01_town.mpml", D3DXVECTOR3(0, 0, 0)), first) << "the same id";
    ASSERT_TRUE(hero->GetTeleportPoint(point));
    EXPECT_EQ(point.mapName, "01_town.mpml");
    EXPECT_EQ(hero->GetVariable("rgTPpos").ToText(), "0.000000f:0.000000f:0.000000f");
    hero->SetTeleportPoint("02_field.mpml", D3DXVECTOR3(1, 2, 3));
    ASSERT_TRUE(hero->GetTeleportPoint(point));
    EXPECT_EQ(point.position, D3DXVECTOR3(1, 2, 3));
    // Registered (as the character's making does), the id is taken for the next hero.
    thv::RegisterTeleportPoint(point);
    // Setting a point alone does not reserve its id, registering it does. The next free one is
    // therefore one lower until the point is deleted.
    EXPECT_EQ(thv::FreeTeleportPointId(), 2147483645);
    hero->DeleteTeleportPoint();
    EXPECT_FALSE(hero->GetTeleportPoint(point));
    EXPECT_EQ(point.mapName, "") << "reset";
    EXPECT_EQ(thv::FreeTeleportPointId(), 2147483646) << "the registry has it back";
    // In the free mode the point is kept under names starting with "frTP" instead of "rgTP", so
    // the two scopes do not overwrite each other.
    player.SetGameMode(2);
    hero->SetTeleportPoint("x.mpml", D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(hero->GetVariable("frTPmpml").ToText(), "x.mpml") << "the free mode's scope";
    hero->DeleteTeleportPoint();
}

TEST_F(HeroTest, KillCallbacksRunFromTheMountListAndEveryKillIsRecorded)
{
    // The script sees the killed enemy's id as g_enemyid, and its result decides about the
    // callback: true leaves the variable in place for the next kill, false removes it.
    Write("scripts/keep.lua", "sys = sys\nreturn g_enemyid == 12\n");
    Write("scripts/once.lua", "return false\n");
    bren::ref_object<bren::CArchive> folder(new bren::CArchive());
    folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "scripts\\", ".lua");
    thv::GetMountList()->Add(bren::ProviderRef(folder));
    // Script files are opened through a function set for the whole process. It has to lead to the
    // mount list before the first kill and is reset at the end.
    bren::SetScriptFileOpener(&thv::OpenResource);
    bren::ref_object<CHero> hero(new CHero(player, 5));
    ASSERT_TRUE(player.AddHero(hero));
    ASSERT_TRUE(player.SelectHero(5));
    hero->GetVariable("hrKillCB12").SetString("keep.lua");
    hero->GetVariable("hrKillCB13").SetString("once.LUA");
    hero->GetVariable("hrKillCB14").SetString("../../etc/passwd.lua");
    // The variable holds a number, so it is not taken for a callback and must be left untouched,
    // not dropped like a script that cannot be opened.
    hero->GetVariable("hrKillCB15").SetInt(3);
    // 12 and 13 die twice, to test a callback after it was kept and after it was dropped, and 16
    // has no callback at all. That makes seven kills, and all of them must be counted whatever
    // their script did.
    for (std::uint32_t id : {12u, 12u, 13u, 13u, 14u, 15u, 16u})
        hero->OnEnemyKilled(id, 0);
    EXPECT_EQ(hero->GetVariable("hrKillCB12").ToText(), "keep.lua") << "true keeps it";
    EXPECT_EQ(hero->GetVariable("hrKillCB13").GetType(), bren::TYPE_NIL) << "false drops it";
    EXPECT_EQ(hero->GetVariable("hrKillCB14").GetType(), bren::TYPE_NIL) << "not in the mount list";
    EXPECT_EQ(hero->GetVariable("hrKillCB15").GetType(), bren::TYPE_INT) << "not a script name";
    // Kills are collected first and reach the enemy log with this call, so the sum must be taken
    // after it.
    player.FlushKills();
    std::int32_t kills = 0;
    for (const auto& [id, entry] : player.GetEnemyLog())
        kills += entry->GetKills();
    EXPECT_EQ(kills, 7) << "every kill is recorded";
    bren::SetScriptFileOpener(nullptr);
}

// ---- roster entries ----

class RosterTest : public HeroTest {};

// A partner double: its HP block of 40 and its recharge time.
class PartnerDouble : public charharness::TestCharacter {
public:
    // Sets the base HP alone. The current HP is left to the roster entry, which is what the tests
    // check.
    PartnerDouble() { GetParamBlock().GetSlot(thv::kStatHp).base = 40; }
    std::int32_t GetRechargeFrames() const override { return recharge; }
    std::int32_t recharge = 0;
};

// Each kind is one bit: hero 0x01, mob 0x02, mobcore 0x10, lvfree 0x20, event 0x40 and summon
// 0x80. Words are written in the order of their bits, so "summon|hero" becomes 0x81 and then
// "hero|summon".
TEST_F(RosterTest, KindsReadInAnyOrderAndAreWrittenInTheirOwn)
{
    // Comma and bar both separate, and quotes around a word are dropped. Case counts, so neither
    // "Hero" nor "x" is known and both together give 0.
    const struct {
        const char* text;
        std::uint8_t kinds;
        const char* written;
    } cases[] = {{"mob,summon", 0x82, "mob|summon"}, {"summon|hero", 0x81, "hero|summon"},
                 {"'lvfree'|event", 0x60, "lvfree|event"}, {"Hero|x", 0, ""}, {"mobcore", 0x10, "mobcore"}};
    for (const auto& c : cases) {
        EXPECT_EQ(thv::ParseRosterKinds(c.text), c.kinds) << c.text;
        EXPECT_EQ(thv::RosterKindsToText(c.kinds), c.written) << c.text;
    }
    thv::CRosterEntry entry(player, 0x02, "4", "", "", ItemRef(), thv::kFullHp);
    // 0x82 and 0x02 share the mob bit, so a test for common bits would wrongly match here.
    EXPECT_FALSE(entry.Matches(0x82, "")) << "the kinds are compared whole";
    EXPECT_TRUE(entry.Matches(0x02, "4"));
    EXPECT_FALSE(entry.Matches(0x02, "5"));
}

TEST_F(RosterTest, HpIsClampedWhenTheCharacterIsMadeAndWrittenOnlyBelowFull)
{
    PartnerDouble* made = nullptr;
    // Replaces the function that makes partner characters, so each entry gets a double whose HP
    // can be read through "made".
    thv::PartnerMaker() = [&](CPlayer&, thv::CRosterEntry&, std::uint8_t) {
        made = new PartnerDouble();
        return bren::ref_object<thv::CCharacter>(made);
    };
    // With 40 HP at most, 50 is cut to 40 and -5 raised to 0, while 12 stays. "hp" is then written
    // for 0 and 12 and left out for 40, since a full partner needs no value.
    for (const auto& [hp, current] : {std::pair{50, 40}, {-5, 0}, {12, 12}}) {
        thv::CRosterEntry entry(player, 0x40, "9", "", "", ItemRef(), hp);
        ASSERT_FALSE(entry.GetCharacter().empty());
        EXPECT_EQ(made->GetParamBlock().GetSlot(thv::kStatHp).current, current) << hp;
        const std::string text = Text(entry.Write());
        EXPECT_EQ(text.find("hp=") != std::string::npos, current < 40) << text;
        entry.RestoreHp();
        EXPECT_EQ(made->GetParamBlock().GetSlot(thv::kStatHp).current, 40);
    }
    // The lambda refers to a local variable of this test, so it must not stay installed after the
    // test returns.
    thv::PartnerMaker() = &thv::MakePartnerCharacter;
}

TEST_F(RosterTest, LevelsFollowTheCurrentHeroUnlessLevelFree)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    hero->LearnJob(kSOL, 10, 0, false);
    hero->ChangeJob(kSOL, false);
    ASSERT_TRUE(player.AddHero(hero));
    ASSERT_TRUE(player.SelectHero(5));
    bren::ref_object<CHero> mate(new CHero(player, 7));
    mate->LearnJob(kSOL, 30, 0, false);
    mate->ChangeJob(kSOL, false);
    player.AddHero(mate);
    // Hero 7 is level 30, but a partner is limited to the level of the selected hero, which is 10.
    // Adding the lvfree bit (0x01 | 0x20 = 0x21) lifts that limit.
    EXPECT_EQ(thv::CRosterEntry(player, 0x01, "7", "", "", ItemRef(), 1).GetLevel(), 10) << "capped";
    EXPECT_EQ(thv::CRosterEntry(player, 0x21, "7", "", "", ItemRef(), 1).GetLevel(), 30) << "lvfree";
    // An enemy id the table lacks (saves are outside input): no name, the hero's level.
    thv::CRosterEntry unknown(player, 0x22, "0x7777", "", "", ItemRef(), 1);
    // The source is read as hexadecimal because of its prefix. With no table entry there is no
    // level of its own, so even with lvfree the hero's 10 is used.
    EXPECT_EQ(unknown.GetMobId(), 0x7777u);
    EXPECT_EQ(unknown.GetName(), "");
    EXPECT_EQ(unknown.GetLevel(), 10);
}

TEST_F(RosterTest, PartnerListsAddRemoveAndFindByKindsAndNotes)
{
    bren::ref_object<CHero> hero(new CHero(player, 5));
    ASSERT_TRUE(player.AddHero(hero));
    ASSERT_TRUE(player.SelectHero(5));
    player.SetGameMode(2);
    hero->AddPartner("hero", "self", "", "", ItemRef());
    EXPECT_EQ(hero->GetPartnerList().back()->GetSource(), "5") << "self is stored as the own id";
    player.SetGameMode(3);
    EXPECT_EQ(hero->GetPartnerList().size(), 1u) << "the mission mode shares the free mode's list";
    hero->AddPartner("hero", "7", "", "", ItemRef());
    EXPECT_FALSE(player.FindHero(7).empty()) << "a partner hero joins the user";
    // Four cores are added in turn and three are kept: adding 4 pushes out 1 and leaves 2, 3 and 4
    // in that order.
    for (const char* source : {"1", "2", "3", "4"})
        hero->AddPartner("mobcore", source, "", "", ItemRef());
    std::vector<thv::CRosterEntry*> found;
    hero->FindPartners("mobcore", "", found);
    ASSERT_EQ(found.size(), 3u) << "a fourth mob core drops the oldest";
    EXPECT_EQ(found[0]->GetSource(), "2");
    hero->AddPartner("mob", "9", "", "", ItemRef());
    hero->AddPartner("mob,summon", "9", "", "", ItemRef());
    // AddPartner returns the new entry, and Note gives access to its text, by which the entry can
    // be removed later.
    hero->AddPartner("mob", "8", "", "", ItemRef())->Note() = "decoy";
    found.clear();
    hero->FindPartners("mob", "", found);
    EXPECT_EQ(found.size(), 2u) << "not the mob that is also a summon";
    // A note that no entry carries removes nothing, so the count below shows the loss of the decoy
    // alone.
    hero->RemovePartnersByNote("nothing");
    hero->RemovePartnersByNote("decoy");
    found.clear();
    hero->FindPartners("mob", "", found);
    ASSERT_EQ(found.size(), 1u);
    hero->RemovePartnerEntry(found[0]);
    // An empty source stands for any source, and the kinds again have to agree as a whole.
    hero->RemovePartner("mob|summon", "");
    // Eight entries were in the list: two heroes, three cores and three of kind mob. The decoy,
    // the plain mob 9 and the summon are gone, which leaves 8 - 3 = 5.
    EXPECT_EQ(hero->GetPartnerList().size(), 5u);
    hero->RemovePartner("all", "");
    EXPECT_TRUE(hero->GetPartnerList().empty());
    // 2 is the value without the variable. A string does not change it, even if it reads as a
    // number, while the integer 0 does.
    EXPECT_EQ(thv::GetHidePartnerMode(player), 2);
    player.GetVariable("rgHidePartner").SetString("0");
    EXPECT_EQ(thv::GetHidePartnerMode(player), 2) << "not an integer";
    player.GetVariable("rgHidePartner").SetInt(0);
    EXPECT_EQ(thv::GetHidePartnerMode(player), 0);
}

TEST_F(RosterTest, TheDescriptionShowsTheRechargeInWholeSeconds)
{
    PartnerDouble* made = nullptr;
    thv::PartnerMaker() = [&](CPlayer&, thv::CRosterEntry&, std::uint8_t) {
        made = new PartnerDouble();
        return bren::ref_object<thv::CCharacter>(made);
    };
    thv::CRosterEntry entry(player, 0x40, "9", "", "", ItemRef(), thv::kFullHp);
    EXPECT_NE(entry.Describe().find("(----/----)   40/  40 ready"), std::string::npos) << entry.Describe();
    // The double exists by now because the description above needed its HP, so its recharge can be
    // set through the pointer.
    made->recharge = 59;
    const std::string line = entry.Describe();
    // The time is padded to a fixed width, so the last eight characters are compared with their
    // spaces.
    EXPECT_EQ(line.substr(line.size() - 8), "in    1s") << line;
    thv::PartnerMaker() = &thv::MakePartnerCharacter;
}

} // namespace
