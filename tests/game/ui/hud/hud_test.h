#pragma once
// What the HUD part tests share: a seat with a current hero and a character whose HP they set,
// and a weapon and a ring with durability and sockets.
#include <string>
#include <vector>

#include "game/data/region_tables.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/player.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/param_block.h"
#include "tests/support/ui_harness.h"

namespace hudtest {

class HudTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        player_.SetUpSeat(-1);
        weaponRegion_.kind = 3;
        ringRegion_.kind = 10;
        weaponRecord_.region = &weaponRegion_;
        ringRecord_.region = &ringRegion_;
        skillRecord_.icon = "wss_cross.tml";
    }
    void TearDown() override
    {
        player_.SetCharacter(nullptr);
        character_.release();
        UiTest::TearDown();
    }

    // A current hero whose character has `hp` of `maximum` hit points.
    thv::CCharacter& HeroWithHp(std::int32_t hp, std::int32_t maximum)
    {
        if (player_.GetActiveHeroRef().empty()) {
            ASSERT_TRUE_OR_THROW(player_.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player_, 1))));
            ASSERT_TRUE_OR_THROW(player_.SelectHero(1));
        }
        if (character_.empty()) {
            character_.reset(new thv::CPlayerChar(&player_.GetActiveHero(), 0, 1));
            player_.SetCharacter(&*character_);
        }
        thv::CParamSlot& slot = character_->GetParamBlock().GetSlot(2);
        slot.base = maximum;
        slot.current = hp;
        return *character_;
    }

    // A weapon (ring: a ring) with durability current/maximum, socket 0 holding a skill, socket 1
    // locked and the rest open.
    thv::ItemRef Equipment(bool ring, std::uint16_t current, std::uint16_t maximum)
    {
        thv::ItemRef item(new thv::CEquipmentItem(ring ? ringRecord_ : weaponRecord_, 0, 0, "", "", "", "", ""));
        auto& e = static_cast<thv::CEquipmentItem&>(*item);
        for (std::size_t i = 0; i < 5; ++i) {
            e.SetSkillSlotState(i, 1);
            e.SetSkillSlot(i, {});
        }
        e.SetSkillSlot(0, thv::ItemRef(new thv::CItem(&skillRecord_)));
        e.SetSkillSlotState(0, 2);
        e.SetSkillSlotState(1, 0);
        e.GetDurability().Set(current, maximum);
        return item;
    }

    static void ASSERT_TRUE_OR_THROW(bool ok)
    {
        if (!ok)
            throw std::runtime_error("set-up failed");
    }

    // The sprite lines queued since the last call, without their colours unless asked.
    static std::vector<std::string> Sprites(bool colours = false)
    {
        std::vector<std::string> out;
        for (std::string line : uitest::SpriteRecorder::Take()) {
            if (!colours)
                line = line.substr(0, line.find(" col=")) + line.substr(line.find(" mode="));
            out.push_back(line);
        }
        return out;
    }

    thv::CPlayer player_;
    bren::ref_object<thv::CCharacter> character_;
    thv::CRegionRecord weaponRegion_;
    thv::CRegionRecord ringRegion_;
    thv::CEquipRecord weaponRecord_;
    thv::CEquipRecord ringRecord_;
    thv::CSkillRecord skillRecord_;
};

} // namespace hudtest
