/*
 * Tests a titled text box around an edit window: its layout, how editing starts and ends, what
 * typed bytes do to the text, and the look while editing. CheckEnter or an event switches the
 * editing state, which in turn changes the skin, the state of the input device and the begin and
 * end events counted by the fixture. A box must be active before CheckEnter has an effect.
 * Characters go straight to the edit window, and a line end typed into a one-line box takes effect
 * with the next update event.
 */
#include <gtest/gtest.h>

#include "game/ui/widgets/text_box.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiTextBox;
using thv::CGuiWidget;
using uitest::SpriteRecorder;

// Boxes call it through a plain pointer, so a counter must outlive them; the fixture's members
// outlive the boxes made inside a test.
struct Counter {
    int n = 0;
    void Hit() { ++n; }
};

class TextBoxTest : public uitest::UiTest {
protected:
    // A one-line name box as the user select makes it.
    std::unique_ptr<CGuiTextBox> NameBox(const std::string& title = "Name")
    {
        auto box = std::make_unique<CGuiTextBox>(nullptr, 200, 150, 240, 60, title);
        box->Layout(1, 18, 6, 12);
        box->GetEditWindow().SetMultiLine(false);
        box->GetEditWindow().SetMaxLength(18);
        box->SetInputDevice(&input_);
        // Boxes made in one test share these two counters, so a test with several boxes sees their
        // sum.
        box->AddHandler(CGuiTextBox::EVENT_BEGIN_EDIT, &begun_, &Counter::Hit);
        box->AddHandler(CGuiTextBox::EVENT_END_EDIT, &ended_, &Counter::Hit);
        return box;
    }
    // Sends the text byte by byte, so a two-byte character arrives as two separate calls. Going
    // through unsigned char keeps a byte such as 0x83 from being sign-extended to a huge WPARAM.
    static void Type(CGuiTextBox& box, const std::string& bytes)
    {
        for (unsigned char c : bytes) {
            WPARAM w = c;
            LPARAM l = 0;
            LRESULT r = 0;
            box.GetEditWindow().OnChar(nullptr, 0x0102, w, l, r);
        }
    }
    bool IdleLook(CGuiTextBox& box) const
    {
        // The cast gives null for another kind of layout, which then counts as not idle instead of
        // failing.
        auto* centre = dynamic_cast<const bren::CGuiSkinCenter*>(&box.GetEditWindow().Layout());
        return centre && centre->GetSprite().texture.GetRecord()->name == "wnd04_C.tml";
    }

    uitest::ScriptedInput input_;
    Counter begun_, ended_;
};

TEST_F(TextBoxTest, LayoutSizesTheEditWindowAndTheBox)
{
    auto box = NameBox();
    thv::CGuiEditWindow& edit = box->GetEditWindow();
    EXPECT_EQ(edit.GetContentWidth(), 110);
    EXPECT_EQ(edit.GetHeight(), 22);
    EXPECT_EQ(box->GetContentHeight(), 12 + 34) << "title height + 34";
    EXPECT_TRUE(IdleLook(*box));
    box->SetActive(true);
    // The edit window's position is checked after a draw event, with the box active. With a title
    // 12 high it lies 4 + 12 + 4 = 20 below the content top; without one it lies 8 below.
    box->RaiseEvent(CGuiWidget::EVENT_DRAW);
    EXPECT_EQ(edit.GetY(), box->GetContentY() + 4 + 12 + 4);
    EXPECT_EQ(edit.GetX(), box->GetContentX() + (box->GetContentWidth() - edit.GetWidth()) / 2);

    auto untitled = NameBox("");
    EXPECT_EQ(untitled->GetContentHeight(), 34);
    untitled->RaiseEvent(CGuiWidget::EVENT_DRAW);
    EXPECT_EQ(untitled->GetEditWindow().GetY(), untitled->GetContentY() + 8) << "8 below the content top";
}

// The result is true when editing begins and false both when it ends and when the box is inactive.
// The counters and IsEditing tell those two cases apart.
TEST_F(TextBoxTest, CheckEnterStartsAndEndsEditingOnlyWhileActive)
{
    auto box = NameBox();
    EXPECT_FALSE(box->CheckEnter());
    EXPECT_EQ(begun_.n + ended_.n, 0) << "an inactive box raises nothing";
    box->SetActive(true);
    EXPECT_TRUE(box->CheckEnter());
    EXPECT_EQ(begun_.n, 1);
    EXPECT_TRUE(box->IsEditing());
    EXPECT_FALSE(IdleLook(*box));
    EXPECT_EQ(input_.GetState(), 2u) << "the game's input is off while typing";
    EXPECT_EQ(input_.GetPadWord(0), 0xFFFFu) << "held keys do not count as new presses";
    Type(*box, "Rowan");
    EXPECT_FALSE(box->CheckEnter());
    EXPECT_EQ(ended_.n, 1);
    EXPECT_FALSE(box->IsEditing());
    EXPECT_TRUE(IdleLook(*box));
    // Ending brings the device from 2 back to 7, so the game hears input again.
    EXPECT_EQ(input_.GetState(), 7u);
    EXPECT_EQ(box->GetEditWindow().GetBuffer().GetText(), "Rowan");
}

// The line end itself is not stored and does not end editing at once. The box stays in editing
// until its next update event.
TEST_F(TextBoxTest, EnterInAOneLineBoxEndsEditingOnTheNextUpdate)
{
    for (const char* end : {"\n", "\r"}) {
        auto other = NameBox();
        other->SetActive(true);
        other->CheckEnter();
        Type(*other, std::string("Ab") + end);
        EXPECT_EQ(other->GetEditWindow().GetBuffer().GetText(), "Ab") << "the line end is swallowed";
        other->RaiseEvent(CGuiWidget::EVENT_UPDATE);
        EXPECT_FALSE(other->IsEditing());
    }
    // The boxes in the loop raised the same counters, so they are set back before the exact counts
    // below.
    begun_.n = ended_.n = 0;
    auto box = NameBox();
    box->SetActive(true);
    box->CheckEnter();
    Type(*box, "Ab\r");
    EXPECT_TRUE(box->IsEditing()) << "not at once";
    input_.Frame(0);
    box->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_FALSE(box->IsEditing());
    EXPECT_EQ(ended_.n, 1);
    // A second end in the same frame finds the box idle and only resets the device.
    input_.SetState(0);
    box->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    EXPECT_EQ(input_.GetState(), 7u);
    EXPECT_FALSE(box->IsEditing());
    box->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    // One end came from the update and one from the event raised by hand; the last update adds
    // none.
    EXPECT_EQ(ended_.n, 2) << "no further end";
}

// The update that would end a one-line box leaves this one editing. The text must be longer than
// 2, which shows that something was kept for the break without fixing which bytes store it.
TEST_F(TextBoxTest, AMultiLineBoxKeepsItsLineBreaks)
{
    auto box = NameBox();
    box->GetEditWindow().SetMultiLine(true);
    box->GetEditWindow().SetMaxLength(-1);
    box->SetActive(true);
    box->CheckEnter();
    Type(*box, "a\rb");
    box->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    EXPECT_TRUE(box->IsEditing());
    EXPECT_NE(box->GetEditWindow().GetBuffer().GetText().find('b'), std::string::npos);
    EXPECT_GT(box->GetEditWindow().GetBuffer().GetText().size(), 2u);
}

// Masking affects the draw buffer, not the stored text: four bytes give four stars, and switching
// it off brings the same text back.
TEST_F(TextBoxTest, AMaskedBoxDrawsStarsButKeepsItsText)
{
    auto box = NameBox();
    box->GetEditWindow().SetMasked(true);
    box->SetActive(true);
    box->CheckEnter();
    Type(*box, "ab12");
    EXPECT_EQ(box->GetEditWindow().GetBuffer().GetText(), "ab12");
    EXPECT_EQ(box->GetEditWindow().GetDrawBuffer(), "****");
    box->GetEditWindow().SetMasked(false);
    EXPECT_EQ(box->GetEditWindow().GetDrawBuffer(), "ab12");
}

// Switching the box off ends editing the same way as CheckEnter does: one end event, the idle
// skin, and the device back at 7.
TEST_F(TextBoxTest, DeactivationEndsEditing)
{
    auto box = NameBox();
    box->SetActive(true);
    box->CheckEnter();
    box->SetActive(false);
    EXPECT_FALSE(box->IsEditing());
    EXPECT_TRUE(IdleLook(*box));
    EXPECT_EQ(ended_.n, 1);
    EXPECT_EQ(input_.GetState(), 7u);
}

// With a limit of 4 the first two characters fill the box. The third is dropped as a whole: its
// lead byte must not stay behind as half a character.
TEST_F(TextBoxTest, TheLimitCountsShiftJisBytes)
{
    auto box = NameBox();
    box->GetEditWindow().SetMaxLength(4);
    box->SetActive(true);
    box->CheckEnter();
    Type(*box, "\x83\x8D\x83\x8F\x83\x93"); // three two-byte characters
    EXPECT_EQ(box->GetEditWindow().GetBuffer().GetText(), "\x83\x8D\x83\x8F");
}

TEST_F(TextBoxTest, TheEditingLookWithItsTitleAndText)
{
    auto box = NameBox();
    box->SetActive(true);
    // Jumps to the end of the running fade, so the golden file does not depend on a half-finished
    // alpha.
    box->RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    box->CheckEnter();
    Type(*box, "Ab");
    // The highlight pulses, so the recorded colours belong to exactly this number of updates.
    for (int i = 0; i < 3; ++i)
        box->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    box->RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    bool editFrame = false, pulse = false;
    for (const std::string& l : lines) {
        editFrame = editFrame || l.rfind("tex=wnd05_C.tml", 0) == 0;
        // Looks for an untextured quad with pure blue in a corner colour. The alpha in front of
        // the blue changes with the pulse and is left out of the match.
        pulse = pulse || (l.rfind("tex=- ", 0) == 0 && l.find("col=") != std::string::npos &&
                          l.find("0000FF,") != std::string::npos);
    }
    EXPECT_TRUE(editFrame);
    EXPECT_TRUE(pulse) << "the blue highlight over the active box";
    SpriteRecorder::ExpectGolden("game/ui/widgets", "text_box_editing", lines);
}

} // namespace
