// The act library's nodes that only the player's character answers: the item in use, equipment
// repair, the teleport portal and the charge countdown; other characters do nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/roster_entry.h"
#include "game/world/action/acml.h"
#include "game/script/act_nodes_world.h"
#include "game/world/action/act_node.h"
#include "tests/game/world/characters/fighter_harness.h"
#include "tests/game/world/characters/player_harness.h"

namespace {

// Scripts are wrapped in an action placed one unit above the performer and performed on the hero's
// character, after which the hero's own state is read: equipment charge, teleport point, decoy and
// countdown. A test enters the scene first, since Perform needs the character that Enter returns.
// Perform adds the clones and updates once, so the effects checked here happen in the first
// update. The height of 1 in the results comes from the offset in this document.
std::string Doc(const std::string& script)
{
    return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n<action ref=\"-2\" pos=\"0,1,0\">" + script +
           "</action>\n</acml>\n";
}

class ActPlayer : public playertest::PlayerTest {
protected:
    void Perform(thv::CCharacter& c, const std::string& script)
    {
        // The document is kept until the test ends, so the clones made from it do not outlive it.
        acml_.push_back(std::make_unique<thv::CAcml>(Doc(script)));
        c.GetActionList().AddClones(acml_.back()->GetActNodes(), {},
                                    thv::ActionVariablesRef(new thv::CActionVariables()), {});
        c.GetActionList().Update();
    }
    std::vector<std::unique_ptr<thv::CAcml>> acml_;
};

TEST_F(ActPlayer, RepairEquipRestoresFullyOrByItsAmount)
{
    auto armor = playertest::MakeEquipment(20, 10, 50);
    thv::CPlayerChar& pc = Enter();
    hero->Equip(armor->item, 30);
    struct Case {
        const char* script;
        std::uint16_t before;
        std::uint16_t after;
    };
    // Without an amount the charge goes to its maximum of 50. With 5, 10 becomes 15, and 48 stops
    // at 50 instead of reaching 53. Nothing is worn as 'glove', so the armor keeps its 10.
    for (const Case c : {Case{"act.repairequip('armor')", 10, 50}, Case{"act.repairequip('armor', 5)", 10, 15},
                         Case{"act.repairequip('armor', 5)", 48, 50}, Case{"act.repairequip('glove')", 10, 10}}) {
        armor->Charge().Set(c.before, 50);
        Perform(pc, c.script);
        EXPECT_EQ(armor->Charge().GetCurrent(), c.after) << c.script << " from " << c.before;
    }
}

TEST_F(ActPlayer, ATeleportPortalReplacesTheHerosEarlierOne)
{
    thv::CPlayerChar& pc = Enter();
    Perform(pc, "act.tp()");
    thv::CTeleportPoint first;
    ASSERT_TRUE(hero->GetTeleportPoint(first));
    EXPECT_NEAR(first.position.y, 1.0f, 1e-4f);
    // Moving five units along x lets the second point be told from the first.
    pc.Place(D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(0, 0, 1));
    Perform(pc, "act.tp()");
    thv::CTeleportPoint second;
    ASSERT_TRUE(hero->GetTeleportPoint(second));
    EXPECT_NEAR(second.position.x, 5.0f, 1e-4f);
}

TEST_F(ActPlayer, SummonPlacesTheHerosDecoyAndLinksIt)
{
    thv::CPlayerChar& pc = Enter();
    fightertest::TestFighter* made = nullptr;
    // The maker is global, so the earlier one is put back when the test leaves, also when an
    // ASSERT returns early. It is declared after made and so destroyed before it, and the lambda's
    // reference does not outlast its target.
    struct Restore {
        thv::PartnerCharacterMaker before = thv::PartnerMaker();
        ~Restore() { thv::PartnerMaker() = before; }
    } restore;
    thv::PartnerMaker() = [&made](thv::CPlayer&, thv::CRosterEntry&, std::uint8_t) {
        made = new fightertest::TestFighter(1);
        fightertest::Rig(*made, {"stand"});
        // The returned reference takes over the new fighter; made merely observes it.
        return bren::ref_object<thv::CCharacter>(made);
    };
    const std::size_t before = scene.GetEntities().size();
    Perform(pc, "act.summon('a', 'b', 'c', 'd')");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(scene.GetEntities().size(), before + 1);
    EXPECT_EQ(made->GetScene(), &scene);
    // The position lies one radius above the lowest point, so the radius is taken off before
    // comparing with the placement's height.
    EXPECT_NEAR(made->GetPosition().y - made->GetRadius(), 1.0f, 1e-3f) << "at the placement";
    EXPECT_EQ(made->GetLeader().get(), static_cast<thv::CWorldObject*>(&pc));
    EXPECT_EQ(thv::GetLinkedCharacter(*made), &pc);
}

TEST_F(ActPlayer, RecoverChargeShortensTheHerosCountdown)
{
    thv::CPlayerChar& pc = Enter();
    thv::CCountdown& countdown = pc.GetCountdown();
    countdown.Start(120);
    // Ticking first tells a share of the whole from a share of the rest: 120 - 20 = 100 are left,
    // and half of 120 taken off gives 40, where half of the rest would leave 50.
    for (int i = 0; i < 20; ++i)
        countdown.Tick();
    Perform(pc, "act.recovercharge(0.5)");
    EXPECT_EQ(countdown.GetRemaining(), 40);
}

} // namespace
