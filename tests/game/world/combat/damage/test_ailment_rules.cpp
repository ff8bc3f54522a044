// Each ailment bit of a hit through a whole hit batch: the state it makes, the reaction state it
// sets, the effect-mask bit that lets it in and the resistances its chance test reads.
#include <gtest/gtest.h>

#include <initializer_list>

#include "game/data/attack_tables.h"
#include "game/data/enumerations.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/combat/hit.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;

// The resistance loop walks these single bits, one param block slot each. A compound element in
// the table, such as kElementIce, is matched against them one at a time, so its parts are raised
// together.
constexpr std::uint32_t kSingleElements[] = {thv::kElementFire, thv::kElementWater, thv::kElementWind,
                                             thv::kElementSoil, thv::kElementLight, thv::kElementDark};

// Each ailment goes through four rounds: its mask bit open, that bit shut, its own elements at
// resistance 100, and the other elements at 100 instead.
TEST_F(CombatTest, EachAilmentBitMakesItsStateBehindItsMaskAndItsResistance)
{
    struct Case {
        const char* name;
        std::uint32_t attribute;
        // Not always the attribute itself: the countdown is let in by kAttrInstantDeath.
        std::uint32_t effectBit;
        std::uint32_t resistance; // the element whose resistance of 100 keeps it out; 0: none
        // The state that results can differ from the attribute: the mob-core death bit ends up as
        // kAbnormalDelayedDeath.
        std::uint32_t kind;
        std::uint8_t reaction; // the hit's own flinch (8) when the state starts as the hit lands
    } cases[] = {
        {"burn", thv::kAbnormalBurn, thv::kAbnormalBurn, thv::kElementFire, thv::kAbnormalBurn, 8},
        {"poison", thv::kAbnormalPoison, thv::kAbnormalPoison, thv::kElementDark, thv::kAbnormalPoison, 8},
        {"countdown", thv::kAbnormalCountdown, thv::kAttrInstantDeath, 0, thv::kAbnormalCountdown, 8},
        {"freeze", thv::kAbnormalFreeze, thv::kAbnormalFreeze, thv::kElementIce, thv::kAbnormalFreeze,
         thv::kReactFreeze},
        {"shock", thv::kAbnormalShock, thv::kAbnormalShock, thv::kElementThunder, thv::kAbnormalShock,
         thv::kReactShock},
        {"stop", thv::kAbnormalStop, thv::kAbnormalStop, 0, thv::kAbnormalStop, thv::kReactStop},
        {"stone", thv::kAbnormalStone, thv::kAbnormalStone, thv::kElementSand, thv::kAbnormalStone,
         thv::kReactStone},
        {"delayed death", thv::kAbnormalDelayedDeath, thv::kAbnormalDelayedDeath, thv::kElementLight,
         thv::kAbnormalDelayedDeath, thv::kReactHeld},
        {"mob-core death", thv::kAbnormalMobCoreDeath, thv::kAbnormalMobCoreDeath, 0, thv::kAbnormalDelayedDeath,
         thv::kReactHeld},
    };
    enum class Round { Admitted, MaskClosed, Resisted, OthersResisted };
    for (const Case& c : cases) {
        for (Round round : {Round::Admitted, Round::MaskClosed, Round::Resisted, Round::OthersResisted}) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(static_cast<int>(round)));
            // A fresh victim for each round, so no ailment, reaction or lost HP carries over from
            // the one before.
            scene.RemoveEntity(victim->GetId());
            victim = Add(D3DXVECTOR3(0, 0, 0), 1);
            Handler().SetBehaviorFlags(thv::kDmgMayFlinch);
            // MaskClosed opens all bits except the tested one, so a handler that looked at a wrong
            // bit would still let the ailment in and fail the round.
            Handler().effectMask = round == Round::MaskClosed ? ~c.effectBit : c.effectBit;
            for (std::uint32_t element : kSingleElements) {
                const bool inMask = (c.resistance & element) != 0;
                // For burn, Resisted sets fire to 100 and the rest to 0; OthersResisted does the
                // reverse. With no resisting element, Resisted raises nothing and OthersResisted
                // raises all six.
                const bool resisted = round == Round::Resisted ? inMask : round == Round::OthersResisted && !inMask;
                victim->GetParamBlock().GetSlot(element).base = resisted ? 100 : 0;
            }
            thv::CAttackDefinition& d = Def(8);
            d.hitFlags = c.attribute;
            // At 100 the outcome hangs on mask and resistance, not on a lucky roll.
            d.SetEffectChance(100.0f);
            Pass({Hit(d)});
            // A row with resistance 0 has nothing to raise in the Resisted round, so its state
            // must still appear.
            const bool made = round == Round::Admitted || round == Round::OthersResisted ||
                              (round == Round::Resisted && c.resistance == 0);
            EXPECT_EQ(Handler().GetAbnormalKind(), made ? c.kind : 0u);
            if (made) {
                EXPECT_EQ(Handler().reactionState, c.reaction);
            }
        }
    }
}

} // namespace
