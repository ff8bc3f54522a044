// The partner: what a hero partner takes from its hero and roster entry, its handler flags, its
// share of experience, the alert it spreads, its rebuilt brain, its special hits, and the roster
// entries it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/sound/dsound8.h"
#include "game/data/hero_tables.h"
#include "game/item/item.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/characters/partner.h"
#include "tests/framework/scene/mta_test_support.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/characters/player_harness.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

// A partner whose experience gains are recorded.
class RecordingPartner : public thv::CPartner {
public:
    using CPartner::CPartner;
    // One pair per gain, in call order, so the size tells how often a share was granted and the
    // content tells how much.
    std::vector<std::pair<std::int32_t, std::int32_t>> gains;

protected:
    // Does not call the base, so a gain is recorded but goes no further, and the hero's level
    // stays the same between calls.
    void GainHeroExperience(std::int32_t a, std::int32_t b) override { gains.emplace_back(a, b); }
};

// A brain an AI drives whose scheme clearings are recorded.
class ListeningBrain : public fightertest::VarBrain {
public:
    using VarBrain::VarBrain;
    // Only notes the value and clears nothing, so the brain's own state does not move and the list
    // shows exactly which notices arrived.
    void ClearScheme(std::int32_t notify) override { notices.push_back(notify); }
    std::vector<std::int32_t> notices;
};

class PartnerTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        // The base comes first: it prepares the player that the hero below is built on. Entering
        // the map comes last, because partners take the player's character as their leader.
        PlayerTest::SetUp();
        thv::CNpcFighter::RegisterMotionCallbacks();
        // The record mixes bits the partner keeps with bits it drops. The flag test expects 0x1 to
        // survive and 0x10 to be gone, so a handler that merely copied the record would fail. The
        // 0x55 must turn up unchanged as the effect mask.
        record.valueC = 0x1000 | 0x8000 | 0x10 | 0x1;
        record.valueD = 0x55;
        record.sightRange = 5.0f;
        record.hearingRange = 6.0f;
        record.viewAngle = 45.0f;
        record.strayRange = 8.0f;
        partnerHero = bren::ref_object<thv::CHero>(new thv::CHero(player, 2));
        playertest::SetJobLevel(*partnerHero, 30);
        // Without the hero in the player's list the roster entries, which name it by number, would
        // find nothing, so SetUp stops here on failure.
        ASSERT_TRUE(player.AddHero(partnerHero));
        // The hero's partner AI: one scheme, so that a notice turns the brain alert.
        files.WriteFile("partner.aiml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<aiml>\n"
                                        "  <scheme index=\"0\">\n"
                                        "    <if type=\"distance\" op=\"less\" target=\"enemy\" param=\"2\"/>\n"
                                        "    <do type=\"chase\" param=\"2,los\"/>\n"
                                        "  </scheme>\n</aiml>\n");
        Enter(1);
    }
    void TearDown() override
    {
        // Partners were built from pointers into the sources list, so they leave the scene while
        // those entries still exist. The character goes with them, and its pointer is cleared so
        // that the base's teardown does not use it.
        scene.RemoveAllEntities();
        pc = nullptr;
        PlayerTest::TearDown();
    }
    // Makes a roster entry the partner can point at. Each one is allocated on its own, so its
    // address stays valid when the vector grows for a second or third partner.
    thv::CPartnerSourceFields& Fields(std::uint8_t flags)
    {
        sources.push_back(std::make_unique<thv::CPartnerSourceFields>());
        sources.back()->kindFlags = flags;
        // The hero is named by its number written as text, matching record 2 and the hero created
        // in SetUp.
        sources.back()->sourceText = "2";
        sources.back()->level = 10;
        return *sources.back();
    }
    template <class P = thv::CPartner>
    P* AddPartner(std::uint8_t flags = thv::kPartnerHero, const D3DXVECTOR3& feet = D3DXVECTOR3(1, 0, 0))
    {
        // The raw pointer is for the test's use; the handle given to the scene keeps the partner
        // alive. Motions, place and leader are set first, so the partner enters the scene
        // complete.
        auto* p = new P(&player, &Fields(flags), 10);
        fightertest::Rig(*p, {"stand", "swdA0_0"});
        p->Place(feet, D3DXVECTOR3(0, 0, 1));
        p->SetLeader(pc->GetWorldSelf());
        scene.AddEntity(bren::ref_object<thv::CActor>(p));
        return p;
    }

    charharness::BehaviorFiles files;
    // This initialiser runs while the fixture is constructed, before SetUp, so record 2 is already
    // blank when SetUp fills it in.
    thv::CHeroRecord& record = PartnerRecord();
    // The hero table is shared by all tests in the program, so the row is overwritten with a fresh
    // record to drop values from an earlier test. The assignment wipes the id too, which is why it
    // is written again.
    static thv::CHeroRecord& PartnerRecord()
    {
        thv::CHeroRecord& r = thv::GetHeroTable().Put(2);
        r = thv::CHeroRecord();
        r.id = 2;
        return r;
    }
    bren::ref_object<thv::CHero> partnerHero;
    std::vector<std::unique_ptr<thv::CPartnerSourceFields>> sources;
};

TEST_F(PartnerTest, HandlerFlagsFromTheHeroAndTheRosterKind)
{
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::vector<std::uint32_t> passives;
        std::uint32_t expectedSet;
        std::uint32_t expectedClear;
    };
    // Bits that must be set or clear in every row; each row adds its own differences. Kind 0x01
    // alone gains 0x4000, and the two guard bits depend on the passives.
    const std::uint32_t always = 0x2000 | 0x80 | 0x800 | thv::kFighterPartnerMode | 0x1;
    const std::uint32_t cleared = 0x10 | thv::kFighterComboHeal | thv::kFighterVisualAf;
    // Each guard has more than one passive: 1000 and 1001 give the physical one, 1004 and 1005 the
    // magic one. A guard bit a row does not expect is listed as cleared, so one passive granting
    // both guards would be caught.
    const Case cases[] = {
        {"kind 0x01", 0x01, {}, always | 0x4000, cleared | thv::kDmgGuardPhysical | thv::kDmgGuardMagic},
        {"kind 0x41", 0x41, {}, always, cleared | 0x4000},
        {"kind 0x81", 0x81, {}, always, cleared | 0x4000},
        {"passive 1001", 0x01, {1001}, always | thv::kDmgGuardPhysical, cleared | thv::kDmgGuardMagic},
        {"passive 1004", 0x01, {1004}, always | thv::kDmgGuardMagic, cleared | thv::kDmgGuardPhysical},
        {"both", 0x01, {1000, 1005}, always | thv::kDmgGuardPhysical | thv::kDmgGuardMagic, cleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::uint32_t, float> passives;
        for (std::uint32_t n : c.passives)
            passives[n] = 1.0f;
        // The passives are in place before the partner is made, because its flags are read
        // straight afterwards without any refresh.
        thvtest::SetPassives(*partnerHero, passives);
        thv::CPartner* p = AddPartner(c.kind);
        const thv::CDamageHandler& handler = p->GetDamageHandler();
        ASSERT_NE(nullptr, dynamic_cast<const thv::CPartnerDamageHandler*>(&handler));
        // Only the bits named in the row are compared. Bits in neither mask are left open, so a
        // new flag does not break the rows unless it collides with one of them.
        EXPECT_EQ(c.expectedSet, handler.GetBehaviorFlags() & c.expectedSet);
        EXPECT_EQ(0u, handler.GetBehaviorFlags() & c.expectedClear);
        EXPECT_EQ(0x55u, handler.effectMask);
        EXPECT_NE(nullptr, dynamic_cast<thv::CPartnerBrain*>(&p->GetBrain()));
        EXPECT_EQ(partnerHero.get(), p->GetHero());
        EXPECT_TRUE(p->GetKindRecord() == nullptr);
        EXPECT_FALSE(p->TryCounter());
        EXPECT_EQ(0, p->TryStep());
        auto* dead = dynamic_cast<thv::CDeadAction*>(p->GetDeadAction().get());
        ASSERT_NE(nullptr, dead);
        EXPECT_TRUE(dead->hold) << "a hero partner's body stays";
        // Takes the partner out again, so that the next row's partner is the only one in the
        // scene.
        scene.RemoveEntity(p->GetId());
    }
}

TEST_F(PartnerTest, ExperienceIsSharedOnlyByPlainHeroEntries)
{
    auto* plain = AddPartner<RecordingPartner>(0x01);
    auto* marked = AddPartner<RecordingPartner>(0x41);
    // The first argument is a level cap: the entry's level 10 is below 20, so the plain partner
    // receives the pair 7 and 3. The marked one gets the same call, and only its kind 0x41 keeps
    // it from gaining.
    plain->ShareExperience(20, 7, 3);
    marked->ShareExperience(20, 7, 3);
    EXPECT_EQ((std::vector<std::pair<std::int32_t, std::int32_t>>{{7, 3}}), plain->gains);
    EXPECT_TRUE(marked->gains.empty());
    plain->ShareExperience(10, 7, 3); // the entry's level 10 is not below the cap
    // With the current hit points at 0, a call that succeeded before no longer adds a gain, so the
    // count stays at one. The same partner still reports itself alive, so the share must look at
    // the points and not at that answer.
    plain->GetParamBlock().GetSlot(thv::kStatHp).current = 0;
    plain->ShareExperience(20, 7, 3);
    EXPECT_EQ(1u, plain->gains.size());
    EXPECT_TRUE(plain->IsAlive()) << "a partner at 0 HP still counts as alive";
}

TEST_F(PartnerTest, AnEngagedPartnerAlertsTheParty)
{
    thv::CPartner* first = AddPartner();
    thv::CPartner* second = AddPartner(thv::kPartnerHero, D3DXVECTOR3(2, 0, 0));
    auto* ally = charharness::AddCharacter(scene, D3DXVECTOR3(3, 0, 0), 1);
    // The character's handle owns the brain; the raw pointer is kept only to read the notices
    // afterwards. The same goes for the other two listeners.
    auto* listening = new ListeningBrain(ally);
    ally->SetBrain(thv::BrainRef(listening));
    auto* idle = charharness::AddCharacter(scene, D3DXVECTOR3(4, 0, 0), 1);
    auto* idleBrain = new ListeningBrain(idle);
    // This one differs from the ally before it only in having its AI switched off, which isolates
    // that condition; the foe further on differs in its side.
    idleBrain->enabled = false;
    idle->SetBrain(thv::BrainRef(idleBrain));
    auto* foe = charharness::AddCharacter(scene, D3DXVECTOR3(5, 0, 0), -2);
    auto* foeBrain = new ListeningBrain(foe);
    foe->SetBrain(thv::BrainRef(foeBrain));

    // Makes sure the second partner is calm beforehand, so that its alert afterwards can only come
    // from the first one's notice.
    ASSERT_TRUE(second->GetBrain().IsCalm());
    first->GetBrain().ClearScheme(2);
    EXPECT_FALSE(first->GetBrain().IsCalm());
    EXPECT_FALSE(second->GetBrain().IsCalm()) << "the other partner turns alert";
    // The first partner was given 2, but the ally hears 1, so the value is not passed on
    // unchanged.
    EXPECT_EQ(std::vector<std::int32_t>{1}, listening->notices) << "an ally an AI drives";
    EXPECT_TRUE(idleBrain->notices.empty()) << "no AI, no alert";
    EXPECT_TRUE(foeBrain->notices.empty()) << "another side";
}

TEST_F(PartnerTest, RebuildingTheBrainKeepsTheTarget)
{
    thv::CPartner* p = AddPartner();
    auto* foe = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, 4), -2);
    // Everything worth keeping is set to something other than its default first: alert, target and
    // action key 17. A rebuild that simply started fresh would fail at least one of the checks
    // below.
    p->GetBrain().ClearScheme(2);
    p->GetBrain().SetTarget(foe->GetWorldSelf());
    p->GetBrain().SetCurrentActionKey(17);
    const thv::AiTargetRef home = p->GetBrain().GetFollowTarget();
    // Used only for comparing addresses. It must not be followed after the rebuild, since the
    // brain it points to has been replaced.
    const thv::CAiBrain* before = &p->GetBrain();
    p->RebuildBrain();
    EXPECT_NE(before, &p->GetBrain());
    EXPECT_EQ(static_cast<thv::CWorldObject*>(foe), p->GetBrain().GetTarget().get());
    EXPECT_EQ(home.get(), p->GetBrain().GetFollowTarget().get());
    EXPECT_FALSE(p->GetBrain().IsCalm());
    EXPECT_EQ(17, p->GetBrain().GetCurrentActionKey());
}

// The alert is carried over as it was, also when the edited rules leave the AI no scheme (a
// notice would not turn such a brain alert), and a calm brain stays calm.
TEST_F(PartnerTest, RebuildingTheBrainCarriesTheAlertAsItWas)
{
    for (bool alert : {true, false}) {
        SCOPED_TRACE(alert);
        thv::CPartner* p = AddPartner();
        if (alert)
            p->GetBrain().ClearScheme(2);
        ASSERT_EQ(!alert, p->GetBrain().IsCalm());
        // The player removed every rule.
        files.WriteFile("partner.aiml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<aiml>\n</aiml>\n");
        // The AI definition is emptied in memory as well as in the file. The loop takes the first
        // group anew each time, because removing a group invalidates an iterator to it.
        const thv::AimlRef ai = partnerHero->BuildPartnerAi();
        while (!ai->GetSchemeGroups().empty())
            ai->RemoveSchemeGroup(ai->GetSchemeGroups().begin()->first, false);
        p->RebuildBrain();
        ASSERT_TRUE(p->GetBrain().IsEnabled());
        // First makes sure that the rebuilt brain really has no scheme; otherwise the alert check
        // below would not exercise the case it is about. The cast to a reference throws if the
        // brain is of another type.
        EXPECT_TRUE(dynamic_cast<thv::CAimlBrain&>(p->GetBrain()).GetDefinition()->GetSchemeGroups().empty());
        EXPECT_EQ(!alert, p->GetBrain().IsCalm());
    }
}

// A leader that records the party hits it is handed.
class PartyLeader : public charharness::TestCharacter {
public:
    using TestCharacter::TestCharacter;
    // Stores the address and leaves the hit alone, so the hit can later be matched by identity.
    void AdjustPartyHit(thv::CHit& hit) override { handed.push_back(&hit); }
    std::vector<thv::CHit*> handed;
};

TEST_F(PartnerTest, PartyHitsGoToTheLeader)
{
    thv::CPartner* p = AddPartner();
    auto* leader = charharness::AddCharacter<PartyLeader>(scene, D3DXVECTOR3(0, 0, 3), 1);
    p->SetLeader(leader->GetWorldSelf());
    thv::CAttackHitRecord plain;
    plain.originNode = -2;
    plain.hitAttachNode = -3;
    // A copy of the plain record, so the two hits differ in the party flag and nothing else.
    thv::CAttackHitRecord party = plain;
    party.hitFlags = 0x200000;
    const thv::HitRef a = p->StartHit(plain);
    const thv::HitRef b = p->StartHit(party);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The list must hold exactly the party hit, which also proves that the plain one was not
    // handed over.
    EXPECT_EQ(std::vector<thv::CHit*>{b.get()}, leader->handed);
    EXPECT_EQ(p->GetMotionIndex(), b->tag) << "the partner's hit carries its motion";
}

TEST_F(PartnerTest, RosterEntriesThatNameNothingAreRefused)
{
    // Has to exist before the two refusals, since their log lines are what is examined afterwards.
    mtatest::LogCapture log;
    thv::CPartnerSourceFields missingHero;
    missingHero.kindFlags = thv::kPartnerHero;
    missingHero.sourceText = "77";
    thv::CPartnerSourceFields missingEnemy;
    missingEnemy.kindFlags = thv::kPartnerMob;
    missingEnemy.sourceText = "999999";
    EXPECT_TRUE(thv::CPartner::Create(&player, &missingHero, 5).empty());
    EXPECT_TRUE(thv::CPartner::Create(&player, &missingEnemy, 5).empty());
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("Refused partner: no hero 77")) << text;
    EXPECT_NE(std::string::npos, text.find("Refused partner: no enemy 999999")) << text;
    // The same bad entry gives an empty handle through Create but an exception from the
    // constructor, so code that builds a partner directly has to be ready for the throw. The last
    // line shows that a good entry passes through Create.
    EXPECT_THROW(thv::CPartner(&player, &missingHero, 5), bren::Common::CNullPointerException);
    EXPECT_FALSE(thv::CPartner::Create(&player, &Fields(thv::kPartnerHero), 5).empty());
}

TEST(PartnerRing, AHeroWithoutARingGetsOneFromItsRecordsDefault)
{
    // Runs on the loaded sample data without a graphics device, because the hero's default ring
    // has to exist as a real item.
    thvtest::MapFixture::Options options;
    options.device = false;
    auto fx = std::make_unique<thvtest::MapFixture>(options);
    ASSERT_TRUE(fx->Started()) << fx->Log();
    {
        // The inner block makes player, hero and partners go before the sound threads are cleared
        // and the fixture ends.
        thv::CPlayer player;
        thv::CHeroRecord* record = thv::GetHeroTable().Find(1);
        ASSERT_NE(nullptr, record);
        bren::ref_object<thv::CHero> hero(new thv::CHero(player, 1));
        ASSERT_TRUE(player.AddHero(hero));
        thv::CPartnerSourceFields fields;
        fields.kindFlags = thv::kPartnerHero;
        fields.sourceText = "1";
        thv::CPartner partner(&player, &fields, 3);
        thv::ItemRef expected;
        thv::CreateItemWithRate(expected, static_cast<std::uint32_t>(record->defaultRing), 0.5f);
        ASSERT_FALSE(expected.empty()) << "the sample hero has a default ring";
        ASSERT_FALSE(partner.GetRingItem().empty());
        // The ring made for the partner is a separate object from the one made here, so only the
        // base ids are compared.
        EXPECT_EQ(expected->GetBaseId(), partner.GetRingItem()->GetBaseId());
        // An equipped ring is the partner's own.
        thv::ItemRef worn;
        thv::CreateItemWithRate(worn, static_cast<std::uint32_t>(record->defaultRing), 1.0f);
        hero->Equip(worn, 90);
        // A second partner is built, since the first took its ring before anything was worn. This
        // time the pointers must match: the partner uses the equipped item itself and not a copy.
        thv::CPartner equipped(&player, &fields, 3);
        EXPECT_EQ(worn.get(), equipped.GetRingItem().get());
    }
    bren::CDSound8::GetInstance().ClearThreads();
}

} // namespace
