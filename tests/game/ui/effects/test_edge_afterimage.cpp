// The weapon edge's afterimage: the spline through the knots, which sample each knot holds, the
// ribbon bent along the two curves (the sample ribbon model), the fade in and out, the colour,
// and the inert forms without a parent or without the model.
#include "framework/scene/model.h"
#include "framework/scene/model_mesh.h"
#include "game/ui/effects/edge_afterimage.h"
#include "tests/game/ui/effects/fx_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace {

using namespace thv;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

// Knot k sits at t = k - 1, so knot 1 is t = 0 and knot 7 is t = 6; the ribbon test below relies
// on the same spacing.
const float kParams[8] = {-1, 0, 1, 2, 3, 4, 5, 6};

TEST(CubicSplineTest, LinesStayLinesAndTheEndsContinueStraight)
{
    CCubicSpline spline(8);
    float y[8];
    for (int i = 0; i < 8; ++i)
        y[i] = 2.0f * kParams[i] + 1.0f;
    spline.Fit(kParams, y);
    // -3 and 9 lie outside the knots, which run from -1 to 6, so they check the straight
    // continuation; the others lie on or between knots.
    for (float t : {-3.0f, -1.0f, 0.5f, 2.0f, 5.75f, 6.0f, 9.0f})
        EXPECT_NEAR(spline.Evaluate(t), 2.0f * t + 1.0f, 1e-4f) << t;
    // A bump at t = 2: through every knot, natural (no bend) at the ends.
    const float bump[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    spline.Fit(kParams, bump);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(spline.Evaluate(kParams[i]), bump[i], 1e-5f) << i;
    // Straight segments between the knots would give exactly 0.5 halfway up the bump, so a larger
    // value shows a real curve.
    EXPECT_GT(spline.Evaluate(1.5f), 0.5f);
    // The difference spans 0.01 in t, so dividing by 0.01 gives the slope per unit; t = 8 is two
    // units past the last knot, hence the factor 2.
    const float slope = spline.Evaluate(6.0f) - spline.Evaluate(5.99f);
    EXPECT_NEAR(spline.Evaluate(8.0f) - spline.Evaluate(6.0f), 2.0f * slope / 0.01f, 1e-3f);
}

// The table follows max(0, k + n - 9), with sample 0 the newest: for n = 8 knot 7 holds sample 6,
// for n = 3 it holds sample 1. With one or two samples each knot still holds the newest.
TEST(EdgeKnotTest, OlderSamplesFillTheFarKnots)
{
    const struct {
        int n;
        int samples[8];
    } cases[] = {
        {1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0, 0, 0, 0, 0, 0, 0, 1}},
        {8, {0, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(EdgeKnotSample(k, c.n), c.samples[k]) << c.n << " samples, knot " << k;
}

class EdgeAfterimageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx_.Started()) << fx_.Log(); }
    // The position is the first three floats of a 24-byte vertex. The index is not checked, so
    // callers must stay below the vertex count.
    static D3DXVECTOR3 At(bren::CModel& model, DWORD vertex)
    {
        const auto* p = reinterpret_cast<const float*>(model.GetVertices(0) + vertex * 24);
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }
    thvtest::MapFixture fx_;
};

TEST_F(EdgeAfterimageTest, TheRibbonFollowsTheEdgeAndFadesInAndOut)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const bren::TransformNodeRef parent = bren::CreateTransformNode("root", identity);
    CEdgeAfterimage edge(parent);
    ASSERT_TRUE(edge.HasModel()) << fx_.Log();
    EXPECT_EQ(edge.GetParent(), parent.get());
    bren::CModel& model = *edge.GetModel();
    const DWORD count = model.mesh->GetVertexCount();
    // 86 is the least count for which r6 below, count - 2 - 84, does not wrap around as an
    // unsigned value.
    ASSERT_GE(count, 86u);
    edge.SetColour(0x80FFFFFFu);
    EXPECT_FLOAT_EQ(edge.GetColour()[0], 1.0f);
    EXPECT_FLOAT_EQ(edge.GetColour()[2], 1.0f);
    // Red 0x33 is 51, and 51 / 255 = 0.2; the emissive check multiplies that by the fade of 1/3.
    edge.SetColour(0xFF336699u);

    // One sample: the ribbon collapses onto the edge.
    const D3DXVECTOR3 a0(1, 2, 3), b0(1, 2, 5);
    edge.Update(a0, b0, true);
    EXPECT_NEAR(edge.GetFade(), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(model.materials[0].material.Emissive.r, 0.2f / 3.0f, 1e-5f);
    // The first and last vertex pairs stand for the two ends of the ribbon. In each pair the even
    // vertex follows b and the odd one a.
    for (DWORD v : {DWORD(0), DWORD(1), count - 2, count - 1}) {
        const D3DXVECTOR3 p = At(model, v), want = (v % 2) ? a0 : b0;
        EXPECT_NEAR(Distance(p, want), 0.0f, 1e-5f) << v;
    }
    // Three samples: the newest at the last pair, the previous one at t = 6 (the first pair).
    const D3DXVECTOR3 a1(2, 2, 3), b1(2, 2, 5), a2(3, 2, 3), b2(3, 2, 5);
    // Two samples still leave the newest in each knot, so just the fade is checked here; the third
    // update brings a1 and b1 into knot 7.
    edge.Update(a1, b1, true);
    EXPECT_NEAR(edge.GetFade(), 2.0f / 3.0f, 1e-6f);
    edge.Update(a2, b2, true);
    EXPECT_NEAR(edge.GetFade(), 1.0f, 1e-6f);
    EXPECT_NEAR(Distance(At(model, count - 1), a2), 0.0f, 1e-5f);
    EXPECT_NEAR(Distance(At(model, count - 2), b2), 0.0f, 1e-5f);
    // Pairs are counted back from the end, where t = 0. Going back 42 pairs is 84 vertices, which
    // gives 0 when count is 86.
    const DWORD r6 = count - 2 - 2 * 42; // t = 42 x 0.14285715 = 6
    EXPECT_NEAR(Distance(At(model, r6 + 1), a1), 0.0f, 1e-4f);
    EXPECT_NEAR(Distance(At(model, r6), b1), 0.0f, 1e-4f);
    // Inactive: back down in three frames, then left as it was.
    for (float want : {2.0f / 3.0f, 1.0f / 3.0f, 0.0f}) {
        edge.Update(a2, b2, false);
        EXPECT_NEAR(edge.GetFade(), want, 1e-6f);
    }
    const D3DXVECTOR3 kept = At(model, count - 1);
    // A point far from the edge, so a rebuild would visibly move the last vertex.
    edge.Update(D3DXVECTOR3(9, 9, 9), D3DXVECTOR3(9, 9, 9), false);
    EXPECT_EQ(edge.GetFadeStep(), 0);
    EXPECT_NEAR(Distance(At(model, count - 1), kept), 0.0f, 1e-6f) << "not rebuilt while faded out";
    // Seven updates so far: three active, three fading out and one at fade zero.
    EXPECT_EQ(edge.GetSamples().size(), 7u) << "samples still recorded";
    EXPECT_TRUE(edge.Detach());
    EXPECT_EQ(edge.GetParent(), nullptr);
}

TEST(EdgeAfterimageInertTest, WithoutAParentOrTheModelNothingHappens)
{
    CEdgeAfterimage inert{bren::TransformNodeRef()};
    EXPECT_FALSE(inert.HasModel());
    // Black would turn the channel to 0, so the 1.0 read below shows that the call left the colour
    // alone.
    inert.SetColour(0xFF000000u);
    inert.Update(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), true);
    EXPECT_TRUE(inert.GetSamples().empty());
    EXPECT_FLOAT_EQ(inert.GetColour()[0], 1.0f);
    EXPECT_FALSE(inert.Detach());
}

class EdgeAfterimageNoMediaTest : public fxtest::FxTest {};

TEST_F(EdgeAfterimageNoMediaTest, AMissingModelLeavesItInert)
{
    ASSERT_TRUE(StartRecording());
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The parent is valid here, so the missing model alone has to make the effect inert.
    const bren::TransformNodeRef parent = bren::CreateTransformNode("root", identity);
    CEdgeAfterimage edge(parent);
    EXPECT_FALSE(edge.HasModel());
    edge.Update(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), true);
    EXPECT_TRUE(edge.GetSamples().empty());
}

} // namespace
