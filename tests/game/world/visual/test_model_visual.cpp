/*
 * Pins down how a plain CModelVisual and the inert shadow node CNoShadow answer straight after
 * construction. The tests ask a fresh visual for its spheres, nodes, scale and animation state,
 * then call setters and ask again to see which calls change anything. Animation index and frame
 * are stored; scale, head sphere and shadow node keep their fixed answers. Clones are compared
 * with their source to show that they start from defaults with nodes and an owner of their own.
 */
#include <gtest/gtest.h>

#include "framework/scene/animation_list.h"
#include "game/world/visual/model_visual.h"

namespace {

TEST(ModelVisualTest, FixedAnswers)
{
    thv::CModelVisual v;
    const thv::SphereRef head = v.GetHeadSphere();
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(head->parent, 6);
    EXPECT_FLOAT_EQ(head->radius, 0.5f);
    EXPECT_EQ(v.GetFootSphere()->parent, -2);
    EXPECT_EQ(v.GetFocusSphere()->parent, 7);
    EXPECT_EQ(v.GetScale(), D3DXVECTOR3(1, 1, 1));
    EXPECT_FALSE(v.IsAnimationFinished());
    EXPECT_EQ(v.GetResolvedAnimationName(), "");
    EXPECT_EQ(v.GetCurrentAnimation().name, "");
    EXPECT_TRUE(v.GetAnimationNameMap().empty());
    EXPECT_EQ(v.FindAnimation("em00"), nullptr);
    EXPECT_EQ(v.GetDefinitionBlock(), nullptr);
    EXPECT_EQ(v.FindMainModel(), nullptr);
    EXPECT_EQ(v.GetMainModel(), nullptr);
    EXPECT_TRUE(v.CreateEmotionSource().empty());
    EXPECT_EQ(v.GetMaterialCodeOverride(), -1);
    EXPECT_FALSE(v.ReservedQuery(1, 2, 3, 4, 5, 6, 7));
    EXPECT_TRUE(v.GetExtCollisions().empty());
    EXPECT_TRUE(v.GetHitCollisions().empty());
    EXPECT_TRUE(v.GetScaleRecords().empty());
}

TEST(ModelVisualTest, SettersAreIgnored)
{
    thv::CModelVisual v;
    v.SetScale(D3DXVECTOR3(2, 3, 4));
    // Parent 1 and radius 9 differ from the fixed 6 and 0.5, so a stored sphere would show in the
    // check below.
    v.SetHeadSphere(thv::SphereRef(new thv::CSphere(1, 9.0f, D3DXVECTOR3(0, 0, 0))));
    v.SetShadowNode(thv::ShadowNodeRef(new thv::CNoShadow(nullptr)));
    EXPECT_EQ(v.GetScale(), D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(v.GetHeadSphere()->parent, 6);
    // The node passed in had a null owner, so finding the visual itself as owner proves that its
    // own node stayed.
    EXPECT_EQ(v.GetShadowNode()->GetOwner(), &v);
    EXPECT_EQ(v.GetShadowNodeConst().get(), v.GetShadowNode().get());
}

TEST(ModelVisualTest, EveryIndexAndKeyGivesTheOwnNode)
{
    thv::CModelVisual v;
    ASSERT_FALSE(v.GetNode().empty());
    EXPECT_EQ(v.GetNode()->GetName(), "");
    // Negative, zero and positive indices take the same path: with no model loaded, each falls
    // back to the visual's single node.
    for (const std::int32_t index : {-4, -2, -1, 0, 5})
        EXPECT_EQ(v.GetAttachNode(index).get(), v.GetNode().get()) << index;
    EXPECT_EQ(v.GetExtensionFrameNode(3).get(), v.GetNode().get());
}

TEST(ModelVisualTest, AnimationIsStoredButNeverSteps)
{
    thv::CModelVisual v;
    v.SetAnimationAndFrame(3, 7);
    EXPECT_FALSE(v.StepFrame(true));
    EXPECT_FALSE(v.StepFrame(false));
    EXPECT_EQ(v.GetAnimationIndex(), 3);
    EXPECT_EQ(v.GetFrame(), 7);
    // Neither the name nor the frame 2 is taken: index 3 and frame 7 are still there below.
    v.SetAnimationByName("run", 2);
    v.ArmAnimationToggle();
    EXPECT_FALSE(v.TakeAnimationToggle());
    EXPECT_FALSE(v.GetAnimationToggle());
    EXPECT_EQ(v.GetAnimationIndex(), 3);
    EXPECT_EQ(v.GetFrame(), 7);
    v.SetAnimation(4);
    v.SetFrame(9);
    EXPECT_EQ(v.GetAnimationIndex(), 4);
    EXPECT_EQ(v.GetFrame(), 9);
}

TEST(ModelVisualTest, CloneIsANewEmptyPlainVisual)
{
    thv::CModelVisual v;
    v.SetAnimationAndFrame(3, 7);
    const thv::VisualRef copy = v.Clone(true);
    ASSERT_NE(dynamic_cast<thv::CModelVisual*>(copy.get()), nullptr);
    EXPECT_NE(copy.get(), &v);
    EXPECT_EQ(copy->GetAnimationIndex(), 0);
    EXPECT_EQ(copy->GetFrame(), 0);
    EXPECT_NE(copy->GetNode().get(), v.GetNode().get());
    EXPECT_EQ(copy->GetShadowNode()->GetOwner(), copy.get());
}

TEST(NoShadowTest, InertAndClonedForItsNewOwner)
{
    thv::CModelVisual owner;
    thv::CNoShadow shadow(nullptr);
    EXPECT_EQ(shadow.enabled, 1);
    EXPECT_EQ(shadow.GetScale(), D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(shadow.GetPosition(), D3DXVECTOR3(0, 0, 0));
    // Cleared before cloning so that the 1 in the copy shows a fresh node, not a copied flag.
    shadow.enabled = 0;
    const thv::ShadowNodeRef copy = shadow.Clone(&owner);
    EXPECT_EQ(copy->GetOwner(), &owner);
    EXPECT_EQ(copy->enabled, 1);
}

} // namespace
