#pragma once
// The player character on the character harness: a seat of a user with a hero, a combat scene
// whose map type the test sets, the player's sounds recorded, and frames stepped with the pad
// word on the virtual joystick and keys on the platform's keyboard state.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/game_data.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/data/region_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/player.h"
#include "game/world/characters/player_char.h"
#include "game/world/characters/player_damage_handler.h"
#include "platform/window/joystick.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/game/world/characters/humanoid_harness.h"
#include "tests/support/hero_passives.h"
#include "tests/support/se_recorder.h"

namespace playertest {

using charharness::FakeVisual;

// Keys of the pad bits (up, down, left, right, A Z, B X, C C, side menu Shift, pause Space, ...).
inline const std::int32_t kKeys[16] = {0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x43, 0x10,
                                      0x20, 0x41, 0x53, 0x56, 0x60, 0x61, 0x62, 0x63};
inline const std::int32_t kPad[16] = {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007,
                                      10008, 10009, 10010, 10011, 10012, 10013, 10014, 10015};

inline void Key(int vk, bool down)
{
    platform::SetKeyDown(vk, 0, down);
    platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

// An equipment item of a weapon kind (10: a ring) with its durability.
struct Equipment {
    thv::CRegionRecord region;
    thv::CEquipRecord record;
    thv::ItemRef item;
    thv::CCappedU16& Charge() { return dynamic_cast<thv::CEquipmentItem&>(*item).GetDurability(); }
};

inline std::unique_ptr<Equipment> MakeEquipment(std::uint8_t kind, std::uint16_t current, std::uint16_t maximum)
{
    auto e = std::make_unique<Equipment>();
    e->region.kind = kind;
    e->region.weaponStart = 0.25f;
    e->region.weaponEnd = 1.0f;
    e->record.region = &e->region;
    e->record.jobs = {0};
    e->item = thv::BuildEquipmentItem(e->record, nullptr);
    e->Charge().Set(current, maximum);
    return e;
}

using thvtest::SetPassives;

// The hero record 1 of the player tests: frames per charge level of the weapon and the ring.
inline thv::CHeroRecord& PutHeroRecord(std::uint8_t weaponFrames = 10, std::uint8_t ringFrames = 10)
{
    // Heroes point at their records: ids 0 to 7 are put at once, so later puts never move them.
    thvtest::PutIdRange(thv::GetHeroTable(), 8);
    thv::CHeroRecord& record = thv::GetHeroTable().Put(1);
    record.byte2 = weaponFrames;
    record.byte3 = ringFrames;
    return record;
}

// Job 0 with the usable skill levels of weapons and of every other kind; the hero learns it at
// level 1 and takes it.
inline void SetSkillCounts(thv::CHero& hero, std::uint8_t weapons, std::uint8_t others)
{
    thv::CJobRecord& job = thv::GetJobTable().Put(0);
    job.equipKinds.fill(others);
    for (std::size_t kind = 0; kind <= 8; ++kind)
        job.equipKinds[kind] = weapons;
    hero.LearnJob(0, 1, 0, false);
    hero.ChangeJob(0, false);
}

// The hero's current job 0 at the level (the job record is put when absent).
inline void SetJobLevel(thv::CHero& hero, std::uint8_t level)
{
    thv::GetJobTable().Put(0);
    hero.LearnJob(0, level, 0, false);
    hero.ChangeJob(0, false);
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        thv::CHumanoid::RegisterMotionCallbacks();
        thv::CPlayerChar::RegisterMotionCallbacks();
        player.SetUpSeat(-1);
        recording_.emplace(sounds);
        platform::ClearKeyboardState();
        platform::SetVirtualJoystick(false);
    }
    void TearDown() override
    {
        if (pc)
            scene.RemoveEntity(pc->GetId());
        recording_.reset();
        platform::ClearKeyboardState();
        platform::SetVirtualJoystick(false);
    }

    // The player character in the scene (map type as given), standing at the origin, its
    // device reading keys and the virtual pad.
    thv::CPlayerChar& Enter(std::uint8_t mapType = 1, const std::vector<std::string>& motions = {"stand", "run"})
    {
        scene.SetMapType(mapType);
        pc = new thv::CPlayerChar(hero.get(), 0, 1);
        visual = new FakeVisual();
        visual->SetMotions(motions);
        pc->SetVisual(thv::VisualRef(visual));
        pc->GetInputDevice().Configure(1, 2, 1 | 2 | 4, kKeys, kPad, 0);
        pc->GetInputDevice().Load("");
        pc->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
        scene.AddEntity(thv::ActorRef(pc));
        return *pc;
    }
    // One frame of the character with the pad word held on the virtual joystick.
    void Frame(std::uint16_t pad = 0)
    {
        platform::SetVirtualJoystick(true, 32767, 32767, pad >> 4);
        pc->Step();
        platform::SetVirtualJoystick(false);
    }
    // The frames of the input lock after entering, the last with a first input step that reads
    // nothing held (entering fills the device as if everything were held).
    void PassLock()
    {
        while (pc->GetInputLock() > 0)
            Frame();
    }
    thv::CHud& Hud() { return *player.GetHud(); }

    // Each test starts from empty hero and job tables: a fixture over the sample's media leaves
    // them filled, and heroes still point at their records until its members are gone.
    struct EmptyHeroTables {
        EmptyHeroTables()
        {
            thv::GetHeroTable().Clear();
            thv::GetJobTable().Clear();
        }
    } emptyHeroTables;
    thv::CPlayer player;
    thv::CHeroRecord& heroRecord = PutHeroRecord();
    bren::ref_object<thv::CHero> hero{new thv::CHero(player, 1)};
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds, so declared after it
    combattest::CombatScene scene;
    thv::CPlayerChar* pc = nullptr;
    FakeVisual* visual = nullptr;
};

} // namespace playertest
