// The practice combo log on the player character: the hotkey through the platform keyboard
// table, the buttons through the player's device, the record it makes and the combo loadout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "game/item/combo_item.h"
#include "game/item/item_tables.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/characters/combo_log.h"
#include "tests/framework/scene/mta_test_support.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/characters/player_harness.h"

namespace {

constexpr int kF4 = 0x73;

// The fixture drives the log by hand, so one Update call is one frame of the log. The save window
// test is the exception: it gives the log to the player and lets Frame drive it.
class ComboLogTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        Enter(1);
        PassLock();
        // The log is built on pc, so the player has to be entered before this line.
        log = bren::ref_object<thv::CComboLog>(new thv::CComboLog(pc));
        // Drops what was played while entering, because the tests compare the whole sound list and
        // not just its end.
        sounds.clear();
    }
    void TearDown() override
    {
        // The key table outlives the fixture. Several tests end with the key down, and the next
        // one would then see a held key instead of a new press.
        platform::SetKeyDown(kF4, 0, false);
        PlayerTest::TearDown();
    }
    // One update of the log with the hotkey and the buttons of this frame.
    void Update(bool key, std::uint16_t buttons = 0)
    {
        // Key and buttons are both set before the log updates, so it sees them as input of the
        // same frame. With the default of 0 buttons the call is an idle frame.
        platform::SetKeyDown(kF4, 0, key);
        pc->GetInputDevice().PushPadWord(buttons);
        log->Update();
    }
    std::string LastNotice()
    {
        const auto& notices = Hud().GetNotices().GetNotices();
        // An empty queue gives an empty string, since back() on an empty list is undefined.
        return notices.empty() ? std::string() : notices.back().text;
    }

    bren::ref_object<thv::CComboLog> log;
};

TEST_F(ComboLogTest, TheKeyArmsAndCancelsWithTheirNoticesAndSounds)
{
    EXPECT_EQ(0x73, log->GetHotkey()) << "F4 by default";
    Update(true);
    EXPECT_EQ(thv::CComboLog::State::Armed, log->GetState());
    EXPECT_EQ("rgcombologingready", LastNotice()) << "the three texts joined";
    Update(true);
    EXPECT_EQ(thv::CComboLog::State::Armed, log->GetState()) << "held: no new press";
    Update(false);
    Update(true);
    EXPECT_EQ(thv::CComboLog::State::Ready, log->GetState());
    EXPECT_EQ("rgcombologingcancel", LastNotice());
    // A key still held after the cancel does not arm again.
    Update(true);
    EXPECT_EQ(thv::CComboLog::State::Ready, log->GetState());
    // Five updates give two sounds: 49 for arming and 52 for the cancel. The two updates with the
    // key held add nothing.
    EXPECT_EQ((std::vector<std::int32_t>{49, 52}), sounds);
}

TEST_F(ComboLogTest, AKeyPressAndAButtonInOneFrameCancelThenStart)
{
    Update(true);
    Update(false);
    // The fresh key press and button 0x10 arrive together. Sound 52 before 50 shows that the key
    // is handled first, and the button still starts the logging in that same update.
    Update(true, 0x10);
    EXPECT_TRUE(log->IsLogging());
    // The log opens with a zero ahead of the first button entry, and 0x10 is logged as 1.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1}), log->GetLog());
    EXPECT_EQ((std::vector<std::int32_t>{49, 52, 50}), sounds);
}

TEST_F(ComboLogTest, LoggingEndsSixtyIdleFramesAfterTheLastButtonWithOneTrailingZero)
{
    Update(true);
    Update(false, 0x10 | 0x800);
    Update(false, 0x20 | 0x40 | 0x100); // 0x100 is no logged button
    int idle = 0;
    // The bound of 100 makes a log that does not end fail on the count below instead of looping
    // forever.
    while (!log->IsFinished() && idle < 100) {
        Update(false);
        ++idle;
    }
    EXPECT_EQ(60, idle);
    // An entry combines the buttons of its frame as bits. 0x10 is 1, so 0x10 with 0x800 gives 1 +
    // 8 = 9, and 0x20 with 0x40 gives 6. The sixty idle frames shrink to the one closing zero.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 9, 6, 0}), log->GetLog());
    EXPECT_EQ("rgcombologingfinish", LastNotice());
    EXPECT_EQ((std::vector<std::int32_t>{49, 50, 51}), sounds);

    // The key ends it as well; a full log ends by itself.
    log->Reset();
    Update(false);
    Update(true);
    Update(false, 0x10);
    Update(false);
    // While logging, a key press finishes the log instead of cancelling it. The idle frame before
    // it adds no second zero to the end.
    Update(true);
    EXPECT_TRUE(log->IsFinished());
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 0}), log->GetLog());
    log->Reset();
    // The key is still down from the press that ended the last log, so a released frame is needed
    // before the next update counts as a press.
    Update(false);
    Update(true);
    // The button stays down, so there are no idle frames to end the log and only its size can. The
    // bound of 4000 stops the loop if that fails.
    for (int frame = 0; frame < 4000 && !log->IsFinished(); ++frame)
        Update(false, 0x10);
    ASSERT_TRUE(log->IsFinished());
    // The closing zero comes on top of the limit, hence kMaxLog + 1 entries.
    EXPECT_EQ(thv::CComboLog::kMaxLog + 1, log->GetLog().size());
    EXPECT_EQ(0, log->GetLog().back());
}

TEST_F(ComboLogTest, MakeRecordKeepsOnlyWhatTheComboUsed)
{
    auto& source = thv::CombatSetupSource();
    // The setup source and the clock are shared hooks that outlive this test. Both are saved and
    // put back at the end, so a check that returns early must not be placed in between.
    const auto saved = source;
    // The ids differ in every list and slot, so a kept id tells where it came from: 12 can only be
    // the second weapon skill.
    source = [](const thv::CHero&, thv::CCombatSetup& s) {
        s.weaponType = 3;
        s.ringElement = 0x200;
        s.weaponSkills = {11, 12, 13, 14, 15};
        s.ringSkills = {21, 22, 23, 24, 25};
        s.jobSkills = {31, 32, 33, 34, 35};
        s.passives = {1500, 1800, 2000};
        return true;
    };
    auto& clock = thv::CComboLog::Clock();
    const auto savedClock = clock;
    clock = [] { return 86400u; };
    // The practice target: the first entity of another side.
    auto* target = new fightertest::TestFighter(-2);
    fightertest::Rig(*target, {"stand"});
    scene.AddEntity(thv::ActorRef(target));
    // The record takes its hits and damage from the target's reaction counters, so 7 and 300 must
    // come back below.
    target->GetDamageHandler().reactionHits = 7;
    target->GetDamageHandler().reactionDamage = 300;

    Update(true);
    Update(false, 0x10);
    // Makes a record from the log as it stands. It is still logging here, so the keys are 0 and 1
    // without a closing zero.
    auto record = [&] {
        thv::ItemRef item;
        log->MakeRecord(item);
        auto* combo = dynamic_cast<thv::CComboItem*>(item.get());
        EXPECT_NE(nullptr, combo);
        EXPECT_EQ(2, combo->GetState());
        return item;
    };
    thv::ItemRef plain = record();
    const thv::CComboRecord& r = *plain->AsRegisteredCombo();
    // Nothing is marked as used yet, so the record holds 9 and 0x700 in place of the setup's 3 and
    // 0x200, and the skill slots are zero. Of the passives only 1500 is kept without being noted.
    EXPECT_EQ(9, r.GetWeapon());
    EXPECT_EQ(0x700u, r.GetRing());
    EXPECT_EQ((thv::FiveIds{}), r.GetWeaponSkills());
    EXPECT_EQ((thv::FiveIds{}), r.GetMagic());
    EXPECT_EQ((thv::FiveIds{}), r.GetJobSkills());
    EXPECT_EQ((std::vector<std::uint32_t>{1500}), r.GetPassives());
    // The length is passed because the text starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(std::string("\0\x01", 2), r.GetKeys());
    EXPECT_EQ(86400u, r.GetDate());
    EXPECT_EQ(7, r.GetHits());
    EXPECT_EQ(300, r.GetDamage());
    EXPECT_EQ("", r.GetName());

    log->SetAUsed();
    log->SetBUsed();
    log->SetALevelUsed(1);
    log->SetBLevelUsed(4);
    log->SetABLevelUsed(0);
    log->NoteId(2000);
    thv::ItemRef used = record();
    const thv::CComboRecord& u = *used->AsRegisteredCombo();
    EXPECT_EQ(3, u.GetWeapon());
    EXPECT_EQ(0x200u, u.GetRing());
    // The index given to a level call is the slot that is kept, and the other slots stay 0. Index
    // 1 keeps 12 here, index 4 keeps 25 and index 0 keeps 31.
    EXPECT_EQ((thv::FiveIds{0, 12, 0, 0, 0}), u.GetWeaponSkills());
    EXPECT_EQ((thv::FiveIds{0, 0, 0, 0, 25}), u.GetMagic());
    EXPECT_EQ((thv::FiveIds{31, 0, 0, 0, 0}), u.GetJobSkills());
    // 2000 joins because NoteId named it, while 1800 was not noted and stays out.
    EXPECT_EQ((std::vector<std::uint32_t>{1500, 2000}), u.GetPassives());

    source = saved;
    clock = savedClock;
}

// Stands for the combo save window: keeps the combo it was made for, open until released.
class KeptComboWindow : public thv::CWindowTask {
public:
    explicit KeptComboWindow(const thv::ItemRef& combo) : combo(combo) {}
    thv::ItemRef combo;
};

TEST_F(ComboLogTest, TheFinishedLogHandsItsRecordToTheSaveWindowAndStartsAgain)
{
    auto weapon = playertest::MakeEquipment(0, 10, 10);
    auto ring = playertest::MakeEquipment(10, 10, 10);
    hero->Equip(weapon->item, thv::kWeaponSlot);
    hero->Equip(ring->item, thv::kRingSlot);
    pc->SetComboLog(log);
    const thv::ComboSaveWindowMaker savedMaker = thv::ComboSaveWindowFactory();
    thv::ComboSaveWindowFactory() = [](thv::CPlayerBase&, const thv::ItemRef& combo) {
        return thv::WindowRef(new KeptComboWindow(combo));
    };
    // The key is set directly because Frame, not the fixture's Update, moves the log here. It is
    // released after one frame so that the press is not held into the logging.
    platform::SetKeyDown(kF4, 0, true);
    Frame();
    platform::SetKeyDown(kF4, 0, false);
    EXPECT_EQ(thv::CComboLog::State::Armed, log->GetState());
    Frame(0x10);
    EXPECT_TRUE(log->IsLogging());
    for (int i = 0; i < 60; ++i)
        Frame();
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise keep
    // the replaced maker for later tests.
    thv::ComboSaveWindowFactory() = savedMaker;
    ASSERT_TRUE(scene.HasPendingRequest());
    auto* closer = dynamic_cast<thv::CComboSaveCloser*>(scene.GetPendingRequest().get());
    ASSERT_NE(closer, nullptr);
    const auto* kept = dynamic_cast<const KeptComboWindow*>(closer->GetWindow().get());
    ASSERT_NE(kept, nullptr);
    ASSERT_FALSE(kept->combo.empty());
    // Unlike a record made while logging, this one has the closing zero, so three bytes are
    // compared.
    EXPECT_EQ(std::string("\0\x01\0", 3), kept->combo->AsRegisteredCombo()->GetKeys());
    EXPECT_EQ(thv::CComboLog::State::Ready, log->GetState()) << "back to ready";
    closer->GetWindow()->ReleaseHandle();
    // With the window's handle released the closer has nothing left to wait for, and Run answers
    // false.
    EXPECT_FALSE(closer->Run(scene));
    scene.RemoveEntity(pc->GetId());
    pc = nullptr;
    // The equipment is local to this test, so the hero's slots are emptied before it goes out of
    // scope.
    hero->Unequip(thv::kWeaponSlot);
    hero->Unequip(thv::kRingSlot);
}

// ---- the loadout

class ComboLoadoutTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        thv::GetJobTable().Put(0);
        weaponRegion.kind = 3;
        ringRegion.kind = 10;
        // Both records are put before any item points at them.
        thv::GetEquipTable().Records().reserve(8);
        for (std::uint32_t id : {5003u, 5101u}) {
            thv::CEquipRecord& r = thv::GetEquipTable().Put(id);
            r.region = id == 5003 ? &weaponRegion : &ringRegion;
            r.jobs = {0};
        }
        own = playertest::MakeEquipment(1, 10, 10);
        ownRing = playertest::MakeEquipment(10, 10, 10);
        hero->Equip(own->item, thv::kWeaponSlot);
        hero->Equip(ownRing->item, thv::kRingSlot);
        thvtest::SetPassives(*hero, {{1500, 1.0f}, {1800, 1.0f}});
        // 1800 stays learned but not equipped, so the hero starts with 1500 alone. The combos ask
        // for 1800, which makes the swap visible in Passives.
        hero->UnequipPassive(1800);
    }
    void TearDown() override
    {
        if (pc)
            scene.RemoveEntity(pc->GetId());
        pc = nullptr;
        // The slots are emptied and the table is cleared while the equipment and the region
        // members still exist, since the records point at the regions.
        hero->Unequip(thv::kWeaponSlot);
        hero->Unequip(thv::kRingSlot);
        thv::GetEquipTable().Clear();
        PlayerTest::TearDown();
    }
    // Only weapon kind, ring element and name vary. The skill lists are empty, 1800 is the one
    // passive and the keys are a single logged press.
    static thv::ItemRef Combo(std::uint8_t weapon, std::uint32_t ring, const std::string& name = "mine")
    {
        return thv::MakeRegisteredComboItem(name, "", "me", 0, 0, 0, 1, 0, weapon, ring, {}, {}, {}, {1800},
                                            std::string("\0\x01\0", 3));
    }
    std::vector<std::uint32_t> Passives()
    {
        std::vector<std::uint32_t> ids;
        for (const thv::PassiveRef& p : hero->GetEquippedPassives())
            ids.push_back(p->record->id);
        return ids;
    }

    thv::CRegionRecord weaponRegion;
    thv::CRegionRecord ringRegion;
    std::unique_ptr<playertest::Equipment> own;
    std::unique_ptr<playertest::Equipment> ownRing;
};

TEST_F(ComboLoadoutTest, AppliesTheRecordsLoadoutAndRestoresOnThe61stCountedFrame)
{
    // Weapon kind 3 and element 0x200 (index 1) give the set items 5003 and 5101.
    const thv::ItemRef combo = Combo(3, 0x200);
    ASSERT_TRUE(thv::CComboLoadout::CanApply(*hero, *combo->AsRegisteredCombo()));
    // The constructor already swaps the loadout; the checks right below see the new items without
    // a further call.
    thv::CComboLoadout loadout(*hero, *combo->AsRegisteredCombo());
    EXPECT_EQ(5003u, hero->GetEquipped(thv::kWeaponSlot)->GetBaseId());
    EXPECT_EQ(5101u, hero->GetEquipped(thv::kRingSlot)->GetBaseId());
    EXPECT_EQ((std::vector<std::uint32_t>{1800}), Passives());
    int frames = 0;
    // CountFrame answers false sixty times and true on the next call, so the loop leaves frames at
    // 60.
    while (!loadout.CountFrame())
        ++frames;
    EXPECT_EQ(60, frames);
    loadout.Restore(*hero);
    // Pointers are compared, not ids, so the hero must get back the very items worn before.
    EXPECT_EQ(own->item.get(), hero->GetEquipped(thv::kWeaponSlot).get());
    EXPECT_EQ(ownRing->item.get(), hero->GetEquipped(thv::kRingSlot).get());
    EXPECT_EQ((std::vector<std::uint32_t>{1500}), Passives());
}

TEST_F(ComboLoadoutTest, ARecordPastTheTablesStartsNoComboAndKeepsTheHerosLoadout)
{
    mtatest::LogCapture capture;
    Enter(1, {"stand", "win", "next"});
    pc->SetComboLog(bren::ref_object<thv::CComboLog>(new thv::CComboLog(pc)));
    struct Case {
        std::uint8_t weapon;
        std::uint32_t ring;
        bool starts;
    };
    // The refused cases come first so that each finds the hero's own loadout in place. Kind 12 and
    // element 0x4000 lie past the tables, SetUp puts no set weapon for kind 4, and 9 with 0x700 is
    // what a record holds when neither was used. Only the last pair starts.
    for (const Case c : {Case{12, 0x200, false}, Case{3, 0x4000, false}, Case{4, 0x200, false}, Case{9, 0x700, false},
                         Case{3, 0x200, true}}) {
        SCOPED_TRACE(std::to_string(c.weapon) + " " + std::to_string(c.ring));
        const thv::ItemRef combo = Combo(c.weapon, c.ring, "odd" + std::to_string(c.weapon));
        ASSERT_TRUE(hero->GetBag(0x10).Add(combo));
        hero->SetActiveCombo(combo);
        // Clears what the previous case may have left, so command 3 is the one this attack finds.
        pc->ClearCommands(2);
        pc->PushCommand(3);
        pc->TryAttack(1, thv::CNameListKeyValue(), 1, 0, 0);
        EXPECT_EQ(c.starts, !pc->GetComboLoadout().empty());
        EXPECT_EQ(c.starts ? 5003u : own->item->GetBaseId(), hero->GetEquipped(thv::kWeaponSlot)->GetBaseId());
        if (!c.starts) {
            EXPECT_EQ((std::vector<std::uint32_t>{1500}), Passives());
        }
    }
    // The name carries the weapon number, so this finds the message for the first case, kind 12.
    EXPECT_NE(std::string::npos, capture.Text().find("registered combo \"odd12\"")) << capture.Text();
}

} // namespace
