/*
 * Drives the window shown for a new combo and checks where the combo ends up: in the bag, in the
 * store when the bag is full, or in neither after delete or cancel. OpenOn creates the window and
 * keeps it in made; the tests then type into its boxes or press its buttons through the pad. What
 * is typed reaches the combo's record when a frame runs, so a frame must pass before the record is
 * read.
 */
#include <gtest/gtest.h>

#include "framework/core/text.h"
#include "game/ui/rgcombo/combo_save_window.h"
#include "tests/game/ui/rgcombo/rgcombo_fixture.h"

namespace {

using namespace rgctest;

class ComboSaveTest : public RgcTest {
protected:
    thv::CComboSaveWindow& OpenOn(const thv::ItemRef& item)
    {
        made = thv::CComboSaveWindow::Create(player, item);
        return Open(made);
    }
    // Moves the focus to the save (2) or delete (3) button and presses it.
    void Press(std::int32_t index)
    {
        while (made->GetFocusIndex() < index)
            Tap(kDown);
        Tap(kConfirm);
    }
    bren::ref_object<thv::CComboSaveWindow> made;
};

TEST_F(ComboSaveTest, SavingUntouchedFilesEmptyTextsByBagSpace)
{
    // The free-slot pass must come first, since FillComboBag leaves no room for a second one.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full bag" : "free slot");
        if (full)
            FillComboBag();
        const thv::ItemRef item = Combo(100 + full);
        OpenOn(item);
        // An empty name is shown as the replacement text, while the record itself stays empty, as
        // checked after saving.
        EXPECT_EQ(made->GetNameBox().GetEditWindow().GetBuffer().GetText(), Text("name_empty"));
        Press(2);
        const thv::CComboRecord& r = AsCombo(item).GetComboRecord();
        EXPECT_EQ(r.GetName(), "");
        EXPECT_EQ(r.GetComment(), "");
        EXPECT_EQ(Holds(ComboBag(), item), !full);
        EXPECT_EQ(Holds(Store(), item), full);
        const std::string key = full ? "_rgc_savedB" : "_rgc_savedA";
        ASSERT_FALSE(Notices().empty());
        EXPECT_EQ(Notices().back(), bren::FormatString(Text(key).c_str(), Text("name_empty").c_str()));
        // One 4 for each of the two focus moves, then 42 for the save.
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>({4, 4, 42}));
        Frames(6);
        EXPECT_FALSE(made->IsOpen());
        EXPECT_EQ(made->GetBackdrop().GetFade().current, 0);
    }
}

TEST_F(ComboSaveTest, TheSavedNoticeNeverUsesItsTextAsAFormat)
{
    thv::CStringRecord* record = thv::GetStringTable().Find("_rgc_savedA");
    ASSERT_NE(record, nullptr);
    const std::string kept = record->text;
    record->text = "<%s|%n%d>";
    const thv::ItemRef item = Combo(100);
    OpenOn(item);
    Press(2);
    // Restored before the checks, because a failing ASSERT would leave the test with the table
    // still changed.
    record->text = kept;
    ASSERT_FALSE(Notices().empty());
    EXPECT_EQ(Notices().back(), "<" + Text("name_empty") + "|>");
}

TEST_F(ComboSaveTest, BoxesWriteTheRecordExceptAnUnchangedReplacementText)
{
    const thv::ItemRef item = Combo(5);
    thv::CComboSaveWindow& w = OpenOn(item);
    const thv::CComboRecord& r = AsCombo(item).GetComboRecord();
    // SetText changes the box alone; the frame after it carries the text into the record.
    const auto type = [&](thv::CGuiTextBox& box, const std::string& text) {
        box.GetEditWindow().SetText(text);
        Frame();
    };
    // The order matters: the same text is ignored while the name is empty, but counts as a name
    // once "Rising" has been there.
    type(w.GetNameBox(), Text("name_empty"));
    EXPECT_EQ(r.GetName(), "") << "the replacement text leaves an empty name empty";
    type(w.GetNameBox(), "Rising");
    EXPECT_EQ(r.GetName(), "Rising");
    type(w.GetNameBox(), Text("name_empty"));
    EXPECT_EQ(r.GetName(), Text("name_empty")) << "typed over a name it is a name";
    type(w.GetNameBox(), "");
    EXPECT_EQ(r.GetName(), "");
    type(w.GetCommentBox(), "three hits");
    EXPECT_EQ(r.GetComment(), "three hits");
    type(w.GetCommentBox(), "");
    EXPECT_EQ(r.GetComment(), "");

    EXPECT_EQ(w.GetNameBox().GetEditWindow().GetBuffer().GetMaxLength(), 18);
    EXPECT_EQ(w.GetCommentBox().GetEditWindow().GetBuffer().GetMaxLength(), 256);
}

TEST_F(ComboSaveTest, DeleteAndCancelDiscardOnlyDeleteFadesTheBackdrop)
{
    for (bool viaDelete : {true, false}) {
        SCOPED_TRACE(viaDelete ? "delete" : "cancel");
        const thv::ItemRef item = Combo(7);
        OpenOn(item);
        Frames(4);
        if (viaDelete)
            Press(3);
        else
            Tap(kCancel);
        EXPECT_EQ(Sounds().back(), 3);
        Frames(6);
        EXPECT_FALSE(made->IsOpen());
        EXPECT_FALSE(Holds(ComboBag(), item));
        EXPECT_FALSE(Holds(Store(), item));
        // Cancel leaves the backdrop at 128 for whatever lies beneath, whereas delete takes it
        // down to 0 as saving does.
        EXPECT_EQ(made->GetBackdrop().GetFade().current, viaDelete ? 0 : 128);
    }
}

TEST_F(ComboSaveTest, PageIndexStaysWithinTheRebuiltPages)
{
    thv::CComboSaveWindow& w = OpenOn(Combo(9));
    ASSERT_GT(w.GetDetailPageCount(), 0);
    const std::int32_t count = w.GetDetailPageCount();
    Tap(kPageForward);
    EXPECT_EQ(w.GetDetailPage(), count > 1 ? 1 : 0);
    // Sets an index past the end on purpose. The rename makes the next frame rebuild the pages and
    // pull the index back to the last one: with two pages, 5 becomes 1.
    w.SetDetailPage(count + 3);
    w.GetNameBox().GetEditWindow().SetText("Renamed");
    Frame();
    EXPECT_EQ(w.GetDetailPage(), w.GetDetailPageCount() - 1);
}

} // namespace
