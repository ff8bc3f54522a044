// "TypeInfo": the model kinds, their parameters and the cell-sheet fields, on the recording
// device with model files served from memory.
#include <gtest/gtest.h>

#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_manager.h"
#include "framework/scene/material_lighting.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/framework/scene/model_test_support.h"

namespace {

using namespace bren;

// Serves one quad in each of the two model formats, so that every test can name these paths in its
// "TypeInfo" keys.
class EffectModelTypesTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        modeltest::ModelTest::SetUp();
        Put("fx/quad.msh", modeltest::Bytes(modeltest::Quad(false, 0)));
        Put("fx/quad.tob", modeltest::Bytes(modeltest::Quad(true, 0, {0, 1})));
    }

    // A definition set up from the keys of a "TypeInfo" column.
    static void Setup(CEffectDefinition& d, const std::vector<std::pair<std::uint16_t, std::string>>& keys)
    {
        // Setup bypasses the table file and the manager: the key number picks the parameter and
        // the text is its value. Key 0 is the kind word, and the meaning of the later keys depends
        // on that kind.
        CStringKeyTable table;
        for (const auto& [k, v] : keys)
            table.Set(k, CStringKeyValue(v));
        d.SetupModel(table);
    }
};

TEST_F(EffectModelTypesTest, StartCellTexts)
{
    const struct {
        const char* text;
        std::uint16_t startCell;
    } cases[] = {{"-1", 0xFFFF}, {"0x10", 16}, {"70000", 0xFFFF}, {"3", 3}, {"cell", 0xFFFF}};
    // Hexadecimal text is accepted, so "0x10" gives 16. Text that is no number gives 0xFFFF, and
    // so does 70000, which does not wrap round to 70000 - 65536 = 4464.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CEffectDefinition d;
        Setup(d, {{0, "msh_ani"}, {1, "fx/quad.msh"}, {2, "4"}, {3, "4"}, {4, c.text}});
        EXPECT_EQ(d.modelKind, EFFECT_MODEL_MSH_ANI);
        EXPECT_EQ(d.startCell, c.startCell);
        EXPECT_EQ(d.sheetLayout, 4);
        EXPECT_EQ(d.cellCount, 4);
    }
}

TEST_F(EffectModelTypesTest, SheetModelsKeepTheirVerticesAndAHugeBound)
{
    CEffectDefinition d;
    // For a sheet model the scale sits at key 6, because keys 2 to 4 are taken by the cell-sheet
    // fields.
    Setup(d, {{0, "msh_ani"}, {1, "fx/quad.msh"}, {2, "2"}, {3, "16"}, {4, "-1"}, {6, "0.5"}});
    ASSERT_FALSE(d.model.mesh.empty());
    // The definition keeps its own copy of every vertex, so the original values remain at hand
    // after the mesh has been written to.
    ASSERT_EQ(d.vertexCopy.size(), d.model.mesh->GetVertexCount());
    EXPECT_EQ(d.vertexCopy[1].x, 1.0f);
    // The bound is a fixed large sphere round the origin and is not measured from the quad.
    EXPECT_EQ(d.model.sphereRadius, 10000.0f);
    EXPECT_EQ(d.model.sphereCentre, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(d.model.vertexAccess, 1) << "unlocked again";
    EXPECT_EQ(d.scale, 0.5f);
    EXPECT_EQ(d.model.lighting->GetFlags(), 0u);
}

TEST_F(EffectModelTypesTest, ModelKindsScalesAndLighting)
{
    const struct {
        std::vector<std::pair<std::uint16_t, std::string>> keys;
        std::uint32_t kind;
        float scale;
        bool model;
        DWORD lightingFlags;
    } cases[] = {
        {{{0, "msh"}, {1, "fx/quad.msh"}, {3, "1.5"}}, EFFECT_MODEL_MSH, 1.5f, true, 0},
        {{{0, "msh"}, {1, "fx/quad.msh"}}, EFFECT_MODEL_MSH, 1.0f, true, 0},
        {{{0, "msh"}, {1, "fx/quad.msh"}, {3, "big"}}, EFFECT_MODEL_MSH, 1.0f, true, 0},
        {{{0, "tob"}, {1, "fx/quad.tob"}, {3, "0.25"}}, EFFECT_MODEL_TOB, 0.25f, true, 0x80000000u},
        {{{0, "null"}, {1, "2"}}, EFFECT_MODEL_NONE, 2.0f, false, 0},
        // Case counts: no type word at all, nothing changes.
        {{{0, "MSH"}, {1, "fx/quad.msh"}, {3, "3"}}, EFFECT_MODEL_NONE, 1.0f, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys[0].second + " " + std::to_string(c.keys.size()));
        CEffectDefinition d;
        // The scale is at key 3 for "msh" and "tob" but at key 1 for "null", which has no file
        // path. A missing or unreadable scale, such as "big", leaves 1.0. With the unknown word
        // "MSH" even the valid scale 3 is ignored.
        Setup(d, c.keys);
        EXPECT_EQ(d.modelKind, c.kind);
        EXPECT_EQ(d.scale, c.scale);
        EXPECT_EQ(!d.model.mesh.empty(), c.model);
        // None of these kinds is a sheet, so the start cell stays 0xFFFF and no vertices are
        // copied.
        EXPECT_EQ(d.startCell, 0xFFFF);
        EXPECT_TRUE(d.vertexCopy.empty());
        if (c.model) {
            ASSERT_FALSE(d.model.lighting.empty());
            EXPECT_EQ(d.model.lighting->GetFlags(), c.lightingFlags);
            EXPECT_EQ(d.model.lighting->GetMode(), 1);
        }
    }
}

TEST_F(EffectModelTypesTest, TheLightingObjectsAreShared)
{
    CEffectDefinition a;
    CEffectDefinition b;
    Setup(a, {{0, "msh"}, {1, "fx/quad.msh"}});
    Setup(b, {{0, "msh"}, {1, "fx/quad.msh"}});
    // Both definitions hold the same object, so changing the lighting through one of them would
    // change it for the other as well.
    EXPECT_EQ(a.model.lighting.get(), b.model.lighting.get());
    EXPECT_EQ(a.model.lighting.get(), GetEffectModelLighting(false).get());
}

TEST_F(EffectModelTypesTest, ATableLoadReadsEachModelFileOnceAndGivesEachRecordItsOwnMesh)
{
    Put("fx/broken.msh", {1, 2, 3});
    effecttest::TableFixture table;
    const auto type = [](std::vector<std::pair<std::uint16_t, std::string>> keys) {
        return mtatest::StringColumn("TypeInfo", keys);
    };
    mtatest::LogCapture log;
    // Records 1 to 3 share one file but differ in kind or scale; records 5 and 6 name a damaged
    // one. The load as a whole still succeeds, because a damaged model costs a record its mesh and
    // nothing more.
    ASSERT_TRUE(table.Load({{1, "a", 5, {type({{0, "msh"}, {1, "fx/quad.msh"}})}},
                            {2, "b", 5, {type({{0, "msh_ani"}, {1, "fx/quad.msh"}, {2, "2"}, {3, "4"}})}},
                            {3, "c", 5, {type({{0, "msh"}, {1, "fx/quad.msh"}, {3, "2"}})}},
                            {4, "d", 5, {type({{0, "tob"}, {1, "fx/quad.tob"}})}},
                            {5, "e", 5, {type({{0, "msh"}, {1, "fx/broken.msh"}})}},
                            {6, "f", 5, {type({{0, "msh"}, {1, "fx/broken.msh"}})}}}));
    // One open serves three records, so the file's content is kept for the length of the load. A
    // failed read is not kept, which is why the broken file is opened twice.
    EXPECT_EQ(provider_->opens["fx/quad.msh"], 1);
    EXPECT_EQ(provider_->opens["fx/quad.tob"], 1);
    // A damaged file fails, and says so, for every record that names it.
    EXPECT_EQ(provider_->opens["fx/broken.msh"], 2);
    const std::string text = log.Text();
    std::size_t failures = 0;
    // Searching on from at + 1 steps past the match just found; starting at the same position
    // would loop forever.
    for (std::size_t at = text.find("Failed Load:"); at != std::string::npos; at = text.find("Failed Load:", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << text;

    CEffectDefinition& a = table.manager.FindDefinition(1);
    CEffectDefinition& b = table.manager.FindDefinition(2);
    CEffectDefinition& c = table.manager.FindDefinition(3);
    for (CEffectDefinition* d : {&a, &b, &c}) {
        ASSERT_FALSE(d->model.mesh.empty());
        // Once the load is over, no definition may still point at the file store that was used
        // during it.
        EXPECT_EQ(d->modelFiles, nullptr);
    }
    // Reading the file once must not lead to a shared mesh, since effects write into the vertices
    // of their own model.
    EXPECT_NE(a.model.mesh.get(), b.model.mesh.get());
    EXPECT_NE(a.model.mesh.get(), c.model.mesh.get());
    EXPECT_TRUE(table.manager.FindDefinition(5).model.mesh.empty());
    // What one record's effects write into its model stays its own.
    reinterpret_cast<ModelVertex*>(a.model.GetVerticesForWrite(0))[1].x = 5.0f;
    a.model.ReleaseVertices(0, false);
    // Vertex 1 was moved to x = 5 in the first record's mesh, while the third record's mesh and
    // the second record's vertex copy still hold the 1.0 from the file.
    EXPECT_EQ(Frame(c.model, 0)[1].x, 1.0f);
    EXPECT_EQ(b.vertexCopy[1].x, 1.0f);
    EXPECT_EQ(c.scale, 2.0f);
    EXPECT_EQ(table.manager.FindDefinition(4).model.lighting->GetFlags(), 0x80000000u);
}

// A missing file is treated more strictly than a damaged one: the exception leaves Load itself, so
// callers must be ready to catch it and not rely on the return value alone.
TEST_F(EffectModelTypesTest, AMissingModelFileThrowsOutOfTheTableLoad)
{
    effecttest::TableFixture table;
    EXPECT_THROW(table.Load({{1, "a", 5, {mtatest::StringColumn("TypeInfo", {{0, "msh"}, {1, "fx/none.msh"}})}}}),
                 Common::CException);
}

} // namespace
