// The appearance commands on effects whose models come from memory files.
#include <gtest/gtest.h>

#include "framework/effect/appearance_commands.h"
#include "framework/scene/material_lighting.h"
#include "tests/framework/effect/effect_table_support.h"
#include "tests/framework/scene/model_test_support.h"

namespace {

using namespace bren;
using namespace effecttest;

// Both strings name the same shape, once as a msh and once as a tob, so a test can compare how a
// command treats the two mesh kinds. The paths must match the ones SetUp stores.
const Bytes kQuad = TypeInfo({"msh", "fx/quad.msh"});
const Bytes kTob = TypeInfo({"tob", "fx/quad.tob"});
// A 2 x 2 sheet of four cells starting at cell 0.
const Bytes kSheet = TypeInfo({"msh_ani", "fx/quad.msh", "4", "4", "0"});

// Effects here are loaded from memory: the model base holds the mesh files and the table base
// builds definitions and steps the effects spawned from them.
class AppearanceCommandTest : public modeltest::ModelTest, public TableFixture {
protected:
    void SetUp() override
    {
        modeltest::ModelTest::SetUp();
        Put("fx/quad.msh", modeltest::Bytes(modeltest::Quad(false, 0)));
        Put("fx/quad.tob", modeltest::Bytes(modeltest::Quad(true, 0, {0, 1})));
    }
    // The pointer goes straight into the effect's own mesh, so the effect must have a model. Tests
    // call it again after a step to read the current vertices.
    static ModelVertex* Vertices(const EffectRef& e)
    {
        return reinterpret_cast<ModelVertex*>(e->model->mesh->GetVertices(0));
    }
};

TEST_F(AppearanceCommandTest, RenderCodesComeFromTheTable)
{
    // The codes do not follow from the keys by a formula: 10 to 30 give 1100 to 1300, but 40 gives
    // 2000. Keys 50 and 55 share 2100, which is also the answer for the unlisted -10.
    const std::pair<std::int16_t, std::uint16_t> table[] = {{0, 0},     {10, 1100}, {20, 1200}, {30, 1300}, {40, 2000},
                                                             {50, 2100}, {55, 2100}, {60, 2200}, {70, 2300}, {80, 3000},
                                                             {90, 4000}, {100, 4100}, {-10, 2100}};
    for (auto [key, code] : table)
        EXPECT_EQ(RenderCodeOf(key), code) << key;

    ASSERT_TRUE(Load({{1, "beam", 10, {kQuad, ShortColumn("SetRenderer", {{1, 10}, {2, 55}}), ShortColumn("SetRenderingOrder", {{2, 7}}),
                                       FloatsColumn<CFloat4KeyTable>("SetDiffuse", {{0, {1, 0, 0, 1}}, {2, {0, 0, 1, 0}}})}}}));
    EffectRef e = Spawn(1);
    // Two steps run frames 0 and 1. At frame 1 renderer key 10 gives code 1100, and the colour is
    // halfway between its keys at 0 and 2, so red is 0.5.
    Step(2);
    EXPECT_EQ(e->model->materials[0].code, 1100);
    EXPECT_FLOAT_EQ(e->model->materials[0].Colour().r, 0.5f);
    // The third step runs frame 2, where key 55 gives 2100, the order key applies, and the colour
    // reaches its last key: blue 1, alpha 0.
    Step();
    EXPECT_EQ(e->model->materials[0].code, 2100);
    EXPECT_EQ(e->model->materials[0].order, 7);
    const D3DCOLORVALUE c = e->model->materials[0].Colour();
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 0.0f);
}

TEST_F(AppearanceCommandTest, SetAlphaVScalesTheSavedAlphasWithoutCompounding)
{
    // Values above 1 wrap instead of clamping: 1.5 * 255 is 382.5, cut to 382, and its low byte is
    // 382 - 256 = 126.
    EXPECT_EQ(AlphaByteOf(1.5f), 126);
    EXPECT_EQ(AlphaByteOf(1.0f), 255);
    ASSERT_TRUE(Load({{1, "fade", 12, {kQuad, FloatColumn("SetAlphaV", {{0, 1.0f}, {10, 0.0f}})}}}));
    EffectRef e = Spawn(1);
    auto& command = dynamic_cast<CSetAlphaVCommand&>(*e->commandTable.at(0));
    for (std::uint16_t k = 0; k <= 10; ++k) {
        // The track steps by whole bytes: 255 over ten frames is 25.5, cut to 25. Frame 1 is
        // therefore 230, and frame 10 is 255 - 250 = 5, not the 0 of its key.
        const int expected = k < 10 ? 255 - 25 * k : 5;
        EXPECT_EQ(command.GetTrack().Get(k), expected) << k;
        Step();
        // The vertex alpha is the saved 255 times the track value, shifted down by 8 bits: 254 at
        // frame 0 and 4 at frame 10. Scaling the previous result instead of the saved alpha would
        // fade much faster.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Vertices(e)[i].diffuse >> 24, std::uint32_t(255 * expected) >> 8) << k;
    }
    EXPECT_EQ(command.lastAlpha, 5);
    EXPECT_EQ(Vertices(e)[1].diffuse & 0xFFFFFF, 0x00FF00u) << "colour kept";

    // The first effect has already changed its command, so a second one shows which state is per
    // effect (last alpha, saved alphas) and which is shared (the track).
    EffectRef other = Spawn(1);
    EXPECT_NE(other->commandTable.at(0), e->commandTable.at(0)) << "a copy per effect";
    const auto& fresh = dynamic_cast<CSetAlphaVCommand&>(*other->commandTable.at(0));
    EXPECT_EQ(&fresh.GetTrack(), &command.GetTrack());
    EXPECT_EQ(fresh.lastAlpha, -1) << "a new copy has set no alpha";
    EXPECT_TRUE(fresh.savedAlpha.empty()) << "nor saved its mesh's alphas";
}

TEST_F(AppearanceCommandTest, SetVertexShaderPicksLightingByMeshKind)
{
    // Both effects read keys 1 and 6 at frames 0 and 1, so any difference between them comes from
    // the mesh kind. At frame 2 they part: 9 for the msh and 3 for the tob.
    ASSERT_TRUE(Load({{1, "msh", 10, {kQuad, ShortColumn("SetVertexShader", {{0, 1}, {1, 6}, {2, 9}})}},
                      {2, "tob", 10, {kTob, ShortColumn("SetVertexShader", {{0, 1}, {1, 6}, {2, 3}})}}}));
    EffectRef m = Spawn(1);
    EffectRef t = Spawn(2);
    Step();
    EXPECT_EQ(m->model->lighting->GetMode(), 0);
    EXPECT_EQ(m->model->lighting->GetFlags(), 0u);
    EXPECT_EQ(t->model->lighting->GetMode(), 0);
    EXPECT_EQ(t->model->lighting->GetFlags(), 0x80000000u);
    Step();
    EXPECT_EQ(m->model->lighting->GetMode(), 2);
    EXPECT_EQ(t->model->lighting->GetFlags(), 0x80000003u);
    Step();
    EXPECT_NE(dynamic_cast<CUnlitLighting*>(m->model->lighting.get()), nullptr) << "9: the default lighting";
    EXPECT_EQ(t->model->lighting->GetMode(), 1);
    EXPECT_EQ(t->model->lighting->GetFlags(), 0x80000000u);
}

TEST_F(AppearanceCommandTest, SetAnimationNoLeavesAModelWithoutAnimationsAlone)
{
    // Key 3 asks for an animation the quad does not have, so the model's animation index must stay
    // at 0.
    ASSERT_TRUE(Load({{1, "still", 5, {kQuad, Column<CIntKeyTable>("SetAnimationNo", {{0, CIntKeyValue{3}}})}}}));
    EffectRef e = Spawn(1);
    Step();
    EXPECT_EQ(e->model->animation, 0);
}

TEST_F(AppearanceCommandTest, UVAnimationFlipsThroughTheCellsEveryInterval)
{
    // The first key's value is the interval: 3 makes the command run at frames 0, 3, 6 and 9. The
    // key at frame 5 adds no run of its own.
    ASSERT_TRUE(Load({{1, "sheet", 20, {kSheet, ShortColumn("UVAnimation", {{0, 3}, {5, 9}})}}}));
    EffectRef e = Spawn(1);
    for (std::uint16_t f = 0; f < 10; ++f)
        EXPECT_EQ(e->commandTable.at(0)->HasKeyAt(f), f % 3 == 0) << f;
    // The runs fall on frames 0, 3, 6, 9 and 12. Cells go along u first, then v, half a texture at
    // a time, and the fifth run is back at cell 0.
    const std::pair<float, float> offsets[] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0, 0}};
    for (const auto& [du, dv] : offsets) {
        EXPECT_EQ(e->frame % 3, 0);
        Step();
        EXPECT_EQ(Vertices(e)[2].u, 1 + du);
        EXPECT_EQ(Vertices(e)[2].v, 1 + dv);
        EXPECT_EQ(Vertices(e)[0].u, du);
        Step(2);
    }
}

TEST_F(AppearanceCommandTest, UVAnimationShiftsAndKeepsTheCoordinatesBounded)
{
    ASSERT_TRUE(Load({{1, "scroll", 20, {kQuad, FloatsColumn<CFloat2KeyTable>("UVAnimation", {{0, {0.25f, -0.5f}}, {4, {0.25f, -0.5f}}})}}}));
    EffectRef e = Spawn(1);
    Step();
    EXPECT_EQ(Vertices(e)[1].u, 1.25f);
    EXPECT_EQ(Vertices(e)[1].v, -0.5f);
    ModelVertex* v = e->model->GetVerticesForWrite(0) ? Vertices(e) : nullptr;
    ASSERT_NE(v, nullptr);
    // Large coordinates are written by hand to reach the bound without thousands of steps. The
    // next run takes off 10000 and adds the shift: 10000.5 becomes 0.5 + 0.25 = 0.75, and 10001.5
    // becomes 1.75, so the two vertices stay one unit apart.
    v[0].u = 10000.5f;
    v[1].u = 10001.5f;
    v[0].v = -10000.5f;
    e->model->ReleaseVertices(0, false);
    Step();
    EXPECT_FLOAT_EQ(Vertices(e)[0].u, 0.75f);
    EXPECT_FLOAT_EQ(Vertices(e)[1].u, 1.75f);
    EXPECT_FLOAT_EQ(Vertices(e)[0].v, -1.0f) << "-10000.5 + 10000 - 0.5";
}

TEST_F(AppearanceCommandTest, UVAnimationRefusesOtherShapesAndAZeroInterval)
{
    CMtaRow record;
    record.name = "sheet";
    record.length = 10;
    // A row of three floats fits neither the interval form nor the two-float shift form, so
    // creating the command throws with the record's name in the text.
    auto s = mtatest::MemoryStream(Vec3Row("UVAnimation", {{0, {1, 1, 1}}}));
    try {
        manager.registry->Create(record, *s, 0, "UVAnimation");
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_EQ(ErrorOf(e), "Failed UVAnimation Read:sheet");
    }

    // The capture has to exist before Load, because the message about the interval is logged while
    // the table loads. Loading still succeeds, and the effect then keeps its first cell.
    mtatest::LogCapture log;
    ASSERT_TRUE(Load({{1, "stuck", 10, {kSheet, ShortColumn("UVAnimation", {{0, 0}, {3, 2}})}}}));
    EXPECT_NE(log.Text().find("UVAnimation: interval 0 in effect stuck"), std::string::npos) << log.Text();
    EffectRef e = Spawn(1);
    Step(5);
    EXPECT_EQ(Vertices(e)[2].u, 1.0f);
    EXPECT_EQ(e->cell, 0);
}

TEST_F(AppearanceCommandTest, EffectsWithoutAModelAreLeftAlone)
{
    // Two ways to have no model: a record without a type column, and one whose type is null.
    // Twelve steps run all frames, so a command that needed a model would throw before the effect
    // finished.
    ASSERT_TRUE(Load({{1, "bare", 12, {FloatColumn("SetAlphaV", {{0, 1.0f}, {10, 0.0f}}), ShortColumn("SetRenderer", {{0, 10}}),
                                       ShortColumn("SetVertexShader", {{0, 5}}), ShortColumn("UVAnimation", {{0, 1}}),
                                       FloatsColumn<CFloat4KeyTable>("SetDiffuse", {{0, {1, 1, 1, 1}}})}},
                      {2, "null", 12, {TypeInfo({"null"}), FloatsColumn<CFloat2KeyTable>("UVAnimation", {{0, {1, 1}}})}}}));
    EffectRef bare = Spawn(1);
    EffectRef null = Spawn(2);
    Step(12);
    EXPECT_TRUE(bare->IsFinished());
    EXPECT_TRUE(null->IsFinished());
}

} // namespace
