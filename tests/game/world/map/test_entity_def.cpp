// Entity definition files: definitions, scripts and the "#include" and "#mode" directives.
#include <gtest/gtest.h>

#include "framework/io/file_stream.h"
#include "game/resource/media.h"
#include "game/world/map/entity_def.h"
#include "tests/game/world/map/map_test_support.h"

namespace {

using thv::CEntityDefFile;

// Feeds small XML texts to CEntityDefFile and checks the definitions, the scripts and the log that
// come out. A test registers texts under names with File, then Load opens one by name, parses it
// and flattens the definitions into an "id:name" string that a single comparison can check.
// Includes are found by those same names, so the texts must be registered before the load that
// reaches them. Tests that need more than the listing pass in their own CEntityDefFile and query
// it afterwards.
class EntityDefTest : public maptest::MapTest {
protected:
    // Loads the file from the mount list; the ids and names of its definitions in order.
    std::string Load(CEntityDefFile& file, const std::string& name)
    {
        // The stream has to be set first, since Load without one returns false. The name passed to
        // Load is the one GetFileName reports afterwards.
        file.SetStream(thv::OpenResource(name));
        if (!file.Load(name))
            return "failed";
        std::string out;
        // Joined in stored order with duplicates kept, so the string shows position and
        // replacement as well as content. A file without definitions gives an empty string,
        // distinct from "failed".
        for (const auto& def : file.GetDefs())
            out += (out.empty() ? "" : " ") + std::to_string(def->id) + ":" + def->name;
        return out;
    }
    std::string Load(const std::string& name)
    {
        CEntityDefFile file;
        return Load(file, name);
    }
};

TEST_F(EntityDefTest, DirectivesMergeAndReplaceDefinitions)
{
    // Ids 1 and 2 collide with those in the cases below while 4 is new, so one include shows both
    // replacing and appending. The root is <x>, so an included file need not start with <etml>.
    File("inc.etml", "<x><entity id=\"1\" name=\"inc1\"/><entity id=\"2\" name=\"inc2\"/><entity id=\"4\" "
                     "name=\"inc4\"/></x>");
    // With "ow" on, a repeated id replaces the earlier definition in its place. The plain "#mode"
    // in the third case shares id 0 with the "#mode ow" before it, so it replaces that directive
    // and then switches the mode off, which leaves both 1:a and 1:b. An include with "ow" puts
    // inc1 and inc2 where a and b stood and appends 4 at the end. A missing include or an unknown
    // directive stays as a plain definition and does not fail the load.
    const struct {
        const char* body;
        const char* defs;
    } cases[] = {
        {"<entity id=\"1\" name=\"a\"/><entity id=\"1\" name=\"b\"/>", "1:a 1:b"},
        {"<entity id=\"0\" name=\"#mode ow\"/><entity id=\"1\" name=\"a\"/><entity id=\"1\" name=\"b\"/>",
         "0:#mode ow 1:b"},
        {"<entity id=\"0\" name=\"#mode ow\"/><entity id=\"0\" name=\"#mode\"/><entity id=\"1\" name=\"a\"/>"
         "<entity id=\"1\" name=\"b\"/>",
         "0:#mode 1:a 1:b"},
        {"<entity id=\"0\" name=\"#mode off\"/><entity id=\"1\" name=\"a\"/><entity id=\"1\" name=\"b\"/>",
         "0:#mode off 1:a 1:b"},
        {"<entity id=\"1\" name=\"a\"/><entity id=\"9\" name=\"#include inc.etml\"/>",
         "1:a 9:#include inc.etml 1:inc1 2:inc2 4:inc4"},
        {"<entity id=\"1\" name=\"a\"/><entity id=\"2\" name=\"b\"/><entity id=\"9\" name=\"#include 'inc.etml' ow\"/>",
         "1:inc1 2:inc2 9:#include 'inc.etml' ow 4:inc4"},
        {"<entity id=\"9\" name=\"#include missing.etml\"/><entity id=\"3\" name=\"#other\"/>",
         "9:#include missing.etml 3:#other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        File("case.etml", std::string("<etml>") + c.body + "</etml>");
        EXPECT_EQ(Load("case.etml"), c.defs);
    }
}

TEST_F(EntityDefTest, ScriptsTriggersAndVisuals)
{
    File("s.etml", "<etml><entity id=\"5\" name=\"!!door\"><bindscript src=\"bind.lua\">return 1</bindscript>"
                   "<script src=\"run.lua\"/><trigger type=\"0x2\">return 2</trigger><viml src=\"door.viml\"/>"
                   "</entity><entity id=\"6\" name=\"#tag\"><script>return 3</script><viml src=\"no.viml\"/></entity>"
                   "</etml>");
    CEntityDefFile file;
    ASSERT_NE(Load(file, "s.etml"), "failed");
    const thv::EntityDefRef door = file.FindDef(5);
    ASSERT_TRUE(door);
    EXPECT_EQ(door->bindscript.GetText(), "return 1") << "the element's text beats src";
    EXPECT_EQ(door->script.GetText(), "run.lua");
    EXPECT_EQ(door->triggerKind, 2);
    EXPECT_EQ(door->triggerScript.GetText(), "return 2");
    // Still door.viml, so the later viml under #tag did not fall back onto the previous
    // definition.
    EXPECT_EQ(door->visual, "door.viml");
    EXPECT_EQ(file.GetFileName(), "s.etml");
    // The directive's children belong to no definition.
    const thv::EntityDefRef tag = file.FindDef(6);
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->script.IsEmpty());
    EXPECT_TRUE(tag->visual.empty());
    EXPECT_TRUE(file.FindDef(7).empty());
}

TEST_F(EntityDefTest, FailuresResetTheFileAndAreLogged)
{
    // In the third and fourth texts definition 1 is complete before the error, so the empty list
    // checked below shows that a partial result is thrown away. A trigger type that is not a
    // number is reported like a missing one.
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"<etml><entity name=\"a\"/></etml>", "NotFound:id(1)"},
        {"<etml><entity id=\"1\"/></etml>", "NotFound:name(1)"},
        {"<etml><entity id=\"1\" name=\"a\"/><trigger type=\"x\"/></etml>", "NotFound:type(1)"},
        {"<etml><entity id=\"1\" name=\"a\"/><viml/></etml>", "NotFound:src(1)"},
        {"<etml><entity", "Failed Load:case.etml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        File("case.etml", c.text);
        CEntityDefFile file;
        EXPECT_EQ(Load(file, "case.etml"), "failed");
        EXPECT_TRUE(file.GetDefs().empty());
        EXPECT_TRUE(file.GetFileName().empty());
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
    CEntityDefFile none;
    EXPECT_FALSE(none.Load("x.etml"));
}

TEST_F(EntityDefTest, ElementsBeforeTheFirstEntityAreIgnoredAndLogged)
{
    File("early.etml", "<etml><script>return 1</script><viml src=\"v.viml\"/><trigger type=\"1\"/>"
                       "<bindscript src=\"b.lua\"/><entity id=\"1\" name=\"a\"/></etml>");
    CEntityDefFile file;
    EXPECT_EQ(Load(file, "early.etml"), "1:a");
    // What came before the entity is dropped, not held back for the first definition that follows.
    EXPECT_TRUE(file.FindDef(1)->script.IsEmpty());
    EXPECT_NE(Log().find("etml: <viml> before the first <entity> ignored"), std::string::npos) << Log();
    EXPECT_NE(Log().find("etml: <script> before the first <entity> ignored"), std::string::npos) << Log();
}

TEST_F(EntityDefTest, FilesIncludingThemselvesAreRefused)
{
    File("loop.etml", "<etml><entity id=\"1\" name=\"a\"/><entity id=\"2\" name=\"#include loop.etml\"/></etml>");
    // The refused include does not fail the outer load: its directive stays in the list and adds
    // nothing.
    EXPECT_EQ(Load("loop.etml"), "1:a 2:#include loop.etml");
    EXPECT_NE(Log().find("Failed Load:loop.etml"), std::string::npos) << Log();
    File("one.etml", "<etml><entity id=\"1\" name=\"#include two.etml\"/></etml>");
    File("two.etml", "<etml><entity id=\"2\" name=\"b\"/><entity id=\"3\" name=\"#include one.etml\"/></etml>");
    // The circle closes one level down, so the check has to cover the whole chain of open files
    // and not just the file that holds the directive.
    EXPECT_EQ(Load("one.etml"), "1:#include two.etml 2:b 3:#include one.etml");
    // Included twice side by side is no circle.
    File("pair.etml", "<etml><entity id=\"1\" name=\"#include two2.etml\"/><entity id=\"1\" "
                      "name=\"#include two2.etml\"/></etml>");
    File("two2.etml", "<etml><entity id=\"2\" name=\"b\"/></etml>");
    // Without "ow" both copies of 2:b are kept.
    EXPECT_EQ(Load("pair.etml"), "1:#include two2.etml 2:b 1:#include two2.etml 2:b");
}

} // namespace
