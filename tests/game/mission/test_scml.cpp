/*
 * Checks how a chapter file is read, ordered, filtered and resumed, and how a chapter's end script
 * is run. Each test builds XML text with the helpers below, hands it to the fixture's File under a
 * name, and then lets CScml or RunChapterEndScript load it by that name. The active hero's
 * variable "scChapterIndex" links the parts: it picks the chapter that AddResumeEntry repeats and
 * the one whose end script runs. FilterByPrecondition and AddResumeEntry change the loaded list in
 * place, so the tests load a new CScml for each case.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "game/mission/scml.h"
#include "game/player/player.h"
#include "tests/game/mission/mission_fixture.h"

namespace {

using thv::CScml;

// Derives both pictures from the name: "Storm" gives "Storm.tml" and "Stormtn.tml". The name and
// inner text go in unescaped, so inner can carry child elements, but a name must not contain XML
// special characters.
std::string Chapter(int index, const std::string& name, const std::string& inner = "")
{
    return "<chapter index=\"" + std::to_string(index) + "\" name=\"" + name + "\" img=\"" + name +
           ".tml\" thumbnail=\"" + name + "tn.tml\">" + inner + "</chapter>";
}

// Supplies the name and hero attributes the root must have, so the tests for missing ones write
// their roots by hand.
std::string Scml(const std::string& body) { return "<?xml version=\"1.0\"?>\n<scml name=\"story\" hero=\"1\">" + body + "</scml>"; }

class ScmlTest : public missiontest::MissionTest {
protected:
    // Joins "name=index" pairs in list order, so one comparison checks order, membership and index
    // together.
    std::string Names(const CScml& scml)
    {
        std::string names;
        for (const thv::ChapterRef& c : scml)
            names += (names.empty() ? "" : " ") + c->name + "=" + std::to_string(c->index);
        return names;
    }
    void SetUp() override
    {
        MissionTest::SetUp();
        // Scenario variables live with the active hero.
        // Selecting a hero makes its character, which reads the seat's input device.
        player.SetUpSeat(-1);
        // The hero must be added under id 1 before SelectHero(1) can pick it. A failed assertion
        // here makes the framework skip the test body.
        ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 1))));
        ASSERT_TRUE(player.SelectHero(1));
    }
    thv::CPlayer player;
};

TEST_F(ScmlTest, ChaptersAreOrderedByIndexKeepingTheFileOrderOfEqualOnes)
{
    // The file order is 3, 1, 2, 2, so c has to move from first to last, while b1 and b2 share an
    // index and keep their places only if the sort is stable.
    File("story.scml", Scml("<plot>before any chapter</plot><start>g_lost = 1</start>" +
                            Chapter(3, "c", "<plot>Third.</plot>") + Chapter(1, "a") + Chapter(2, "b1") +
                            Chapter(2, "b2", "<state>return 'new'</state><start>g_s = 1</start>"
                                              "<end>g_e = 1</end><precondition>return true</precondition>"
                                              "<plot>one</plot><plot>two</plot><other>x</other>")));
    const CScml scml("story.scml");
    EXPECT_EQ(Names(scml), "a=1 b1=2 b2=2 c=3");
    const thv::ChapterRef b2 = scml.GetChapters()[2];
    EXPECT_EQ(b2->img, "b2.tml");
    EXPECT_EQ(b2->thumbnail, "b2tn.tml");
    EXPECT_EQ(b2->state.GetText(), "return 'new'");
    EXPECT_EQ(b2->start.GetText(), "g_s = 1");
    EXPECT_EQ(b2->end.GetText(), "g_e = 1");
    EXPECT_EQ(b2->precondition.GetText(), "return true");
    EXPECT_EQ(b2->plot, "two"); // a repeated text replaces the earlier one
    EXPECT_EQ(scml.GetChapters()[3]->plot, "Third.");
    // Texts before the first chapter belong to none.
    EXPECT_TRUE(scml.GetChapters()[0]->plot.empty());
    EXPECT_TRUE(scml.GetChapters()[0]->start.IsEmpty());
    // When two chapters share an index, the first in sorted order is found: b1, not b2.
    EXPECT_EQ(scml.FindChapter(2).get(), scml.GetChapters()[1].get());
    EXPECT_TRUE(scml.FindChapter(7).empty());
}

TEST_F(ScmlTest, PreconditionsFilterAndTheResumeEntryLeads)
{
    File("story.scml", Scml(Chapter(3, "Ashes", "<precondition>return false</precondition>") +
                            Chapter(1, "Dawn", "<precondition>return true</precondition>") +
                            Chapter(2, "Storm", "<state>return 'clear'</state><start>g_s = 1</start><end>g_e = 2</end>"
                                                 "<plot>The storm.</plot>")));
    {
        CScml scml("story.scml");
        scml.FilterByPrecondition(player);
        // Ashes goes because its precondition returns false. Storm has none, and a chapter without
        // one stays.
        EXPECT_EQ(Names(scml), "Dawn=1 Storm=2");
        EXPECT_FALSE(scml.AddResumeEntry(player)); // "scChapterIndex" unset
        EXPECT_EQ(Names(scml), "Dawn=1 Storm=2");
    }
    player.GetVariable("scChapterIndex").SetInt(2);
    {
        CScml scml("story.scml");
        scml.FilterByPrecondition(player);
        ASSERT_TRUE(scml.AddResumeEntry(player));
        // The resume entry is an extra one in front, with index -1; Storm itself keeps its place
        // in the list.
        EXPECT_EQ(Names(scml), "Continue: Storm=-1 Dawn=1 Storm=2");
        const thv::CChapter& resume = *scml.GetChapters()[0];
        EXPECT_EQ(resume.img, "Storm.tml");
        EXPECT_EQ(resume.thumbnail, "Stormtn.tml");
        EXPECT_EQ(resume.end.GetText(), "g_e = 2");
        EXPECT_EQ(resume.plot, "The storm.");
        // Storm has a start and a state script, but the resume entry takes over neither, only the
        // pictures, the end script and the plot.
        EXPECT_TRUE(resume.start.IsEmpty());
        EXPECT_TRUE(resume.state.IsEmpty());
        EXPECT_TRUE(resume.precondition.IsEmpty());
    }
    // An index no listed chapter has (here one its precondition removed) adds nothing.
    for (int index : {3, 9}) {
        player.GetVariable("scChapterIndex").SetInt(index);
        CScml scml("story.scml");
        scml.FilterByPrecondition(player);
        EXPECT_FALSE(scml.AddResumeEntry(player)) << index;
    }
}

TEST_F(ScmlTest, TheEndScriptOfThePlayersChapter)
{
    // Only Dawn has an end script, so the result depends on "scChapterIndex" alone.
    File("story.scml", Scml(Chapter(1, "Dawn", "<end>var.set('g_ended', 1)</end>") + Chapter(2, "Storm")));
    EXPECT_FALSE(thv::RunChapterEndScript(player, "story.scml")); // no index
    player.GetVariable("scChapterIndex").SetInt(5);
    EXPECT_FALSE(thv::RunChapterEndScript(player, "story.scml")); // no such chapter: nothing
    player.GetVariable("scChapterIndex").SetInt(2);
    EXPECT_FALSE(thv::RunChapterEndScript(player, "story.scml")); // an empty end script
    player.GetVariable("scChapterIndex").SetInt(1);
    EXPECT_TRUE(thv::RunChapterEndScript(player, "story.scml"));
    EXPECT_EQ(player.GetVariable("g_ended").ToText(), "1");
}

TEST_F(ScmlTest, MissingAndBrokenFilesThrowAndKeepNothing)
{
    // A null text means no file is written before loading. The number in brackets in a message is
    // the line of the element that lacks the attribute: the thumbnail case has a line feed before
    // its chapter, hence 2.
    const struct {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"gone.scml", nullptr, "NotFound:gone.scml"},
        {"bad.scml", "<scml name=\"s\" hero=\"1\"><chapter index=\"1\" name=\"a\" img=\"a\" thumbnail=\"t\">",
         "Failed Load:bad.scml"},
        {"bad.scml", "", "Failed Load:bad.scml"},
        {"bad.scml", "<scml hero=\"1\"/>", "NotFound:name(1)"},
        {"bad.scml", "<scml name=\"s\"/>", "NotFound:hero(1)"},
        {"bad.scml", "<scml name=\"s\" hero=\"1\">\n<chapter index=\"1\" name=\"a\" img=\"a\"/></scml>",
         "NotFound:thumbnail(2)"},
        {"bad.scml", "<scml name=\"s\" hero=\"1\"><chapter name=\"a\" img=\"a\" thumbnail=\"t\"/></scml>",
         "NotFound:index(1)"},
    };
    for (const auto& c : cases) {
        if (c.text != nullptr)
            File(c.file, c.text);
        try {
            CScml scml(c.file);
            ADD_FAILURE() << c.file;
        } catch (const bren::Common::CException& e) {
            // Compares only what follows the last "error:" line start; 7 is the length of
            // "\nerror:".
            EXPECT_EQ(e.Text().substr(e.Text().rfind("\nerror:") + 7), c.message);
        }
    }
}

} // namespace
