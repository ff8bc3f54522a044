// Shadow nodes and the shadow pass on the recording device: scale and placement, the model
// shadow's set-up from the Mesh cache, attaching to the pass, clones, and the pass's drawing
// with its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"
#include "game/world/visual/shadow.h"
#include "tests/game/world/visual/visual_fixture.h"

namespace {

using namespace bren;

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A node that notes its draws and answers a given result.
class NoteShadow final : public thv::CShadowNode {
public:
    // The list is held by reference, so it must outlive the node; the tests declare it before the
    // pass that owns the node.
    NoteShadow(std::vector<std::string>& notes, std::string name, HRESULT result = D3D_OK)
        : CShadowNode(nullptr, D3DXVECTOR3(1, 1, 1)), notes_(notes), name_(std::move(name)), result_(result)
    {
    }
    HRESULT Draw(CCamera*, void*, DWORD flags) override
    {
        // Noted before the result is returned, so a node set to fail still leaves its mark. The
        // flags are part of the note: "a:0" means drawn with flags 0.
        notes_.push_back(name_ + ":" + std::to_string(flags));
        return result_;
    }
    thv::ShadowNodeRef Clone(thv::CVisual*) override { return thv::ShadowNodeRef(); }
    D3DXVECTOR3 GetPosition() override { return D3DXVECTOR3(0, 0, 0); }
    void SetPlacement(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&) override {}

private:
    std::vector<std::string>& notes_;
    std::string name_;
    HRESULT result_;
};

class ShadowTest : public visualtest::VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        // The device and then the caches must be ready before MakeShadow, whose shadows take their
        // model and texture from those caches.
        ASSERT_TRUE(StartDevice(false)) << Log();
        thv::InitVisualCaches();
        root_ = CreateTransformNode("root", Identity());
    }
    void TearDown() override
    {
        // Released before the base fixture takes down what it started, so that the node does not
        // outlast it.
        root_.release();
        VisualTest::TearDown();
    }
    ref_object<thv::CModelShadow> MakeShadow(const D3DXVECTOR3& scale)
    {
        return ref_object<thv::CModelShadow>(
            new thv::CModelShadow(owner(), "shadow00.msh", "shadow00.tml", scale));
    }
    // The address of an int passed off as a visual. It may be stored and compared but not
    // dereferenced, which is enough for checking who owns a shadow.
    thv::CVisual* owner() { return reinterpret_cast<thv::CVisual*>(&ownerTag_); }
    // D3DX matrices use row vectors: rows 0 to 2 hold the scaled x, y and z axes and row 3 the
    // translation.
    static void ExpectRow(const D3DXMATRIX& m, int row, float x, float y, float z, float w)
    {
        EXPECT_FLOAT_EQ(m.m[row][0], x) << row;
        EXPECT_FLOAT_EQ(m.m[row][1], y) << row;
        EXPECT_FLOAT_EQ(m.m[row][2], z) << row;
        EXPECT_FLOAT_EQ(m.m[row][3], w) << row;
    }
    // Reads stage 0 back from the device, so the checks see the state in force and not just the
    // calls made.
    DWORD StageState(D3DTEXTURESTAGESTATETYPE t)
    {
        DWORD v = 0;
        CD3D8::GetInstance().GetDevice()->GetTextureStageState(0, t, &v);
        return v;
    }

    TransformNodeRef root_;
    int ownerTag_ = 0;
};

TEST_F(ShadowTest, AModelShadowCarriesAnUnlitCopyOfTheCachedShadowModel)
{
    auto shadow = MakeShadow(D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(shadow->enabled, 1);
    EXPECT_EQ(shadow->GetOwner(), owner());
    const TransformNodeRef& node = shadow->GetNode();
    EXPECT_EQ(node->GetName(), "sh");
    // Construction leaves the node loose; adding the shadow to a pass is what hangs it below a
    // root.
    EXPECT_EQ(node->GetParent(), nullptr);
    ASSERT_EQ(node->GetModels().size(), 1u);
    CModel& model = node->GetModels().front();
    ASSERT_TRUE(model.mesh) << Log();
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].code, thv::kShadowMaterialCode);
    EXPECT_EQ(model.materials[0].preset, FindPreset(2500));
    EXPECT_EQ(model.materials[0].order, 0xFFFFu);
    ASSERT_TRUE(model.lighting);
    EXPECT_EQ(model.lighting->GetMode(), 0);
    ASSERT_NE(model.materials[0].texture.GetRecord(), nullptr);
    EXPECT_EQ(model.materials[0].texture.GetRecord()->name, "shadow00.tml");
    EXPECT_NE(model.materials[0].texture.GetTexture(), nullptr);

    // The cache keeps the model as loaded: the next shadow starts from it again.
    const CModel cached = thv::GetCachedModel("shadow00.msh", "");
    // The shadow's material code went into its own copy of the materials, while the mesh below is
    // the same object in both. Changing the cached materials instead would alter every later user
    // of the model.
    EXPECT_NE(cached.materials[0].code, thv::kShadowMaterialCode);
    EXPECT_EQ(cached.mesh.get(), model.mesh.get());
    auto second = MakeShadow(D3DXVECTOR3(1, 1, 1));
    // Two shadows and one direct lookup share a single opening of the file.
    EXPECT_EQ(Opens("shadow00.msh"), 1);
}

TEST_F(ShadowTest, AMissingModelOrTextureFailsAsTheirLoadersDo)
{
    std::size_t mark = Mark();
    // A missing model makes the constructor throw, whereas the missing texture further down still
    // gives a usable shadow with a null texture.
    EXPECT_THROW(thv::CModelShadow(owner(), "none.msh", "shadow00.tml", D3DXVECTOR3(1, 1, 1)),
                 Common::CException);
    EXPECT_NE(LogSince(mark).find("NotFound:none.msh"), std::string::npos) << LogSince(mark);
    // The texture cache reports a description it cannot open and answers its empty texture.
    mark = Mark();
    thv::CModelShadow blank(owner(), "shadow00.msh", "none.tml", D3DXVECTOR3(1, 1, 1));
    EXPECT_NE(LogSince(mark).find("NotFound:none.tml"), std::string::npos) << LogSince(mark);
    EXPECT_EQ(blank.GetNode()->GetModels().front().materials[0].texture.GetTexture(), nullptr);
}

TEST_F(ShadowTest, TheScaleFactorMultipliesTheBaseScaleForLaterPlacements)
{
    // The uneven base scale, 3 along z, keeps base, factor and product apart in the checks: 3 *
    // 0.5 = 1.5.
    auto shadow = MakeShadow(D3DXVECTOR3(1, 1, 3));
    const D3DXVECTOR3 up(0, 1, 0), ahead(0, 0, 1);
    shadow->SetPlacement(D3DXVECTOR3(0, 0, 0), up, ahead);
    const D3DXVECTOR3 factor(2, 1, 0.5f);
    EXPECT_EQ(shadow->SetScaleFactor(factor), factor);
    EXPECT_EQ(shadow->GetScale(), D3DXVECTOR3(2, 1, 1.5f));
    EXPECT_EQ(shadow->GetBaseScale(), D3DXVECTOR3(1, 1, 3));
    // Changing the factor does not rebuild the matrix, so the z axis keeps length 3 until the next
    // SetPlacement makes it 1.5.
    ExpectRow(shadow->GetNode()->GetLocalMatrix(), 2, 0, 0, 3, 0); // the earlier placement stays
    shadow->SetPlacement(D3DXVECTOR3(0, 0, 0), up, ahead);
    ExpectRow(shadow->GetNode()->GetLocalMatrix(), 0, 2, 0, 0, 0);
    ExpectRow(shadow->GetNode()->GetLocalMatrix(), 2, 0, 0, 1.5f, 0);
    // Factor 1 on the base gives (1, 1, 3) again; multiplying the current scale would have left
    // (2, 1, 1.5).
    shadow->SetScaleFactor(D3DXVECTOR3(1, 1, 1)); // from the base, not the current scale
    EXPECT_EQ(shadow->GetScale(), D3DXVECTOR3(1, 1, 3));
}

TEST_F(ShadowTest, APlacementLaysTheShadowOnTheGroundALittleAboveIt)
{
    thv::CShadowPass pass(root_);
    auto shadow = MakeShadow(D3DXVECTOR3(1, 1, 1));
    pass.Add(thv::ShadowNodeRef(shadow));
    shadow->SetPlacement(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1));
    const D3DXMATRIX& m = shadow->GetNode()->GetLocalMatrix();
    ExpectRow(m, 0, 1, 0, 0, 0);
    ExpectRow(m, 1, 0, 1, 0, 0);
    ExpectRow(m, 2, 0, 0, 1, 0);
    // The node is lifted 0.01 along the up vector, so y is 0.01 although the ground point has y 0.
    ExpectRow(m, 3, 1, 0.01f, 2, 1);
    const D3DXVECTOR3 p = shadow->GetPosition();
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 0.01f);
    EXPECT_FLOAT_EQ(p.z, 2);

    // A slope and a turned owner: the unnormalised vectors, scaled.
    shadow->SetScaleFactor(D3DXVECTOR3(2, 1, 3));
    // n x f is (0, 0, -2), and crossing that with n gives (4, 0, 0). Scaled by 2 and 3 these
    // become the -4 and 12 expected below; normalising the inputs would change both.
    const D3DXVECTOR3 n(0, 2, 0), f(1, 0, 0);
    shadow->SetPlacement(D3DXVECTOR3(0, 1, 0), n, f);
    const D3DXMATRIX& t = shadow->GetNode()->GetLocalMatrix();
    ExpectRow(t, 0, 0, 0, -4, 0); // (n x f) * 2
    ExpectRow(t, 1, 0, 2, 0, 0);
    ExpectRow(t, 2, 12, 0, 0, 0); // ((n x f) x n) * 3
    // The lift also uses n at its full length: 1 + 0.01 * 2 = 1.02.
    ExpectRow(t, 3, 0, 1.02f, 0, 1);
    // Below a moved root the position is the world's.
    root_->SetPosition(5, 0, 0);
    // The local x is 0, so the 5 comes from the root alone and is picked up without placing the
    // shadow again.
    EXPECT_FLOAT_EQ(shadow->GetPosition().x, 5);
}

TEST_F(ShadowTest, ThePassAttachesUpdatesAndDropsItsNodes)
{
    thv::CShadowPass pass(root_);
    auto a = MakeShadow(D3DXVECTOR3(1, 1, 1));
    auto b = MakeShadow(D3DXVECTOR3(1, 1, 1));
    pass.Add(thv::ShadowNodeRef(a));
    pass.Add(thv::ShadowNodeRef(b));
    ASSERT_EQ(root_->GetChildren().size(), 2u);
    EXPECT_EQ(a->GetNode()->GetParent(), root_.get());
    // Clearing the flag does nothing by itself; Update then drops the item and detaches its node.
    // The local reference keeps b alive for the check on its parent.
    b->enabled = 0;
    pass.Update();
    EXPECT_EQ(pass.GetItems().size(), 1u);
    EXPECT_EQ(b->GetNode()->GetParent(), nullptr);
    EXPECT_TRUE(pass.Remove(a.get()));
    // The second call finds nothing to remove and reports that with false.
    EXPECT_FALSE(pass.Remove(a.get()));
    EXPECT_TRUE(root_->GetChildren().empty());

    // A shadow that goes while its node hangs below the root takes the node along.
    pass.Add(thv::ShadowNodeRef(a));
    // Unlike Remove, Clear gives up the items but leaves their nodes attached. The node goes only
    // when the last reference to its shadow is released below.
    pass.Clear();
    ASSERT_EQ(root_->GetChildren().size(), 1u);
    a.release();
    EXPECT_TRUE(root_->GetChildren().empty());
}

TEST_F(ShadowTest, AClonedShadowHasItsOwnNodeAndOwner)
{
    auto shadow = MakeShadow(D3DXVECTOR3(1, 1, 3));
    shadow->SetScaleFactor(D3DXVECTOR3(2, 1, 1));
    shadow->SetPlacement(D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1));
    // Switched off to show what a clone takes over: scales and placement are carried along, while
    // the enabled flag starts at 1 again.
    shadow->enabled = 0;
    thv::CShadowPass pass(root_);
    pass.Add(thv::ShadowNodeRef(shadow));
    int otherOwner = 0;
    auto* newOwner = reinterpret_cast<thv::CVisual*>(&otherOwner);
    thv::ShadowNodeRef clone = shadow->Clone(newOwner);
    auto* copy = dynamic_cast<thv::CModelShadow*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->enabled, 1);
    EXPECT_EQ(copy->GetOwner(), newOwner);
    EXPECT_EQ(copy->GetBaseScale(), D3DXVECTOR3(1, 1, 3));
    // Base (1, 1, 3) times factor (2, 1, 1): the clone has the scaled result as well as the base.
    EXPECT_EQ(copy->GetScale(), D3DXVECTOR3(2, 1, 3));
    EXPECT_NE(copy->GetNode().get(), shadow->GetNode().get());
    EXPECT_EQ(copy->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(copy->GetNode()->GetName(), "sh");
    EXPECT_FLOAT_EQ(copy->GetNode()->GetLocalMatrix()._41, 1);
    ASSERT_EQ(copy->GetNode()->GetModels().size(), 1u);
    CModel& model = copy->GetNode()->GetModels().front();
    EXPECT_EQ(model.mesh.get(), shadow->GetNode()->GetModels().front().mesh.get());
    EXPECT_EQ(model.materials[0].code, thv::kShadowMaterialCode);
    // The copy outlives its source.
    pass.Clear();
    // With the pass emptied, this drops the last reference to the source, so the texture record
    // read next must be held by the clone itself.
    shadow.release();
    EXPECT_EQ(copy->GetNode()->GetModels().front().materials[0].texture.GetRecord()->name, "shadow00.tml");
}

TEST_F(ShadowTest, DrawingSetsTheShadowStatesAndDrawsTheEnabledNodesInOrder)
{
    std::vector<std::string> notes;
    thv::CShadowPass pass(root_);
    pass.Add(thv::ShadowNodeRef(new NoteShadow(notes, "a")));
    pass.Add(thv::ShadowNodeRef(new NoteShadow(notes, "off")));
    pass.Add(thv::ShadowNodeRef(new NoteShadow(notes, "failing", E_FAIL)));
    pass.Add(thv::ShadowNodeRef(new NoteShadow(notes, "b")));
    // Draw must skip a disabled item by itself, since no Update has run to take it out of the
    // list.
    pass.GetItems()[1]->enabled = 0;
    auto* device = CD3D8::GetInstance().GetDevice();
    // These three states are set to values other than the expected ones, so the readback at the
    // end can only pass if the drawing changed them.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Builds the transcript line expected for a block from its device handle. The comparison
    // relies on a block object made here having the same handle as the one the pass applies.
    const auto applied = [&](CStateBlock&& b) { return "ApplyStateBlock(" + std::to_string(*b.GetHandle()) + ")"; };
    const std::vector<std::string> sequence = {applied(CPixelStateBlock()), applied(CVertexStateBlock()),
                                               applied(CAlphaTestStateBlock())};
    // Emptied after the set-up so that only calls made by Draw are compared.
    Script().transcript.clear();
    const std::size_t mark = Mark();
    EXPECT_EQ(pass.Draw(nullptr, nullptr), D3D_OK);
    EXPECT_EQ(notes, (std::vector<std::string>{"a:0", "failing:0", "b:0"}));
    // E_FAIL from one node is logged once, yet "b" is still drawn after it and the pass answers
    // D3D_OK.
    EXPECT_EQ(LogSince(mark), "dxerr:0x80004005\n");
    std::vector<std::string> applies;
    for (const std::string& line : Script().transcript)
        if (line.rfind("ApplyStateBlock", 0) == 0)
            applies.push_back(line);
    ASSERT_EQ(applies.size(), 4u) << "the three blocks, then preset 2000's";
    EXPECT_EQ(std::vector<std::string>(applies.begin(), applies.begin() + 3), sequence);
    EXPECT_EQ(StageState(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
    DWORD v = 0;
    device->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, 1u);
    device->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_SRCALPHA)) << "preset 2000's blending";
}

TEST_F(ShadowTest, AFailedSetUpStepIsLoggedOnceAndNothingIsDrawn)
{
    // The pixel, vertex and alpha-test blocks and preset 2000 each apply one device block.
    for (int failing = 0; failing < 4; ++failing) {
        std::vector<std::string> notes;
        thv::CShadowPass pass(root_);
        pass.Add(thv::ShadowNodeRef(new NoteShadow(notes, "a")));
        // The last argument counts the applications let through first: 0 fails the pixel block, 3
        // the preset.
        Script().Fail("ApplyStateBlock", D3DERR_INVALIDCALL, failing);
        const std::size_t mark = Mark();
        // A set-up error ends the pass and is returned to the caller, unlike a failing node, which
        // is only logged.
        EXPECT_EQ(pass.Draw(nullptr, nullptr), D3DERR_INVALIDCALL) << failing;
        EXPECT_EQ(LogSince(mark), "dxerr:0x8876086c\n") << failing;
        EXPECT_TRUE(notes.empty()) << failing;
    }
}

TEST_F(ShadowTest, WithoutPreset2000TheDrawThrowsTheEmptyReferenceException)
{
    std::vector<std::string> notes;
    thv::CShadowPass pass(root_);
    pass.Add(thv::ShadowNodeRef(new NoteShadow(notes, "a")));
    // Emptied after the pass is filled, so only the lookup inside Draw meets the missing preset;
    // the exception leaves before any node is reached.
    ClearRenderPresets();
    EXPECT_THROW(pass.Draw(nullptr, nullptr), Common::CNullPointerException);
    EXPECT_TRUE(notes.empty());
}

} // namespace
