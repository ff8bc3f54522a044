// The heroes of a user (listing, healing, reloading, the heroes the data grants), the hero's
// start point, the placement of its partners on a map, its partner AI and the special setups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "framework/script/script_chunk.h"
#include "framework/io/archive.h"
#include "game/app/compressed_text.h"
#include "game/resource/media.h"
#include "framework/io/type_names.h"
#include "game/item/combo_item.h"
#include "game/item/skill_item.h"
#include "game/world/ai/aiml.h"
#include "game/world/combat/param_block.h"
#include "tests/game/player/hero_fixture.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using herotest::HeroTest;
using herotest::HeroXml;
using herotest::kKNT;
using herotest::kSOL;
using thv::CHero;
using thv::ItemRef;

// Puts an XML declaration in front of the fixture's hero element, because ReloadHero and a
// record's creationText take the text as a whole document. The children go on to HeroXml as
// markup, so they have to be well formed.
std::string Definition(int id, const std::string& children = "") { return "<?xml version=\"1.0\"?>" + HeroXml(id, children); }

class HeroPartyTest : public HeroTest {
protected:
    // Makes a hero with default contents and hands it to the player. A refused add marks the test
    // as failed but still returns the hero. The hero is not selected, so tests that need an active
    // hero call SelectHero afterwards.
    bren::ref_object<CHero> Own(std::int32_t id)
    {
        bren::ref_object<CHero> hero(new CHero(player, id));
        EXPECT_TRUE(player.AddHero(hero));
        return hero;
    }
    // Returns a reference into the parameter block, so the same call both wounds the hero and
    // reads the result. The hero must have a character at that moment, which the healing test gets
    // by selecting it first.
    std::int32_t& Hp(CHero& hero) { return hero.GetCharacter()->GetParamBlock().GetSlot(thv::kStatHp).current; }
};

// ---- heroes of a player ----

TEST_F(HeroPartyTest, HeroIdsAreListedByTheRecordsListingOrder)
{
    // Ascending valueA gives 7 (10), 89 (20), 5 (30). The ids ascending and the order of adding
    // are both 5, 7, 89, so neither of them could produce the expected list by chance.
    thv::GetHeroTable().Put(5).valueA = 30;
    thv::GetHeroTable().Put(7).valueA = 10;
    thv::GetHeroTable().Put(89).valueA = 20;
    for (std::int32_t id : {5, 7, 89})
        Own(id);
    EXPECT_EQ(player.ListHeroIds(), (std::vector<std::int32_t>{7, 89, 5}));
    EXPECT_EQ(player.GetHeroSlot(7).get(), player.FindHero(7).get());
    EXPECT_TRUE(player.GetHeroSlot(1234).empty()) << "an absent id answers an empty reference";
    EXPECT_EQ(player.GetHeroTable().size(), 3u) << "and adds nothing";
    thv::VisualRef visual;
    // Unlike the lookup, which answers an empty reference, building a visual cannot do without the
    // hero, so an absent id throws.
    EXPECT_THROW(player.BuildHeroVisual(visual, 1234, thv::VmodRef()), bren::Common::CNullPointerException);
}

TEST_F(HeroPartyTest, RecoverHeroesHealsTheFocusAllOrTheNamedHero)
{
    player.RecoverHeroes("focus"); // no active hero: nothing
    Own(5);
    Own(7);
    ASSERT_TRUE(player.SelectHero(5));
    Hp(*player.FindHero(5)) = 1;
    player.RecoverHeroes("self");
    EXPECT_EQ(Hp(*player.FindHero(5)), 1) << "self names no hero of the user";
    player.RecoverHeroes("focus");
    EXPECT_GT(Hp(*player.FindHero(5)), 1);
    // The full value is taken from the first healing instead of from a known maximum. The later
    // calls, by id and with "all", must then reach the same value, starting from 1 each time.
    const std::int32_t full = Hp(*player.FindHero(5));
    Hp(*player.FindHero(5)) = 1;
    player.RecoverHeroes("5");
    EXPECT_EQ(Hp(*player.FindHero(5)), full);
    Hp(*player.FindHero(5)) = 1;
    player.RecoverHeroes("all");
    EXPECT_EQ(Hp(*player.FindHero(5)), full);
}

TEST_F(HeroPartyTest, ReloadingTheActiveHeroReselectsItAnotherLeavesTheSeatAlone)
{
    Own(5);
    Own(7);
    ASSERT_TRUE(player.SelectHero(5));
    // Kept as an address for comparison and not to be dereferenced later, since the reload may
    // release the old hero.
    const CHero* old = player.FindHero(5).get();
    // The text carries the job KNT at level 4, so the level read back below shows that the new
    // hero was filled from this definition.
    EXPECT_TRUE(player.ReloadHero(5, Definition(5, "<job_sec><job name=\"KNT\" lv=\"4\" exp=\"0\" current=\"true\"/></job_sec>")));
    EXPECT_NE(player.FindHero(5).get(), old);
    EXPECT_EQ(player.GetActiveHeroRef().get(), player.FindHero(5).get()) << "the seat plays the new hero";
    EXPECT_EQ(player.GetFocusHeroId(), 5);
    EXPECT_TRUE(player.FindHero(5)->HasCharacter());
    EXPECT_EQ(player.FindHero(5)->GetJobLevel(kKNT), 4);
    const CHero* active = player.GetActiveHeroRef().get();
    // Hero 7 is not in the seat, so its reload must neither change the active hero nor give the
    // new hero 7 a character.
    EXPECT_TRUE(player.ReloadHero(7, Definition(7)));
    EXPECT_EQ(player.GetActiveHeroRef().get(), active);
    EXPECT_FALSE(player.FindHero(7)->HasCharacter());
}

TEST_F(HeroPartyTest, TheConditionScriptFollowsTheGameMode)
{
    thv::CHeroRecord& record = thv::GetHeroTable().Put(5);
    // The two scripts give opposite answers, so the result tells which one ran: modes 1 and 5 use
    // setupScript, modes 2, 3, 4 and 6 use modeSetupScript.
    record.setupScript.SetText("return false");
    record.modeSetupScript.SetText("return true");
    for (const auto& [mode, defined] : {std::pair{1, false}, {2, true}, {3, true}, {4, true}, {5, false}, {6, true}}) {
        player.SetGameMode(static_cast<std::uint8_t>(mode));
        EXPECT_EQ(player.IsHeroDefined(5), defined) << mode;
    }
    player.SetGameMode(1);
    EXPECT_FALSE(player.IsHeroDefined(7)) << "an empty script";
    EXPECT_FALSE(player.IsHeroDefined(4321)) << "no record";
}

TEST_F(HeroPartyTest, DefinedHeroesAreAddedOnce)
{
    player.SetGameMode(2);
    thv::GetHeroTable().Put(7).modeSetupScript.SetText("return true");
    thv::GetHeroTable().Put(89).modeSetupScript.SetText("return true");
    thv::GetHeroTable().Put(89).creationText = Definition(89, "<job_sec><job name=\"SOL\" lv=\"3\" exp=\"0\"/></job_sec>");
    thv::GetHeroTable().Put(90).modeSetupScript.SetText("return false");
    Own(5);
    // Hero 5 is owned already, 7 and 89 are granted and 90 is refused, which makes three. The
    // return value tells whether a hero was added, so the repeated call answers false although the
    // scripts still say true.
    EXPECT_TRUE(player.AddDefinedHeroes());
    EXPECT_EQ(player.GetHeroTable().size(), 3u);
    EXPECT_FALSE(player.FindHero(7).empty());
    EXPECT_EQ(player.FindHero(89)->GetJobLevel(kSOL), 3) << "made from the record's definition";
    EXPECT_TRUE(player.FindHero(90).empty());
    EXPECT_FALSE(player.AddDefinedHeroes()) << "nothing new the second time";
    EXPECT_EQ(player.GetHeroTable().size(), 3u);
}

// ---- start point ----

TEST_F(HeroPartyTest, TheStartPointTakesTheRegisterScopeFirstThenTheModeThenTheRecord)
{
    // The comma divides the map name from the state. The state is six numbers with two decimals:
    // the position x, y, z and then the direction x, y, z.
    thv::GetHeroTable().Put(5).text5 = "02_field.mpml,1.00:0.00:2.00:0.00:0.00:1.00";
    bren::ref_object<CHero> hero = Own(5);
    ASSERT_TRUE(player.SelectHero(5));
    hero->GetCharacter()->Place(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 0, 1));
    // The direction is read back from the character, so the expected state below follows what the
    // character holds and not the vector given to Place.
    const D3DXVECTOR3 d = hero->GetCharacter()->GetDirection();
    player.SetGameMode(2);
    EXPECT_EQ(hero->GetBeginMpml(), "02_field.mpml") << "the record's default";
    EXPECT_EQ(hero->GetBeginState(), "1.00:0.00:2.00:0.00:0.00:1.00");
    // With an empty state the position and direction are taken from the hero's character, which is
    // why the hero had to be selected and placed before. In mode 2 the map name is kept in
    // frBeginMpml.
    hero->SaveStartPoint("town.mpml", "");
    EXPECT_EQ(hero->GetVariable("frBeginMpml").ToText(), "town.mpml");
    EXPECT_EQ(hero->GetBeginMpml(), "town.mpml");
    EXPECT_EQ(hero->GetBeginState(), bren::FormatString("1.00:0.00:2.00:%.2f:%.2f:%.2f", d.x, d.y, d.z))
        << "where the character stands";
    hero->GetVariable("rgBeginMpml").SetString("arena.mpml");
    EXPECT_EQ(hero->GetBeginMpml(), "arena.mpml") << "the register scope first";
    player.SetGameMode(1);
    EXPECT_EQ(hero->GetBeginMpml(), "arena.mpml");
    // frBeginMpml still holds "town.mpml" here, but mode 1 does not consult it. With the register
    // variable gone too, the answer falls through to the record.
    hero->DeleteVariable("rgBeginMpml");
    EXPECT_EQ(hero->GetBeginMpml(), "02_field.mpml") << "outside the free mode too the record's default";
}

// ---- partners on a map ----

// A partner that remembers its leader.
class Follower : public charharness::TestCharacter {
public:
    // Stores the link without calling the base class, so a test can compare the leader by
    // identity.
    void SetLeader(const thv::WorldObjectEntry& link) override { leader = link; }
    thv::WorldObjectEntry leader;
};

// Gives hero 5 a plain test character at (1, 0, 2) facing along +Z and replaces the global partner
// maker, so that partners are light test characters. Each starts with 40 of 40 hit points, because
// one with 0 counts as fallen during placement.
class PlacePartnersTest : public HeroPartyTest {
protected:
    void SetUp() override
    {
        HeroPartyTest::SetUp();
        hero = Own(5);
        leader.reset(new charharness::TestCharacter());
        leader->Place(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 0, 1));
        hero->SetCharacter(leader);
        // The lambda holds this fixture's address while the hook is global, so the hook must be
        // put back before the fixture is destroyed.
        thv::PartnerMaker() = [this](thv::CPlayer&, thv::CRosterEntry&, std::uint8_t) {
            bren::ref_object<thv::CCharacter> made(new Follower());
            made->GetParamBlock().GetSlot(thv::kStatHp).base = 40;
            made->GetParamBlock().GetSlot(thv::kStatHp).current = 40;
            ++made_;
            return made;
        };
    }
    void TearDown() override
    {
        // Partners leave while the scene and the hero still exist. The scene is declared after the
        // hero and would otherwise be destroyed first, with placed partners still in the roster.
        // The base teardown comes last.
        hero->RemovePartner("all", "");
        thv::PartnerMaker() = &thv::MakePartnerCharacter;
        HeroPartyTest::TearDown();
    }
    // Adds a partner whose kinds are separated by "|", as in "mob|summon". An empty check sets no
    // condition, and an empty dead script means nothing runs when the partner has fallen.
    thv::RosterRef Add(const char* kinds, const std::string& check = "", const std::string& dead = "")
    {
        return hero->AddPartner(kinds, "9", check, dead, ItemRef());
    }
    // An entry without a character answers false, just like one whose character stands in another
    // scene or in none.
    bool InScene(const thv::RosterRef& entry)
    {
        thv::CCharacter* c = entry->FindCharacter();
        return c && c->GetScene() == &scene;
    }

    bren::ref_object<CHero> hero;
    bren::ref_object<thv::CCharacter> leader;
    combattest::CombatScene scene;
    // Counts the calls of the maker. The test with the failing partner uses it to tell the first
    // partner made from the later ones.
    int made_ = 0;
};

TEST_F(PlacePartnersTest, TheDisplayLimitPicksWhoIsPlaced)
{
    // As an integer, rgHidePartner places neither partner at 0, the event partner alone at 1 and
    // both at 2. The last row stores the text "0", which does not act as the integer 0: both are
    // placed.
    const struct {
        bool integer;
        std::int32_t limit;
        bool mob;
        bool event;
    } cases[] = {{true, 0, false, false}, {true, 1, false, true}, {true, 2, true, true}, {false, 0, true, true}};
    for (const auto& c : cases) {
        // Partners stay in the roster after a placement, so each case starts by emptying it;
        // otherwise the sizes checked below would add up from case to case.
        hero->RemovePartner("all", "");
        made_ = 0;
        if (c.integer)
            player.GetVariable("rgHidePartner").SetInt(c.limit);
        else
            player.GetVariable("rgHidePartner").SetString("0");
        const thv::RosterRef mob = Add("mob");
        const thv::RosterRef event = Add("event");
        Add("mob", "return false");
        hero->PlacePartners(scene);
        EXPECT_EQ(InScene(mob), c.mob) << c.limit;
        EXPECT_EQ(InScene(event), c.event) << c.limit;
        // Three entries were added. Where mobs are placed, the refusing check runs and its entry
        // is removed, leaving 2. At limits 0 and 1 mobs are passed over before their check, so all
        // 3 remain.
        EXPECT_EQ(hero->GetPartnerList().size(), c.mob ? 2u : 3u) << "the refusing check runs only for the placed";
    }
}

TEST_F(PlacePartnersTest, ChecksRemoveFallenPartnersRunTheirDeadScriptOnce)
{
    const thv::RosterRef refused = Add("mob", "return false");
    // Adds 1 when g_bind is set and 0 when it is not. A result of "1" therefore shows two things:
    // the script ran exactly once, and g_bind was bound while it ran. Two runs would give "2", a
    // run without the binding "0".
    const thv::RosterRef fallen = Add("mob", "return true", "var.set('rgDead', (var.get('rgDead') or 0) + (g_bind and 1 or 0))");
    const thv::RosterRef standing = Add("mob", "return true");
    // The check of this partner answers true, so it is the lack of hit points that removes it and
    // not a refusal.
    fallen->GetCharacter()->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    hero->PlacePartners(scene);
    ASSERT_EQ(hero->GetPartnerList().size(), 1u);
    EXPECT_EQ(hero->GetPartnerList()[0].get(), standing.get());
    EXPECT_EQ(player.GetVariable("rgDead").ToText(), "1");
    EXPECT_TRUE(InScene(standing));
    EXPECT_EQ(dynamic_cast<Follower&>(*standing->FindCharacter()).leader.get(), leader.get()) << "it follows the hero";
    hero->PlacePartners(scene);
    EXPECT_EQ(player.GetVariable("rgDead").ToText(), "1") << "the fallen partner is gone";
}

// Base64 of the source's compiled chunk: the "G0x1..." form of bytecode in a text.
std::string CompiledText(const std::string& source)
{
    // The compile result must be 0 before the bytecode is read. The Base64 is made without line
    // breaks, so it stays a single line that can be stored like any other script text.
    bren::CScriptChunk chunk;
    chunk.SetSourceText(source);
    EXPECT_EQ(chunk.Compile(), 0);
    const bren::ByteArray& bytes = chunk.GetBytecode();
    return bren::Base64EncodeToString(bytes.get(0), bytes.size(), bren::BASE64_NO_BREAKS);
}

TEST_F(PlacePartnersTest, SavedCheckAndDeadTextsRunAsSourceNeverAsBytecode)
{
    // A chunk whose text has no padding: with ".lua" after it, the decoder still finds the whole
    // chunk (it skips the dot and drops the three letters of an unfinished group).
    std::string compiled;
    // The pad makes the chunk longer until its size is a multiple of three, where Base64 needs no
    // "=". For example, 200 bytes end in one "=" and 201 bytes in none.
    for (std::string pad; compiled.empty() || compiled.find('=') != std::string::npos; pad += "x")
        compiled = CompiledText("local _ = '" + pad + "' var.set('rgRan', 1) return true");
    // Makes sure the text really has the bytecode form. Otherwise the checks below could pass
    // merely because the text was not recognisable as a chunk.
    ASSERT_EQ(compiled.compare(0, 4, "G0x1"), 0);
    for (const std::string& text : {compiled, compiled + ".lua"}) {
        // The text is tried in both roles: here as a check, and next as the dead script of a
        // partner with no hit points. Both entries leave the roster, the first because its check
        // fails and the second because it has fallen.
        Add("mob", text);
        const thv::RosterRef fallen = Add("mob", "", text);
        fallen->GetCharacter()->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
        hero->PlacePartners(scene);
        EXPECT_EQ(player.GetVariable("rgRan").ToText(), "") << "neither text ran as bytecode: " << text;
        EXPECT_TRUE(hero->GetPartnerList().empty()) << "a check that does not run answers false: " << text;
    }
}

TEST_F(PlacePartnersTest, AMissingScriptIsLoggedAndThePlacementGoesOn)
{
    Add("mob", "gone.lua");
    const thv::RosterRef fallen = Add("mob", "", "lost.lua");
    // Added last, so it is reached only if the failed check and the failed dead script before it
    // have both been survived.
    const thv::RosterRef standing = Add("mob");
    fallen->GetCharacter()->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    EXPECT_NO_THROW(hero->PlacePartners(scene));
    ASSERT_EQ(hero->GetPartnerList().size(), 1u) << "the check that cannot run answers false";
    EXPECT_TRUE(InScene(standing));
    const std::string log = Log();
    EXPECT_NE(log.find("NotFound:gone.lua"), std::string::npos) << log;
    EXPECT_NE(log.find("NotFound:lost.lua"), std::string::npos) << log;
}

// A partner that cannot enter the map (its look did not load, so it has no motions: entering
// throws) is logged and left out; the partners after it are placed.
TEST_F(PlacePartnersTest, APartnerThatCannotEnterIsLeftOutAndThePlacementGoesOn)
{
    class Lookless : public Follower {
    public:
        void EnterScene(thv::CScene* target) override
        {
            // The base entry runs before the throw, so the failure comes when entering has already
            // begun. Placement has to undo that, which the scene's count of one character
            // confirms.
            Follower::EnterScene(target);
            throw bren::Common::CNullPointerException("null");
        }
    };
    // The counter is still 0 for the first partner made, so that one gets the throwing class and
    // those after it are ordinary followers. The good partner comes second to show that the loop
    // continues after the exception.
    thv::PartnerMaker() = [this](thv::CPlayer&, thv::CRosterEntry&, std::uint8_t) {
        bren::ref_object<thv::CCharacter> made(made_++ == 0 ? static_cast<Follower*>(new Lookless()) : new Follower());
        made->GetParamBlock().GetSlot(thv::kStatHp).base = 40;
        made->GetParamBlock().GetSlot(thv::kStatHp).current = 40;
        return made;
    };
    const thv::RosterRef lookless = Add("mob");
    const thv::RosterRef standing = Add("mob");
    EXPECT_NO_THROW(hero->PlacePartners(scene));
    EXPECT_FALSE(InScene(lookless));
    EXPECT_TRUE(InScene(standing));
    EXPECT_EQ(scene.GetCharacters().size(), 1u);
    EXPECT_NE(Log().find("null"), std::string::npos) << Log();
}

TEST_F(PlacePartnersTest, MultiModePlacesSummonsOnlyAndOtherMapsOnlyClearAbnormalStates)
{
    player.SetGameMode(4);
    const thv::RosterRef mob = Add("mob");
    const thv::RosterRef summon = Add("mob|summon");
    hero->PlacePartners(scene);
    EXPECT_FALSE(InScene(mob));
    EXPECT_TRUE(InScene(summon));
    player.SetGameMode(2);
    const thv::RosterRef other = Add("mob");
    // The mode is back to 2, so the summons-only rule of mode 4 is not what keeps the new mob out;
    // the map type is.
    scene.SetMapType(0);
    hero->PlacePartners(scene);
    EXPECT_FALSE(InScene(other)) << "not a battle map";
    EXPECT_EQ(hero->GetPartnerList().size(), 1u);
}

TEST_F(PlacePartnersTest, PartnersFanOutBehindTheLeaderCountingSkippedEntries)
{
    const thv::RosterRef skipped = Add("mob", "return false");
    const thv::RosterRef first = Add("mob");
    const thv::RosterRef second = Add("mob");
    hero->PlacePartners(scene);
    // The step is 45 degrees divided by three, the number of entries added, with the refused one
    // among them: 15 degrees. The first placed partner stands at 45 degrees and the second at 30.
    const float step = 0.7853982f / 3.0f;
    for (const auto& [entry, angle] : {std::pair{first, 0.7853982f}, {second, 0.7853982f - step}}) {
        // Taking the leader's position away leaves the bare offset. At 45 degrees it is about
        // (-0.071, 0, -0.071), at 30 degrees (-0.05, 0, -0.087).
        const D3DXVECTOR3 p = entry->FindCharacter()->GetPosition() - leader->GetPosition();
        // -0.1 along the direction (0, 0, 1), turned about Y.
        EXPECT_NEAR(p.x, -0.1f * std::sin(angle), 1e-4f) << angle;
        EXPECT_NEAR(p.z, -0.1f * std::cos(angle), 1e-4f) << angle;
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    }
}

// ---- partner AI ----

class PartnerAiTest : public HeroPartyTest {
protected:
    void SetUp() override
    {
        HeroPartyTest::SetUp();
        // The two files can be told apart in the result: "stay" comes from the base actions, and
        // partner.aiml holds a single scheme. One scheme group thus means partner.aiml was used,
        // while the imported rules give two.
        Write("ai/act_base.aiml", "<?xml version=\"1.0\"?><aiml><action key=\"stay\" method=\"stand\"/></aiml>");
        Write("ai/partner.aiml",
              "<?xml version=\"1.0\"?><aiml><scheme><do type=\"lost\"/></scheme></aiml>");
        bren::ref_object<bren::CArchive> folder(new bren::CArchive());
        // Makes the ai folder reachable through the mount list, for names ending in .aiml.
        folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "ai\\", ".aiml");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
        hero = Own(5);
        hero->LearnJob(kSOL, 14, 0, false);
        hero->ChangeJob(kSOL, false);
        thv::GetHeroTable().Put(5).stats[1] = 3;
        for (std::uint32_t id : {2001u, 2002u, 2003u})
            hero->LearnJobSkill(id);
        // Skills 2001 and 2003 go to slots 0 and 2. Slot 1 stays empty and 2002 is learned without
        // a slot, so neither may give an action.
        hero->SetJobSkillSlot(0, 2001);
        hero->SetJobSkillSlot(2, 2003);
    }
    // Collects the numbered "act" keys; others, such as "stay", parse to a negative number and are
    // dropped. The loop walks actions that belong to the AI, which stays alive because the hero
    // keeps the one it has built.
    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        for (const auto& [key, action] : hero->BuildPartnerAi()->GetActions())
            if (thv::ParseActNumber(key) >= 0)
                keys.push_back(key);
        return keys;
    }
    bren::ref_object<CHero> hero;
};

TEST_F(PartnerAiTest, AWeaponAloneGivesItsAttacksAndNoJobSkills)
{
    hero->Equip(Gear(0), 80);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"act0", "act1"}));
    thv::AimlRef ai = hero->BuildPartnerAi();
    EXPECT_EQ(ai.get(), hero->BuildPartnerAi().get()) << "made once";
    // The division is whole-numbered: 3 from the record's stats[1] plus 14 / 5 = 2 from the job
    // level gives 5.
    EXPECT_EQ(ai->GetLevel(), 3 + 14 / 5);
    EXPECT_EQ(ai->GetRulePointCapacity(), 3 + 14 / 5) << "the editor's IP maximum";
    EXPECT_FALSE(ai->GetSchemeGroups().empty()) << "partner.aiml's schemes";
    EXPECT_FALSE(ai->FindAction("stay").empty()) << "the base actions";
}

TEST_F(PartnerAiTest, WeaponAndRingAddTheSlottedJobSkillsByTheirSlot)
{
    hero->Equip(Gear(0), 80);
    hero->Equip(Gear(10), 90);
    // Keys sort as text.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"act0", "act1", "act15", "act17", "act2", "act3"}));
    // Job skills are numbered from 15 by slot, so slot 0 gives act15 and slot 2 gives act17. The
    // empty slot 1 leaves a gap at act16 and does not move the later skill up.
    EXPECT_EQ(hero->BuildPartnerAi()->FindAction("act17")->GetJobSkill(), thv::GetJobSkillTable().Find(2003));
    EXPECT_EQ(hero->BuildPartnerAi()->FindAction("act2")->GetCharge(), 1) << "the ring's charge counts as magic";
}

TEST_F(PartnerAiTest, TheSavedRulesAreImportedOnceAndTheExportIsWrittenInstead)
{
    const std::string rules =
        "<?xml version=\"1.0\"?><aiml><scheme index=\"0\"><if type=\"distance\" op=\"worst\" target=\"enemy\"/>"
        "<do type=\"chase\" param=\"2\"/></scheme><scheme index=\"1\"><if type=\"rate\" op=\"and\" param=\"50\"/>"
        "<do type=\"action\" param=\"stay,30\"/></scheme></aiml>";
    // Room for the two rules' four points.
    thv::GetHeroTable().Put(7).stats[1] = 4;
    const std::string source = thv::EncodeCompressedText(rules.data(), static_cast<std::int32_t>(rules.size()), -1);
    bren::ref_object<CHero> loaded = Read(HeroXml(7, "<ai src=\"" + source + "\"/>"));
    ASSERT_EQ(loaded->GetAiSource(), source);
    thv::AimlRef ai = loaded->BuildPartnerAi();
    EXPECT_EQ(ai->GetSchemeGroups().size(), 2u) << "the saved rules, not partner.aiml's";
    EXPECT_TRUE(loaded->GetAiSource().empty()) << "imported once";
    // The saved source was cleared by the import, so an ai element in the written hero can only
    // come from the built AI.
    const std::string text = Text(loaded->WriteElement());
    EXPECT_NE(text.find("<ai src="), std::string::npos) << "the export";

    bren::ref_object<CHero> broken = Read(HeroXml(7, "<ai src=\"@@not base64@@\"/>"));
    EXPECT_EQ(broken->BuildPartnerAi()->GetSchemeGroups().size(), 1u) << "a failed import falls back";
    EXPECT_TRUE(broken->GetAiSource().empty());
    // So do rules past the partner's capacity.
    thv::GetHeroTable().Put(7).stats[1] = 3;
    bren::ref_object<CHero> over = Read(HeroXml(7, "<ai src=\"" + source + "\"/>"));
    EXPECT_EQ(over->BuildPartnerAi()->GetSchemeGroups().size(), 1u);
}

// ---- special setups ----

TEST_F(HeroPartyTest, TheScriptedSetupLevelsJobsDownAndBack)
{
    bren::ref_object<CHero> hero = Own(5);
    ASSERT_TRUE(player.SelectHero(5));
    hero->SetExpTable("default");
    hero->LearnJob(kSOL, 12, 40, false);
    hero->LearnJob(kKNT, 30, 70, false);
    hero->ChangeJob(kSOL, false);
    player.FillExplored(255, 255, 255, 1);
    // Indexing alone creates the entries. Areas 255 and 3 both exist now, so the end of the setup
    // can be seen to drop the first and keep the second.
    player.GetExploredMaps()[255][1][1];
    player.GetExploredMaps()[3][1][1];
    // The current job SOL goes from 12 to the requested 5 and the other job KNT from 30 to 1, with
    // the experience set to 0. The old levels are kept in one variable for each job, and rgMLimLv
    // holds the higher of them, 30.
    const auto [kept, budget] = hero->BeginExdMode(5);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(budget);
    EXPECT_EQ(player.GetVariable("rgExdJob_SOL").ToText(), "12");
    EXPECT_EQ(player.GetVariable("rgExdJob_KNT").ToText(), "30");
    EXPECT_EQ(player.GetVariable("rgMLimLv").ToText(), "30");
    EXPECT_EQ(hero->GetJobLevel(kSOL), 5);
    EXPECT_EQ(hero->GetJobLevel(kKNT), 1);
    EXPECT_EQ(hero->GetJob(), kSOL);
    EXPECT_EQ(hero->GetJobExp(), 0);
    hero->EndExdMode();
    EXPECT_EQ(hero->GetJobLevel(kSOL), 12);
    EXPECT_EQ(hero->GetJobLevel(kKNT), 30);
    EXPECT_EQ(hero->GetJobExp(), 40);
    EXPECT_EQ(player.GetExploredMaps().count(255), 0u) << "area 255 forgotten";
    EXPECT_EQ(player.GetExploredMaps().count(3), 1u);
    // The first end has used up the saved setup, so a second one has nothing to restore and
    // throws.
    EXPECT_THROW(hero->EndExdMode(), bren::Common::CNullPointerException) << "no setup to end";
}

TEST_F(HeroPartyTest, TheScriptedSetupUnsetsPassivesBeyondTheNewBudget)
{
    bren::ref_object<CHero> hero = Own(5);
    hero->LearnJob(kSOL, 30, 0, false);
    hero->ChangeJob(kSOL, false);
    for (std::uint32_t id : {500u, 501u, 502u, 100u})
        ASSERT_TRUE(hero->LearnPassive(id));
    for (std::uint32_t id : {500u, 501u, 502u, 100u})
        ASSERT_TRUE(hero->EquipPassive(id)) << id;
    // At level 30 all four passives fit. At level 1 they exceed the budget, so the second result
    // is false and all of them are taken off, not just the excess.
    const auto [kept, budget] = hero->BeginExdMode(1);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(budget);
    EXPECT_TRUE(hero->GetEquippedPassives().empty());
}

// ---- practice and mission setups ----

class HeroSetupTest : public HeroPartyTest {
protected:
    void SetUp() override
    {
        HeroPartyTest::SetUp();
        // The practice stock: nine weapons and eleven rings.
        for (std::uint32_t id = 5000; id <= 5110; ++id) {
            // Leaves 5000 to 5008 and 5100 to 5110.
            if (id > 5008 && id < 5100)
                continue;
            auto& region = stockRegions_.emplace_back();
            region.kind = id < 5100 ? 0 : 10;
            thv::CEquipRecord& record = thv::GetEquipTable().Put(id);
            record.region = &region;
            record.jobs = {kSOL, kKNT};
        }
        thv::GetSkillTable().Put(6001).name = "Cleave";
        hero = Own(5);
        hero->SetExpTable("default");
        hero->LearnJob(kSOL, 12, 30, false);
        hero->ChangeJob(kSOL, false);
    }
    void TearDown() override
    {
        // The equipment records point into stockRegions_, so the table is cleared before the
        // fixture's members are destroyed. The skill record is removed as well, to keep it from
        // reaching other tests.
        thv::GetEquipTable().Clear();
        thv::GetSkillTable().Clear();
        HeroPartyTest::TearDown();
    }
    // Counts entries with the given base id, not amounts. Empty references are skipped, since a
    // bag may hold empty entries.
    std::int32_t CountIn(const thv::CItemList& list, std::uint32_t id)
    {
        return static_cast<std::int32_t>(std::count_if(list.GetEntries().begin(), list.GetEntries().end(),
                                                       [id](const ItemRef& i) { return i && i->GetBaseId() == id; }));
    }
    // A deque, because adding at its end leaves the earlier elements where they are. The records
    // keep plain pointers to them, which a growing vector would invalidate.
    std::deque<thv::CRegionRecord> stockRegions_;
    bren::ref_object<CHero> hero;
};

TEST_F(HeroSetupTest, TheCheckpointGivesFreshSkillsTheStockAndTheCheckpointsBags)
{
    // The same weapon skill loose in the item bag and in the weapon's slot.
    hero->GetBag(thv::kContainerItem).Add(thv::CreateSkillItemWithRate(6001, 1.0f));
    ItemRef weapon = Gear(0);
    dynamic_cast<thv::CEquipmentItem&>(*weapon).SetSkillSlot(0, thv::CreateSkillItemWithRate(6001, 1.0f));
    hero->GetBag(thv::kContainerWeapon).Add(weapon);
    // Five fields only: the summary is not applied, the current job is reset.
    hero->GetVariable("hrCPInfo").SetString("KNT,2001,0,0,0");
    hero->LearnJobSkill(2001);
    hero->SetJobSkillSlot(0, 2001);
    // Checkpoint stores are named by hero id and bag index. Index 0 is filled here while index 1,
    // the weapon store, stays empty, so the weapon bag gets the stock.
    player.GetItemStore(thv::MakeBagCopyName(5, 0), false)->Add(thv::CreateSkillItemWithRate(6001, 1.0f));
    // The practice kind whose bags keep what they hold.
    player.SetGameMode(6);
    player.GetVariable("rgPractice").SetInt(2);
    hero->RestoreCheckpoint();

    thv::CItemDepot& depot = hero->GetDepot();
    // The skill stood loose in the item bag, in the weapon's slot and in the checkpoint store, yet
    // the depot receives it once.
    EXPECT_EQ(depot.Count(6001), 1) << "one fresh copy per skill id";
    for (std::uint32_t id : {5000u, 5008u, 5100u, 5110u})
        EXPECT_EQ(depot.Count(id), 1) << id;
    const thv::CItemList& weapons = hero->GetBag(thv::kContainerWeapon);
    for (std::uint32_t id = 5000; id <= 5008; ++id)
        EXPECT_EQ(CountIn(weapons, id), 1) << "an empty weapon store gives the stock: " << id;
    EXPECT_EQ(CountIn(weapons, weapon->GetBaseId()), 0);
    EXPECT_EQ(hero->GetBag(thv::kContainerCombo).GetCount(), 12) << "twelve empty entries";
    EXPECT_EQ(hero->GetJob(), kSOL) << "the reset path keeps the job";
    EXPECT_EQ(hero->GetJobLevel(kSOL), 1);
    EXPECT_EQ(hero->GetJobSkillSlot(0), nullptr) << "reset";
    EXPECT_TRUE(player.GetItemStore(thv::MakeBagCopyName(5, 0), false)->IsEmpty());
}

TEST_F(HeroSetupTest, TheCheckpointSummaryChoosesJobSlotsAndPassives)
{
    hero->LearnJob(kKNT, 3, 0, false);
    hero->LearnJobSkill(2001);
    // Seven fields are enough for the summary to apply. The first names the job and the following
    // ones fill the skill slots from 0, so 2001 lands in slot 1. The x, which is no number, does
    // not stop the rest.
    hero->GetVariable("hrCPInfo").SetString("KNT,0,2001,x,0,0,0");
    ItemRef sword;
    thv::CreateItemWithRate(sword, 5003, 0.5f);
    // The mark stays on the item while it is in the store and leads to its being worn again. The
    // test compares identity, so the very same item has to come back, not a copy.
    sword->SetEquipped(true);
    player.GetItemStore(thv::MakeBagCopyName(5, 1), false)->Add(sword);
    hero->RestoreCheckpoint();
    EXPECT_EQ(hero->GetJob(), kKNT);
    ASSERT_NE(hero->GetJobSkillSlot(1), nullptr);
    EXPECT_EQ(hero->GetJobSkillSlot(1)->id, 2001u);
    EXPECT_EQ(hero->GetEquipped(80).get(), sword.get()) << "the checkpoint's weapon is worn again";
    // 5003 belongs to the stock as well and would prove nothing, so another stock id is looked
    // for.
    EXPECT_EQ(CountIn(hero->GetBag(thv::kContainerWeapon), 5000), 0) << "the store's items, not the stock";
}

TEST_F(HeroSetupTest, AMissionTemplateCapsLevelsAndReplacesTheBags)
{
    hero->SetMoney(100);
    ItemRef old = Gear(0);
    hero->GetBag(thv::kContainerWeapon).Add(old);
    hero->Equip(old, 80);
    // The template is a hero of its own that is never added to the player; InheritFrom just reads
    // from it.
    bren::ref_object<CHero> mission(new CHero(player, 7));
    mission->SetExpTable("default");
    mission->LearnJob(kSOL, 5, 0, false);
    ItemRef given = Gear(1);
    given->SetEquipped(true);
    thv::ItemListRef list(new thv::CItemList());
    list->Add(given);
    // The list name selects the bag to replace. The item in it is marked as equipped, so it is
    // also worn at 80 once the old weapon is off.
    mission->AddNamedList("ow_bag_weapon", list);
    hero->InheritFrom(*mission);
    EXPECT_EQ(hero->GetMoney(), 100u) << "a template without money keeps the hero's";
    EXPECT_EQ(hero->GetExpTableName(), "default");
    // The hero had SOL at level 12 with 30 experience. The template's level 5 is lower, so the
    // level becomes 5 and the experience starts again from 0.
    EXPECT_EQ(hero->GetJobLevel(kSOL), 5) << "capped by the template's first job";
    EXPECT_EQ(hero->GetJobExp(), 0);
    EXPECT_FALSE(old->IsEquipped()) << "the old weapon was taken off";
    EXPECT_EQ(hero->GetEquipped(80).get(), given.get());
    const auto& entries = hero->GetBag(thv::kContainerWeapon).GetEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), given), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), old), entries.end()) << "the bag was replaced";
}

} // namespace
