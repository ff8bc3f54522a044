/*
 * Checks the two item types that are written to and read from XML elements here: mob cores, built
 * from an enemy, and registered combos, which hold recorded key input. Items are made directly or
 * by reading an element, then compared through their getters and through the text CreateXml gives,
 * often after a second reading. The core tests also follow a core's acts and rules into the AI
 * definition that is built on request. The combo tests go on to matching against a hero's setup,
 * the identity checksum and the playback of recorded steps into an input device. The fixtures fill
 * the enemy and string tables these items draw on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "framework/app/input_device.h"
#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/checksum.h"
#include "framework/io/xml_reader.h"
#include "game/app/compressed_text.h"
#include "game/item/combo_item.h"
#include "game/item/itml_reader.h"
#include "game/item/mob_core.h"
#include "game/player/player.h"
#include "tests/game/item/item_fixture.h"

namespace {

using thv::CMobCore;
using thv::ItemRef;

using itemtest::XmlText;

// The item of a one-item document.
ItemRef ReadItem(const std::string& element)
{
    thv::CItmlReader reader;
    return reader.Read("<?xml version=\"1.0\"?>" + element);
}

// Throws std::bad_cast if the item is no mob core. The reference points into the item, so the
// ItemRef has to outlive it; a temporary one lasts to the end of the full expression.
const CMobCore& Core(const ItemRef& item) { return dynamic_cast<const CMobCore&>(*item); }

class MobCoresTest : public itemtest::ItemTablesTest {
protected:
    void SetUp() override
    {
        ItemTablesTest::SetUp();
        // Enemy 25 is the base of item id 1000025. The closing 4 comes back in the rule capacity
        // test as the part added to a core's IP.
        Enemies({{25, "Bog Wisp", 30, 4}});
        // The enemy's acts 0 to 9 named, and a move that is not an act.
        std::string actions;
        for (int i = 0; i < 10; ++i)
            actions += "<action key=\"act" + std::to_string(i) + "\" method=\"a\" name=\"Act " + std::to_string(i) +
                       "\"/>";
        Write("tables/_mob25.aiml", "<aiml>" + actions + "<action key=\"move_slow\" method=\"walk\"/></aiml>");
        // AI definitions are shared between cores, so those still held from before are released to
        // make the file just written count.
        thv::ReleaseMobAiDefinitions();
    }
};

TEST_F(MobCoresTest, SeededCoresAreReproducibleAndInRange)
{
    for (std::uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu}) {
        const ItemRef a = thv::CreateMobCore(1000025, seed), b = thv::CreateMobCore(1000025, seed);
        EXPECT_EQ(XmlText(a->CreateXml()), XmlText(b->CreateXml()));
        const CMobCore& core = Core(a);
        std::int32_t points = core.GetHp();
        // HP and the six stats from 0x4 to 0x80 share exactly 20 points, whatever the seed. The
        // six from 0x100 to 0x2000 are outside that sum and lie between -10 and 10.
        for (std::uint32_t flag = 0x4; flag <= 0x80; flag <<= 1)
            points += thv::EntryForFlagBit(core.GetStats(), flag).base;
        EXPECT_EQ(points, 20) << seed;
        for (std::uint32_t flag = 0x100; flag <= 0x2000; flag <<= 1) {
            const std::int32_t v = thv::EntryForFlagBit(core.GetStats(), flag).base;
            EXPECT_TRUE(v >= -10 && v <= 10) << seed << " " << v;
        }
        EXPECT_TRUE(core.GetIp() >= 10 && core.GetIp() <= 20) << seed;
        EXPECT_EQ(core.GetRank(), -1);
        ASSERT_FALSE(core.GetActs().empty());
        // A generated core has act 0 and lists its acts in rising order, at most the ten the enemy
        // names. Acts given as text keep their own order instead.
        EXPECT_EQ(core.GetActs().front(), 0);
        EXPECT_TRUE(std::is_sorted(core.GetActs().begin(), core.GetActs().end()));
        EXPECT_LE(core.GetActs().size(), 10u);
    }
    // The rate forms take the clamped, truncated rate as the seed.
    ItemRef byRate;
    // 1.7 is limited to 1 and truncated to seed 1. A rate below 1 truncates to 0, so the rate form
    // can reach no seeds but 0 and 1.
    thv::CreateItemWithRate(byRate, 1000025, 1.7f);
    EXPECT_EQ(XmlText(byRate->CreateXml()), XmlText(thv::CreateMobCore(1000025, 1)->CreateXml()));
    // Enemy 26 does not exist, and a core cannot be made without its enemy.
    EXPECT_THROW(thv::CreateMobCore(1000026, 1), bren::Common::CNullPointerException);
}

TEST_F(MobCoresTest, TheRecordIsTheEnemySeenAsAnItem)
{
    const ItemRef item = thv::CreateMobCore(1000025, 5);
    const thv::CMobCoreRecord& record = Core(item).GetMobCoreRecord();
    EXPECT_EQ(item->GetBaseId(), 1000025u);
    EXPECT_EQ(item->GetSortKey(), 1000125u); // the enemy's second field
    EXPECT_EQ(item->GetName(), "Bog Wisp");
    EXPECT_EQ(item->GetKind(), 8);
    EXPECT_EQ(item->GetPrice(), 0);
    // GetBaseStat answers to a single flag. Two flags together, such as 0x6, or a bit beyond
    // 0x2000 give 0 and no error.
    const std::pair<std::uint32_t, std::int32_t> stats[] = {{0x2, 30}, {0x4, 2}, {0x80, 7},     {0x100, 8},
                                                            {0x2000, 13}, {0x6, 0}, {0x4000, 0}, {0x80000000u, 0}};
    for (const auto& [flag, value] : stats)
        EXPECT_EQ(record.GetBaseStat(flag), value) << flag;
}

TEST_F(MobCoresTest, ElementsReadWithSeedOrTheirOwnValues)
{
    // "seed" makes the generated core; everything else on the element is ignored.
    const ItemRef seeded = ReadItem("<item category=\"mobcore\" baseid=\"1000025\" seed=\"9\" rank=\"3\" src=\"4\"/>");
    EXPECT_EQ(Core(seeded).GetRank(), -1);
    const std::string written = XmlText(seeded->CreateXml());
    EXPECT_EQ(written.find("rank="), std::string::npos) << written;
    EXPECT_NE(written.find("src=\"4\""), std::string::npos) << written;
    EXPECT_EQ(ReadItem(written)->GetSrc(), 4u);
    EXPECT_EQ(XmlText(ReadItem(written)->CreateXml()), written);

    // A negative IP is drawn from the CRC-32 of the element's own values: the same each read.
    const std::string element = "<item category=\"mobcore\" baseid=\"1000025\" ip=\"-5\" hp=\"3\" rank=\"2\" key=\"pet\" "
                                "skill=\"3:1:3\" status=\"1:2:3:4:5:2\" attribute=\"1:0:0:0:0:-1\"/>";
    const ItemRef a = ReadItem(element), b = ReadItem(element);
    EXPECT_EQ(Core(a).GetIp(), Core(b).GetIp());
    EXPECT_TRUE(Core(a).GetIp() >= 10 && Core(a).GetIp() <= 20);
    // Acts read from text keep their order and their duplicates.
    EXPECT_EQ(Core(a).GetActs(), (std::vector<std::int32_t>{3, 1, 3}));
    EXPECT_EQ(Core(a).GetKey(), "pet");
    EXPECT_EQ(Core(a).GetRank(), 2);
    // Neither field starts a number, so the core falls back to act 0 and is not left without acts.
    EXPECT_EQ(Core(ReadItem("<item category=\"mobcore\" baseid=\"1000025\" skill=\"x:'y'\"/>")).GetActs(),
              std::vector<std::int32_t>{0});

    // HP 0 and IP 0 are not written; read back, the IP is drawn anew.
    const ItemRef bare = thv::MakeMobCore(1000025, "", -1, 0, 0, "0:2", "", "0:0:0:0:0:0", "1:1:1:1:1:1");
    const std::string bareText = XmlText(bare->CreateXml());
    EXPECT_EQ(bareText.find("hp="), std::string::npos) << bareText;
    EXPECT_EQ(bareText.find("ip="), std::string::npos) << bareText;
    const ItemRef back = ReadItem(bareText);
    EXPECT_EQ(Core(back).GetHp(), 0);
    EXPECT_TRUE(Core(back).GetIp() >= 10 && Core(back).GetIp() <= 20);

    // A status list of two values is refused, with or without a base id, while the MakeMobCore
    // calls further down pass empty text and are accepted.
    EXPECT_THROW(ReadItem("<item category=\"mobcore\" status=\"1:2\"/>"), bren::Common::CException);
    EXPECT_THROW(ReadItem("<item category=\"mobcore\" baseid=\"1000025\" status=\"1:2\"/>"), bren::Common::CException);
}

// A core's acts are its skill text split on ':' (quotes joining, double-byte characters kept
// whole, empty fields skipped), each field that starts a number read as one; none gives act 0.
TEST_F(MobCoresTest, ActsReadAsTheSkillFieldsSplitOnColons)
{
    // The last "9" is a literal of its own because a hex escape takes in as many hex digits as
    // follow: "\xa09" would be read as one escape. "::7::-2:" shows the skipped empty fields and
    // gives 7 and -2.
    for (const std::string skill : {"3:1:3", "::7::-2:", " 4:+5:6x:x6:0x1f:-:\t9", "'1:2':3\"4:5\"", "\x82\xa0:8:\x82\xa0" "9",
                                    "", "x:'y'", "12:"}) {
        std::vector<std::int32_t> want;
        for (const std::string& piece : bren::Tokenize(skill, ":", "'\"")) {
            std::int32_t act = 0;
            if (bren::ParseInt(piece.c_str(), act))
                want.push_back(act);
        }
        if (want.empty())
            want.push_back(0);
        // The expected acts come from Tokenize and ParseInt, so this ties the core to those
        // helpers and not to a list written by hand. An added case needs no expected value.
        const ItemRef core = thv::MakeMobCore(1000025, "", -1, 0, 0, skill, "", "0:0:0:0:0:0", "1:1:1:1:1:1");
        EXPECT_EQ(Core(core).GetActs(), want) << skill;
        std::string joined;
        for (std::int32_t act : want)
            joined += (joined.empty() ? "" : ":") + std::to_string(act);
        const std::string written = XmlText(core->CreateXml());
        // The space before skill makes sure that a whole attribute name is matched and not the
        // tail of a longer one.
        EXPECT_NE(written.find(" skill=\"" + joined + "\""), std::string::npos) << written;
    }
}

TEST_F(MobCoresTest, ActNamesFillFourRowsOfFive)
{
    const ItemRef seven = thv::MakeMobCore(1000025, "", -1, 0, 10, "0:1:2:3:4:5:6", "", "", "");
    const std::vector<std::vector<std::string>> rows = Core(seven).GetSkillNameRows();
    ASSERT_EQ(rows.size(), 4u);
    // A filled row starts with an empty cell, so five acts make six entries. Rows without acts
    // stay completely empty and lack that cell too.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"", "Act 0", "Act 1", "Act 2", "Act 3", "Act 4"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"", "Act 5", "Act 6"}));
    EXPECT_TRUE(rows[2].empty() && rows[3].empty());
    // Unnamed acts leave no text; acts past the twentieth are left out.
    std::string many = "0:42";
    for (int i = 0; i < 30; ++i)
        many += ":1";
    // The text holds 32 acts, of which 4 rows of 5 can show 20. Act 42 has no name but still uses
    // up its place: the first row has the empty cell and four names, 5 entries, where dropping the
    // act altogether would give 6. auto copies the rows, which outlive the temporary item.
    const auto full = Core(thv::MakeMobCore(1000025, "", -1, 0, 10, many, "", "", "")).GetSkillNameRows();
    EXPECT_EQ(full[0].size(), 5u);
    EXPECT_EQ(full[3].size(), 6u);
}

TEST_F(MobCoresTest, TheAiDefinitionKeepsTheCoresActsAndLoadsItsRules)
{
    const ItemRef item = thv::MakeMobCore(1000025, "", -1, 0, 12, "0:2", "", "", "");
    CMobCore& core = dynamic_cast<CMobCore&>(*item);
    const bren::ref_object<thv::CAiml> ai = core.GetAiDefinition();
    // The definition is built once and kept, so the second call returns the same object.
    EXPECT_EQ(ai.get(), core.GetAiDefinition().get());
    // The capacity is the core's IP of 12 plus 4 from the enemy.
    EXPECT_EQ(ai->GetRulePointCapacity(), 12 + 4);
    // Acts the core does not have are taken out of its own definition, while actions that are no
    // acts, such as move_slow, stay.
    EXPECT_TRUE(ai->FindAction("act0") && ai->FindAction("act2") && ai->FindAction("move_slow"));
    EXPECT_FALSE(ai->FindAction("act1"));
    // The enemy's shared definition is untouched.
    EXPECT_TRUE(thv::FindMobAiDefinition(core.GetMobCoreRecord().GetEnemy())->FindAction("act1"));
    // Without rules there is nothing to export.
    EXPECT_EQ(XmlText(item->CreateXml()).find("ai="), std::string::npos);

    // Rules travel as compressed text and come back as the built definition's export.
    const std::string rules = "<?xml version=\"1.0\"?><aiml><scheme index=\"4\"><if type=\"status\" op=\"less\" "
                              "target=\"enemy\" param=\"hp,100\"/><do type=\"basic\" param=\"act2\"/></scheme>"
                              "<action key=\"act1\"/></aiml>";
    const std::string exported = thv::EncodeCompressedText(rules.data(), static_cast<std::int32_t>(rules.size()), -1);
    const ItemRef ruled = thv::MakeMobCore(1000025, "", -1, 0, 12, "0:2", exported, "", "");
    // This has to come before GetAiDefinition: until the definition is built, the rule text is
    // written back exactly as it was given.
    EXPECT_NE(XmlText(ruled->CreateXml()).find("ai=\"" + exported + "\""), std::string::npos);
    CMobCore& ruledCore = dynamic_cast<CMobCore&>(*ruled);
    const bren::ref_object<thv::CAiml> loaded = ruledCore.GetAiDefinition();
    // The stored rule keeps its number (beside the kind's own schemes, which stay).
    ASSERT_EQ(loaded->GetSchemes(4).size(), 1u);
    EXPECT_EQ(loaded->GetSchemes(4).front()->GetCommandCount(), 1);
    // The core's count is the enemy's own plus the one stored rule, so rules are added to the
    // enemy's and do not replace them.
    EXPECT_EQ(loaded->RuleCount(), thv::FindMobAiDefinition(ruledCore.GetMobCoreRecord().GetEnemy())->RuleCount() + 1);
    EXPECT_FALSE(loaded->FindAction("act1")); // rules only: no actions from an item
    // Once the definition is built, the stored text is cleared and the definition becomes the
    // source for CreateXml.
    EXPECT_TRUE(ruledCore.GetAiRuleText().empty());
    const std::string again = XmlText(ruled->CreateXml());
    const std::size_t at = again.find("ai=\"");
    ASSERT_NE(at, std::string::npos);
    // Saved and read again, the core still holds its rule under its number.
    const std::string saved = again.substr(at + 4, again.find('"', at + 4) - at - 4);
    const ItemRef reread = thv::MakeMobCore(1000025, "", -1, 0, 12, "0:2", saved, "", "");
    const bren::ref_object<thv::CAiml> back = dynamic_cast<CMobCore&>(*reread).GetAiDefinition();
    ASSERT_EQ(back->GetSchemes(4).size(), 1u);
    EXPECT_EQ(back->GetSchemes(4).front()->GetCommandCount(), 1);
    EXPECT_EQ(Log(), "");

    // Rules that do not decode or load are dropped with "Failed Import:".
    for (const std::string& bad : {std::string("not base64!"), thv::EncodeCompressedText("<aiml", 5, -1)}) {
        const ItemRef broken = thv::MakeMobCore(1000025, "", -1, 0, 12, "0", bad, "", "");
        // The rules are imported by this call, so without it nothing would be logged and the bad
        // text would not yet be dropped.
        dynamic_cast<CMobCore&>(*broken).GetAiDefinition();
        EXPECT_EQ(XmlText(broken->CreateXml()).find("ai="), std::string::npos);
    }
    // Text that is no document is refused before the reader could take it for a media name.
    EXPECT_EQ(Log(), "Failed Import:Bog Wisp\nFailed Import:Bog Wisp\n");
}

// ---- registered combos ----

class CombosTest : public itemtest::ItemTablesTest {
protected:
    void SetUp() override
    {
        ItemTablesTest::SetUp();
        // These two texts stand in for an empty name and comment on display, and they also enter
        // the checksum tested below.
        Strings("name_empty\tNo name\ncomment_empty\tNo comment\n");
    }
    static const thv::CComboItem& Combo(const ItemRef& item) { return dynamic_cast<const thv::CComboItem&>(*item); }
};

// An element without attributes still gives a complete record. Job 255 means no job and is written
// as an empty text, and a list of five ids is written even when it is all zeros, while empty
// texts, passives and keys are left out.
TEST_F(CombosTest, EmptyElementsGiveTheDefaults)
{
    const ItemRef item = ReadItem("<item category=\"rgcombo\"/>");
    const thv::CComboRecord& r = Combo(item).GetComboRecord();
    EXPECT_EQ(r.GetName() + r.GetAuthor() + r.GetComment(), "");
    EXPECT_EQ(r.GetDate(), 0u);
    EXPECT_EQ(r.GetHits() + r.GetDamage(), 0);
    EXPECT_EQ(r.GetHero(), 1);
    EXPECT_EQ(r.GetJob(), 255);
    EXPECT_EQ(r.GetWeapon(), 0);
    EXPECT_EQ(r.GetRing(), 0u);
    EXPECT_EQ(r.GetWeaponSkills(), thv::FiveIds{});
    EXPECT_TRUE(r.GetPassives().empty() && r.GetKeys().empty());
    EXPECT_EQ(r.GetDisplayName(), "No name");
    EXPECT_EQ(r.GetDisplayComment(), "No comment");
    EXPECT_EQ(item->GetBaseId(), 500000u);
    EXPECT_EQ(item->GetKind(), 9);
    const std::string text = XmlText(item->CreateXml());
    for (const char* absent : {"name=", "comment=", "ps=", "kb=", "equiped=", "state="})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    for (const char* present : {"job=\"\"", "ws=\"0,0,0,0,0\"", "ms=", "js="})
        EXPECT_NE(text.find(present), std::string::npos) << present;
}

TEST_F(CombosTest, MalformedValuesFallBackFieldByField)
{
    // A bad value costs no more than its own field. A list of five ids with too few entries is
    // dropped whole, one with too many is cut to five, and passives lose just the entry that is no
    // number. 300 does not fit a byte and gives 0, while a date of -1 wraps to 0xFFFFFFFF.
    const struct {
        const char* attributes;
        std::function<bool(const thv::CComboRecord&)> check;
    } cases[] = {
        {"ws=\"1,2,3,4\"", [](const auto& r) { return r.GetWeaponSkills() == thv::FiveIds{}; }},
        {"ws=\"1,2,3,4,5,6\"", [](const auto& r) { return r.GetWeaponSkills() == thv::FiveIds{1, 2, 3, 4, 5}; }},
        {"ps=\"3,x,5\"", [](const auto& r) { return r.GetPassives() == std::vector<std::uint32_t>{3, 5}; }},
        {"weapon=\"300\"", [](const auto& r) { return r.GetWeapon() == 0; }},
        {"date=\"-1\"", [](const auto& r) { return r.GetDate() == 0xFFFFFFFFu; }},
        {"kb=\"@@@\" hero=\"x\"", [](const auto& r) { return r.GetKeys().empty() && r.GetHero() == 1; }},
        {"state=\"3\"", [](const auto& r) { return r.GetKey() == 500000u; }},
    };
    for (const auto& c : cases) {
        const ItemRef item = ReadItem(std::string("<item category=\"rgcombo\" ") + c.attributes + "/>");
        EXPECT_TRUE(c.check(Combo(item).GetComboRecord())) << c.attributes;
    }
    // Registration is written as state 4, and 3 does not count as registered.
    EXPECT_FALSE(Combo(ReadItem("<item category=\"rgcombo\" state=\"3\"/>")).IsRegistered());
    // A key text that inflates past the bound gives no keys.
    const std::string huge(thv::kMaxInflatedText + 1, 'k');
    const std::string kb = thv::EncodeCompressedText(huge.data(), static_cast<std::int32_t>(huge.size()), -1);
    EXPECT_TRUE(Combo(ReadItem("<item category=\"rgcombo\" kb=\"" + kb + "\"/>")).GetComboRecord().GetKeys().empty());
}

TEST_F(CombosTest, CombosRoundTripAndNewerOnesSortFirst)
{
    const ItemRef combo = thv::MakeRegisteredComboItem("Rush", "three hits", "alice", 1700000000u, 3, 120, 2, 8, 4,
                                                       0x100, {6000, 0, 0, 0, 6001}, {7000, 0, 0, 0, 0},
                                                       {1, 2, 3, 4, 5}, {10, 11}, std::string("\x0D\x01\x08", 3));
    combo->SetEquipped(true);
    dynamic_cast<thv::CComboItem&>(*combo).SetRegistered(true);
    const std::string text = XmlText(combo->CreateXml());
    EXPECT_NE(text.find("equiped=\"true\""), std::string::npos) << text;
    EXPECT_NE(text.find("state=\"4\""), std::string::npos) << text;
    const ItemRef back = ReadItem(text);
    // Comparing the second writing with the first covers the fields that are not checked one by
    // one below.
    EXPECT_EQ(XmlText(back->CreateXml()), text);
    EXPECT_TRUE(back->IsEquipped());
    EXPECT_TRUE(Combo(back).IsRegistered());
    EXPECT_EQ(Combo(back).GetComboRecord().GetKeys(), std::string("\x0D\x01\x08", 3));
    EXPECT_EQ(back->GetName(), "Rush");
    // The attribute is written as "true", but "yes" is read as equipped as well.
    EXPECT_TRUE(ReadItem("<item category=\"rgcombo\" equiped=\"yes\"/>")->IsEquipped());

    const ItemRef older = thv::MakeRegisteredComboItem("", "", "", 100, 0, 0, 1, 255, 0, 0, {}, {}, {}, {}, "");
    const ItemRef newer = thv::MakeRegisteredComboItem("", "", "", 200, 0, 0, 1, 255, 0, 0, {}, {}, {}, {}, "");
    thv::CItemList list;
    list.Add(older);
    list.Add(newer);
    // The newer combo was added last and still comes first, so the order comes from the date and
    // not from the calls to Add.
    EXPECT_EQ(list.GetEntry(0).get(), newer.get());
}

TEST_F(CombosTest, MatchingTheHerosSetup)
{
    const auto make = [](std::uint8_t weapon, std::uint32_t ring, thv::FiveIds ws, std::vector<std::uint32_t> ps) {
        return thv::MakeRegisteredComboItem("", "", "", 1, 0, 0, 1, 255, weapon, ring, ws, {}, {}, ps, "");
    };
    thv::CCombatSetup setup;
    setup.weaponType = 2;
    setup.ringElement = 0x100;
    setup.weaponSkills = {6000, 6001, 0, 0, 0};
    setup.passives = {10};
    const struct {
        ItemRef combo;
        // Passives are compared one way: the combo may have more than the hero, but not fewer.
        // Weapon skills are compared slot by slot, so 6001 in the first slot does not match a hero
        // who has it in the second.
        bool matches;
    } cases[] = {
        {make(2, 0x700, {}, {10}), true},          // three ring bits: any ring
        {make(2, 0x100, {}, {10, 11}), true},      // the fire ring, passives a superset
        {make(2, 0x200, {}, {10}), false},         // a water ring
        {make(2, 0x100, {}, {}), false},           // the hero's passive is not recorded
        {make(3, 0x100, {}, {10}), false},         // another weapon
        {make(2, 0x100, {0, 6001}, {10}), true},   // zero ids ask for nothing
        {make(2, 0x100, {6001}, {10}), false},     // a skill in another slot
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Combo(cases[i].combo).Matches(setup), cases[i].matches) << i;
    setup.weaponType = 9; // any weapon
    // Weapon type 9 on the hero's side matches a combo recorded with weapon 3, which was refused
    // above against type 2.
    EXPECT_TRUE(Combo(make(3, 0x100, {}, {10})).Matches(setup));

    // The hero's setup comes through its one call; a hero without weapon or ring matches nothing.
    bren::ref_object<thv::CPlayer> player(new thv::CPlayer());
    thv::CHero hero(*player, 1);
    EXPECT_FALSE(Combo(cases[0].combo).Matches(hero));
    // The source is a global hook, so the old one is kept and put back at the end. The lambda
    // refers to locals of this test and must not stay installed after it. The check in between is
    // an EXPECT, which carries on after a failure, so the restore is still reached.
    const auto saved = thv::CombatSetupSource();
    thv::CombatSetupSource() = [&](const thv::CHero& asked, thv::CCombatSetup& out) {
        out = setup;
        // True is returned just for the hero under test, which also checks that Matches passes on
        // the same object.
        return &asked == &hero;
    };
    EXPECT_TRUE(Combo(cases[0].combo).Matches(hero));
    thv::CombatSetupSource() = saved;
}

TEST_F(CombosTest, StepsReplaceTheInputBits)
{
    const ItemRef item = thv::MakeRegisteredComboItem("", "", "", 1, 0, 0, 1, 255, 0, 0, {}, {}, {}, {},
                                                      std::string("\x0D\x07", 2));
    auto& combo = dynamic_cast<thv::CComboItem&>(*item);
    std::uint32_t word = 0xF0020;
    EXPECT_TRUE(combo.NextStep(word));
    // The key byte 0x0D has bits 0, 2 and 3 set. Bits 0 to 2 move up by four and bit 3 becomes
    // 0x800, which gives 0x10 + 0x40 + 0x800 = 0x850. The old 0x20 is cleared, while 0xF0000 is no
    // recorded input and stays.
    EXPECT_EQ(word, 0xF0850u);
    // False means that no step is left after this one, not that nothing was written: 0x07 still
    // becomes 0x70. The call after that leaves the word alone.
    EXPECT_FALSE(combo.NextStep(word));
    EXPECT_EQ(word, 0xF0070u);
    EXPECT_FALSE(combo.NextStep(word));
    EXPECT_EQ(word, 0xF0070u);
    combo.ResetSteps();
    EXPECT_EQ(combo.GetStep(), 0);
}

TEST_F(CombosTest, AttributesKeepTheirOrder)
{
    // The optional fields are filled in and both flags set, since an attribute that is left out
    // would fail the search.
    const ItemRef combo = thv::MakeRegisteredComboItem("Rush", "hits", "alice", 5, 3, 120, 2, 8, 4, 0x100,
                                                       {1, 2, 3, 4, 5}, {}, {}, {10, 11}, "k");
    combo->SetEquipped(true);
    dynamic_cast<thv::CComboItem&>(*combo).SetRegistered(true);
    const std::string text = XmlText(combo->CreateXml());
    std::size_t at = 0;
    for (const char* name : {"category=", "baseid=", "name=", "author=", "date=", "hit=", "damage=", "hero=", "job=",
                             "weapon=", "ring=", "ws=", "ms=", "js=", "ps=", "comment=", "kb=", "equiped=", "state="}) {
        const std::size_t next = text.find(std::string(" ") + name, at);
        ASSERT_NE(next, std::string::npos) << name << " in " << text;
        // The next search starts behind this match, so an attribute that moved ahead of its
        // predecessor is not found.
        at = next + 1;
    }
    EXPECT_NE(text.find("ps=\"10,11\""), std::string::npos) << text;
}

TEST_F(CombosTest, IdentityCoversSetupTextsAndKeysOnly)
{
    // Name, comment, date, hero and keys can vary; the setup is the same in each combo, so a
    // changed checksum must come from one of these five.
    const auto make = [](std::string name, std::string comment, std::uint32_t date, std::int32_t hero,
                         std::string keys = std::string()) {
        return thv::MakeRegisteredComboItem(name, comment, "", date, 3, 10, hero, 2, 4, 0x100, {1, 0, 0, 0, 0},
                                            {0, 2, 0, 0, 0}, {0, 0, 0, 0, 3}, {}, keys);
    };
    const std::uint32_t base = thv::ComboRecordCrc(make("", "", 1, 1));
    // An empty text counts as its display text, so "No name" and "No comment" written out give the
    // same checksum. Date and hero are not part of it.
    EXPECT_EQ(thv::ComboRecordCrc(make("No name", "No comment", 99, 7)), base);
    EXPECT_NE(thv::ComboRecordCrc(make("Rush", "", 1, 1)), base);
    EXPECT_NE(thv::ComboRecordCrc(make("", "", 1, 1, "k")), base);
    // 66 bytes of setup, slots interleaved, then the two display texts.
    std::string bytes(66, '\0');
    bytes[0] = 2;
    bytes[1] = 4;
    bytes[3] = 1; // ring 0x100
    bytes[6] = 1; // ws[0]
    bytes[6 + 12 + 4] = 2; // ms[1]
    bytes[6 + 48 + 8] = 3; // js[4]
    bytes += "No nameNo comment";
    EXPECT_EQ(base, bren::CalcCrc32(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    // An empty reference gives 0 and does not throw.
    EXPECT_EQ(thv::ComboRecordCrc(ItemRef()), 0u);
}

TEST_F(CombosTest, PlaybackWritesOverThePolledWord)
{
    bren::CInputDevice device(4);
    const ItemRef item = thv::MakeRegisteredComboItem("", "", "", 1, 0, 0, 1, 255, 0, 0, {}, {}, {}, {},
                                                      std::string("\x01\x0A", 2));
    thv::CComboPlayback playback(item);
    // Each pass is a polled word first and then Step, because Step overwrites the word the device
    // has just taken in.
    playback.Rewind();
    device.PushPadWord(0x40);
    EXPECT_TRUE(playback.Step(device));
    EXPECT_EQ(device.GetPadWord(0), 0x10);
    // 256 + 6 is pad bit 6, the polled 0x40. Its hold counter must be 0, so the counters follow
    // the played word too.
    EXPECT_EQ(device.GetHoldCounter(256 + 6), 0) << "the played word replaces the polled one";
    device.PushPadWord(0x1);
    EXPECT_FALSE(playback.Step(device)) << "the last input is written, then the record is done";
    // 0x0A has bits 1 and 3 set and gives 0x20 + 0x800. The polled 0x1 is outside the recorded
    // inputs and stays, which makes 0x821.
    EXPECT_EQ(device.GetPadWord(0), 0x821);
    device.PushPadWord(0x1);
    EXPECT_FALSE(playback.Step(device));
    // With the record used up, the polled word passes through unchanged until Rewind starts the
    // playback again.
    EXPECT_EQ(device.GetPadWord(0), 0x1);
    playback.Rewind();
    EXPECT_TRUE(playback.Step(device));
}

} // namespace
