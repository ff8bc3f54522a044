// The sample effect table's records of the motion, orientation, appearance and billboard
// commands, loaded with their sample models and run to their ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/effect/billboard_commands.h"
#include "framework/scene/maths.h"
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
