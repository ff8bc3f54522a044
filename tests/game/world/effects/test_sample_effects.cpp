// The sample effect table's records of the motion, orientation, appearance and billboard
// commands, loaded with their sample models and run to their ends; and the walk over every
// reference the sample's files make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "framework/effect/billboard_commands.h"
#include "framework/effect/smash_commands.h"
#include "framework/io/archive.h"
#include "framework/scene/maths.h"
#include "game/data/enumerations.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/hit.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/visual/hmml.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/framework/scene/model_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;
using namespace effecttest;

class SampleEffectsTest : public modeltest::ModelTest, public TableFixture {
protected:
    void SetUp() override
    {
        modeltest::ModelTest::SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(thvtest::SampleMedia() / "effect"))
            Put("effect/" + entry.path().filename().string(), ReadFile(entry.path()));
        Bytes table = ReadFile(thvtest::SampleMedia() / "korvas2.mta");
        bytes = table;
        stream = mtatest::MemoryStream(bytes);
        ASSERT_TRUE(manager.LoadTable(*stream, nullptr));
    }
    static std::vector<BYTE> ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }
};

namespace fs = std::filesystem;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The data rows of a readable table source (after its "data" line), split at tabs.
std::vector<std::vector<std::string>> Rows(const fs::path& table)
{
    std::ifstream in(table);
    std::vector<std::vector<std::string>> rows;
    bool data = false;
    for (std::string line; std::getline(in, line);) {
        if (!data || line.empty() || line[0] == '#') {
            data = data || line == "data";
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

std::int64_t Number(const std::string& text)
{
    try {
        return std::stoll(text, nullptr, 0);
    } catch (const std::exception&) {
        return 0;
    }
}

// Every readable source of the sample: the start-up tables and scripts, the loose files and the
// archives' sources.
std::vector<fs::path> SampleSources()
{
    std::vector<fs::path> files;
    for (const char* folder : {"boot", "root", "cr", "save"})
        for (const auto& entry : fs::recursive_directory_iterator(thvtest::SourceDir() / "media" / folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Where(const fs::path& file)
{
    return fs::relative(file, thvtest::SourceDir()).string();
}

// The names of every file the built sample ships, loose or in an archive, in lower case.
// With archived, the names inside the archives alone (what the game's lookup finds) go there too.
std::set<std::string> ShippedNames(std::set<std::string>* archived = nullptr)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(thvtest::SampleMedia())) {
        if (!entry.is_regular_file())
            continue;
        names.insert(Lower(entry.path().filename().string()));
        if (entry.path().extension() != ".cr")
            continue;
        CArchive cr;
        if (!cr.Load(entry.path().string())) {
            ADD_FAILURE() << "cannot read " << entry.path();
            continue;
        }
        for (const auto& [extension, entries] : cr.GetIndex())
            for (const auto& named : entries) {
                const std::string name = Lower(extension == "." ? named.first : named.first + extension);
                names.insert(name);
                if (archived)
                    archived->insert(name);
            }
    }
    return names;
}

// The motion names the sample's motion lists hold (their first row).
std::set<std::string> MotionNames()
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(thvtest::SourceDir() / "media")) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".mta.txt") != 0 || name == "korvas2.mta.txt")
            continue;
        std::ifstream in(entry.path());
        bool list = false;
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 4, "row ") == 0)
                list = line.compare(0, 6, "row 0 ") == 0;
            else if (list && line.compare(0, 4, "key ") == 0)
                names.insert(line.substr(line.find(' ', 4) + 1));
        }
    }
    return names;
}

const char* const kFileExtensions[] = {".viml", ".tob", ".msh", ".mta", ".tml", ".bmp", ".png", ".exf", ".vmod",
                                       ".hmml", ".scml", ".mpml", ".msml", ".acml", ".aiml", ".itml", ".arml",
                                       ".lua", ".wav", ".ogg", ".msg", ".tbl", ".svml", ".csml", ".mmml"};

// A source without its comments (table lines starting with '#', Lua's "--" to the line's end,
// XML's "<!-- -->"): what they mention is not a reference.
std::string WithoutComments(const fs::path& file)
{
    const std::string text = ReadText(file);
    const std::string name = file.filename().string();
    std::string out;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.empty() || line[0] != '#')
                out += line + "\n";
        return out;
    }
    if (file.extension() == ".lua") {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            out += line.substr(0, line.find("--")) + "\n";
        return out;
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find("<!--", at);
        out += text.substr(at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find("-->", open);
        at = close == std::string::npos ? text.size() : close + 3;
    }
    return out;
}

// Every name of a file any sample source names, with where it is named.
std::vector<std::pair<std::string, std::string>> NamedFiles()
{
    std::vector<std::pair<std::string, std::string>> named;
    const std::regex token(R"re([A-Za-z0-9_\\/.\-]+)re");
    for (const fs::path& file : SampleSources()) {
        const std::string text = WithoutComments(file);
        for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
            std::string name = it->str();
            while (!name.empty() && name.back() == '.')
                name.pop_back();
            const std::size_t slash = name.find_last_of("\\/");
            if (slash != std::string::npos)
                name = name.substr(slash + 1);
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos || dot == 0)
                continue;
            const std::string extension = Lower(name.substr(dot));
            if (std::find(std::begin(kFileExtensions), std::end(kFileExtensions), extension) != std::end(kFileExtensions))
                named.emplace_back(name, Where(file));
        }
    }
    return named;
}

// Walks every file name, effect, motion, hit and sound any sample source names, and fails on
// each one the sample does not hold.
TEST_F(SampleEffectsTest, EveryReferenceOfTheSampleResolves)
{
    const fs::path boot = thvtest::SourceDir() / "media" / "boot";
    std::set<std::string> archived;
    const std::set<std::string> shipped = ShippedNames(&archived);
    ASSERT_TRUE(shipped.count("korvas2.mta") && shipped.count("enm.tbl")) << "the archives were read";

    // Files, wherever they are named: tables, descriptions, item lists, actions, AI, scripts.
    for (const auto& [name, where] : NamedFiles())
        if (name != "null.mpml") { // the map table's record of the maps without one of their own
            EXPECT_TRUE(shipped.count(Lower(name))) << where << " names the file " << name;
        }

    // Breakables' descriptions are looked up in the archives only, not among the loose files; a
    // name that is no description (the hidden plate) shows nothing by design.
    for (const auto& row : Rows(boot / "brk.tbl.txt")) {
        ASSERT_GT(row.size(), 1u);
        const std::string name = Lower(row[1].substr(row[1].find_last_of("\\/") + 1));
        if (name.ends_with(".viml")) {
            EXPECT_TRUE(archived.count(name)) << "brk.tbl record " << row[0] << " names the description " << row[1]
                                              << ", in no archive";
        }
    }

    // Names the magic table makes for a record that leaves them empty: the action "ms<key>.acml"
    // and the icon "m_<element><tier + 1>.tml".
    for (const auto& row : Rows(boot / "m.tbl.txt")) {
        ASSERT_GT(row.size(), 15u);
        const std::string action = row[10].empty() ? "ms" + row[0] + ".acml" : row[10];
        const std::string icon =
            row[13].empty() ? std::string("m_") + thv::ElementName(thv::ElementFlagFromCode(std::uint32_t(Number(row[15])))) +
                                  std::to_string(Number(row[4]) + 1) + ".tml"
                            : row[13];
        for (const std::string& name : {action, icon})
            EXPECT_TRUE(shipped.count(Lower(name))) << "m.tbl record " << row[0] << " names the file " << name;
    }

    // Effects.
    std::vector<std::pair<std::int64_t, std::string>> effects;
    for (const auto& row : Rows(boot / "ra_ef.tbl.txt"))
        if (row.size() > 3)
            if (Number(row[3]) != 10000) // 10000: the ground's own step (the map's foot effect)
                effects.emplace_back(Number(row[3]), "ra_ef.tbl");
    for (const auto& row : Rows(boot / "ra_ht.tbl.txt"))
        for (std::size_t column : {19u, 38u})
            if (row.size() > column && Number(row[column]) != 10000) // 10000: the ground's own step
                effects.emplace_back(Number(row[column]), "ra_ht.tbl");
    const std::regex effectElement(R"re(<effect[^>]*\sid="(-?[0-9]+)")re");
    // The act library's effect and managed_effect calls (the latter held for its frames).
    const std::regex effectCall(R"re(\b(?:managed_)?effect\(\s*([0-9]+))re");
    // A trap's waiting, ending and firing effects.
    const std::regex trapCall(R"re(\btrap\(\s*\w+\s*,\s*(-?[0-9]+)\s*,\s*(-?[0-9]+)\s*,\s*(-?[0-9]+))re");
    for (const fs::path& file : SampleSources()) {
        const std::string text = ReadText(file);
        for (const std::regex* pattern : {&effectElement, &effectCall})
            for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
                effects.emplace_back(Number((*it)[1]), Where(file));
        for (std::sregex_iterator it(text.begin(), text.end(), trapCall), end; it != end; ++it)
            for (std::size_t i = 1; i <= 3; ++i)
                effects.emplace_back(Number((*it)[i]), Where(file));
    }
    for (std::size_t i = 0; i < thv::kWeaponEffectCount; ++i)
        effects.emplace_back(thv::WeaponEffect(i), "the weapon effects");
    // Played by number by the game itself: the critical hit, the skill aura and level-up glow,
    // the level-up ring, a fallen character's dust, an opened chest, the flash of a skill or
    // special set off, the player's aiming ring, its area and its confirming flash, a foe
    // shrugging off an area action, a double leaving play, the elements' impacts and the ring
    // skills' casts.
    for (std::uint32_t n : {683u, thv::kCursorAuraEffect, 90u, 263u, 702u, 1321u, thv::kPlayerRingEffect,
                            thv::kPlayerAreaEffect, thv::kCursorInvokeEffect, 2215u, 389u})
        effects.emplace_back(n, "the game");
    for (std::int32_t i = 0; i <= 10; ++i) {
        effects.emplace_back(thv::ElementImpactEffectOf(i), "the element impacts");
        effects.emplace_back(thv::ElementCastEffect(i), "the element casts");
    }
    for (int bit = 0; bit < 32; ++bit)
        effects.emplace_back(thv::ElementImpactEffect(1u << bit), "the element impacts");
    std::set<std::int64_t> checked;
    for (const auto& [id, where] : effects) {
        if (id <= 0 || !checked.insert(id).second)
            continue;
        bool found = true;
        try {
            manager.FindDefinition(static_cast<std::uint32_t>(id));
        } catch (const std::exception&) {
            found = false;
        }
        EXPECT_TRUE(found) << where << " names the effect " << id << ", not in korvas2.mta";
    }
    EXPECT_TRUE(checked.count(683) && checked.count(475)) << "the effects were gathered";

    // A snowfall spawns its effect by the dozen around the viewer: a flake, never an effect that
    // bursts a model into pieces (a breakable's).
    const std::regex snowCall(R"re(\bsnow\(\s*([0-9]+))re");
    std::size_t snows = 0;
    for (const fs::path& file : SampleSources()) {
        const std::string text = ReadText(file);
        for (std::sregex_iterator it(text.begin(), text.end(), snowCall), end; it != end; ++it, ++snows) {
            const std::int64_t id = Number((*it)[1]);
            const CEffectDefinition* definition = nullptr;
            try {
                definition = &manager.FindDefinition(static_cast<std::uint32_t>(id));
            } catch (const std::exception&) {
            }
            ASSERT_NE(definition, nullptr) << Where(file) << " snows the effect " << id << ", not in korvas2.mta";
            for (const auto& command : definition->commands)
                EXPECT_EQ(dynamic_cast<const CSmashCommand*>(command.get()), nullptr)
                    << Where(file) << " snows the effect " << id << " (" << definition->name
                    << "), which bursts its model apart";
        }
    }
    EXPECT_GT(snows, 0u) << "the snowfalls were gathered";

    // Motions the actions play.
    const std::set<std::string> motions = MotionNames();
    const std::regex motionAttribute(R"re(\b(?:name|invoke|cancel|followL|followF)="([^"]+)")re");
    for (const fs::path& file : SampleSources()) {
        if (file.extension() != ".acml")
            continue;
        const std::string text = ReadText(file);
        for (std::sregex_iterator it(text.begin(), text.end(), motionAttribute), end; it != end; ++it) {
            const std::size_t open = text.rfind('<', it->position());
            if (text.compare(open, 10, "<animation") == 0) {
                EXPECT_TRUE(motions.count((*it)[1])) << Where(file) << " names the motion " << (*it)[1];
            }
        }
    }

    // Hits and sounds the actions name.
    std::set<std::string> hits, soundNames;
    for (const auto& row : Rows(boot / "ra_ht.tbl.txt"))
        if (row.size() > 1)
            hits.insert(row[1]);
    std::set<std::int64_t> sounds;
    for (const auto& row : Rows(thvtest::SourceDir() / "media" / "cr" / "se" / "se.tbl.txt"))
        if (row.size() > 1) {
            sounds.insert(Number(row[0]));
            EXPECT_TRUE(shipped.count(Lower(row[1] + ".wav"))) << "se.tbl names the sound file " << row[1] << ".wav";
        }
    for (const auto& row : Rows(boot / "ra_se.tbl.txt"))
        if (row.size() > 3) {
            soundNames.insert(row[1]);
            EXPECT_TRUE(sounds.count(Number(row[3]))) << "ra_se.tbl names the sound " << row[3] << ", not in se.tbl";
        }
    // Footsteps (1000 and 1100) sound as the map's entry for the ground raises them.
    const std::regex footSound(R"re(<footef\b[^>]*\bse="([0-9]+)")re");
    for (const fs::path& file : SampleSources()) {
        if (file.extension() != ".mpml")
            continue;
        const std::string text = ReadText(file);
        for (std::sregex_iterator it(text.begin(), text.end(), footSound), end; it != end; ++it)
            for (const std::int64_t step : {1000, 1100})
                EXPECT_TRUE(sounds.count(step + Number((*it)[1])))
                    << Where(file) << " raises the footstep " << step << " by " << (*it)[1] << ", not in se.tbl";
    }
    const std::regex hitCall(R"re(\bhit\(\s*"([^"]+)")re");
    const std::regex soundCall(R"re(\bse\(\s*(?:"([^"]+)"|([0-9]+)))re");
    for (const fs::path& file : SampleSources()) {
        const std::string text = ReadText(file);
        for (std::sregex_iterator it(text.begin(), text.end(), hitCall), end; it != end; ++it)
            EXPECT_TRUE(hits.count((*it)[1])) << Where(file) << " names the hit " << (*it)[1];
        for (std::sregex_iterator it(text.begin(), text.end(), soundCall), end; it != end; ++it) {
            if ((*it)[1].matched) {
                EXPECT_TRUE(soundNames.count((*it)[1])) << Where(file) << " names the sound " << (*it)[1];
            } else {
                EXPECT_TRUE(sounds.count(Number((*it)[2]))) << Where(file) << " names the sound " << (*it)[2];
            }
        }
    }

    // Messages the scripts show by file and key (a file holds its includes' keys too).
    const std::function<std::set<std::string>(const std::string&, int)> keysOf = [&](const std::string& name,
                                                                                    int depth) {
        std::set<std::string> keys;
        std::ifstream in(boot / (name + ".msg.txt"));
        for (std::string line; depth < 4 && std::getline(in, line);) {
            if (line.compare(0, 5, "@key ") == 0)
                keys.insert(line.substr(5));
            else if (line.compare(0, 9, "@include ") == 0 && line.size() > 13)
                for (const std::string& key : keysOf(line.substr(9, line.size() - 13), depth + 1))
                    keys.insert(key);
        }
        return keys;
    };
    const std::regex sayCall(R"re(\bmsg\.say\(\s*"([^"]+)"\s*,\s*"([^"]+)"\s*\))re");
    std::size_t said = 0;
    for (const fs::path& file : SampleSources()) {
        const std::string text = ReadText(file);
        for (std::sregex_iterator it(text.begin(), text.end(), sayCall), end; it != end; ++it, ++said)
            EXPECT_TRUE(keysOf((*it)[1], 0).count((*it)[2]))
                << Where(file) << " names the message " << (*it)[2] << " of " << (*it)[1] << ".msg";
    }
    EXPECT_GT(said, 0u) << "the messages were gathered";
}

TEST_F(SampleEffectsTest, TheNewRecordsRunToTheirEnds)
{
    for (std::uint32_t id : {110u, 111u, 112u, 113u, 114u, 115u})
        ASSERT_NO_THROW(manager.FindDefinition(id)) << id;
    EffectRef sparks = Spawn(110);
    EffectRef ring = Spawn(111);
    EffectRef beam = Spawn(113);
    EffectRef orb = Spawn(114);
    EffectRef debris = Spawn(115);
    ASSERT_NE(sparks->model, nullptr);
    Step(20);
    EXPECT_LT(MatrixRow(sparks->node->GetLocalMatrix(), 3).y, 2.0f) << "gravity pulls the sparks back down";
    EXPECT_LT(sparks->model->mesh->GetVertices(0)[15], 255) << "faded";
    EXPECT_NE(dynamic_cast<CFixYBillboardMatrixModifier*>(ring->node->GetHook()), nullptr) << "scaled, spinning, upright";
    EXPECT_NE(dynamic_cast<CBillboardModifier*>(sparks->node->GetHook()), nullptr);
    EXPECT_EQ(beam->model->materials[0].code, 2100);
    EXPECT_GT(MatrixRow(orb->node->GetLocalMatrix(), 3).y, 1.0f) << "raised along its path";
    EXPECT_GT(MatrixRow(orb->node->GetLocalMatrix(), 3).z, 0.0f) << "then drawn ahead";
    Step(50);
    for (const EffectRef& e : {sparks, ring, beam, orb, debris})
        EXPECT_TRUE(e->IsFinished()) << e->id;
}

TEST_F(SampleEffectsTest, TheFlameSheetFlipsThroughItsCells)
{
    EffectRef sheet = Spawn(112);
    std::vector<int> cells;
    for (int i = 0; i < 12; ++i) {
        if (sheet->frame % 3 == 0)
            cells.push_back(sheet->cell);
        Step();
    }
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
