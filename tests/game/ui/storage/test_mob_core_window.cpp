// The mob-core editor: the list of the hero's cores, their rows, the key dialog and the hosted
// AI editor.
#include "tests/game/ui/storage/storage_fixture.h"

#include <algorithm>

#include "framework/core/text.h"
#include "game/app/compressed_text.h"
#include "game/ui/storage/mob_core_window.h"

namespace {

using storagetest::StorageTest;
using thv::CMobCoreEditWindow;
using thv::CMobCoreItem;

constexpr std::uint32_t kDown = 0x2;
constexpr std::uint32_t kConfirm = 0x10;
constexpr std::uint32_t kCancel = 0x20;
constexpr std::uint32_t kThird = 0x40;

// The sample's wisp, whose acts 0 and 2 the cores grant, and its slime.
constexpr std::uint32_t kWisp = thv::kMobCoreIdBase + 25;
constexpr std::uint32_t kSlime = thv::kMobCoreIdBase + 1;
// The golem has no AI file of its own: its core carries no rules.
constexpr std::uint32_t kGolem = thv::kMobCoreIdBase + 2;

// Builds a small rule document with one scheme and encodes it in the compressed text form in which
// a core carries its rules. Tests pass it to Core to get a core that counts as having rules.
std::string Rules()
{
    const std::string rules = "<?xml version=\"1.0\"?><aiml><scheme index=\"4\"><if type=\"status\" op=\"less\" "
                              "target=\"enemy\" param=\"hp,100\"/><do type=\"basic\" param=\"act2\"/></scheme></aiml>";
    return thv::EncodeCompressedText(rules.data(), static_cast<std::int32_t>(rules.size()), -1);
}

// All cores of these tests differ just in id, key and rules. Leaving out the last argument gives a
// core without a rule text of its own.
thv::ItemRef Core(std::uint32_t id, const std::string& key, const std::string& ai = std::string())
{
    return thv::MakeMobCore(id, key, 0, 0, 12, "0:2", ai, "", "");
}

class MobCoreTest : public StorageTest {
protected:
    // Opens the window without a script and keeps a reference in made, which Row reads. Cores have
    // to be in the containers before this call, since the tests do not rebuild the list.
    CMobCoreEditWindow& OpenEditor()
    {
        made = CMobCoreEditWindow::Create(player);
        return Open(made);
    }
    // Refreshes the row at once, so its text and colour can be read without running frames. A test
    // that checks when a row updates by itself must not go through here.
    CMobCoreItem& Row(std::int32_t i)
    {
        auto* row = dynamic_cast<CMobCoreItem*>(made->GetList().GetItem(i).pointer());
        EXPECT_NE(row, nullptr);
        row->Refresh();
        return *row;
    }
    // Item references give const access, while the core's accessors are called on a mutable
    // object, hence the cast. The dynamic cast to a reference throws if the item is not a core.
    thv::CMobCore& CoreOf(const thv::ItemRef& item) { return dynamic_cast<thv::CMobCore&>(const_cast<thv::CItem&>(*item)); }

    bren::ref_object<CMobCoreEditWindow> made;
};

TEST_F(MobCoreTest, ListsBagThenDepotCoresStablySortedWithoutNamedDepots)
{
    const thv::ItemRef bagWisp = Core(kWisp, "first");
    const thv::ItemRef bagSlime = Core(kSlime, "");
    const thv::ItemRef depotWisp = Core(kWisp, "second");
    ASSERT_TRUE(Hero().GetContainer(thv::kContainerItem).Add(bagWisp));
    InBag(1); // not a core
    ASSERT_TRUE(Hero().GetContainer(thv::kContainerItem).Add(bagSlime));
    ASSERT_TRUE(Hero().GetContainer(thv::kContainerDepot).Add(depotWisp));
    // A core in a named depot must not be listed: four cores exist at this point, but the count
    // below is 3.
    ASSERT_TRUE(player.GetItemStore("guild", true)->Add(Core(kWisp, "named")));

    ASSERT_EQ(Run("id = player.openeditmobcore(g_player)"), 0) << Global("id");
    // The script has created this window, so the fixture takes it over from the HUD instead of
    // calling OpenEditor.
    made = bren::ref_object<CMobCoreEditWindow>(
        dynamic_cast<CMobCoreEditWindow*>(Hud().GetCurrentWindow().get()), false);
    ASSERT_FALSE(made.empty());
    thv::CGuiListView& list = made->GetList();
    ASSERT_EQ(list.GetCount(), 3);
    // Put together in bag, then depot order before the sort. The stable sort keeps that order
    // between rows with equal keys, which is what the two wisps are here for.
    std::vector<const thv::CItem*> expected = {bagWisp.get(), bagSlime.get(), depotWisp.get()};
    std::stable_sort(expected.begin(), expected.end(),
                     [](const thv::CItem* a, const thv::CItem* b) { return a->GetSortKey() < b->GetSortKey(); });
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetEntry(i).get(), expected[static_cast<std::size_t>(i)]) << i;
    // The page arrows are active because there is a core to describe. With an empty list they are
    // not, as a later test checks.
    EXPECT_TRUE(made->GetPageArrows().IsActive());
}

TEST_F(MobCoreTest, RowsShowTheKeyAndTurnLightBlueWithRules)
{
    const thv::ItemRef keyed = Core(kWisp, "Scout", Rules());
    const thv::ItemRef plain = Core(kGolem, "");
    Hero().GetContainer(thv::kContainerItem).Add(keyed);
    Hero().GetContainer(thv::kContainerItem).Add(plain);
    OpenEditor();
    // The golem sorts first.
    CMobCoreItem& first = Row(1);
    // The name is padded to 20 characters so that the keys line up in a column. A core without a
    // key shows its bare name, with no padding after it.
    EXPECT_EQ(first.GetText().GetText(), bren::FormatString("%-20s%s", keyed->GetName().c_str(), "Scout"));
    EXPECT_EQ(first.GetTextColour(), CMobCoreItem::kWithRules);
    CMobCoreItem& second = Row(0);
    EXPECT_EQ(second.GetText().GetText(), plain->GetName());
    EXPECT_EQ(second.GetTextColour(), CMobCoreItem::kWhite);

    // A selecting window lists only the cores with rules it accepts.
    thv::CGuiListView view(CMobCoreItem::Create(&player), false, false, 0, 0, 256, 256);
    // This test accepts everything, yet one core is listed: the golem is dropped for having no
    // rules before the caller's choice can matter.
    const thv::MobCoreTest all = [](const thv::ItemRef&) { return true; };
    thv::BuildMobCoreList(player, view, &all);
    ASSERT_EQ(view.GetCount(), 1);
    EXPECT_EQ(view.GetEntry(0).get(), keyed.get());
    const thv::MobCoreTest none = [](const thv::ItemRef&) { return false; };
    // The same view is filled again, so an empty result also shows that each build replaces the
    // rows and does not add to them.
    thv::BuildMobCoreList(player, view, &none);
    EXPECT_TRUE(view.IsEmpty());
}

TEST_F(MobCoreTest, AgreeChangesTheKeyAndCancelKeepsIt)
{
    const thv::ItemRef core = Core(kWisp, "old");
    Hero().GetContainer(thv::kContainerItem).Add(core);
    CMobCoreEditWindow& w = OpenEditor();
    EXPECT_EQ(w.GetKeyBox().GetEditWindow().GetMaxLength(), 12);

    // cancel button, then the cancel bit: the key stays.
    for (const std::vector<std::uint32_t>& leave :
         {std::vector<std::uint32_t>{kDown, kDown, kConfirm}, std::vector<std::uint32_t>{kCancel}}) {
        Tap(kThird);
        ASSERT_TRUE(w.IsState(&CMobCoreEditWindow::OnKeyDialog));
        // In the second round this also proves that the text typed in the first was thrown away:
        // the box is filled from the core each time it opens.
        EXPECT_EQ(w.GetKeyBox().GetEditWindow().GetBuffer().GetText(), "old");
        EXPECT_TRUE(w.GetKeyBox().IsActive());
        EXPECT_FALSE(w.GetList().IsActive());
        w.GetKeyBox().GetEditWindow().SetText("typed");
        sounds.clear();
        for (std::uint32_t word : leave)
            Tap(word);
        // Moving between the buttons may make sounds of its own, so just the last one is compared.
        EXPECT_EQ(Sounds().back(), 3);
        EXPECT_EQ(CoreOf(core).GetKey(), "old");
        EXPECT_TRUE(w.IsState(&CMobCoreEditWindow::OnList));
        EXPECT_TRUE(w.GetList().IsActive());
    }

    Tap(kThird);
    w.GetKeyBox().GetEditWindow().SetText("Guard");
    Tap(kDown);
    EXPECT_TRUE(w.GetAgree().IsActive());
    sounds.clear();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(CoreOf(core).GetKey(), "Guard");
    // After agreeing, none of the dialog's three widgets may keep the focus, or it would compete
    // with the list for the pad.
    EXPECT_FALSE(w.GetKeyBox().IsActive() || w.GetAgree().IsActive() || w.GetCancel().IsActive());
    // The row follows within eleven frames.
    Frames(11);
    // Row() is avoided on purpose: its Refresh would update the text at once and hide whether the
    // window does it within the frames above.
    auto* row = dynamic_cast<CMobCoreItem*>(w.GetList().GetItem(0).pointer());
    EXPECT_EQ(row->GetText().GetText(), bren::FormatString("%-20s%s", core->GetName().c_str(), "Guard"));
}

TEST_F(MobCoreTest, TheHostedEditorRunsAndItsClosingPressIsSwallowed)
{
    const thv::ItemRef core = Core(kWisp, "");
    Hero().GetContainer(thv::kContainerItem).Add(core);
    CMobCoreEditWindow& w = OpenEditor();
    Tap(kConfirm);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2}));
    ASSERT_FALSE(w.GetAiEditor().empty());
    EXPECT_TRUE(w.IsState(&CMobCoreEditWindow::OnAiEditor));
    // The pointers are compared because the editor has to change the core's rules in place. With a
    // copy, the edits would be lost when the editor closes.
    EXPECT_EQ(w.GetAiEditor()->GetDefinition().get(), CoreOf(core).GetAiDefinition().get())
        << "the editor works on the core's own definition";
    // A second reference, so that the editor can be asked for its state independently of the
    // window's own reference, which is empty once the editor has closed.
    const bren::ref_object<thv::CAiEditWindow> editor = w.GetAiEditor();
    Frames(3);
    EXPECT_TRUE(editor->IsState(&thv::CAiEditWindow::OnRuleList));
    // The cancel that closes the editor, held on, does not close the window.
    Frames(7, kCancel);
    EXPECT_TRUE(w.GetAiEditor().empty());
    EXPECT_TRUE(w.IsState(&CMobCoreEditWindow::OnList));
    EXPECT_FALSE(w.IsFinished());
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{3})) << "the editor's own closing sound only";
    // A frame with the pad released ends the held press. Only then does the next tap count as a
    // new cancel for the window.
    Frame(0);
    Tap(kCancel);
    Frames(6);
    EXPECT_TRUE(w.IsFinished());
}

TEST_F(MobCoreTest, AnEmptyListRefusesAndCancelCloses)
{
    CMobCoreEditWindow& w = OpenEditor();
    EXPECT_TRUE(w.GetList().IsEmpty());
    EXPECT_FALSE(w.GetPageArrows().IsActive());
    Tap(kConfirm);
    Tap(kThird);
    // Confirm would open the AI editor and the third button the key dialog. Without a core both
    // are refused with sound 25 and the state does not change.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{25, 25}));
    EXPECT_TRUE(w.IsState(&CMobCoreEditWindow::OnList));
    Tap(kCancel);
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{3}));
    Frames(6);
    EXPECT_TRUE(w.IsFinished());
}

// The editor keeps its page index while the cursor moves: a row with fewer pages shows its last
// one and leaves the index for the next row (the shop's pager sets the index back to 0 there).
TEST_F(MobCoreTest, TheKeptPageShowsARowsLastPageWhenItIsPastIt)
{
    thv::CItemSlotRow sword(&player, Make(3001));
    thv::CItemSlotRow herb(&player, Make(1));
    // The case needs a row with at least three pages and one with a single page. If the sample
    // items change, these checks stop the test before its numbers lose their meaning.
    ASSERT_GT(sword.GetDetailPageCount(), 2);
    ASSERT_EQ(herb.GetDetailPageCount(), 1);
    thv::CGuiPageArrows arrows(0, 0, 476, "wnd00");
    thv::CGuiLabel box(82, 396, 476, 84, "", "large", "wnd00");
    thv::CDescriptionPager kept;
    // Each turn with 0x400 moves one page on, so two of them reach index 2, the sword's third
    // page.
    kept.Turn(0x400, sword.GetDetailPageCount(), arrows);
    kept.Turn(0x400, sword.GetDetailPageCount(), arrows);
    ASSERT_EQ(kept.GetPage(), 2);
    // The herb has one page, so index 2 is shown as page 0, while the stored index remains 2 for
    // the sword.
    EXPECT_EQ(kept.ShownPage(&herb), 0);
    kept.DrawKeepingIndex(&herb, box);
    EXPECT_EQ(kept.GetPage(), 2);
    EXPECT_EQ(kept.ShownPage(&sword), 2);
    // Worked on as a copy, so that the resetting draw does not disturb the pager checked above.
    thv::CDescriptionPager reset = kept;
    reset.Draw(&herb, box);
    EXPECT_EQ(reset.GetPage(), 0);

    // In the editor every core has its two pages; the index turned to the second holds through a
    // cursor move and a drawn frame.
    Hero().GetContainer(thv::kContainerItem).Add(Core(kWisp, "Scout", Rules()));
    Hero().GetContainer(thv::kContainerItem).Add(Core(kGolem, ""));
    CMobCoreEditWindow& w = OpenEditor();
    Tap(0x400);
    ASSERT_EQ(w.GetPage(), 1);
    Tap(kDown);
    Frame(0);
    EXPECT_EQ(w.GetPage(), 1);
    // With two pages on every core, index 1 is the last valid one. The shown page and the kept
    // index therefore agree.
    EXPECT_EQ(w.GetShownPage(), 1);
}

} // namespace
