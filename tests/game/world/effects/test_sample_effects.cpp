// The sample effect table's records of the motion, orientation, appearance and billboard
// commands, loaded with their sample models and run to their ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "framework/effect/billboard_commands.h"
#include "framework/scene/maths.h"
#include "game/world/characters/player_char.h"
#include "game/world/combat/hit.h"
#include "game/world/characters/skill_cursor.h"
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

// The effect numbers a column of a readable table source names (data rows only, tab separated).
std::set<std::uint32_t> NumbersOfColumn(const char* table, std::size_t column)
{
    std::ifstream in(thvtest::SourceDir() / "media" / "boot" / table);
    std::set<std::uint32_t> numbers;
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
        if (fields.size() > column) {
            const long n = std::stol(fields[column], nullptr, 0);
            if (n > 0 && n != 10000) // 10000: the ground's own footstep effect
                numbers.insert(std::uint32_t(n));
        }
    }
    return numbers;
}

TEST_F(SampleEffectsTest, EveryEffectTheAttackTablesAndCombatPlayIsInTheTable)
{
    std::set<std::uint32_t> numbers = NumbersOfColumn("ra_ef.tbl.txt", 3);
    EXPECT_GE(numbers.size(), 5u) << "the swing effects were read";
    for (const auto& named : {NumbersOfColumn("ra_ht.tbl.txt", 19), NumbersOfColumn("ra_ht.tbl.txt", 38)})
        numbers.insert(named.begin(), named.end()); // special effects, impact effects
    EXPECT_TRUE(numbers.count(683)) << "the critical strike's special effect was read";
    // Played by number on their own: the critical hit, the skill aura and level-up glow, the
    // level-up ring, a fallen character's dust and an opened chest.
    for (std::uint32_t n : {683u, thv::kCursorAuraEffect, 90u, 263u, 702u})
        numbers.insert(n);
    // The elements' impacts and the ring skills' casts.
    for (std::int32_t i = 0; i <= 10; ++i) {
        numbers.insert(thv::ElementImpactEffectOf(i));
        numbers.insert(thv::ElementCastEffect(i));
    }
    for (int bit = 0; bit < 32; ++bit)
        if (const std::int32_t n = thv::ElementImpactEffect(1u << bit); n > 0)
            numbers.insert(std::uint32_t(n));
    for (std::uint32_t n : numbers) {
        EXPECT_NO_THROW(manager.FindDefinition(n)) << "effect " << n;
        EffectRef e = Spawn(n);
        EXPECT_TRUE(e) << "effect " << n;
    }
    Step(60);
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
