// The player's fighting: charging and releasing, attack windows, skills and special attacks,
// the skill-level bonus, the motion callbacks, the movement commands, shortcuts and combo saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <tuple>

#include "framework/scene/maths.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "framework/sound/dsound8.h"
#include "game/world/map/scene.h"
#include "game/world/visual/shadow.h"
#include "game/data/attack_tables.h"
#include "game/item/combo_item.h"
#include "game/item/skill_item.h"
#include "game/world/action/acml.h"
#include "game/world/characters/player_combat.h"
#include "game/world/characters/player_decoy.h"
#include "game/world/characters/player_slime.h"
#include "framework/io/checksum.h"
#include "game/world/combat/hit.h"
#include "game/world/motion/behavior_key.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/notice_queue.h"
#include "tests/game/world/characters/player_harness.h"
#include "tests/game/world/world_fixture.h"
#include "tests/support/ui_harness.h"

namespace {

using playertest::Equipment;
using playertest::MakeEquipment;

// A skill of the table with its action definition, and items of it at a skill level.
struct Skill {
    // Items made by Item point at this record, so a Skill must outlive them and must not move in
    // memory.
    thv::CSkillRecord record;
    bren::ref_object<thv::CAcml> action;
    // Gives a new item on each call, all sharing the one record. The argument sets the skill
    // level: 200 is level 1 in the level test's scheme, and 100 is level 0.
    thv::ItemRef Item(std::int32_t abp) { return thv::ItemRef(new thv::CSkillItem(record, 10, 10, abp)); }
};

class PlayerActionsTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // Type 2 is worn at place 80 as the weapon and type 10 at 90 as the ring. Both start with
        // a charge of 40 out of 40, the figure the cost checks subtract from.
        weapon = MakeEquipment(2, 40, 40);
        ring = MakeEquipment(10, 40, 40);
        playertest::SetSkillCounts(*hero, 5, 5);
        hero->Equip(weapon->item, 80);
        hero->Equip(ring->item, 90);
    }
    void TearDown() override
    {
        // The base's teardown runs first, while the gear is still on; the items come off the hero
        // afterwards, before the fixture destroys the equipment they belong to.
        PlayerTest::TearDown();
        hero->Unequip(80);
        hero->Unequip(90);
        thv::GetStringTable().Reset();
    }
    // Side 0 is the weapon and anything else the ring. The cast to a reference throws if the item
    // is not equipment, so a wrong setup ends the test at once.
    thv::CEquipmentItem& Gear(int side) { return dynamic_cast<thv::CEquipmentItem&>(*(side ? ring : weapon)->item); }
    // A skill in the side's socket i (open), at the skill level of abp.
    Skill& Socket(int side, std::size_t i, std::uint32_t id, std::int32_t abp = 200, std::uint16_t cost = 0)
    {
        // The deque keeps earlier elements where they are when one is added. With a vector,
        // growing could move the records away from the items that point at them.
        Skill& s = skills.emplace_back();
        s.record.key = id;
        s.record.cost = cost;
        s.record.name = "skill" + std::to_string(id);
        s.action.reset(new thv::CAcml("<acml name=\"s\"><animation name=\"SK" + std::to_string(id) +
                                      "\" wait=\"1\"/></acml>"));
        s.record.action = s.action;
        // The socket is opened before the item goes in. The id also names the animation, so a test
        // can recognise the skill from the motion: id 50 plays "SK50".
        Gear(side).SetSkillSlotState(i, 2);
        Gear(side).SetSkillSlot(i, s.Item(abp));
        return s;
    }
    // Holds the button for frames 1..held (stopping where the hold is refused), then releases.
    bool HoldAndRelease(std::uint16_t button, std::int32_t held)
    {
        // Counts frames from 1, as the held time does. If a frame is refused, it returns false and
        // sends no release, so nothing is queued; this is how the overflow rows end at frame 111.
        for (std::int32_t f = 1; f <= held; ++f)
            if (!pc->AcceptHold(button, f))
                return false;
        pc->OnRelease(button, held);
        return true;
    }
    std::vector<std::uint16_t> Queue() { return {pc->GetQueuedCommands().begin(), pc->GetQueuedCommands().end()}; }
    void AddSpecial(std::uint32_t id, std::uint16_t costP = 0, std::uint16_t costZ = 0, const thv::CAcml* action = nullptr)
    {
        // Specials are the job skills of the hero's slots, in slot order; id 0 an empty slot.
        if (id == 0) {
            // An empty slot still uses up a number, so the specials after it keep their level.
            // Adding 1900, 0 and 1902 fills levels 1 and 3 and leaves level 2 empty.
            hero->ClearJobSkillSlot(specials++);
            return;
        }
        thvtest::PutIdRange(thv::GetJobSkillTable(), 2100);
        thv::CJobSkillRecord& special = thv::GetJobSkillTable().Put(id);
        special.value2 = costP;
        special.value3 = costZ;
        special.action = bren::ref_object<thv::CAcml>(const_cast<thv::CAcml*>(action), false);
        hero->LearnJobSkill(id);
        // The slot order decides the level: the first call becomes level 1, which the command
        // carries in its high byte.
        hero->SetJobSkillSlot(specials++, id);
    }
    std::int32_t Count(std::int32_t sound) { return static_cast<std::int32_t>(std::count(sounds.begin(), sounds.end(), sound)); }

    std::unique_ptr<Equipment> weapon;
    std::unique_ptr<Equipment> ring;
    std::deque<Skill> skills;
    std::int32_t specials = 0;
};

TEST_F(PlayerActionsTest, ChargingByHeldFrames)
{
    Enter(1);
    // All five weapon sockets are filled but only the first of the ring, so the same held time can
    // give different levels on the two sides.
    for (std::size_t i = 0; i < 5; ++i)
        Socket(0, i, 10 + std::uint32_t(i));
    Socket(1, 0, 20);
    // A command holds the level in the high byte and the side in the low byte: 1 for the weapon, 2
    // for the ring. A level takes 10 frames here, so 35 frames give level 3 and 0x0301. Below 10
    // frames the result is the plain command. Five levels plus 60 frames make 110, the last frame
    // that still counts.
    const struct {
        std::uint16_t button;
        std::int32_t held;
        bool kept;
        std::vector<std::int32_t> sounds;
        std::uint16_t queued;  // plain command in the queue (0 none)
        std::uint16_t priority; // charged command (0 none)
    } cases[] = {
        {0x10, 4, true, {}, 0x0001, 0},
        {0x20, 9, true, {}, 0x0002, 0},
        {0x10, 10, true, {10}, 0, 0x0101},
        {0x10, 35, true, {10, 11, 12}, 0, 0x0301},
        {0x10, 110, true, {10, 11, 12, 13, 14}, 0, 0x0501},  // 5 x L + 60 still charges
        {0x10, 111, false, {10, 11, 12, 13, 14, 15}, 0, 0}, // one frame more: overflow
        {0x20, 111, false, {16, 17, 18, 19, 20, 21}, 0, 0},
        {0x20, 30, true, {16, 17, 18}, 0, 0x0102},          // the ring has only its first skill
    };
    for (const auto& t : cases) {
        // All rows use the same character, so the previous row's command and sounds are cleared
        // before the next hold.
        pc->ClearCommands(2);
        sounds.clear();
        EXPECT_EQ(HoldAndRelease(t.button, t.held), t.kept) << t.held;
        EXPECT_EQ(sounds, t.sounds) << t.button << " " << t.held;
        EXPECT_EQ(Queue(), t.queued ? std::vector<std::uint16_t>{t.queued} : std::vector<std::uint16_t>{}) << t.held;
        // A low byte of 0 means that no charged command is waiting, whatever the high byte holds,
        // so such a value is reduced to 0 before comparing.
        EXPECT_EQ(pc->GetPriorityCommand() & 0xFF ? pc->GetPriorityCommand() : 0, t.priority) << t.held;
    }
}

TEST_F(PlayerActionsTest, TheReleasedLevelStepsDownToTheItemsSkillsAndTheUsableCount)
{
    Enter(1);
    // Caps both sides at three usable skills, below the level 4 that the held time reaches.
    playertest::SetSkillCounts(*hero, 3, 3);
    const struct {
        std::vector<std::size_t> sockets;
        std::uint16_t priority;
    } cases[] = {{{0, 2}, 0x0301}, {{0}, 0x0101}, {{}, 0}};
    // From level 3 the search goes down to a filled socket. With sockets 0 and 2 filled it stops
    // at once at level 3; with only socket 0 it passes 3 and 2 and ends at 1; with none it ends
    // without a command.
    for (const auto& t : cases) {
        // Empties the sockets left from the previous row before this row's are filled.
        for (std::size_t i = 0; i < 5; ++i)
            Gear(0).SetSkillSlot(i, thv::ItemRef());
        for (std::size_t i : t.sockets)
            Socket(0, i, 30 + std::uint32_t(i));
        pc->ClearCommands(2);
        HoldAndRelease(0x10, 45); // level 4, limited to the usable 3
        EXPECT_EQ(pc->GetPriorityCommand() & 0xFF ? pc->GetPriorityCommand() : 0, t.priority);
        EXPECT_TRUE(Queue().empty()) << "a stepped-down level never becomes a plain command";
    }
}

TEST_F(PlayerActionsTest, ZeroFramesPerLevelCountAsOne)
{
    Enter(1);
    // With both values at 0, dividing the held frames by them would be impossible; the results
    // below are those of one frame per level.
    heroRecord.byte2 = 0;
    heroRecord.byte3 = 0;
    Socket(0, 0, 40);
    // Three frames reach level 3, but only the first socket is filled, so the command steps down
    // to level 1.
    EXPECT_TRUE(HoldAndRelease(0x10, 3));
    EXPECT_EQ(pc->GetPriorityCommand(), 0x0101);
    pc->ClearCommands(2);
    // The index is the bit number of the button: 4 for 0x10 and 5 for 0x20. With one frame per
    // level the sides reach 3 and 2, and the lower one counts, so the second special is chosen:
    // 0x0203.
    bren::ChordHeldFrames held{};
    held[4] = 3;
    held[5] = 2;
    AddSpecial(1900);
    AddSpecial(1901);
    pc->OnChordRelease(0x30, held);
    EXPECT_EQ(pc->GetPriorityCommand(), 0x0203);
}

TEST_F(PlayerActionsTest, TheChordQueuesTheHighestSpecialBothSidesReached)
{
    Enter(1);
    bren::ChordHeldFrames held{};
    // At 10 frames per level, 35 and 28 frames make levels 3 and 2, so both sides together reach
    // 2.
    held[4] = 35;
    held[5] = 28;
    pc->OnChordRelease(0x30, held);
    // Without any special the chord falls back to the plain command 3, which goes to the queue and
    // not to the priority place.
    EXPECT_EQ(Queue(), std::vector<std::uint16_t>({3})) << "no specials: the registered combo command";
    pc->ClearCommands(2);
    AddSpecial(1900);
    // Leaves level 2 empty and level 3 filled. The choice must go down to 1 and must not take 3,
    // which only one side reached.
    AddSpecial(0);
    AddSpecial(1902);
    pc->OnChordRelease(0x30, held);
    EXPECT_EQ(pc->GetPriorityCommand(), 0x0103) << "level 2 has no special: down to 1";
    pc->ClearCommands(2);
    pc->OnChordRelease(0x10, held);
    EXPECT_EQ(pc->GetPriorityCommand(), 0) << "not both buttons";
}

TEST_F(PlayerActionsTest, WindowsTakeOnlyFittingCommands)
{
    Enter(1, {"stand", "run", "swdA0_1", "SK50"});
    thv::CNameListKeyValue key;
    key.SetText("swdA0_1");
    pc->PushCommand(1);
    // After the flag and the key, the arguments are the window's button mask, then charge, then
    // air. A refusal leaves the command waiting, so the same push is still there for the next two
    // windows.
    EXPECT_EQ(pc->TryAttack(1, key, 2, 0, 0), 0) << "an AttackB window leaves an A command";
    EXPECT_EQ(Queue(), std::vector<std::uint16_t>({1}));
    EXPECT_EQ(pc->TryAttack(1, key, 3, 0, 0), 0) << "AttackAB takes only kind 3";
    // The third window fits, so the command is used up: the motion changes and the queue is empty.
    EXPECT_NE(pc->TryAttack(1, key, 1, 0, 0), 0);
    EXPECT_EQ(pc->GetCurrentMotionName(), "swdA0_1");
    EXPECT_TRUE(Queue().empty());

    // Charged windows do not test the mask: "ChargeA" takes a waiting {2, n}.
    Socket(1, 0, 50);
    // The ring's skill also depends on the weapon's socket of the same level, so that socket is
    // opened even though it stays without an item.
    Gear(0).SetSkillSlotState(0, 1); // the weapon allows skill index 0
    pc->PushCommand(0x0102);
    EXPECT_EQ(pc->TryAttack(1, key, 1, 1, 0), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "SK50");
    EXPECT_EQ(Count(33), 1);
    EXPECT_EQ(pc->GetPriorityCommand() & 0xFF, 0);
}

TEST_F(PlayerActionsTest, AirWindowsNeedHeightAboveTheShadowWhileNotRising)
{
    Enter(1, {"stand", "run", "jump9"});
    thv::CNameListKeyValue key;
    key.SetText("jump9");
    // A shadow whose position the test sets by hand, so the height above ground can be chosen
    // without a real map.
    struct Shadow : thv::CNoShadow {
        using CNoShadow::CNoShadow;
        D3DXVECTOR3 GetPosition() override { return at; }
        D3DXVECTOR3 at{0, 0, 0};
    };
    auto* shadow = new Shadow(visual);
    visual->GetShadowNode() = thv::ShadowNodeRef(shadow);
    // A vertical speed of zero counts as not rising, so only the height is left to decide.
    pc->GetPhysics()->SetVelocity(D3DXVECTOR3(0, 0, 0));
    const D3DXVECTOR3 feet = thv::GetBasePosition(*pc);
    // The limit itself is enough: 0.49 below the feet refuses and 0.5 accepts.
    for (const auto& [depth, answer] : {std::pair{0.49f, 0}, {0.5f, 2}}) {
        shadow->at = feet - D3DXVECTOR3(0, depth, 0);
        // The refused round leaves its command behind; without clearing, the second round would
        // start with an extra one.
        pc->ClearCommands(2);
        pc->PushCommand(1);
        EXPECT_EQ(pc->TryAttack(1, key, 1, 0, 1) != 0 ? 2 : 0, answer) << depth;
    }
}

TEST_F(PlayerActionsTest, SkillCommandsSpendTheirCostUnlessBarred)
{
    Enter(1, {"stand", "run", "SK60"});
    // Spawned effects are only kept for reading while the journal is on, so it is switched on
    // before the first attack.
    scene.KeepEffectJournal(true);
    thv::CNameListKeyValue key;
    // A cost of 15 leaves 25 of the weapon's 40 after one use, while the later charge of 10 cannot
    // cover it.
    Socket(0, 0, 60, 200, 15);
    weapon->Charge().Set(40, 40);
    pc->PushCommand(0x0101);
    EXPECT_EQ(pc->TryAttack(1, key, 1, 1, 0), 2);
    EXPECT_EQ(weapon->Charge().GetCurrent(), 25);
    EXPECT_EQ(Count(33), 1);
    bool effect = false;
    for (const auto& e : scene.GetSpawnedEffects())
        effect = effect || e.number == 1321;
    EXPECT_TRUE(effect);

    weapon->Charge().Set(10, 40);
    pc->PushCommand(0x0101);
    EXPECT_EQ(pc->TryAttack(1, key, 1, 1, 0), 0) << "charge short";

    weapon->Charge().Set(40, 40);
    // The raw pointer serves to end the state later. The charge is full again here, so the refusal
    // comes from state 204, and the untouched 40 shows that nothing is spent on a refused skill.
    auto* lock = new humanoidtest::ExtraState(204);
    pc->GetActionList().Add(thv::ActionRef(lock));
    pc->PushCommand(0x0101);
    EXPECT_EQ(pc->TryAttack(1, key, 1, 1, 0), 0) << "extra state 204";
    EXPECT_EQ(weapon->Charge().GetCurrent(), 40);
    // Ends the state and lets the list drop it, so that the character does not carry it into
    // teardown.
    lock->alive = false;
    pc->GetActionList().Update();
}

// Ring magic (a magic-table record) is the ring's own: the weapon's closed socket of its level
// does not bar it, and the weapon skill's start effect and sound are not played for it. A weapon
// skill in the same place still needs the weapon's socket open.
TEST_F(PlayerActionsTest, RingMagicDoesNotAskTheWeaponsSocket)
{
    Enter(1, {"stand", "run", "SK70", "SK71"});
    scene.KeepEffectJournal(true);
    // Declared outside the loop, since the items made from it in the magic rows refer to this
    // record.
    thv::CMagicRecord magic;
    magic.key = 7090;
    magic.name = "spout";
    magic.action.reset(new thv::CAcml("<acml name=\"m\"><animation name=\"SK70\" wait=\"1\"/></acml>"));
    // Magic gives the same result with the weapon's socket closed or open. The weapon skill in the
    // ring is refused when it is closed; when it is open, it also plays the start sound that magic
    // does not.
    const struct {
        const char* what;
        bool magic;
        std::uint8_t weaponSocket;
        std::int32_t answer;
        std::int32_t sounds;
    } cases[] = {
        {"magic, weapon socket closed", true, 0, 2, 0},
        {"magic, weapon socket open", true, 1, 2, 0},
        {"weapon skill in the ring, weapon socket closed", false, 0, 0, 0},
        {"weapon skill in the ring, weapon socket open", false, 1, 2, 1},
    };
    for (const auto& c : cases) {
        if (c.magic) {
            Gear(1).SetSkillSlotState(0, 2);
            Gear(1).SetSkillSlot(0, thv::ItemRef(new thv::CSkillItem(magic, 10, 10, 200)));
        } else {
            Socket(1, 0, 71);
        }
        // Set after the ring is filled, so nothing in the ring's setup can change the weapon's
        // state for this row.
        Gear(0).SetSkillSlotState(0, c.weaponSocket);
        sounds.clear();
        // The journal keeps growing over the rows, so its length is remembered and only later
        // entries are searched for the start effect.
        const std::size_t journal = scene.GetSpawnedEffects().size();
        // Back to a neutral motion, so the name checked below cannot be left over from the row
        // before.
        pc->SetMotion("stand", 0);
        thv::CNameListKeyValue key;
        pc->PushCommand(0x0102);
        EXPECT_EQ(pc->TryAttack(1, key, 2, 1, 0), c.answer) << c.what;
        EXPECT_EQ(Count(33), c.sounds) << c.what;
        bool effect = false;
        for (std::size_t i = journal; i < scene.GetSpawnedEffects().size(); ++i)
            effect = effect || scene.GetSpawnedEffects()[i].number == 1321;
        // Start effect and start sound belong together: a row that expects one expects the other.
        EXPECT_EQ(effect, c.sounds == 1) << c.what;
        if (c.answer == 2) {
            EXPECT_EQ(pc->GetCurrentMotionName(), c.magic ? "SK70" : "SK71") << c.what;
        }
    }
}

// In an air window a skill runs its air variant (the technique's base record) instead.
TEST_F(PlayerActionsTest, AnAirWindowRunsTheSkillsAirVariant)
{
    // Uses the technique's base record if the table already holds one and makes a small one
    // otherwise, so the test works with or without loaded skill data.
    const thv::CSkillRecordBase* base = thv::GetSkillTable().Find(6900);
    if (!base) {
        thv::CSkillRecord& made = thv::GetSkillTable().Put(6900);
        made.action.reset(new thv::CAcml("<acml name=\"b\"><animation name=\"SKair\" wait=\"1\"/></acml>"));
        base = &made;
    }
    ASSERT_FALSE(base->action.empty());
    // The name has to be known before entering, because the character's visual is given its list
    // of motions there.
    const std::string air = base->action->GetAnimationName();
    Enter(1, {"stand", "run", "SK61", air});
    struct Shadow : thv::CNoShadow {
        using CNoShadow::CNoShadow;
        D3DXVECTOR3 GetPosition() override { return at; }
        D3DXVECTOR3 at{0, 0, 0};
    };
    auto* shadow = new Shadow(visual);
    visual->GetShadowNode() = thv::ShadowNodeRef(shadow);
    pc->GetPhysics()->SetVelocity(D3DXVECTOR3(0, 0, 0));
    // One unit below the feet is well over the 0.5 an air window needs, so height cannot be the
    // reason for a refusal.
    shadow->at = thv::GetBasePosition(*pc) - D3DXVECTOR3(0, 1.0f, 0);
    Skill& skill = Socket(0, 0, 61);
    skill.record.icon = "wsy1.tml"; // the sweeping family: base record 6900
    thv::CNameListKeyValue key;
    // The same command and height are used twice. Only the window's air argument differs, and it
    // alone decides which of the two animations runs.
    for (const auto& [airWindow, motion] : {std::pair{0, std::string("SK61")}, {1, air}}) {
        SCOPED_TRACE(airWindow);
        pc->ClearCommands(2);
        pc->PushCommand(0x0101);
        EXPECT_EQ(pc->TryAttack(1, key, 1, 1, static_cast<std::uint8_t>(airWindow)), 2);
        EXPECT_EQ(pc->GetCurrentMotionName(), motion);
    }
}

TEST_F(PlayerActionsTest, SpecialAttacksRefusals)
{
    charharness::BehaviorFiles files;
    Enter(1, {"stand", "run", "SA1"});
    // The list of random ids is cached in the class, so it is dropped first in case an earlier
    // test filled it.
    thv::CPlayerChar::ResetRandomSpecialIds();
    thv::CAcml action("<acml name=\"sa\"><animation name=\"SA1\" wait=\"1\"/></acml>");
    thv::CNameListKeyValue key;
    player.SetGameMode(1);
    // The first special takes 5 from each side and needs a variable to be unlocked; the second is
    // free but draws its action from the id list. They become levels 1 and 2, hence the commands
    // 0x0103 and 0x0203.
    AddSpecial(1950, 5, 5, &action);
    AddSpecial(1906, 0, 0, &action);

    hero->GetCountdown().Start(100);
    pc->PushCommand(0x0103);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 1, 0), 0);
    // Sound 37 goes with a refusal. Its count is not cleared, so it rises by one at each refusal
    // checked here and stays put at the success.
    EXPECT_EQ(Count(37), 1) << "busy countdown";
    hero->GetCountdown().Stop();

    pc->PushCommand(0x0103);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 1, 0), 0);
    EXPECT_EQ(Count(37), 2) << "1950 locked without scHK7";
    EXPECT_EQ(weapon->Charge().GetCurrent(), 40);
    hero->GetVariable("scHK7").SetBool(true);
    pc->PushCommand(0x0103);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 1, 0), 2);
    // Both sides pay their 5, and only now; the refusals before left the charge at 40.
    EXPECT_EQ(weapon->Charge().GetCurrent(), 35);
    EXPECT_EQ(ring->Charge().GetCurrent(), 35);

    // "rndmz.txt" missing: 1906 is refused, nothing spent.
    pc->PushCommand(0x0203);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 1, 0), 0);
    EXPECT_EQ(Count(37), 3);
    // Listed ids without definitions are refused the same way.
    files.WriteFile("rndmz.txt", "7801,'7802'");
    // Needed after writing the file: the earlier attempt has already cached the result of not
    // finding it, so the new ids would not be seen.
    thv::CPlayerChar::ResetRandomSpecialIds();
    EXPECT_EQ(thv::CPlayerChar::GetRandomSpecialIds(), std::vector<std::uint32_t>({7801, 7802}));
    pc->PushCommand(0x0203);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 1, 0), 0);
    EXPECT_EQ(Count(37), 4);
    pc->PushCommand(0x0203);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 1, 1), 0) << "no specials in the air";
    // Drops the ids of the temporary file so that they do not reach later tests.
    thv::CPlayerChar::ResetRandomSpecialIds();
}

TEST(PlayerVoice, TheBankIsNamedByTheHeroNumber)
{
    // The number is padded with zeros to three digits, so 12 becomes "012" in both the table's
    // name and the prefix.
    EXPECT_EQ(thv::VoiceBankNames(12), std::make_pair(std::string("vo012.tbl"), std::string("012_")));
    EXPECT_EQ(thv::VoiceBankNames(1), std::make_pair(std::string("vo001.tbl"), std::string("001_")));
}

TEST(PlayerActionIds, ParsesQuotedDecimalAndHexIds)
{
    // Quotes of either kind and line ends are dropped, and "0x" switches to hexadecimal, so "0x10"
    // gives 16. Empty fields, empty quotes and text that is not a number are skipped without
    // spoiling the rest, so the last row still yields 12.
    const struct {
        const char* text;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {"7801,'7802'", {7801, 7802}}, {"\"0x10\", 5\r\n", {16, 5}}, {"", {}},
        {",,x,'',12", {12}},
    };
    for (const auto& t : cases)
        EXPECT_EQ(thv::ParseActionIdList(t.text), t.ids) << t.text;
}

TEST_F(PlayerActionsTest, RegisteredComboStartsOnlyWithASelectedCombo)
{
    Enter(1);
    thv::CNameListKeyValue key;
    pc->PushCommand(3);
    // The answer is 0 even when the combo starts, as the last attempt shows, so the playback
    // object has to be examined each time.
    EXPECT_EQ(pc->TryAttack(1, key, 3, 0, 0), 0);
    EXPECT_TRUE(pc->GetComboPlayback().empty());
    const thv::ItemRef combo =
        thv::MakeRegisteredComboItem("c", "", "", 0, 0, 0, 1, 0, 0, 0, {}, {}, {}, {}, "");
    ASSERT_TRUE(hero->GetBag(0x10).Add(combo));
    // The combo is put into the hero's bag before it is made the active one.
    hero->SetActiveCombo(combo);
    pc->PushCommand(3);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 0, 1), 0);
    EXPECT_TRUE(pc->GetComboPlayback().empty()) << "not in the air";
    pc->PushCommand(3);
    EXPECT_EQ(pc->TryAttack(1, key, 3, 0, 0), 0);
    EXPECT_FALSE(pc->GetComboPlayback().empty());
    // Counted over all three attempts, so the two refused ones made no start sound.
    EXPECT_EQ(Count(33), 1);
}

TEST_F(PlayerActionsTest, EquippedSkillLevelsRaiseTheirHits)
{
    Enter(1);
    // The amounts double per level from 100: 800 is 100 times 2 three times over, so level 3, and
    // 51200 is level 9. Each level multiplies by 1.05, which gives 1.157625 for the weapon's skill
    // and 1.5513282 for the ring's.
    Socket(0, 0, 11, 100); // level 0: never counts
    Socket(0, 1, 12, 800); // level 3
    Socket(1, 0, 12, 51200);
    thv::CAttackDefinition def;
    def.rangeLow = def.rangeHigh = 0.1f;
    // "ws" looks at the weapon and "ms" at the ring, so id 12 gets a different factor on each
    // side. "xx12" has no known prefix and "ws11" is at level 0, so both stay at 1. The longer
    // names are matched by characters and not by id.
    const struct {
        const char* name;
        float factor;
    } cases[] = {{"ws12", 1.157625f}, {"SA1", 1.0f},      {"ws11", 1.0f},
                 {"ms12", 1.5513282f}, {"xx12", 1.0f}, {"wsl12_0", 1.157625f}, {"wsl12_9", 1.0f}};
    // The skill's own attack name shares characters 3 to 7 with "wsl12_0".
    skills[1].record.name = "SAl12_0";
    for (const auto& t : cases) {
        // A fresh hit for each name with its factor set to 1, so what is read afterwards is the
        // bonus alone and not a product over earlier rows.
        thv::HitRef hit = thv::CreateHit(def, pc->GetWorldSelf(), 1.0f, worldtest::NewNode("a"), bren::TransformNodeRef());
        hit->damageFactor = 1.0f;
        thv::ApplySkillLevelBonus(*hit, t.name, *hero);
        EXPECT_NEAR(hit->damageFactor, t.factor, 1e-6f) << t.name;
    }
}

TEST_F(PlayerActionsTest, TheCallbackTableHoldsTwentyTwoCaseSensitiveNames)
{
    thv::CPlayerChar::RegisterMotionCallbacks();
    const std::vector<std::string> names = thv::CPlayerChar::GetMotionCallbacks().GetNames();
    std::vector<std::string> expected = {"ChargeReset", "LostLand",  "SlamLand",    "VictimLand", "DeadCheck",
                                         "DownRecover", "MSWait",    "MSWait2",     "StandJump",  "DodgeJump",
                                         "LandRun",     "AttackA",   "AttackB",     "MagicFinish", "QuickLand",
                                         "FollowDodge", "AirRecover", "Counter",    "CounterB",   "Step",
                                         "FTJumpA",     "FTJumpB"};
    // The table returns its names sorted, so the list above may be written in any order and is
    // sorted before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    Enter(1, {"stand", "run", "swdA0_0"});
    thv::NameListEntry entry{"AttackA", 0};
    // A condition that always says no, to show that the callback is not run when its condition
    // fails, even with the flag on.
    struct Refuse : thv::CMotionCondition {
        bool Test(thv::CInputInterface*) override { return false; }
    } refuse;
    EXPECT_EQ(pc->InvokeMotionCallback(1, entry, &refuse), 0);
    EXPECT_EQ(pc->GetCurrentMotionName(), "stand");
    // A small first letter finds no callback and gives 0 without an error, so a misspelt name in a
    // motion file would simply do nothing.
    entry.name = "attackA";
    EXPECT_EQ(pc->InvokeMotionCallback(1, entry, nullptr), 0);
    entry.name = "AttackA";
    EXPECT_EQ(pc->InvokeMotionCallback(0, entry, nullptr), 0) << "a clear flag";
    EXPECT_EQ(pc->InvokeMotionCallback(1, entry, nullptr), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "swdA0_0");
}

TEST_F(PlayerActionsTest, StandJumpNeedsTwoCallsWithinSevenFrames)
{
    Enter(1, {"stand", "run", "stand_jump"});
    PassLock();
    for (const auto& [gap, jumps] : {std::pair{3, true}, {9, false}}) {
        visual->SetAnimationByName("stand", 0);
        // Puts the counter back to "no first call yet", so the call below is taken as the first of
        // a pair.
        pc->SetFramesSinceReset(thv::CPlayerChar::kFramesUnset);
        // The first call does not jump; it only starts the counter at 0. After 3 frames the second
        // call jumps and unsets the counter. After 9 frames it comes too late and is treated as a
        // new first call, so the counter is 0 again.
        EXPECT_EQ(pc->StandJump(1), 0);
        EXPECT_EQ(pc->GetFramesSinceReset(), 0);
        for (int i = 0; i < gap; ++i)
            Frame();
        EXPECT_EQ(pc->StandJump(1), jumps ? 2 : 0) << gap;
        EXPECT_EQ(pc->GetCurrentMotionName(), jumps ? "stand_jump" : "stand");
        EXPECT_EQ(pc->GetFramesSinceReset(), jumps ? thv::CPlayerChar::kFramesUnset : 0);
    }
}

TEST_F(PlayerActionsTest, DirectionalDodgeBySector)
{
    Enter(1, {"stand", "dodge0", "dodge1_R", "dodge1_L", "dodge1_B"});
    const bren::TransformNodeRef reference = worldtest::NewNode("view");
    // Facing +z; the directions: up +z, down -z, left -x, right +x (as seen by the node). The
    // sectors are angles measured from the facing toward the direction as Vec3Angle measures
    // them: right of the facing lies past 5 pi/4, left below 3 pi/4.
    const struct {
        std::uint16_t directions;
        const char* name;
    } cases[] = {{0x1, "dodge0"}, {0x8, "dodge1_L"}, {0x4, "dodge1_R"}, {0x2, "dodge1_B"}, {0x9, "dodge0"}};
    for (const auto& t : cases) {
        // The facing is set anew for each row, since the sectors are measured from it and a dodge
        // may have turned the character.
        pc->SetDirection(D3DXVECTOR3(0, 0, 1));
        thv::StartDirectionalDodge(t.directions, reference.get(), *pc, 0.5f);
        EXPECT_EQ(pc->GetCurrentMotionName(), t.name) << t.directions;
    }
}

TEST_F(PlayerActionsTest, CountersAndQuickLandNeedTheirPassives)
{
    Enter(1, {"stand", "GA0_0", "GA1_0", "jump2", "jump0", "jump4"});
    // All three are refused before the passives are given, with the flag on, so the later
    // successes are due to the passives.
    EXPECT_EQ(pc->Counter(1), 0);
    EXPECT_EQ(pc->CounterB(1), 0);
    EXPECT_EQ(pc->QuickLand(1), 0);
    playertest::SetPassives(*hero, {{1800, 1.0f}, {1801, 1.0f}, {2000, 1.0f}});
    EXPECT_EQ(pc->Counter(1), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "GA0_0");
    EXPECT_EQ(pc->CounterB(1), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "GA1_0");
    // The passive is there by now, so this refusal shows that the landing also needs the character
    // to be in the air.
    EXPECT_EQ(pc->QuickLand(1), 0) << "on the ground";
    EXPECT_EQ(pc->FTJumpA(1), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "jump0");
    EXPECT_EQ(pc->FTJumpB(1), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "jump4");
}

TEST_F(PlayerActionsTest, ADodgeJumpNeedsTheJumpButtonOptionAndCarriesTheMotionsFrameOn)
{
    Enter(1, {"stand", "dodge0", "jump0"});
    visual->SetAnimationByName("dodge0", 0);
    // Frame 6 is a position inside the dodge that must still be there after the change to the
    // jump, which would otherwise start at its beginning.
    visual->SetFrame(6);
    thv::COptionSettings& options = player.GetOptionSettings(0);
    // The setting belongs to the player's options, so its old value is kept and written back at
    // the end.
    const bool was = options.actionButtonJump;
    options.SetActionButtonJump(0);
    EXPECT_EQ(pc->DodgeJump(1), 0) << "the option is off";
    options.SetActionButtonJump(1);
    // The option is on here, so the inactive key alone refuses; together with the line before,
    // each condition is shown by itself.
    EXPECT_EQ(pc->DodgeJump(0), 0) << "the key is not active";
    EXPECT_EQ(pc->GetCurrentMotionName(), "dodge0");
    EXPECT_EQ(pc->DodgeJump(1), 2);
    EXPECT_EQ(pc->GetCurrentMotionName(), "jump0");
    EXPECT_EQ(visual->GetFrame(), 6);
    options.SetActionButtonJump(was ? 1 : 0);
}

TEST_F(PlayerActionsTest, InertiaDecaysToExactlyZero)
{
    Enter(1);
    pc->SetDirection(D3DXVECTOR3(0, 0, 1));
    pc->InitInertia(0.2f);
    EXPECT_NEAR(D3DXVec3Length(&pc->GetInertia()), 0.2f, 1e-6f);
    EXPECT_EQ(pc->GetInertia().y, 0.0f);
    int frames = 0;
    // The limit of 20 keeps the loop finite if the decay only crept towards zero. The count must
    // come out at 10 or 11 frames, and the vector must then be exactly zero and not merely small.
    while (D3DXVec3LengthSq(&pc->GetInertia()) > 0.0f && frames < 20) {
        pc->ApplyInertia();
        ++frames;
    }
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 11);
    EXPECT_EQ(pc->GetInertia(), D3DXVECTOR3(0, 0, 0));
    pc->ApplyInertia(); // a zero velocity stays zero (no division by its length)
    EXPECT_EQ(pc->GetInertia(), D3DXVECTOR3(0, 0, 0));
    pc->InitInertia(0.2f);
    // The velocity is started again because the loop used it up. Returning to a jump leaves it
    // alone, while returning to "stand" clears it.
    pc->OnReturnToBasicMotion("jump1");
    EXPECT_NE(pc->GetInertia(), D3DXVECTOR3(0, 0, 0)) << "a jump keeps the run's momentum";
    pc->OnReturnToBasicMotion("stand");
    EXPECT_EQ(pc->GetInertia(), D3DXVECTOR3(0, 0, 0));
}

TEST_F(PlayerActionsTest, InputRotationClosesHalfTheAngle)
{
    Enter(1);
    D3DXVECTOR3 d;
    // Works out where the left input points as seen by the camera, then turns the character a
    // quarter circle away from it, so the angle to close is known to be 90 degrees.
    bren::MoveDirectionFromFlags(&d, 0x4, pc->GetCamera().GetEyeNode().get());
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 3.14159265f / 2);
    D3DXVECTOR3 facing;
    D3DXVec3TransformNormal(&facing, &d, &m);
    pc->SetDirection(facing);
    // Clears the device's earlier input first, so that the left direction is the only one it
    // reports.
    pc->GetInputDevice().Fill(0, 0, 0);
    pc->GetInputDevice().PushPadWord(0x4);
    pc->InputRotation();
    D3DXVECTOR3 now;
    pc->GetDirection(now);
    // Half of 90 degrees is 45. This check alone would also accept a turn of 45 degrees the wrong
    // way; the next one rules that out, since the distance to the input would then be 135.
    EXPECT_NEAR(bren::Vec3Angle(&facing, &now, false), 3.14159265f / 4, 1e-4f);
    EXPECT_NEAR(bren::Vec3Angle(&now, &d, false), 3.14159265f / 4, 1e-4f) << "toward the input";
}

TEST_F(PlayerActionsTest, HitsAndCameraCommands)
{
    Enter(1);
    pc->MoveCamera(1);
    EXPECT_FALSE(pc->GetCamera().IsAuto());
    pc->MoveCamera(0);
    EXPECT_TRUE(pc->GetCamera().IsAuto());
    thv::CAttackDefinition def;
    // Both ends of the range get the same value, so it has no spread.
    def.rangeLow = def.rangeHigh = 0.1f;
    def.timingCount2 = 10;
    def.hitFlags = 0x200000;
    thv::HitRef hit = pc->StartHit(def);
    ASSERT_FALSE(hit.empty());
    EXPECT_EQ(hit->playerScales[0], 1.5f);
    // The party scale is the player's HP fraction times the old scale.
    pc->GetParamBlock().GetSlot(thv::kStatHp).base = 100;
    pc->GetParamBlock().GetSlot(thv::kStatHp).current = 50;
    hit = pc->StartHit(def);
    EXPECT_NEAR(hit->partyScale, 0.5f, 1e-6f);

    // A hit that names a side ('P' the weapon, any other the ring) is weak while that side's
    // item is spent or missing.
    const struct {
        const char* what;
        std::uint8_t side;
        std::uint16_t weaponCharge;
        bool ringWorn;
        float second;
    } sides[] = {
        {"no side", 0, 0, false, 1.0f},
        {"the weapon, charged", 'P', 40, true, 1.0f},
        {"the weapon, spent", 'P', 0, true, 0.2f},
        {"the ring, charged", 'Z', 0, true, 1.0f},
        {"the ring, missing", 'Z', 40, false, 0.2f},
    };
    for (const auto& t : sides) {
        SCOPED_TRACE(t.what);
        weapon->Charge().Set(t.weaponCharge, 40);
        // Puts the ring on or takes it off explicitly in each row, because the row before may have
        // left it either way.
        if (t.ringWorn)
            hero->Equip(ring->item, 90);
        else
            hero->Unequip(90);
        def.gradeValue = t.side;
        hit = pc->StartHit(def);
        ASSERT_FALSE(hit.empty());
        EXPECT_EQ(hit->playerScales[1], t.second);
    }
}

TEST_F(PlayerActionsTest, ShortcutKeysInPrecedence)
{
    // The notice text holds "%d" and "%n" after the "%s" on purpose: they must appear unchanged in
    // the notice, so the text may not be used as a format string.
    uitest::SetStrings({{"_eqsc", "Shortcuts: %s %d%n"}, {"weapon", "Weapons"}, {"ring", "Rings"}});
    Enter(1);
    PassLock();
    // Kept in a vector of the test, since the bag only refers to the items and the equipment
    // behind them has to stay alive.
    std::vector<std::unique_ptr<playertest::Equipment>> stock;
    for (int i = 0; i < 5; ++i) {
        stock.push_back(playertest::MakeEquipment(2, 40, 40));
        ASSERT_TRUE(hero->GetBag(0x02).Add(stock.back()->item));
    }
    playertest::Key('Q', true);
    playertest::Key('W', true);
    sounds.clear();
    Frame();
    EXPECT_EQ(player.GetShortcutContainer(), 2) << "Q beats W";
    EXPECT_EQ(sounds, std::vector<std::int32_t>({2}));
    ASSERT_FALSE(Hud().GetNotices().GetNotices().empty());
    EXPECT_EQ(Hud().GetNotices().GetNotices().back().text, "Shortcuts: Weapons %d%n") << "the table text is data";
    playertest::Key('Q', false);
    playertest::Key('W', false);
    // A frame with the keys up lets the release be seen, so the next keys count as new presses.
    Frame();
    playertest::Key('3', true);
    playertest::Key('5', true);
    sounds.clear();
    Frame();
    // The keys count from 1 and the list from 0, so '3' is stock[2]. '5' is pressed in the same
    // frame and is ignored, since the lower entry wins; the single sound confirms that only one
    // was equipped.
    EXPECT_EQ(hero->GetEquipped(80), stock[2]->item) << "entry 2 of the weapons";
    EXPECT_EQ(sounds, std::vector<std::int32_t>({5}));
    playertest::Key('3', false);
    playertest::Key('5', false);
    Frame();
    playertest::Key('8', true); // the weapons fill 5 of the 8 slots
    sounds.clear();
    Frame();
    EXPECT_EQ(sounds, std::vector<std::int32_t>({25})) << "an empty entry";
    playertest::Key('8', false);
    // The items point at this test's records: the character leaves and the weapon comes off
    // before they go.
    scene.RemoveEntity(pc->GetId());
    // The scene no longer holds the character, so the pointer is cleared to keep later teardown
    // code away from it.
    pc = nullptr;
    hero->Unequip(80);
}

} // namespace

namespace {

// The sample hero's behaviour file on the player: three presses of A through the device chain
// the three sword swings, and each swing's hits are the records of its attack map.
class PlayerSampleComboTest : public PlayerActionsTest {
protected:
    void SetUp() override
    {
        PlayerActionsTest::SetUp();
        behaviors_.emplace();
        ASSERT_TRUE(behaviors_->IsLoaded());
        // The last swing has two records, indices 0 and 1, and the powers differ between swings,
        // so the list of hits shows which swing made each one.
        for (const auto& [motion, index, power] : {std::tuple{"swdA0_0", 0, 1.0f}, {"swdA0_1", 0, 1.2f},
                                                   {"swdA0_2", 0, 1.5f}, {"swdA0_2", 1, 1.5f}}) {
            thv::CAttackHitRecord& r = thv::g_attackHits["combo_test"][motion][std::uint8_t(index)];
            r.timingKind = 0;
            r.timingCount2 = 5;
            r.rangeLow = r.rangeHigh = 0.5f;
            r.powerFactor = power;
            r.attackKind = thv::kAttackPhysical;
        }
    }
    void TearDown() override
    {
        // The attack map is global, so the entry made for this fixture is removed again. The
        // behaviours are released last, after the character that uses them has gone.
        thv::g_attackHits.erase("combo_test");
        PlayerActionsTest::TearDown();
        behaviors_.reset();
    }
    std::optional<charharness::SampleBehaviors> behaviors_;
};

TEST_F(PlayerSampleComboTest, ThreePressesOfAChainTheThreeSwings)
{
    Enter(1, humanoidtest::SampleHeroMotions());
    // Both names have to be set before the refresh, which is what loads the behaviour tracks for
    // them; the check below stops the test if none arrived.
    visual->motionList = "capsule_hero.mta";
    visual->attackOwner = "combo_test";
    pc->RefreshVisualState();
    ASSERT_FALSE(pc->GetBehaviorTracks().empty());
    PassLock();
    std::vector<std::string> visited;
    // Runs one frame and notes the motion only when it differs from the last one noted, so the
    // list shows the order of motions and not how long each lasted.
    auto step = [&](std::uint16_t pad) {
        Frame(pad);
        const std::string now = pc->GetCurrentMotionName();
        if (visited.empty() || visited.back() != now)
            visited.push_back(now);
    };
    // Each press lasts one frame and is followed by three without the button, because a new press
    // needs a release before it.
    for (int press = 0; press < 3; ++press) {
        step(0x10);
        step(0);
        step(0);
        step(0);
    }
    // Leaves time for the remaining swings to play out and for the character to come back to
    // "stand", the last name expected below.
    for (int i = 0; i < 90; ++i)
        step(0);
    EXPECT_EQ(visited, std::vector<std::string>({"stand", "swdA0_0", "swdA0_1", "swdA0_2", "stand"}));
    std::vector<float> powers;
    // The scene may hold hits of others, so only the player's own are taken, in the scene's order.
    for (const thv::HitRef& hit : scene.GetHits())
        if (hit->attacker.get() == pc) {
            powers.push_back(hit->definition->powerFactor);
            EXPECT_EQ(hit->playerScales[0], 1.5f);
        }
    EXPECT_EQ(powers, std::vector<float>({1.0f, 1.2f, 1.5f, 1.5f})) << "one hit per swing, two in the last";
}

} // namespace

namespace {

class PlayerSummonTest : public PlayerActionsTest {
protected:
    void SetUp() override
    {
        PlayerActionsTest::SetUp();
        Enter(1);
        scene.KeepEffectJournal(true);
        // Replaces the global maker of partner characters with one that builds a simple humanoid,
        // so summoning needs no roster data. The lambda holds a pointer to this fixture, so
        // TearDown must put the original back before the fixture is gone.
        thv::PartnerMaker() = [this](thv::CPlayer&, thv::CRosterEntry&, std::uint8_t) {
            auto* c = new humanoidtest::TestHumanoid(1);
            // The handle takes ownership at once; the raw pointer is only for the setup calls. It
            // is also added to the scene here, as the caller receives a companion already in the
            // world.
            bren::ref_object<thv::CCharacter> made(c);
            c->Rig();
            c->Place(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, 1));
            scene.AddEntity(made);
            return made;
        };
    }
    void TearDown() override
    {
        thv::PartnerMaker() = &thv::MakePartnerCharacter;
        PlayerActionsTest::TearDown();
    }
    const thv::PartnerSet& Partners() { return hero->GetPartnerList(); }
    template <class Action>
    Action* Find(thv::CCharacter& c)
    {
        // Returns the first running action of the wanted type, or null if there is none; the
        // caller does not own it.
        for (const thv::ActionRef& a : c.GetActionList().GetRunning())
            if (auto* found = dynamic_cast<Action*>(a.get()))
                return found;
        return nullptr;
    }
};

TEST_F(PlayerSummonTest, SummonIdsAreDigestsOfAllTexts)
{
    const std::vector<std::string> five = {"a", "b", "c", "d", "11100"};
    const std::string id = thv::SummonId(five);
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The digest is taken over the texts joined without separators, here nine characters, and
    // written as 40 small hexadecimal digits.
    bren::CSha1 sha;
    sha.Update("abcd11100", 9);
    sha.Final();
    EXPECT_EQ(id, sha.GetHexDigest());
    auto six = five;
    six.push_back("x");
    EXPECT_NE(thv::SummonId(six), id) << "texts beyond the fifth count";
    // Four texts give no id at all, which is how a permanent companion comes to have an empty
    // note.
    EXPECT_EQ(thv::SummonId({"a", "b", "c", "d"}), "");
}

TEST_F(PlayerSummonTest, TheSameListTwiceLeavesOneCompanionFourTextsAPermanentOne)
{
    const std::vector<std::string> list = {"p", "q", "r", "s", "11100"};
    // The second call has the same texts and so the same id; it replaces the first companion. That
    // leaves one entry, and its character must be the second.
    thv::CCharacter* first = pc->CreateDecoy(list).get();
    thv::CCharacter* second = pc->CreateDecoy(list).get();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(Partners().size(), 1u);
    EXPECT_EQ(Partners()[0]->FindCharacter(), second);
    EXPECT_EQ(Partners()[0]->Note(), thv::SummonId(list));
    thv::CCharacter* permanent = pc->CreateDecoy({"p", "q", "r", "s"}).get();
    // The companion from four texts has no id to match, so it stands beside the existing one and
    // gets no lifetime action. Three texts are too few and give an empty handle.
    ASSERT_EQ(Partners().size(), 2u);
    EXPECT_EQ(Partners()[1]->Note(), "");
    EXPECT_EQ(Find<thv::CDecoyLifetimeAction>(*permanent), nullptr);
    EXPECT_TRUE(pc->CreateDecoy({"p", "q", "r"}).empty());
}

TEST_F(PlayerSummonTest, KindsGiveLifetimesBrainsAndInvincibility)
{
    const struct {
        const char* kind;
        std::int32_t frames;
        bool invincible;
    } cases[] = {{"11100", 2700, false}, {"11101", 1800, false}, {"0x2B5E", 3600, true}, {"7", 0, false}};
    for (const auto& t : cases) {
        thv::CCharacter* c = pc->CreateDecoy({"k", "l", "m", "n", t.kind}).get();
        ASSERT_NE(c, nullptr);
        auto* life = Find<thv::CDecoyLifetimeAction>(*c);
        ASSERT_NE(life, nullptr) << t.kind;
        EXPECT_EQ(life->GetFramesLeft(), t.frames) << t.kind;
        EXPECT_EQ(Find<thv::CDecoyInvincibleAction>(*c) != nullptr, t.invincible) << t.kind;
        EXPECT_NE(dynamic_cast<thv::CDecoyDeadAction*>(dynamic_cast<thv::CHumanoid&>(*c).GetDeadAction().get()),
                  nullptr);
    }
    thv::CCharacter* plain = pc->CreateDecoy({"k", "l", "m", "n", "x"}).get();
    EXPECT_EQ(Find<thv::CDecoyLifetimeAction>(*plain), nullptr) << "a kind that does not parse";
}

TEST_F(PlayerSummonTest, TheLifetimeEndsOneFrameAfterZeroAndTheFallRemovesTheEntry)
{
    const std::vector<std::string> list = {"a", "b", "c", "d", "11100"};
    thv::CCharacter* c = pc->CreateDecoy(list).get();
    // A separate action with 2 frames stands in for the companion's own, so the end is reached in
    // three steps: the first two bring it to 1 and 0, and the third removes the entry.
    thv::CDecoyLifetimeAction life(hero.get(), thv::SummonId(list), 2);
    life.Step(c, nullptr);
    life.Step(c, nullptr);
    EXPECT_EQ(Partners().size(), 1u) << "at 0 the entry stays";
    life.Step(c, nullptr);
    EXPECT_TRUE(Partners().empty());

    c = pc->CreateDecoy(list).get();
    // A new companion is needed, since the lifetime above removed the last one. The same texts
    // give the same id, by which the fall finds the entry to remove.
    thv::CDecoyDeadAction dead(hero.get(), thv::SummonId(list));
    dead.PlayDeathEffect(c, nullptr);
    dead.RemoveOwner(c);
    EXPECT_TRUE(Partners().empty());
    EXPECT_FALSE(c->IsActive()) << "its entry's removal takes it out of the world";
    ASSERT_FALSE(scene.GetSpawnedEffects().empty());
    EXPECT_EQ(scene.GetSpawnedEffects().back().number, 389u);
}

TEST_F(PlayerSummonTest, TheInvincibleActionHoldsItsEntryFromStartToEnd)
{
    // Four texts make a companion without a kind, so it has no invincibility of its own that could
    // hide the action's effect.
    thv::CCharacter* foe = pc->CreateDecoy({"a", "b", "c", "d"}).get();
    thv::CDecoyInvincibleAction action;
    // Start and End have to come in pairs on the same character; without the End the companion
    // would stay invincible.
    action.Start(foe);
    EXPECT_TRUE(foe->GetDamageHandler().IsInvincible());
    action.End(foe);
    EXPECT_FALSE(foe->GetDamageHandler().IsInvincible());
}

} // namespace

namespace {

TEST(SlimeShadow, LiesInTheSceneOutOfThePassesListAndLeavesWithTheSlime)
{
    auto fx = std::make_unique<thvtest::MapFixture>();
    ASSERT_TRUE(fx->Started()) << fx->Log();
    {
        // The inner block ends the player, the hero and the slime before the sound threads are
        // cleared below.
        thv::CScene& scene = fx->Enter("01_town.mpml");
        thv::CPlayer player;
        player.SetUpSeat(-1);
        bren::ref_object<thv::CHero> hero(new thv::CHero(player, 1));
        ASSERT_TRUE(player.AddHero(hero));
        thv::CPlayerChar* slime = thv::CreateHeroCharacter(hero.get(), true);
        // A second handle, so the slime still exists when the scene lets go of it and the shadow
        // can be examined afterwards.
        const thv::ActorRef keep(slime);
        scene.AddEntity(keep);
        // The sample slime's own shadow.
        const thv::ShadowNodeRef held = slime->GetVisual()->GetShadowNode();
        auto* shadow = dynamic_cast<thv::CModelShadow*>(held.get());
        ASSERT_NE(shadow, nullptr) << fx->Log();
        EXPECT_EQ(shadow->GetNode()->GetParent(), scene.GetRoot().get()) << "laid in the scene";
        EXPECT_EQ(shadow->enabled, 0);
        EXPECT_TRUE(scene.GetShadowPass().GetItems().empty()) << "not in the pass's drawing list";
        scene.RemoveEntity(slime->GetId());
        // A null parent means that the shadow's node has been taken out of the scene's tree, so
        // nothing of the slime stays behind.
        EXPECT_EQ(shadow->GetNode()->GetParent(), nullptr) << "it went with the slime";
    }
    bren::CDSound8::GetInstance().ClearThreads();
}

TEST_F(PlayerActionsTest, OnlyTheSystemUserPlaysTheSlimeWhoseButtonsDoNothing)
{
    EXPECT_FALSE(player.IsSystemUser()) << player.GetName();
    {
        // This character is never added to a scene, so a unique_ptr deletes it at the end of the
        // block.
        std::unique_ptr<thv::CPlayerChar> c(thv::CreateHeroCharacter(hero.get()));
        EXPECT_EQ(dynamic_cast<thv::CSlimePlayer*>(c.get()), nullptr);
    }
    scene.SetMapType(1);
    // The second argument asks for the slime although the player is not the system user, so the
    // rest can run without that account.
    pc = thv::CreateHeroCharacter(hero.get(), true);
    ASSERT_NE(dynamic_cast<thv::CSlimePlayer*>(pc), nullptr);
    visual = new charharness::FakeVisual();
    visual->SetMotions({"stand", "run"});
    // Visual and input device are set up before the character joins the scene, so its first frame
    // already has both.
    pc->SetVisual(thv::VisualRef(visual));
    pc->GetInputDevice().Configure(1, 2, 1 | 2 | 4, playertest::kKeys, playertest::kPad, 0);
    pc->GetInputDevice().Load("");
    scene.AddEntity(thv::ActorRef(pc));
    // The button is held for two frames and let go on the third, over and over, so there are
    // releases as well as holds. Nothing may be left in the queue or in the priority place.
    for (int i = 0; i < 30; ++i)
        Frame(i % 3 ? 0x10 : 0);
    EXPECT_TRUE(pc->GetQueuedCommands().empty());
    EXPECT_EQ(pc->GetPriorityCommand() & 0xFF, 0);
    EXPECT_TRUE(pc->GetCamera().IsAuto());
}

} // namespace
