// The modding check: one-change mutations of the sample (a file deleted, a number or a name
// changed), each played a short way on a copy. A mutation the game can play without is named in
// the log and the game goes on; one the whole game cannot do without (a core table, the title's
// map) is refused with a non-zero exit and the player told; a map that cannot be entered is
// refused, the player told and back at the title. Mutations that go on at one stage are made
// together on the one copy of this file (each names itself in a line of its own) and played
// once; each refusal is played alone. The copy is put back between runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// How far a run plays.
enum class Stage {
    Opening,      // from the logo past the opening to the title (start-up's files)
    Title,        // straight to the title (its map)
    StartUp,      // start-up alone (the core tables)
    MeadowEntry,  // the sample user into chapter 2's meadow
    MeadowTalk,   // ... and a talk to the scout
    MeadowPlay,   // ... and the pouch, the young slime and the scout's bell (a fresh field)
    ChapterStart, // the sample user picks chapter 2
};

struct Mutation {
    const char* what;
    Stage stage;
    std::function<void(thvtest::SampleCopy&)> apply;
    // Lines of the log, in this order.
    std::vector<std::string> lines;
    // What the player is told (on standard error, headless), when anything.
    const char* told = nullptr;
    // The game refuses to go on: the run ends non-zero.
    bool ends = false;
};

std::function<void(thvtest::SampleCopy&)> Without(const char* archive, const char* entry)
{
    return [=](thvtest::SampleCopy& c) { c.RepackWithout(archive, {entry}); };
}

std::function<void(thvtest::SampleCopy&)> Changed(const char* archive, const char* entry, std::string from,
                                                  std::string to)
{
    return [=](thvtest::SampleCopy& c) {
        c.RepackDamaged(archive, {entry}, [&](const std::string& b) { return thvtest::ReplacedOnce(b, from, to); });
    };
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// enm.tbl built again from its source without the green slime's row.
void WithoutTheGreenSlime(thvtest::SampleCopy& copy)
{
    const std::string source = thvtest::ReplacedOnce(
        ReadFile(thvtest::SourceDir() / "media" / "boot" / "enm.tbl.txt"), "\n1\t1\tGreen Slime", "\n# gone");
    thvtest::TempDir work;
    std::ofstream(work.path() / "enm.txt") << source;
    const fs::path table = work.path() / "enm.tbl";
    ASSERT_EQ(thvtest::RunTool(work, "tbltool", {"build", (work.path() / "enm.txt").string(), table.string()}).code,
              0);
    const std::string bytes = ReadFile(table);
    copy.RepackDamaged("boot", {"enm.tbl"}, [&](const std::string&) { return bytes; });
}

const Mutation kMutations[] = {
    // Start-up reads these; each is refused where it is used.
    {"a job skill's action deleted", Stage::Opening, Without("boot", "sk_flare.acml"),
     {"NotFound:sk_flare.acml\n", "Failed Load:sk_flare.acml (js.tbl 2003)\n"}},
    {"the mob cores' action deleted", Stage::Opening, Without("boot", "mc00.acml"),
     {"Failed Load:mc00.acml (js.tbl 2001)\n", "Failed Load:mc00.acml (ra_ht.tbl capsule/SAwhirl)\n"}},
    {"the opening's script deleted", Stage::Opening, Without("boot", "opening.lua"),
     {"Failed Load:opening.lua NotFound:opening.lua\n", "Script task: no next scene, back to the title\n",
      "CTitleTask(title01.mpml)\n"}},
    // The title's map.
    {"the title map's floor model deleted", Stage::Title, Without("map", "yard_floor.msh"),
     {"NotFound:yard_floor.msh\n", "geography 1 of title01.mpml left out\n", "CTitleTask(title01.mpml)\n"}},
    {"the title map's texture description deleted", Stage::Title, Without("map", "yard.tml"),
     {"Failed Load:yard.tml\n", "Failed TaskChange To:-2147483647\n"},
     "error:Failed Load:yard.tml", true},
    {"the title map's shared part deleted", Stage::Title, Without("map", "yard_common.mpml"),
     {"NotFound:yard_common.mpml\n", "Failed TaskChange To:-2147483647\n"},
     "error:NotFound:yard_common.mpml", true},
    // The core tables stay refusals, said to the player.
    {"the enemy table deleted", Stage::StartUp, Without("boot", "enm.tbl"),
     {"NotFound:enm.tbl\n", "Failed Initialize:SpecificInitializer\n"},
     "The game cannot start", true},
    {"the string table deleted", Stage::StartUp, Without("a", "string.tbl"),
     {"NotFound:string.tbl\n", "Failed Initialize:SpecificInitializer\n"},
     "The game cannot start", true},
    // One broken piece of the meadow: left out, and the meadow entered.
    {"a chip of 0 x 0 with 12 cells", Stage::MeadowEntry,
     Changed("map", "02_field.mpml", "width=\"3\" height=\"4\"", "width=\"0\" height=\"0\""),
     {"chip 0x0: geography 0 of 02_field.mpml left out\n"}},
    {"a ground piece of a missing model", Stage::MeadowEntry,
     Changed("map", "02_field.mpml", "id=\"5\" src=\"yard_floor\"", "id=\"5\" src=\"no_floor\""),
     {"NotFound:no_floor.msh: geography 5 of 02_field.mpml left out\n"}},
    {"an entity naming a missing definition", Stage::MeadowEntry,
     Changed("map", "02_field.mpml", "src=\"props.etml:1\"", "src=\"props.etml:99\""),
     {"not found:props.etml-99: entity 2 of 02_field.mpml left out\n"}},
    {"an entity file that does not exist", Stage::MeadowEntry,
     Changed("map", "02_field.mpml", "<etml src=\"meadow.etml\"/>", "<etml src=\"nowhere.etml\"/>"),
     {"NotFound:nowhere.etml: nowhere.etml of 02_field.mpml left out\n",
      "not found:meadow.etml-0: entity 30 of 02_field.mpml left out\n"}},
    {"a row removed from enm.tbl", Stage::MeadowEntry, WithoutTheGreenSlime, {"addPopPoint: no enemy 1\n"}},
    {"a chip of -3 x -4", Stage::MeadowTalk,
     Changed("map", "02_field.mpml", "width=\"3\" height=\"4\"", "width=\"-3\" height=\"-4\""),
     {"chip -3x-4: geography 0 of 02_field.mpml left out\n"}},
    {"the slime's motions over the capsule's poses", Stage::MeadowTalk,
     Changed("enm", "slime00.viml", "visual=\"model\\slime00.tob\"", "visual=\"model\\capsule.tob\""),
     {"DetectError\nFailed NotFound Key:stand rest-0\n"}},
    // Start-up goes on without effects; the scout's signal fire and the slime's hits show none.
    {"the effect key-frame table deleted", Stage::MeadowTalk, Without("boot", "korvas2.mta"),
     {"NotFound:korvas2.mta\nFailed Load:korvas2.mta\n"}},
    {"the field's message file deleted", Stage::MeadowTalk, Without("boot", "field.msg"),
     {"NotFound:field.msg\nFailed Say:field.msg scout\n", "scout: a young slime crawls out\n"}},
    // What the meadow's play uses: refused when it is used.
    {"the herb pouch naming a missing item", Stage::MeadowPlay,
     Changed("map", "camp.etml", "\"normal:1\", \"null\"", "\"normal:777\", \"null\""),
     {"addMapItem: no item 777\n", "scout: a herb pouch by the path\n"}},
    {"the bell's action deleted", Stage::MeadowPlay, Without("boot", "it_bell.acml"),
     {"Failed Load:it_bell.acml (item 12)\n", "scout: her bell lent"}},
    {"the slime soul's item list deleted", Stage::MeadowPlay, Without("boot", "slime_soul.itml"),
     {"scout: the young slime is down\n", "NotFound:slime_soul.itml\nFailed Read:slime_soul.itml\n",
      "scout: its soul lingers over the nest\n"}},
    // A map that cannot be built: refused, the player told and back at the title.
    {"a chapter starting on a missing map", Stage::ChapterStart,
     Changed("boot", "kail.scml", "'02_field.mpml'", "'02_nowhere.mpml'"),
     {"NotFound:02_nowhere.mpml\n", "Failed TaskChange To:100\n", "TaskChange: back to the title\n",
      "CTitleTask(title01.mpml)\n"},
     "The map 02_nowhere.mpml could not be entered: its data is damaged (see the log)."},
};

// The sample user, the story, Kail and chapter 2 (the meadow, entered at about frame 160).
constexpr char kIntoTheMeadow[] = "30 down RETURN\n31 up RETURN\n40 down RETURN\n41 up RETURN\n"
                                  "70 down RETURN\n71 up RETURN\n110 down RETURN\n111 up RETURN\n"
                                  "140 down RIGHT\n141 up RIGHT\n150 down RETURN\n151 up RETURN\n";
// Up to the scout and a talk to her.
constexpr char kTalk[] = "240 down UP\n250 up UP\n275 down C\n277 up C\n";
// The rest of the play-through's meadow: her line confirmed, the pouch, the young slime and the bell.
constexpr char kPlay[] = "440 down Z\n442 up Z\n480 down RIGHT\n496 up RIGHT\n505 down C\n507 up C\n"
                         "530 down RIGHT\n538 up RIGHT\n560 down Z\n562 up Z\n574 down Z\n576 up Z\n"
                         "588 down Z\n590 up Z\n602 down Z\n604 up Z\n616 down Z\n618 up Z\n"
                         "624 down DOWN\n628 up DOWN\n640 down Z\n642 up Z\n654 down Z\n656 up Z\n"
                         "668 down Z\n670 up Z\n686 down Z\n688 up Z\n700 down Z\n702 up Z\n"
                         "714 down Z\n716 up Z\n760 down SHIFT\n762 up SHIFT\n776 down Z\n778 up Z\n"
                         "783 down S\n785 up S\n790 down C\n792 up C\n";

// The sample user's field as new: without the field's notes the scout meets the hero afresh.
void FreshField(thvtest::SampleCopy& copy)
{
    const fs::path save = copy.path() / "save" / "rowan.sav";
    thvtest::TempDir work;
    const fs::path text = work.path() / "rowan.svml";
    ASSERT_EQ(thvtest::RunTool(work, "savetool", {"unpack", save.string(), text.string()}).code, 0);
    const std::string document = std::regex_replace(ReadFile(text), std::regex("<var name=\"fr[^\\n]*\\n"), "");
    std::ofstream(text, std::ios::trunc) << document;
    ASSERT_EQ(thvtest::RunTool(work, "savetool", {"pack", text.string(), save.string()}).code, 0);
}

struct Played {
    thvtest::RunResult code;
    std::string log, err;
    bool lastFrame = false;
};

class ModMutationsProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { copy_ = std::make_unique<thvtest::SampleCopy>(); }
    static void TearDownTestSuite() { copy_.reset(); }

    // The copy as shipped again: its archives, saves and the last run's files.
    static void PutBack()
    {
        const fs::path root = copy_->path();
        for (const auto& entry : fs::directory_iterator(thvtest::SampleMedia() / "cr"))
            fs::copy_file(entry.path(), root / "cr" / entry.path().filename(), fs::copy_options::overwrite_existing);
        fs::remove_all(root / "save");
        fs::copy(thvtest::SampleMedia() / "save", root / "save", fs::copy_options::recursive);
        for (const char* made : {"log", "frames", "input.txt", "stderr.txt"})
            fs::remove_all(root / made);
    }

    // Makes the mutations on the copy and plays the stage.
    static Played Play(Stage stage, const std::vector<const Mutation*>& mutations)
    {
        PutBack();
        thvtest::SampleCopy& copy = *copy_;
        for (const Mutation* m : mutations)
            m->apply(copy);
        std::string keys;
        int frames = 0;
        switch (stage) {
        case Stage::Opening: frames = 180; break;
        case Stage::StartUp: frames = 2; break;
        case Stage::Title: frames = 10; break;
        case Stage::MeadowEntry: keys = kIntoTheMeadow; frames = 230; break;
        case Stage::MeadowTalk: keys = std::string(kIntoTheMeadow) + kTalk; frames = 300; break;
        case Stage::MeadowPlay: keys = std::string(kIntoTheMeadow) + kTalk + kPlay; frames = 800; break;
        case Stage::ChapterStart: keys = kIntoTheMeadow; frames = 200; break;
        }
        if (stage == Stage::MeadowTalk || stage == Stage::MeadowPlay)
            FreshField(copy);
        // Only the last frame is written: it shows the run got there.
        const fs::path frameDir = copy.path() / "frames";
        fs::create_directories(frameDir);
        std::vector<std::string> env = {"THV_FRAME_DIR=" + frameDir.string(),
                                        "THV_FRAME_EVERY=" + std::to_string(frames)};
        if (stage == Stage::Title)
            copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) { return "task.taskChange(0, 'title')\n"; });
        else if (!keys.empty())
            copy.RepackDamaged("boot", {"logo.lua"},
                               [](const std::string&) { return "task.taskChange(0, 'userselect')\n"; });
        if (!keys.empty()) {
            std::ofstream(copy.path() / "input.txt") << keys;
            env.push_back("THV_INPUT_SCRIPT=" + (copy.path() / "input.txt").string());
        }
        Played played;
        played.code = copy.RunGameFrom(fs::path(), {"--frames", std::to_string(frames)}, env, &played.err);
        played.log = copy.Log();
        char last[32];
        std::snprintf(last, sizeof last, "frame%05d.png", frames);
        played.lastFrame = fs::exists(frameDir / last);
        return played;
    }

    // The stage's mutations that go on, made together and played once, then each refusal alone.
    static void Check(Stage stage)
    {
        std::vector<const Mutation*> goOn;
        for (const Mutation& m : kMutations)
            if (m.stage == stage && !m.ends)
                goOn.push_back(&m);
        if (!goOn.empty()) {
            const Played run = Play(stage, goOn);
            EXPECT_EQ(run.code, 0) << run.err << run.log;
            // The run played its frames out rather than ending at a failure.
            EXPECT_TRUE(run.lastFrame) << run.log;
            for (const Mutation* m : goOn) {
                ExpectLines(*m, run);
                if (m->told) {
                    EXPECT_NE(run.err.find(m->told), std::string::npos) << m->what << "\n" << run.err;
                }
            }
            if (stage != Stage::ChapterStart) {
                EXPECT_EQ(run.log.find("Failed TaskChange"), std::string::npos) << run.log;
            }
        }
        for (const Mutation& m : kMutations) {
            if (m.stage != stage || !m.ends)
                continue;
            const Played run = Play(stage, {&m});
            EXPECT_TRUE(run.code.Exited() && run.code.code > 0) << m.what << " (" << run.code << ")\n" << run.log;
            EXPECT_NE(run.err.find(m.told), std::string::npos) << m.what << "\n" << run.err;
            ExpectLines(m, run);
        }
    }

    static void ExpectLines(const Mutation& m, const Played& run)
    {
        std::size_t at = 0;
        for (const std::string& line : m.lines) {
            const std::size_t found = run.log.find(line, at);
            EXPECT_NE(found, std::string::npos) << m.what << ": \"" << line << "\" missing or out of order\n"
                                                << run.log;
            if (found != std::string::npos)
                at = found;
        }
    }

    static inline std::unique_ptr<thvtest::SampleCopy> copy_;
};

TEST_F(ModMutationsProgram, StartUpFilesAreRefusedWhereTheyAreUsed) { Check(Stage::Opening); }
TEST_F(ModMutationsProgram, TheTitleGoesOnWithoutAPieceOrEndsSaidAndNonZero) { Check(Stage::Title); }
TEST_F(ModMutationsProgram, AMissingCoreTableStopsStartUpSaid) { Check(Stage::StartUp); }
TEST_F(ModMutationsProgram, OneBrokenPieceOfTheMeadowIsLeftOut) { Check(Stage::MeadowEntry); }
TEST_F(ModMutationsProgram, TheScoutsTalkGoesOnOverBrokenPieces) { Check(Stage::MeadowTalk); }
TEST_F(ModMutationsProgram, WhatTheMeadowsPlayUsesIsRefusedWhenUsed) { Check(Stage::MeadowPlay); }
TEST_F(ModMutationsProgram, AChapterOnAMissingMapIsRefusedAndSaid) { Check(Stage::ChapterStart); }

} // namespace
