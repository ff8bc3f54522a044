// The player character's damage handler and records, death script, weapon and ring.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <memory>

#include "framework/io/mount_list.h"
#include "framework/io/stream.h"
#include "game/resource/media.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/data/region_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/item/item_tables.h"
#include "framework/io/archive.h"
#include "game/world/characters/enemy.h"
#include "game/world/combat/hit.h"
#include "tests/game/world/characters/player_harness.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/ui_harness.h"

namespace {

using playertest::PlayerTest;

using uitest::SetStrings;

using playertest::Equipment;
using playertest::MakeEquipment;

// The equipment lives as long as the fixture: the hero's worn items point at its records until
// the character has left the scene.
class PlayerArmsTest : public PlayerTest {
protected:
    // The returned pointer stays good when more arms are added, because the container holds owning
    // pointers and the equipment itself never moves.
    Equipment* Arm(std::uint8_t kind, std::uint16_t current, std::uint16_t maximum)
    {
        arms.push_back(MakeEquipment(kind, current, maximum));
        return arms.back().get();
    }
    // The test framework calls TearDown before it destroys the fixture's members, so these records
    // still exist while PlayerTest::TearDown runs.
    std::deque<std::unique_ptr<Equipment>> arms;
};

// Sets the stage for fights: the player has entered a battle map, the foe stands two units behind
// it at z -2, both are level 10 and the player has 100 of 100 hit points. Def and Hit build
// attacks whose outcome can be worked out by hand, and the other helpers read back what the
// player's variables and the HUD show.
class PlayerCombatTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        Enter(1);
        foe = charharness::AddCharacter(scene, D3DXVECTOR3(0, 0, -2), -2);
        foe->Rig();
        // The figures below are of bare stats, not of the hero record's.
        pc->GetParamBlock() = thv::CParamBlock();
        // Levels and hit points are written after the block has been replaced, otherwise the fresh
        // block would wipe them.
        Level(*pc, 10);
        Level(*foe, 10);
        Hp(*pc, 100, 100);
    }
    void TearDown() override
    {
        // The string table is global, and some tests here put their own texts in it, so it is
        // emptied after each test.
        thv::GetStringTable().Reset();
        PlayerTest::TearDown();
    }
    // Base and current are set alike, so it does not matter which of the two a calculation reads.
    static void Level(thv::CCharacter& c, std::int32_t level)
    {
        c.GetParamBlock().GetSlot(thv::kStatLevel).base = level;
        c.GetParamBlock().GetSlot(thv::kStatLevel).current = level;
    }
    // The maximum goes into base. The share of life is current over base, so Hp(c, 30, 120) means
    // a quarter.
    static void Hp(thv::CCharacter& c, std::int32_t current, std::int32_t total)
    {
        c.GetParamBlock().GetSlot(thv::kStatHp).base = total;
        c.GetParamBlock().GetSlot(thv::kStatHp).current = current;
    }
    // A cast to a reference throws when the type is wrong, so a handler of another kind fails the
    // test here and not later.
    thv::CPlayerDamageHandler& Handler() { return dynamic_cast<thv::CPlayerDamageHandler&>(pc->GetDamageHandler()); }
    thv::CAttackDefinition& Def(std::uint32_t kind = thv::kAttackPhysical, std::uint32_t hitMode = 0)
    {
        // A deque does not move its elements when one is added at the end, so references handed
        // out earlier stay valid and a test can hold several definitions.
        thv::CAttackDefinition& d = defs.emplace_back();
        d.timingKind = 0;
        d.timingCount2 = 100;
        d.rangeLow = d.rangeHigh = 0.1f;
        d.powerFactor = 1.0f;
        d.attackKind = kind;
        d.hitMode = hitMode;
        return d;
    }
    // A hit of the foe covering the player with the attack value.
    thv::HitRef Hit(const thv::CAttackDefinition& d, std::int32_t value = 10)
    {
        thv::HitRef h =
            thv::CreateHit(d, foe->GetWorldSelf(), 1.0f, worldtest::NewNode("attach"), bren::TransformNodeRef());
        h->SetBoxShape(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(3, 3, 3));
        h->attackValue = value;
        // The four factors are set to 1 over whatever CreateHit chose, the random one included.
        // That leaves the attack value as the figure to calculate with, and results repeat from
        // run to run.
        h->randomFactor = 1.0f;
        h->extraFactor = 1.0f;
        h->finalFactor = 1.0f;
        h->attackerLevel = 10;
        // Each hit gets a number of its own, so two hits made from one definition are not taken
        // for the same one.
        h->serial = ++serial;
        return h;
    }
    std::int32_t Int(const std::string& name)
    {
        const bren::CTypedValue& v = player.GetVariable(name);
        // A variable that holds no integer, such as the text "old", answers -1. That lets a test
        // tell an untouched record from a written one.
        return v.GetType() == bren::TYPE_INT ? *static_cast<const std::int32_t*>(v.GetData()) : -1;
    }
    // The number a HUD row shows (its five digit glyphs, blanks -1).
    static std::int32_t PanelValue(const thv::CHudNumberPanel& panel)
    {
        std::int32_t value = 0;
        // Reads the glyphs from left to right as decimal digits and skips blanks: blank, blank,
        // blank, 7, 7 gives 77. A row of blanks gives 0.
        for (int i = 1; i <= 5; ++i)
            if (panel.GetGlyphs()[i] >= 0)
                value = value * 10 + panel.GetGlyphs()[i];
        return value;
    }
    // The target plate's level text; the plate has no text without the HUD's font.
    void ExpectPlateLevel(const std::string& level)
    {
        const std::string text = Hud().GetTargetPlate().GetText();
        // Without a font this check passes without having compared anything, so the level is only
        // verified where a font is loaded.
        if (!text.empty()) {
            EXPECT_NE(text.find(level), std::string::npos) << text;
        }
    }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> texts;
        for (const auto& n : Hud().GetNotices().GetNotices())
            texts.push_back(n.text);
        return texts;
    }

    charharness::TestCharacter* foe = nullptr;
    std::deque<thv::CAttackDefinition> defs;
    std::int32_t serial = 0;
};

TEST_F(PlayerCombatTest, ASpecialKindHitIsAcceptedAgainFromTheEleventhFrame)
{
    visual->hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 1, 0));
    // The collision volume was added after the visual had been attached, so the visual is set
    // again to make the character take it in.
    pc->SetVisual(pc->GetVisual());
    const thv::CAttackDefinition& special = Def(thv::kAttackPhysical, 0xFFFFFFFFu);
    // This first hit counts as frame 1 and starts the lock. It has to be accepted, or the frames
    // counted below would mean nothing.
    ASSERT_TRUE(Handler().QueueHit(Hit(special)));
    std::vector<int> accepted;
    // Each round updates first and then tries. Frames 2 to 11 bring ten updates, so the try at 11
    // succeeds and locks again, and the one at 12 is refused.
    for (int frame = 2; frame <= 12; ++frame) {
        Handler().Update();
        if (Handler().QueueHit(Hit(special)))
            accepted.push_back(frame);
    }
    EXPECT_EQ(accepted, std::vector<int>({11})) << "locked for ten frames, then again for ten";
    // The special lock from frame 11 is still running here, so an ordinary hit must pass by it.
    EXPECT_TRUE(Handler().QueueHit(Hit(Def()))) << "other hits are not locked";
}

TEST_F(PlayerCombatTest, CombosRaiseTheRecordsOfMissionAndMultiPlayOnly)
{
    for (std::uint8_t mode : {1, 2, 3, 4, 5, 6}) {
        // The records are filled with text first, so a record that was not written reads as -1 and
        // not as a number left by the mode before.
        for (const char* name :
             {"rgMaxComboHit", "rgMaxComboDmg", "rgMaxDmg", "l_MaxComboHit", "l_MaxComboDmg", "l_MaxDmg"})
            player.GetVariable(name).SetString("old");
        player.SetGameMode(mode);
        Handler().ReportCombo(7, 300, 90, true);
        // Modes 3 and 4 write the "rg" records, and mode 4 alone writes the "l_" records as well.
        const bool rg = mode == 3 || mode == 4;
        const bool local = mode == 4;
        EXPECT_EQ(Int("rgMaxComboHit"), rg ? 7 : -1) << int(mode);
        EXPECT_EQ(Int("rgMaxComboDmg"), rg ? 300 : -1) << int(mode);
        EXPECT_EQ(Int("rgMaxDmg"), rg ? 90 : -1) << int(mode);
        EXPECT_EQ(Int("l_MaxComboHit"), local ? 7 : -1) << int(mode);
        EXPECT_EQ(Int("l_MaxDmg"), local ? 90 : -1) << int(mode);
    }
    // Only a larger value is kept; an uncounted or empty combo changes nothing.
    player.SetGameMode(3);
    Handler().ReportCombo(7, 300, 90, true);
    // The records are compared one by one. This combo has fewer hits, 3 against 7, but more
    // damage, 900 against 300, so only the damage record moves.
    Handler().ReportCombo(3, 900, 10, true);
    EXPECT_EQ(Int("rgMaxComboHit"), 7);
    EXPECT_EQ(Int("rgMaxComboDmg"), 900);
    Handler().ReportCombo(50, 5000, 5000, false);
    Handler().ReportCombo(0, 5000, 5000, true);
    EXPECT_EQ(Int("rgMaxComboHit"), 7);
    // The HUD shows the last counted combo and not the record, hence 3 and not 7. It also shows
    // that the two ignored reports did not reach the HUD.
    EXPECT_EQ(PanelValue(Hud().GetNumberPanels().GetPair().first), 3);
}

TEST_F(PlayerCombatTest, KillsAreCountedInMissionAndMultiPlay)
{
    // One kill is reported per mode. Modes 3 and 4 count for the "rg" variables, which gives 2;
    // mode 4 alone counts for the "l_" ones, which gives 1.
    for (std::uint8_t mode : {1, 3, 4}) {
        player.SetGameMode(mode);
        Handler().OnKillRecord(123, 2);
    }
    EXPECT_EQ(Int("rgKilled123"), 2);
    EXPECT_EQ(Int("rgKilledTotal"), 2);
    EXPECT_EQ(Int("l_Killed123"), 1);
    EXPECT_EQ(Int("l_KilledTotal"), 1);
    // The log is read only after the collected kills have been flushed into it. It holds 3 because
    // mode 1 counts there too.
    player.FlushKills();
    ASSERT_EQ(player.GetEnemyLog().count(123), 1u) << "the hero records the kill in every mode";
    EXPECT_EQ(player.GetEnemyLog().at(123)->GetKills(), 3);
}

TEST(PlayerExperience, RatesByLevelDifferenceAndExperienceValues)
{
    // The difference is positive when the enemy is the stronger one. The rate is flat at the ends:
    // -20 and -7 both give 1, 9 and 20 both give 290.
    const std::pair<int, int> rates[] = {{-20, 1},  {-7, 1},   {-6, 5},   {-1, 80}, {0, 110},
                                         {1, 145},  {5, 255},  {9, 290},  {20, 290}};
    for (const auto& [d, rate] : rates)
        EXPECT_EQ(thv::JobExpRate(d), rate) << d;
    // The value equals the input at 5 but then grows faster than it: 10 gives 11, 20 gives 32 and
    // 25 gives 47. Zero gives nothing.
    const std::pair<std::uint32_t, int> values[] = {{0, 0}, {5, 5}, {10, 11}, {19, 29}, {20, 32}, {25, 47}, {200, 999}};
    for (const auto& [v, value] : values)
        EXPECT_EQ(thv::ExperienceValue(v), value) << v;
}

TEST_F(PlayerCombatTest, ADefeatedEnemyGivesJobExperienceOutsidePractice)
{
    foe->GetDamageHandler().experienceWord = 25;
    // Level 12 against the player's 10 is a difference of 2. Its rate of 180 lies between the 145
    // for a difference of 1 and the 255 for 5.
    Level(*foe, 12);
    player.SetGameMode(3);
    playertest::SetSkillCounts(*hero, 5, 5);
    Handler().OnDefeated(foe->GetDamageHandler());
    EXPECT_EQ(hero->GetJobExp(), 180) << "the rate of the level difference";
    player.SetGameMode(6);
    Handler().OnDefeated(foe->GetDamageHandler());
    // The mode goes back to 3 before the flag is set, so that the third defeat can fail to pay for
    // one reason only. The total stays at 180 after all three.
    player.SetGameMode(3);
    foe->GetDamageHandler().effectMask = 0x400000;
    Handler().OnDefeated(foe->GetDamageHandler());
    EXPECT_EQ(hero->GetJobExp(), 180) << "none in practice, none with the no-experience flag";
}

// A foe record that drops and has hit points: the kill tests spawn their enemies from it.
thv::CEnemyRecord DroppingFoe()
{
    thv::CEnemyRecord base;
    base.id = 7;
    base.stats[0] = 10;
    base.flags2 = thv::kEnemy2Drops;
    return base;
}

// The exp0 bit of a spawned enemy's record (its own key or the arena preset) reaches the
// handler the kill reward reads.
TEST_F(PlayerCombatTest, AnExp0EnemyGivesNoJobExperience)
{
    player.SetGameMode(3);
    playertest::SetSkillCounts(*hero, 5, 5);
    const thv::CEnemyRecord base = DroppingFoe();
    // The two refusals differ in their source. One spawn text sets the key itself, the other names
    // the arena preset, which brings the same bit along.
    const std::pair<thv::CSpawnSpec, bool> cases[] = {
        {{}, true},
        {{{"exp0", "1"}}, false},
        {{{"arena", "1"}}, false},
    };
    for (const auto& [spec, gives] : cases) {
        SCOPED_TRACE(spec.empty() ? "plain" : spec.begin()->first);
        const bren::ref_object<thv::CEnemy> enemy(new thv::CEnemy(thv::SpawnEnemy(base, &spec), 10));
        // The experience adds up over the three enemies, so each case compares it with its own
        // starting value.
        const std::int32_t before = hero->GetJobExp();
        Handler().OnDefeated(enemy->GetDamageHandler());
        EXPECT_EQ(gives, hero->GetJobExp() != before);
    }
}

// A kill's skill experience comes from the level the enemy was made at: the gain the HUD shows
// is the experience value of that level.
TEST_F(PlayerCombatTest, AKilledEnemyGivesSkillExperienceByItsLevel)
{
    player.SetGameMode(3);
    playertest::SetSkillCounts(*hero, 5, 5);
    const thv::CEnemyRecord base = DroppingFoe();
    const std::pair<std::uint8_t, std::int32_t> cases[] = {{5, 5}, {20, 32}, {25, 47}};
    for (const auto& [level, value] : cases) {
        SCOPED_TRACE(int(level));
        thv::CHudGainQueue& gains = Hud().GetNumberPanels().GetGains();
        // The queue is emptied for each enemy, so its single entry belongs to this kill and not to
        // an earlier one.
        gains.Reset();
        // The level is given to the enemy when it is made and nothing else here sets the gain.
        // Level 20 must show 32, the same figure that ExperienceValue gives for 20.
        const bren::ref_object<thv::CEnemy> enemy(new thv::CEnemy(thv::SpawnEnemy(base, nullptr), level));
        Handler().OnDefeated(enemy->GetDamageHandler());
        ASSERT_EQ(gains.pairs.size(), 1u);
        EXPECT_EQ(PanelValue(gains.pairs[0]->second), value);
    }
}

TEST_F(PlayerCombatTest, GuardFactorByAttackKindAndGuardPassives)
{
    // Without passives a physical hit keeps 0.6 of its value when guarded, and a hit of kind 0
    // keeps nothing. In the last row the hit is of both kinds and only the physical side has a
    // passive: the result of 0.4 lies halfway between 0.2 and the plain 0.6.
    const struct {
        std::uint32_t kind;
        std::map<std::uint32_t, float> passives;
        float factor;
    } cases[] = {
        {0, {}, 0.0f},
        {1, {}, 0.6f},
        {1, {{1001, 0.3f}}, 0.3f},
        {1, {{1002, 0.005f}, {1000, 0.4f}}, 0.4f},
        {2, {{1005, 0.2f}, {1003, 0.9f}}, 0.2f},
        {3, {{1002, 0.2f}}, 0.4f},
    };
    for (const auto& t : cases) {
        playertest::SetPassives(*hero, t.passives);
        thv::HitRef h = Hit(Def(t.kind));
        // The factor passed in is 2, not 1, which shows that the guard scales the incoming factor
        // and does not replace it.
        EXPECT_NEAR(Handler().GuardDamageFactor(*h, 2.0f), 2.0f * t.factor, 1e-5f) << t.kind;
    }
}

TEST_F(PlayerCombatTest, PassivesScaleChancesAilmentsDropsAndAmounts)
{
    playertest::SetPassives(*hero, {{400, 1.0f}, {403, 0.5f}, {600, 0.25f}, {603, 1.0f}, {900, 0.5f}, {1200, 0.25f},
                                    {1300, 0.5f}, {1700, 1.0f}});
    thv::HitRef physical = Hit(Def(thv::kAttackPhysical));
    thv::HitRef both = Hit(Def(thv::kAttackPhysical | thv::kAttackMagical));
    EXPECT_FLOAT_EQ(Handler().CriticalChance(*physical, 0.4f), 0.5f);
    EXPECT_FLOAT_EQ(Handler().CriticalChance(*both, 0.4f), 1.0f);
    // The qualified call skips the player's override and gives the plain chance as a yardstick.
    // The player's own answer must be twice that.
    const float base = pc->GetDamageHandler().CDamageHandler::FilterEffectChance(0x80000000u, 0.2f);
    EXPECT_FLOAT_EQ(Handler().FilterEffectChance(0x80000000u, 0.2f), base * 2.0f);
    // A passive's value is a share added on top, not a new factor: 300 becomes 450 with a half
    // more, 0.5 becomes 0.75 with a half more, and 7 becomes 14 with as much again.
    EXPECT_EQ(Handler().ScaleAilmentDuration(300), 450);
    EXPECT_FLOAT_EQ(Handler().ScaleDefeatRate(0.5f), 0.75f);
    EXPECT_EQ(Handler().ScaleAmount(7), 14);
}

TEST_F(PlayerCombatTest, LowHpHalvesReceivedDamageButNeverOne)
{
    // The limit is a tenth of the maximum, included: at 10 of 100 a damage of 3 is halved to 1, at
    // 11 it stays 3. Halving drops the fraction, so 5 becomes 2, but a damage of 1 stays 1 and
    // does not vanish. For the special hit mode the passive adds its half first, 4 to 6, and low
    // hit points bring that down to 3.
    const struct {
        std::int32_t hp;
        std::int32_t value;
        std::uint32_t hitMode;
        float passive;
        std::int32_t damage;
    } cases[] = {
        {10, 3, 0, 0.0f, 1},  {10, 1, 0, 0.0f, 1},   {11, 3, 0, 0.0f, 3}, {50, 3, 0, 0.0f, 3},
        {0, 5, 0, 0.0f, 2},   {50, 4, 0xFFFFFFFFu, 0.5f, 6}, {10, 4, 0xFFFFFFFFu, 0.5f, 3},
    };
    for (const auto& t : cases) {
        playertest::SetPassives(*hero, {{1100, t.passive}});
        Hp(*pc, t.hp, 100);
        thv::HitRef h = Hit(Def(thv::kAttackPhysical, t.hitMode), t.value);
        EXPECT_EQ(Handler().ComputeDamage(*h, 1.0f, 1.0f), t.damage) << t.hp << " " << t.value;
    }
}

TEST_F(PlayerCombatTest, NoticesFormatTableTextsSafely)
{
    // The texts carry more format codes than there are arguments. Only the first %s takes the name
    // and %% becomes one percent sign; the other codes have to come out unchanged.
    SetStrings({{"_steal", "%s lost %n%d 100%%"}, {"_negotiate", "%s gave %s"}, {"ptn_down", "%s is down %x"}});
    foe->GetName();
    sounds.clear();
    Handler().ReceiveStolen(*foe, 1, 0);
    // The last argument picks the text: 0 gives the "_steal" notice and 1 the "_negotiate" one.
    Handler().ReceiveStolen(*foe, 1, 1);
    Handler().OnPartnerDown(*foe);
    Handler().OnPartnerDown(*foe);
    const std::string name = foe->GetName();
    EXPECT_EQ(Notices(), std::vector<std::string>({name + " lost %n%d 100%", name + " gave %s", name + " is down %x"}))
        << "the second partner notice equals the newest and is dropped";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 30), 2);
}

TEST_F(PlayerCombatTest, TheHudHearsOfHitsTakenAndLanded)
{
    Handler().AddHp(-5, false);
    EXPECT_EQ(Hud().GetCrystal().GetFlashLevel(), 250);
    EXPECT_EQ(pc->GetParamBlock().GetSlot(thv::kStatHp).current, 95);

    // 30 of 120 is a quarter, the value the plate's bar has to show.
    Hp(*foe, 30, 120);
    foe->GetDamageHandler().reactionHits = 4;
    foe->GetDamageHandler().reactionDamage = 77;
    // The state is held by the action list, so the plain pointer can still be read after the hit:
    // ending a state marks it as not alive and leaves its removal to the list.
    auto* tiptoe = new humanoidtest::ExtraState(102);
    pc->GetActionList().Add(thv::ActionRef(tiptoe));
    Handler().OnHitLanded(*foe);
    ExpectPlateLevel("Lv10");
    EXPECT_FLOAT_EQ(Hud().GetTargetPlate().GetBar().GetValue(), 0.25f);
    EXPECT_EQ(PanelValue(Hud().GetNumberPanels().GetPair().first), 4);
    EXPECT_EQ(PanelValue(Hud().GetNumberPanels().GetPair().second), 77);
    EXPECT_FALSE(tiptoe->alive) << "sneaking ends when a hit lands";

    thv::CEnemyRecord boss;
    boss.flags = 0x400;
    foe->kindRecord = &boss;
    // A maximum of 0 must give an empty bar and not a division by zero.
    Hp(*foe, 30, 0);
    Handler().OnHitLanded(*foe);
    ExpectPlateLevel("Lv??");
    EXPECT_FLOAT_EQ(Hud().GetTargetPlate().GetBar().GetValue(), 0.0f);
    // The record is local while the foe stays in the scene after the test body, so the pointer to
    // it is taken back.
    foe->kindRecord = nullptr;

    Handler().ShowDamage(12, D3DXVECTOR3(1, 2, 3));
    // The number is kept as separate digits with the highest first, so 12 becomes 1 and 2.
    ASSERT_EQ(Hud().GetDamageNumbers().GetPopups().size(), 1u);
    EXPECT_EQ(Hud().GetDamageNumbers().GetPopups().front()->GetDigits(), (std::vector<std::int32_t>{1, 2}));
}

// Scripts in a mounted folder (put back on destruction).
struct ScriptFolder : charharness::BehaviorFiles {
    explicit ScriptFolder(const std::vector<std::string>& names)
    {
        // Each script holds only a Lua comment with its own name. It can be found and opened,
        // which is what the search for a death script needs, and would do nothing if run.
        for (const std::string& name : names)
            WriteFile(name, "-- " + name + "\n");
    }
};

TEST_F(PlayerTest, TheDeathScriptComesFromTheRegisterThenTheModeVariable)
{
    ScriptFolder folder({"pcdead.lua", "sc.lua", "fr.lua", "rg.lua"});
    Enter(1);
    enum Value { kUnset, kEmpty, kInt };
    // In mode 1 a name in the register "rgDeadScript" goes before the one in "scDeadScript", and a
    // number in the register is passed over. In mode 3 the "sc" variable is not looked at, and a
    // name whose file does not exist is not used either; both end at "pcdead.lua".
    const struct {
        std::uint8_t mode;
        const char* rg; // a name, or null for the value below
        Value rgValue;
        const char* sc;
        const char* answer;
    } cases[] = {
        {1, nullptr, kUnset, "sc.lua", "sc.lua"},    {1, "rg.lua", kUnset, "sc.lua", "rg.lua"},
        {1, nullptr, kEmpty, "sc.lua", "pcdead.lua"}, {1, nullptr, kInt, "sc.lua", "sc.lua"},
        {3, nullptr, kUnset, "sc.lua", "pcdead.lua"}, {1, nullptr, kUnset, "missing.lua", "pcdead.lua"},
    };
    for (const auto& t : cases) {
        player.SetGameMode(t.mode);
        bren::CTypedValue& rg = hero->GetVariable("rgDeadScript");
        if (t.rg)
            rg.SetString(t.rg);
        else if (t.rgValue == kEmpty)
            rg.SetString("");
        else if (t.rgValue == kInt)
            rg.SetInt(4);
        else
            hero->GetVariableStore("rgDeadScript").Erase("rgDeadScript");
        hero->GetVariable("scDeadScript").SetString(t.sc);
        EXPECT_EQ(pc->GetDeathScript(), t.answer) << int(t.mode) << " " << (t.rg ? t.rg : "-") << " " << t.rgValue;
    }
    // The register would win over the mode's own variable, so it has to be gone before that
    // variable is tested in mode 2.
    hero->GetVariableStore("rgDeadScript").Erase("rgDeadScript");
    player.SetGameMode(2);
    // The setter writes to the variable of the current mode, which for mode 2 is "frDeadScript",
    // and the search then reads it back from there.
    pc->SetDeathScript("fr.lua");
    EXPECT_EQ(*static_cast<const std::string*>(hero->GetVariable("frDeadScript").GetData()), "fr.lua");
    EXPECT_EQ(pc->GetDeathScript(), "fr.lua");
}

TEST_F(PlayerTest, NoDeathScriptThatOpensThrowsNotFoundScript)
{
    // The folder has a script, but none under a name that the search would try, so even the last
    // choice fails.
    ScriptFolder folder({"other.lua"});
    Enter(1);
    // The exception is caught by hand because its message matters here and not only its type.
    try {
        pc->GetDeathScript();
        FAIL() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound Script"), std::string::npos) << e.what();
    }
}

TEST_F(PlayerArmsTest, WithoutWeaponAndRingTheNoticeAndSoundComeOnce)
{
    SetStrings({{"notfound_weapon", "No weapon"}});
    Enter(1);
    EXPECT_FALSE(pc->HasWeapons());
    // The second call repeats the failure at once. The answer is the same, but it must add neither
    // another notice nor another sound.
    EXPECT_FALSE(pc->HasWeapons());
    EXPECT_EQ(Hud().GetNotices().GetNotices().size(), 1u);
    EXPECT_EQ(Hud().GetNotices().GetNotices().front().text, "No weapon");
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 25), 1);
    Equipment* weapon = Arm(2, 10, 10);
    Equipment* ring = Arm(10, 10, 10);
    hero->Equip(weapon->item, 80);
    // The weapon alone is not enough; the answer turns true only when the ring in slot 90 is worn
    // too.
    EXPECT_FALSE(pc->HasWeapons());
    hero->Equip(ring->item, 90);
    EXPECT_TRUE(pc->HasWeapons());
    // This fixture does not reset the global string table when it ends, so the test does it for
    // itself.
    thv::GetStringTable().Reset();
}

TEST_F(PlayerArmsTest, ChargesAreSpentScaledAndRefilledUpToTheMaximum)
{
    Enter(1);
    Equipment* weapon = Arm(2, 3, 40);
    Equipment* ring = Arm(10, 20, 40);
    // Each row starts with 3 of 40 charges. A cost of 5 is too much and fails, and zeroIfShort
    // decides whether the 3 are lost or kept. Mode 6 takes nothing and agrees even without a
    // weapon. With a passive of -0.5 a cost of 4 becomes 2 and leaves 1; with -0.3 a cost of 1
    // still takes a whole charge.
    const struct {
        std::uint8_t mode;
        bool weaponWorn;
        std::uint16_t cost;
        bool zeroIfShort;
        std::map<std::uint32_t, float> passives;
        bool answer;
        std::uint16_t left;
    } cases[] = {
        {1, true, 5, true, {}, false, 0},     {1, true, 5, false, {}, false, 3},
        {1, true, 3, true, {}, true, 0},      {1, true, 0, true, {}, true, 3},
        {6, true, 5, true, {}, true, 3},      {6, false, 5, true, {}, true, 3},
        {1, false, 1, true, {}, false, 3},    {1, true, 1, true, {{1400, -0.3f}}, true, 2},
        {1, true, 4, true, {{1401, -0.5f}}, true, 1},
    };
    for (const auto& t : cases) {
        player.SetGameMode(t.mode);
        // The same weapon serves all rows, so its charge is put back before each of them.
        weapon->Charge().Set(3, 40);
        playertest::SetPassives(*hero, t.passives);
        if (t.weaponWorn)
            hero->Equip(weapon->item, 80);
        else
            hero->Unequip(80);
        EXPECT_EQ(pc->ConsumeCharge(t.cost, 80, t.zeroIfShort), t.answer) << int(t.mode) << " " << t.cost;
        EXPECT_EQ(weapon->Charge().GetCurrent(), t.left) << int(t.mode) << " " << t.cost;
    }
    playertest::SetPassives(*hero, {});
    player.SetGameMode(1);
    hero->Equip(weapon->item, 80);
    hero->Equip(ring->item, 90);
    EXPECT_EQ(thv::ScaleChargeCost(*hero, 10, 90), 10);
    // A value of 1 doubles the cost, 10 to 20, but only for slot 90. The weapon in slot 80 still
    // pays 10.
    playertest::SetPassives(*hero, {{1402, 1.0f}});
    EXPECT_EQ(thv::ScaleChargeCost(*hero, 10, 90), 20) << "the ring's passives";
    EXPECT_EQ(thv::ScaleChargeCost(*hero, 10, 80), 10);
    playertest::SetPassives(*hero, {});

    // Both costs are always tried.
    weapon->Charge().Set(1, 40);
    ring->Charge().Set(20, 40);
    // The weapon has 1 charge for a cost of 5, so the payment fails and its charge drops to 0. The
    // ring still pays 4 of its 20, so a failure on the first does not stop the second.
    EXPECT_FALSE(dynamic_cast<thv::CPlayerDamageHandler&>(pc->GetDamageHandler()).PayAttackCost(5, 4));
    EXPECT_EQ(ring->Charge().GetCurrent(), 16);
    EXPECT_EQ(weapon->Charge().GetCurrent(), 0);

    // The weapon is at 0 after the failed payment, so 100 more would pass its maximum of 40.
    pc->UseItem(80, 100);
    EXPECT_EQ(weapon->Charge().GetCurrent(), 40) << "capped";
    pc->UseItem(30, 5); // nothing worn there
}

TEST_F(PlayerArmsTest, TheWeaponKindPicksTheFirstAttackMotions)
{
    Enter(1);
    // The argument picks between two first motions: 1 gives the "A0_0" name and 0 the "B0_0" one.
    // With no weapon worn the names of the sword are used.
    EXPECT_EQ(pc->GetWeaponMotionName(1), "swdA0_0") << "no weapon";
    const std::pair<std::uint8_t, const char*> kinds[] = {{0, "knfB0_0"}, {1, "knfB0_0"}, {4, "swdB0_0"},
                                                          {5, "axeB0_0"}, {6, "axeB0_0"}, {7, "rodB0_0"}};
    for (const auto& [kind, name] : kinds) {
        Equipment* weapon = Arm(kind, 1, 1);
        // Each new weapon takes slot 80 over from the one before. The earlier ones stay alive in
        // the fixture, so nothing the hero wore points to freed records.
        hero->Equip(weapon->item, 80);
        EXPECT_EQ(pc->GetWeaponMotionName(0), name) << int(kind);
    }
}

TEST_F(PlayerArmsTest, TheEdgeTrailTakesItsSegmentFromNodeZeroAndItsColourFromTheElement)
{
    Enter(1);
    const std::uint32_t colours[] = {0xFFFF8000, 0xFF0080FF, 0xFF00FF80, 0xFFA06020, 0xFFFFFF80, 0xFF8000FF,
                                     0xFFFFC080, 0xFF80C0FF, 0xFF8000FF, 0xFFAAAA55, 0xFFBDB39A};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(thv::EdgeTrailColour(i), colours[i]) << i;
    // An index past the table answers the colour of index 10, the one for no element, and does not
    // read beyond the end.
    EXPECT_EQ(thv::EdgeTrailColour(42), 0xFFBDB39Au);

    // ApplyMove is what samples the edge, so it is called once without a weapon to show that no
    // segment comes of it.
    pc->ApplyMove();
    EXPECT_EQ(pc->GetLastEdge().count, 0) << "no weapon, no segment";
    EXPECT_EQ(pc->GetEdgeColour(), 0u);
    Equipment* weapon = Arm(2, 1, 1);
    hero->Equip(weapon->item, 80);
    pc->RefreshEdgeTrail();
    EXPECT_EQ(pc->GetEdgeColour(), 0xFFBDB39Au) << "a weapon without element";

    // Node 0 at (1, 2, 3) with its z axis along world x.
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 1.5707964f);
    m._41 = 1;
    m._42 = 2;
    m._43 = 3;
    visual->nodes.push_back(worldtest::NewNode("weapon"));
    // The node is hung under the visual's own node before the move, because the segment is taken
    // from its world matrix and not from its local one.
    visual->GetNode()->AddChild(visual->nodes[0]);
    visual->nodes[0]->SetMatrix(m);
    pc->SetEdgeAF(1);
    pc->ApplyMove();
    ASSERT_EQ(pc->GetLastEdge().count, 1);
    const auto& s = pc->GetLastEdge();
    // The expected points are worked out from the same world matrix: its third row is the z axis
    // and its fourth the position. The edge runs against z, from a quarter to a full length. With
    // the parent at the origin that is from (0.75, 2, 3) to (0, 2, 3).
    const D3DXMATRIX& w = visual->nodes[0]->GetWorldMatrix();
    const D3DXVECTOR3 z(w._31, w._32, w._33), t(w._41, w._42, w._43);
    worldtest::ExpectNear(s.a, (t - 0.25f * z).x, (t - 0.25f * z).y, (t - 0.25f * z).z);
    worldtest::ExpectNear(s.b, (t - z).x, (t - z).y, (t - z).z);
    EXPECT_TRUE(s.enabled);
}

TEST_F(PlayerTest, PartyHitsSumTheHpFractionsOfThePlayerAndItsFightingPartners)
{
    Enter(1);
    pc->GetParamBlock().GetSlot(thv::kStatHp).base = 100;
    pc->GetParamBlock().GetSlot(thv::kStatHp).current = 50;
    // Hero event and summon members fight beside the player; a plain hero member and an event
    // member that is no hero do not.
    const std::map<std::string, std::int32_t> hp = {{"a", 100}, {"b", 25}, {"c", 100}, {"d", 100}};
    // The maker of partner characters is a global hook. Here it yields plain test characters with
    // a maximum of 100, so the hit points set below read directly as percentages.
    thv::PartnerMaker() = [&](thv::CPlayer&, thv::CRosterEntry&, std::uint8_t) {
        bren::ref_object<thv::CCharacter> made(new charharness::TestCharacter());
        made->GetParamBlock().GetSlot(thv::kStatHp).base = 100;
        return made;
    };
    for (const auto& [kinds, source] : {std::pair{"hero|event", "a"}, {"hero|summon", "b"}, {"hero", "c"}, {"event", "d"}}) {
        thv::RosterRef entry = hero->AddPartner(kinds, source, "", "", thv::ItemRef());
        entry->GetCharacter()->GetParamBlock().GetSlot(thv::kStatHp).current = hp.at(source);
    }
    // The regular maker goes back in as soon as the four partners exist, so that the global hook
    // does not reach later tests.
    thv::PartnerMaker() = &thv::MakePartnerCharacter;
    thv::CAttackDefinition d;
    thv::HitRef h = thv::CreateHit(d, thv::WorldObjectEntry(), 1.0f, worldtest::NewNode("n"), bren::TransformNodeRef());
    h->partyScale = 2.0f;
    pc->AdjustPartyHit(*h);
    // The player gives 0.5, "a" gives 1 and "b" gives 0.25; the sum of 1.75 scales the 2 to 3.5.
    // "c" and "d" are at full health, so counting either would raise the sum by a whole 1 and show
    // at once.
    EXPECT_FLOAT_EQ(h->partyScale, (0.5f + 1.0f + 0.25f) * 2.0f);
}

TEST_F(PlayerTest, ApplyHitElementTakesTheRingsElementAndTheAttackersStrength)
{
    Enter(1);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NE(thv::ElementCastEffect(i), 0u);
    EXPECT_EQ(thv::ElementCastEffect(0), 328u);
    EXPECT_EQ(thv::ElementImpactEffectOf(0), 315u);
    EXPECT_EQ(thv::ElementCastEffect(10), 1354u);
    EXPECT_EQ(thv::ElementImpactEffectOf(10), 923u);
    EXPECT_EQ(thv::ElementCastEffect(8), 517u);
    EXPECT_EQ(thv::ElementImpactEffectOf(6), 1347u);

    thv::CParamBlock& block = pc->GetParamBlock();
    // The fire value lies above 100 on purpose, to show the clamp, and the water value is
    // negative, to show that a weakness lowers the average.
    block.GetSlot(thv::kElementFire).base = 150;
    block.GetSlot(thv::kElementWater).base = -40;
    block.GetSlot(thv::kElementWind).base = 20;
    // The multiplier is 1 plus the strength over 100. Fire alone gives 1 + 100 / 100 = 2, fire and
    // water give 1 + 30 / 100 = 1.3. The last row ignores the hit's own element and takes the
    // ring's; with no ring that is none, so the element becomes 0.
    const struct {
        std::uint32_t attackKind;
        std::uint32_t element;
        std::uint32_t elementAfter;
        float multiplier;
        std::int32_t impact;
    } cases[] = {
        {0, 0x100, 0x100, 2.0f, 0},                      // fire clamped at 100
        {0, 0x300, 0x300, (100 - 40) / 2 / 100.0f + 1.0f, 0}, // (100 + -40) / 2 = 30
        {0, 0x700, 0x700, 1.0f, 0},                      // three bits: 0
        {0, 0, 0, 1.0f, 0},                              // no element: unchanged
        {0x20000000, 0x100, 0, 1.0f, 923},               // the ring's (none): index 10
    };
    for (const auto& t : cases) {
        thv::CAttackDefinition& d = *new thv::CAttackDefinition();
        // The definition is owned from here on and was declared before the hit, so it is destroyed
        // after it.
        std::unique_ptr<thv::CAttackDefinition> keep(&d);
        d.attackKind = t.attackKind;
        d.mobCode = thv::kMob1 << 1 | thv::kMob1 << 2;
        thv::HitRef h = thv::CreateHit(d, pc->GetWorldSelf(), 1.0f, worldtest::NewNode("n"), bren::TransformNodeRef());
        h->element = t.element;
        const std::size_t effects = scene.GetSpawnedEffects().size();
        thv::ApplyHitElement(*pc, *h, nullptr, 0, thv::ItemRef());
        EXPECT_EQ(h->element, t.elementAfter) << t.element;
        EXPECT_FLOAT_EQ(h->elementMultiplier, t.multiplier) << t.element;
        EXPECT_EQ(h->impactEffect, t.impact) << t.element;
        if (t.attackKind) {
            // Only the attack kind that draws on the ring shows a cast effect. With no ring it is
            // the one at index 10, 1354.
            ASSERT_EQ(scene.GetSpawnedEffects().size(), effects + 1);
            EXPECT_EQ(scene.GetSpawnedEffects().back().number, 1354u);
        }
        EXPECT_FLOAT_EQ(h->GetMonsterRate(thv::kMob1 << 1), 1.5f) << "the lowest bit of the mob code raised by 50";
        EXPECT_FLOAT_EQ(h->GetMonsterRate(thv::kMob1 << 2), 1.0f);
    }
}

TEST_F(PlayerTest, ApplyHitElementGivesTheHitTheWeaponsReachAndTheArgumentsElement)
{
    Enter(1);
    thv::CRegionRecord sword;
    sword.kind = 2;
    sword.weaponStart = 0.1f;
    sword.weaponEnd = 0.9f;
    const struct {
        // The reach and the element are decided apart from each other. A weapon gives the reach to
        // physical and magical hits alike, unless the hit keeps its shape, while the element from
        // the argument goes to physical hits only and needs no weapon.
        const char* what;
        const thv::CRegionRecord* weapon;
        std::uint32_t attackKind;
        std::uint32_t elementAfter;
        bool capsule;
    } cases[] = {
        {"a physical hit takes the reach and the element", &sword, thv::kAttackPhysical, 0x100, true},
        {"a magical hit only the reach", &sword, 0x2, 0, true},
        {"a hit that keeps its shape", &sword, thv::kAttackPhysical | thv::kHitKeepShapeUnderWeapon, 0x100, false},
        {"no weapon: the record's own shape", nullptr, thv::kAttackPhysical, 0x100, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        thv::CAttackDefinition d;
        d.attackKind = t.attackKind;
        d.volumeEnd = D3DXVECTOR3(0, 1, 0);
        thv::HitRef h = thv::CreateHit(d, pc->GetWorldSelf(), 1.0f, worldtest::NewNode("n"), bren::TransformNodeRef());
        // The old shape is held by a reference, so its memory cannot be reused for the new one and
        // comparing the addresses below is reliable.
        const bren::ref_object<thv::CHitVolume> before = h->shape;
        thv::ApplyHitElement(*pc, *h, t.weapon, 0x100, thv::ItemRef());
        EXPECT_EQ(h->element, t.elementAfter);
        auto* capsule = dynamic_cast<thv::CCapsuleVolume*>(h->shape.get());
        EXPECT_EQ(t.capsule, h->shape.get() != before.get());
        if (t.capsule) {
            ASSERT_NE(capsule, nullptr);
            // The capsule lies along negative z, from the start of the weapon at 0.1 to its end at
            // 0.9, the same direction in which the edge trail runs.
            EXPECT_FLOAT_EQ(capsule->localA.z, -0.1f);
            EXPECT_FLOAT_EQ(capsule->localB.z, -0.9f);
        }
    }
}

} // namespace

namespace {

// The sample media: the hero's arms and charges, the death script and the notice texts.
class PlayerSampleTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The mount list is global. The test's own is put aside and replaced by an empty one, so
        // that files can only come from the two archives added below.
        previous_ = thv::GetMountList();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        for (const char* archive : {"boot.cr", "a.cr"}) {
            bren::ref_object<bren::CArchive> cr(new bren::CArchive());
            ASSERT_TRUE(cr->Load((thvtest::SampleMedia() / "cr" / archive).string())) << archive;
            thv::GetMountList()->Add(bren::ProviderRef(cr));
        }
    }
    void TearDown() override
    {
        thv::GetStringTable().Reset();
        // The earlier mount list goes back before the base fixture is taken down, so the base
        // works with the list it was set up with.
        thv::GetMountList() = previous_;
        PlayerTest::TearDown();
    }

private:
    bren::ref_object<bren::CMountList> previous_;
};

TEST_F(PlayerSampleTest, TheSampleHeroFightsWithItsSwordAndRingAndFallsWithTheDefaultScript)
{
    // The tables are loaded before the item list, because the arms read from it are built on the
    // records in them.
    thv::LoadTableResource("string.tbl", thv::GetStringTable());
    thv::LoadRegionTable();
    thv::LoadTuneTable();
    thv::LoadEquipTable();
    thv::LoadSkillTable();
    thv::LoadMagicTable();
    thv::CItemList arms;
    ASSERT_TRUE(arms.Load("hero_arms.itml"));
    ASSERT_EQ(arms.GetCount(), 2);
    Enter(1);
    // Asking before anything is worn brings up the notice, which proves that its text comes from
    // the archive.
    EXPECT_FALSE(pc->HasWeapons());
    ASSERT_EQ(Hud().GetNotices().GetNotices().size(), 1u);
    EXPECT_EQ(Hud().GetNotices().GetNotices().front().text, thv::LookupText("notfound_weapon"));
    // A key that is missing from the table would come back as its own text, so a different text
    // means that the entry was found.
    EXPECT_NE(thv::LookupText("notfound_weapon"), "notfound_weapon") << "the text is in the sample";

    hero->Equip(arms.GetEntry(0), 80);
    hero->Equip(arms.GetEntry(1), 90);
    EXPECT_TRUE(pc->HasWeapons());
    EXPECT_EQ(pc->GetWeaponMotionName(1), "swdA0_0") << "a sword";
    const auto& sword = dynamic_cast<const thv::CEquipmentItem&>(*arms.GetEntry(0));
    const auto& ring = dynamic_cast<const thv::CEquipmentItem&>(*arms.GetEntry(1));
    EXPECT_EQ(sword.GetDurability().GetCurrent(), 32);
    EXPECT_EQ(ring.GetDurability().GetMaximum(), 20);
    player.SetGameMode(1);
    // The first cost goes to the weapon and the second to the ring. The sword falls from 32 to 30;
    // the ring ends at 9, so it held 14 of its 20 before.
    EXPECT_TRUE(dynamic_cast<thv::CPlayerDamageHandler&>(pc->GetDamageHandler()).PayAttackCost(2, 5));
    EXPECT_EQ(sword.GetDurability().GetCurrent(), 30);
    EXPECT_EQ(ring.GetDurability().GetCurrent(), 9);

    for (const char* key : {"_steal", "_negotiate", "ptn_down", "name_unknown"})
        EXPECT_NE(thv::LookupText(key), key) << key;
    EXPECT_EQ(pc->GetDeathScript(), "pcdead.lua");
}

// Every hero of the sample starts with its arms new: full charges, the mid values of its
// record and the skills and tunes a new item of that record carries.
TEST_F(PlayerSampleTest, EveryNewHeroStartsWithNewArms)
{
    thv::LoadRegionTable();
    thv::LoadTuneTable();
    thv::LoadEquipTable();
    thv::LoadSkillTable();
    thv::LoadMagicTable();
    thv::LoadJobTable();
    thv::LoadHeroTable();
    // The ids are collected first and the heroes reloaded afterwards, so the loop over the table
    // is finished before the player's heroes change. Records with a negative id are left out.
    std::vector<std::int32_t> ids;
    for (const thv::CHeroRecord& record : thv::GetHeroTable().Records())
        if (record.id >= 0)
            ids.push_back(record.id);
    // With no ids the loop below would check nothing and still pass, so an empty table has to fail
    // here.
    ASSERT_FALSE(ids.empty());
    for (std::int32_t id : ids) {
        // A partner who joins from his record alone (no creation text) brings no arms of his own.
        if (thv::GetHeroTable().Find(id)->creationText.empty())
            continue;
        ASSERT_TRUE(player.ReloadHero(id, ""));
        const bren::ref_object<thv::CHero> made = player.FindHero(id);
        ASSERT_FALSE(made.empty()) << id;
        for (std::uint8_t slot : {std::uint8_t(thv::kEquipWeapon), std::uint8_t(thv::kEquipRing)}) {
            // Names the hero and the slot in each failure message, since the same checks run for
            // many pairs.
            SCOPED_TRACE("hero " + std::to_string(id) + " slot " + std::to_string(slot));
            const thv::ItemRef item = made->GetEquipped(slot);
            ASSERT_FALSE(item.empty());
            const auto& arm = dynamic_cast<const thv::CEquipmentItem&>(*item);
            // The maximum must be above 0, otherwise full charges would also be true of an item
            // with 0 of 0.
            EXPECT_GT(arm.GetDurability().GetMaximum(), 0);
            EXPECT_EQ(arm.GetDurability().GetCurrent(), arm.GetDurability().GetMaximum());
            EXPECT_EQ(arm.GetPotential(), std::vector<std::int16_t>(20, 5000));
        }
    }
}

} // namespace

namespace {

TEST_F(PlayerCombatTest, TheLookAtTurnFacesTheLastAttackerInModeOne)
{
    pc->SetDirection(D3DXVECTOR3(1, 0, 0));
    // Called before any hit has landed, it must leave the direction alone and cope with having no
    // attacker at all.
    thv::FaceAttackerOrTarget(*pc, 0.0f, 1);
    D3DXVECTOR3 facing;
    pc->GetDirection(facing);
    worldtest::ExpectNear(facing, 1, 0, 0); // no attacker and no target: no turn

    visual->hitCollisions.emplace_back(-2, 0.5f, D3DXVECTOR3(0, 1, 0));
    pc->SetVisual(pc->GetVisual());
    // The hit goes through the whole pass, because the last hit is recorded when it lands. The
    // assertion below makes sure that it did before the turn is judged.
    combattest::RunHitPass(scene, {Hit(Def())});
    ASSERT_FALSE(pc->GetDamageHandler().GetLastHit().empty());
    thv::FaceAttackerOrTarget(*pc, 0.0f, 1);
    pc->GetDirection(facing);
    worldtest::ExpectNear(facing, 0, 0, -1); // the foe stands at z -2
}

TEST_F(PlayerCombatTest, TurningToATargetOnlyWithinTheLookAtLimit)
{
    // LookAtLimit 50: cos(1.5708) = 0, only points in front half.
    pc->SetDirection(D3DXVECTOR3(0, 0, 1));
    // The direction to this point is straight behind, with a cosine of -1 to the facing, below the
    // limit of 0.
    pc->TurnToTarget(D3DXVECTOR3(0, 0, -5));
    D3DXVECTOR3 facing;
    pc->GetDirection(facing);
    worldtest::ExpectNear(facing, 0, 0, 1); // behind: refused
    // This point lies 45 degrees to the side, a cosine of about 0.707 and so within the limit. The
    // new facing is its direction at length 1: 3 divided by the root of 18 is 0.7071.
    pc->TurnToTarget(D3DXVECTOR3(3, 0, 3));
    pc->GetDirection(facing);
    worldtest::ExpectNear(facing, 0.70710677f, 0, 0.70710677f);
}

} // namespace
