/*
 * Checks the pause menu page that lists the hero's partners and opens an AI editor for the chosen
 * one. The fixture opens the menu directly at this page and reads its rows, while the inherited
 * steps feed pad words and record sounds. The tests follow the path from partner entries to rows,
 * then from confirm to either a refusal or the editor. While the editor is open, the page and the
 * menu's info line are faded out. When it ends, the partner's brain is rebuilt and page and menu
 * close in turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/item/core_panels.h"
#include "game/player/roster_entry.h"
#include "game/ui/menus/ai_edit_page.h"
#include "game/world/characters/character.h"
#include "tests/game/ui/menus/pause_fixture.h"

namespace {

// Starts each test with hero 2, Mira, among the player's heroes and walking as a partner. Tests
// that need other partners change the game mode or the partner list before calling OpenPage.
class AiEditPageTest : public menutest::PauseMenuTest {
protected:
    void SetUp() override
    {
        PauseMenuTest::SetUp();
        // Free play: Mira (a hero and event member) and a slime walk with the sample hero.
        Player().SetGameMode(2);
        // The sample user may already have hero 2, so she is added just when missing.
        if (Player().FindHero(2).empty()) {
            ASSERT_TRUE(Player().AddHero(bren::ref_object<thv::CHero>(new thv::CHero(Player(), 2))));
        }
    }
    thv::CAiEditPage& OpenPage()
    {
        // Opening at a page number skips the entry list. The cast to a reference throws if the
        // menu shows another kind of page.
        Open(thv::kPauseAiEdit);
        return dynamic_cast<thv::CAiEditPage&>(*pause->GetCurrentPage());
    }
    // Gives each row as name=id, so one comparison covers the text, the hero number and the order.
    static std::vector<std::string> Rows(thv::CAiEditPage& page)
    {
        std::vector<std::string> rows;
        for (std::int32_t i = 0; i < page.GetList().GetCount(); ++i)
            rows.push_back(dynamic_cast<thv::CAiEditRow&>(*page.GetList().GetItem(i)).GetText().GetText() + "=" +
                           std::to_string(dynamic_cast<thv::CAiEditRow&>(*page.GetList().GetItem(i)).GetId()));
        return rows;
    }
};

// The added summon has the same hero number as Mira and the other entry is no hero at all. A
// single Mira=2 therefore shows that both were filtered out by their kind.
TEST_F(AiEditPageTest, RowsListOnlyHeroPartnersThatAreNoSummons)
{
    Hero().AddPartner("hero|summon", "2", "", "", thv::ItemRef());
    Hero().AddPartner("mobcore", "1", "", "", thv::ItemRef());
    thv::CAiEditPage& page = OpenPage();
    EXPECT_EQ(Rows(page), (std::vector<std::string>{"Mira=2"}));
    EXPECT_EQ(page.GetHeader().GetText(), thv::LookupText("aiedit_header"));
    // Header over the list, both centred.
    EXPECT_EQ(page.GetList().GetY(), page.GetHeader().GetY() + page.GetHeader().GetHeight() + 4);
    EXPECT_EQ(page.GetHeader().GetX(), (640 - 256) / 2);
    // Header, a gap of 4 and the list are centred as one block on the 640 by 480 screen; with a
    // width of 256 the left edge is at 192.
    EXPECT_EQ(page.GetHeader().GetY(),
              (480 - (page.GetHeader().GetHeight() + page.GetList().GetHeight() + 4)) / 2);
}

TEST_F(AiEditPageTest, WithoutPartnersTheListIsEmptyAndOnlyCancelActs)
{
    Player().SetGameMode(0);
    thv::CAiEditPage& page = OpenPage();
    EXPECT_EQ(page.GetList().GetCount(), 0);
    // The first step reads the buttons as released, so the presses after it count as new.
    Step(0);
    sounds.clear();
    Press(0x2);
    Press(0x8);
    EXPECT_TRUE(sounds.empty());
    // Confirm on the empty list is refused and fades nothing.
    Press(0x10);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({25}));
    // Enough steps for a fade to show: had the refused confirm started one, the alphas would no
    // longer be 255.
    Steps(5);
    EXPECT_EQ(page.GetHeader().GetDrawAlpha(), 255);
    EXPECT_EQ(pause->GetInfoLine().GetDrawAlpha(), 255);
    EXPECT_TRUE(page.IsRunning());
    sounds.clear();
    Press(0x20);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    Steps(6);
    EXPECT_FALSE(page.IsRunning());
}

TEST_F(AiEditPageTest, RowsWithoutAHeroAreRefusedWithNothingFaded)
{
    // A key that is no number, and a number no hero of the user has.
    thv::PartnerSet& partners = Hero().GetPartnerList();
    // The entries are put straight into the list to get keys that are not the number of one of the
    // player's heroes. Both still get a row; self gets the id kNoHero, and 7 is a number that
    // finds no hero.
    partners.clear();
    for (const char* key : {"self", "7"})
        partners.push_back(thv::RosterRef(
            new thv::CRosterEntry(Player(), thv::kRosterHero, key, "", "", thv::ItemRef(), thv::kFullHp)));
    thv::CAiEditPage& page = OpenPage();
    ASSERT_EQ(page.GetList().GetCount(), 2);
    EXPECT_EQ(dynamic_cast<thv::CAiEditRow&>(*page.GetList().GetItem(0)).GetId(), thv::CAiEditRow::kNoHero);
    Step(0);
    for (int row = 0; row < 2; ++row) {
        sounds.clear();
        Press(0x10);
        EXPECT_EQ(sounds, std::vector<std::int32_t>({25})) << row;
        Steps(5);
        EXPECT_EQ(page.GetList().GetDrawAlpha(), 255) << row;
        EXPECT_EQ(pause->GetInfoLine().GetDrawAlpha(), 255) << row;
        EXPECT_TRUE(page.GetEditor().empty());
        // Moves to the next row. The cursor sound this makes is cleared at the start of the next
        // pass.
        Press(0x2);
    }
}

TEST_F(AiEditPageTest, TheEditorOpensOverTheFadedPageAndItsEndRebuildsThePartnersBrain)
{
    const thv::RosterRef mira = Hero().GetPartnerList().front();
    // Holding a reference keeps the partner's character alive through the rebuild, so its brain
    // can be asked for again at the end.
    const bren::ref_object<thv::CCharacter> partner = mira->GetCharacter();
    ASSERT_FALSE(partner.empty());
    // Kept as an address to compare with, as the rebuild puts another brain in its place.
    const thv::CAiBrain* before = &partner->GetBrain();

    thv::CAiEditPage& page = OpenPage();
    Step(0);
    sounds.clear();
    Press(0x10);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({2}));
    ASSERT_FALSE(page.GetEditor().empty());
    EXPECT_EQ(page.GetEntry().get(), mira.get());
    // The same object is expected, not an equal copy: the editor works on the very definition the
    // hero hands out for its partner AI.
    EXPECT_EQ(page.GetEditor()->GetDefinition().get(), Player().FindHero(2)->BuildPartnerAi().get());
    // The editor's three pages in order: stats, equipment, summary.
    const std::vector<thv::InfoPanelRef>& lines = page.GetEditor()->GetPages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(dynamic_cast<thv::CPartnerStatsInfoLine*>(lines[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<thv::CHeroEquipmentPanel*>(lines[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<thv::CTextColumnsPanel*>(lines[2].get()), nullptr);
    Steps(5);
    EXPECT_EQ(page.GetHeader().GetDrawAlpha(), 0);
    EXPECT_EQ(page.GetList().GetDrawAlpha(), 0);
    EXPECT_EQ(pause->GetInfoLine().GetDrawAlpha(), 0);
    // Left without a change: the brain is rebuilt all the same, the info line comes back and the
    // page closes by itself.
    Press(0x20);
    // The entry is cleared once the editor has closed. The limit of 60 steps lets the test fail
    // instead of hanging if that never happens.
    for (int i = 0; i < 60 && !page.GetEntry().empty(); ++i)
        Step(0); // the editor's closing fade
    EXPECT_NE(&partner->GetBrain(), before);
    EXPECT_TRUE(page.GetEntry().empty());
    // The fade back has just begun, so its target is checked and not the alpha reached so far.
    EXPECT_EQ(pause->GetInfoLine().GetFade().target, 255);
    Steps(5);
    EXPECT_FALSE(page.IsRunning());
    EXPECT_TRUE(pause->IsClosing()) << "opened at the page, the menu closes with it";
}

} // namespace
