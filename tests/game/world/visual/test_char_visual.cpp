// Character visuals on the recording device over the sample models: parts and their nodes,
// extension frames, shadow, scale, attach and detach, cloning, animation and the material and
// lighting switches.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/core/exception.h"
#include "framework/scene/material_lighting.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/model_visual.h"
#include "game/world/motion/visual_motion_source.h"
#include "framework/effect/effect_definition.h"
#include "framework/effect/effect_manager.h"
#include "game/world/effects.h"
#include "tests/game/world/visual/visual_fixture.h"
#include "tests/game/world/world_fixture.h"

namespace {

// Tests build a visual from a short text definition, or load one from a model file, and then read
// its parts, nodes, effects and materials. Where frame numbers matter, the animation lists from
// the sample models are swapped for lists of known length, so the expected frames can be worked
// out by hand and do not depend on the model files.
class CharVisualTest : public visualtest::VisualTest {
protected:
    // The base fixture comes first, then the device, then the caches. A failed ASSERT leaves SetUp
    // at once, and the test framework then skips the test body, so no visual is built without a
    // device.
    void SetUp() override
    {
        VisualTest::SetUp();
        ASSERT_TRUE(StartDevice(false)) << Log();
        thv::InitVisualCaches();
    }

    // A visual from the body of a definition.
    static thv::VisualRef Make(const std::string& body)
    {
        // The root element is added here, so a test can pass several sibling elements in one
        // string. A parse error is reported but does not stop the helper; the visual is then made
        // from whatever the definition holds.
        thv::CViml definition;
        const std::string text = "<viml>" + body + "</viml>";
        EXPECT_TRUE(definition.Parse(text.c_str(), static_cast<std::uint32_t>(text.size()), 0, 0));
        return thv::CreateCharacterVisual(definition);
    }
    // The cast is to a reference, so a visual of another class throws std::bad_cast here and does
    // not yield a null pointer.
    static thv::CCharVisual& Char(const thv::VisualRef& v) { return dynamic_cast<thv::CCharVisual&>(*v); }
    // The id is the one written in the definition, not a position: part 11 may be the second part
    // of a visual.
    static thv::CCharPart& Part(const thv::VisualRef& v, std::uint32_t id) { return *Char(v).GetParts().at(id); }

    // An animation list of the frame counts, named a0, a1, ...
    static bren::ref_object<bren::CAnimationList> List(std::initializer_list<WORD> frameCounts)
    {
        bren::ref_object<bren::CAnimationList> list(new bren::CAnimationList());
        for (const WORD count : frameCounts) {
            // Two keys span the animation from frame 0 to count - 1, so a count of 10 has 9 as its
            // last frame. The count must be at least 1, since 0 would wrap to 65535 in a WORD.
            const bren::AnimationKey keys[2] = {{0, 0}, {WORD(count - 1), 0}};
            bren::CAnimationEntry entry;
            // The name and the number both come from the size before the entry is added, which is
            // the index it is about to get: a0 is number 0. Taken after the push_back they would
            // be one too high.
            const std::string name = "a" + std::to_string(list->entries.size());
            EXPECT_TRUE(entry.Init(name, WORD(count - 1), 2, keys));
            list->numbersByName[name] = DWORD(list->entries.size());
            list->entries.push_back(entry);
        }
        return list;
    }
    // Puts a list of known lengths in place of the one from the file. The animation and frame go
    // back to 0 with it, because the old numbers need not exist in the new list.
    static void Animate(bren::CModel& model, std::initializer_list<WORD> frameCounts)
    {
        model.animationList = List(frameCounts);
        model.animation = 0;
        model.frame = 0;
    }
};

// Part 0 is the one FindMainModel answers with. Tests append further elements to this string to
// get the visual they need.
constexpr const char* kBody = R"(<object id="0" visual="model\capsule.tob" ani="model\capsule.mta"/>)";

TEST_F(CharVisualTest, PartsHangOnTheirParentOrAScaledNode)
{
    // Each object takes a different road. Object 2 names a frame of the set and has a scale, so it
    // gets a node of its own below that frame; object 3 names a frame the set lacks and falls back
    // to the visual's node; object 4 has no model but still becomes a part.
    const thv::VisualRef v = Make(std::string(kBody) + R"(<exm src="model\capsule.exf"/>
        <object id="2" visual="model\box.msh" parent="1" scale="1.01"/>
        <object id="3" visual="model\box.msh" parent="3"/>
        <object id="4" parent="1"/>)");
    const bren::TransformNodeRef frame1 = v->GetExtensionFrameNode(1);
    ASSERT_FALSE(frame1.empty());
    EXPECT_EQ(frame1->GetParent(), v->GetNode().get());
    EXPECT_EQ(v->GetAttachNode(1).get(), frame1.get());
    // Negative and unknown indexes fall back to the visual's own node, so attaching by index still
    // has a node to hang on.
    for (const std::int32_t index : {-1, 3, 5, -2})
        EXPECT_EQ(v->GetAttachNode(index).get(), v->GetNode().get()) << index;
    // Unlike GetAttachNode, this query does not fall back: an unknown frame gives an empty handle.
    EXPECT_TRUE(v->GetExtensionFrameNode(5).empty());

    EXPECT_EQ(Part(v, 0).GetModelNode(), v->GetNode().get()) << "scale 1 hangs directly";
    const thv::CCharPart& scaled = Part(v, 2);
    ASSERT_FALSE(scaled.ownNode.empty());
    EXPECT_EQ(scaled.ownNode->GetName(), "vp");
    EXPECT_EQ(scaled.ownNode->GetParent(), frame1.get());
    EXPECT_NEAR(scaled.ownNode->GetScale()[0], 1.01f, 1e-6f);
    // The part points at the very model in the node's list, not at a copy, so a change made
    // through the part is seen on the node.
    EXPECT_EQ(&scaled.ownNode->GetModels().front(), scaled.model);
    EXPECT_EQ(Part(v, 3).parentNode, v->GetNode().get()) << "3 is no frame of the set";
    EXPECT_EQ(Part(v, 4).model, nullptr);
    EXPECT_EQ(v->FindMainModel(), Part(v, 0).model);
}

TEST_F(CharVisualTest, WithoutExtensionFramesEveryIndexIsTheOwnNode)
{
    // There is no exm element here, so parent 3 has no set of frames to be looked up in.
    const thv::VisualRef v = Make(std::string(kBody) + R"(<object id="3" visual="model\box.msh" parent="3"/>)");
    EXPECT_EQ(Part(v, 3).parentNode, v->GetNode().get());
    EXPECT_EQ(v->GetAttachNode(5).get(), v->GetNode().get());
    EXPECT_EQ(v->GetAttachNode(-1).get(), v->GetNode().get());
}

TEST_F(CharVisualTest, ARepeatedPartIdIsSkippedBeforeItsModelHangs)
{
    // Both objects claim id 0. The first keeps the id, and the box must be turned away before it
    // is hung, or the node would carry a model that no part refers to.
    const thv::VisualRef v =
        Make(std::string(kBody) + R"(<object id="0" visual="model\box.msh"/>)");
    EXPECT_EQ(Char(v).GetParts().size(), 1u);
    EXPECT_EQ(v->GetNode()->GetModels().size(), 1u) << "no model without a part";
    EXPECT_EQ(v->FindMainModel()->name, Part(v, 0).model->name);
    EXPECT_NE(Log().find("Skipped repeated part id 0"), std::string::npos) << Log();
}

TEST_F(CharVisualTest, WithoutPartZeroTheMainModelQueriesAnswerNullOrThrow)
{
    // With part 2 alone there is no main model. FindMainModel reports that as null and
    // GetMainModel by throwing, while the animation queries still answer: finished, no step, index
    // 0. Code that waits for the end of an animation therefore does not wait here.
    const thv::VisualRef v = Make(R"(<object id="2" visual="model\box.msh"/>)");
    EXPECT_EQ(v->FindMainModel(), nullptr);
    EXPECT_THROW(v->GetMainModel(), bren::Common::CNullPointerException);
    EXPECT_TRUE(v->IsAnimationFinished());
    EXPECT_FALSE(v->StepFrame(true));
    EXPECT_EQ(v->GetAnimationIndex(), 0);
}

TEST_F(CharVisualTest, ShadowNeedsATexture)
{
    const thv::VisualRef none = Make(std::string(kBody) + R"(<shadow visual="shadow00.msh" texture="" scale="1:1:1"/>)");
    // A visual without a real shadow still has a shadow node, of the class CNoShadow. The cast
    // gives null for any other class, so this checks the kind as well as the presence.
    EXPECT_NE(dynamic_cast<thv::CNoShadow*>(none->GetShadowNode().get()), nullptr);
    const thv::VisualRef real =
        Make(std::string(kBody) + R"(<shadow visual="shadow00.msh" texture="shadow00.tml" scale="1.2:1:1.2"/>)");
    ASSERT_NE(dynamic_cast<thv::CModelShadow*>(real->GetShadowNode().get()), nullptr);
    EXPECT_EQ(real->GetShadowNode()->GetOwner(), real.get());
    real->SetScale(D3DXVECTOR3(2, 2, 2));
    // The shadow's own scale is multiplied by the visual's: 1.2 times 2 is 2.4.
    EXPECT_FLOAT_EQ(real->GetShadowNode()->GetScale().x, 2.4f);
}

TEST_F(CharVisualTest, TheLastNegativeScaleRecordWins)
{
    // The record with index 3 comes after the 1.5 but does not set the visual's scale; it is only
    // kept, which is why three records are counted below.
    const thv::VisualRef v = Make(std::string(kBody) + R"(<scale scale="1.5"/><scale index="3" scale="4"/>
        <scale index="-1" scale="2"/>)");
    EXPECT_EQ(v->GetScale(), D3DXVECTOR3(2, 2, 2));
    // Applying the default sets the scale again and does not multiply it, so 2 stays 2.
    v->ApplyDefaultScale();
    EXPECT_EQ(v->GetScale(), D3DXVECTOR3(2, 2, 2));
    EXPECT_EQ(v->GetScaleRecords().size(), 3u);
}

TEST_F(CharVisualTest, AttachHangsTheNodeAndDetachTakesItBack)
{
    worldtest::TestObject owner;
    const thv::VisualRef v = Make(std::string(kBody) + R"(<shadow visual="shadow00.msh" texture="shadow00.tml"/>)");
    // Switched off by hand first, so that the 1 seen after SetVisual can only come from attaching.
    v->GetShadowNode()->enabled = 0;
    owner.SetVisual(v);
    EXPECT_EQ(v->GetNode()->GetParent(), owner.GetNode().get());
    EXPECT_EQ(v->GetShadowNode()->enabled, 1);
    // Another holder keeps the old visual: it is detached all the same.
    owner.SetVisual(thv::VisualRef(new thv::CModelVisual()));
    EXPECT_EQ(v->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(v->GetShadowNode()->enabled, 0);
}

// A world object whose visual's effects go to a manager of the test.
class EffectOwner : public worldtest::TestObject {
public:
    // Effects that a visual starts while it is attached to this owner land in the member below,
    // where the tests can count them and step them.
    thv::CEffectManager* GetEffectManager() override { return &manager; }
    // Held by value, so it lives and ends with the owner. A test has to fill in the definitions it
    // needs, because an effect whose id is not in the table is skipped.
    thv::CEffectManager manager;
};

TEST_F(CharVisualTest, EachAttachStartsTheDefinitionEffectsAnew)
{
    thv::ResetStagger();
    EffectOwner owner;
    for (const std::uint32_t id : {3u, 12u})
        owner.manager.definitions[id] = bren::ref_object<bren::CEffectDefinition>(new bren::CEffectDefinition());
    owner.Place(D3DXVECTOR3(4, 0, 2), D3DXVECTOR3(0, 0, 1));
    // Effect 12 names frame 1 and will follow that node; effect 3 names no parent and is placed in
    // the world. They start in the order of the definition, not of their ids.
    const thv::VisualRef v = Make(std::string(kBody) + R"(<exm src="model\capsule.exf"/>
        <effect id="12" parent="1" pos="0:0.2:0" scale="0.5"/>
        <effect id="3" pos="0:1:0"/>)");
    // Set before attaching, because the effects take their scale when they start: 0.5 times 2
    // gives the 1.0 expected below.
    v->SetScale(D3DXVECTOR3(2, 2, 2));
    owner.SetVisual(v);
    // A copy of the list, not a reference: detaching empties the visual's own list, and these
    // handles keep the old effects for the later checks.
    const std::vector<bren::EffectRef> first = Char(v).GetStartedEffects();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(owner.manager.effects.GetEntries().size(), 2u);
    EXPECT_EQ(first[0]->id, 12u);
    EXPECT_EQ(first[0]->followNode, v->GetExtensionFrameNode(1).get());
    EXPECT_FLOAT_EQ(first[0]->scale, 1.0f) << "the attachment's scale times the visual's";
    // The offset stays 0.2 although the visual is scaled by 2, since it is relative to the
    // followed node.
    EXPECT_FLOAT_EQ(first[0]->placement._42, 0.2f);
    EXPECT_EQ(first[1]->followNode, nullptr);
    // The owner stands at (4, 0, 2) and the offset is (0, 1, 0), which gives (4, 1, 2).
    EXPECT_FLOAT_EQ(first[1]->placement._41, 4.0f) << "placed in the world where the owner stands";
    EXPECT_FLOAT_EQ(first[1]->placement._42, 1.0f);
    EXPECT_FLOAT_EQ(first[1]->placement._43, 2.0f);

    const thv::VisualRef keep = v;
    owner.SetVisual(thv::VisualRef(new thv::CModelVisual()));
    EXPECT_TRUE(first[0]->IsFinished());
    EXPECT_TRUE(first[1]->IsFinished());
    EXPECT_TRUE(Char(v).GetStartedEffects().empty());
    // The same visual returns, and its ended effects are not revived: new objects are started in
    // their place.
    owner.SetVisual(v);
    ASSERT_EQ(Char(v).GetStartedEffects().size(), 2u);
    EXPECT_NE(Char(v).GetStartedEffects()[0].get(), first[0].get());
    EXPECT_FALSE(Char(v).GetStartedEffects()[0]->IsFinished());
}

// An effect someone started on a node of the visual (a hit spark on the hand) while the visual
// is replaced and freed: the effect ends with it, and its next update reads nothing freed.
TEST_F(CharVisualTest, AnEffectOnANodeOfAReplacedVisualEndsWithIt)
{
    EffectOwner owner;
    owner.manager.definitions[12] = bren::ref_object<bren::CEffectDefinition>(new bren::CEffectDefinition());
    // Thirty frames outlast the two updates of this test, so an end of the spark can only come
    // from the replaced visual.
    owner.manager.definitions[12]->frameCount = 30;
    thv::VisualRef v = Make(std::string(kBody) + R"(<exm src="model\capsule.exf"/>)");
    owner.SetVisual(v);
    // This effect is started from outside and is not one of the definition's effects, so it has to
    // be found by the node it follows.
    const bren::EffectRef spark =
        thv::SpawnEffect(12, v->GetExtensionFrameNode(1), nullptr, bren::IdentityMatrix(), 1.0f, nullptr);
    // The empty node handle makes this the control: same definition, same manager, but no tie to
    // the visual.
    const bren::EffectRef loose = thv::SpawnEffect(12, {}, nullptr, bren::IdentityMatrix(), 1.0f, nullptr);
    owner.manager.Add(spark);
    owner.manager.Add(loose);
    bren::CNullEffectView view;
    // Brings both effects to frame 1. The update after the replacement moves only the loose one,
    // to 2.
    owner.manager.Update(view);
    owner.SetVisual(thv::VisualRef(new thv::CModelVisual()));
    // The owner gave the visual up in SetVisual, so this drops the last handle the test has on it,
    // while the spark is still held here and by the manager.
    v.release();
    EXPECT_TRUE(spark->IsFinished());
    EXPECT_FALSE(loose->IsFinished()) << "an effect following nothing of the visual runs on";
    const std::uint16_t at = spark->frame;
    owner.manager.Update(view);
    EXPECT_EQ(spark->frame, at) << "a finished effect is not stepped";
    EXPECT_EQ(loose->frame, 2);
}

// Effect ids come from the definition: one the table lacks is logged once and skipped.
TEST_F(CharVisualTest, AnEffectMissingFromTheTableIsSkippedAndLoggedOnce)
{
    EffectOwner owner;
    owner.manager.definitions[3] = bren::ref_object<bren::CEffectDefinition>(new bren::CEffectDefinition());
    // Id 77 stands twice and the visual is attached twice, so the lookup fails four times for one
    // log line. The good effect between the two must still start.
    const thv::VisualRef v = Make(std::string(kBody) + R"(<effect id="77"/><effect id="3"/><effect id="77"/>)");
    owner.SetVisual(v);
    // Another visual in between detaches the first one, so the next SetVisual is a fresh attach.
    // One started effect afterwards, not two, shows that the list was emptied.
    owner.SetVisual(thv::VisualRef(new thv::CModelVisual()));
    owner.SetVisual(v);
    ASSERT_EQ(Char(v).GetStartedEffects().size(), 1u);
    EXPECT_EQ(Char(v).GetStartedEffects()[0]->id, 3u);
    const std::string log = Log();
    const auto first = log.find("NotFound:effect 77");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("NotFound:effect 77", first + 1), std::string::npos) << log;
}

// Only "timelag" effects are stepped ahead, taking 0, 6, 2, 4 steps in turn; a plain effect
// neither moves nor takes a turn of the rotation.
TEST_F(CharVisualTest, TimelagEffectsStartOutOfStep)
{
    // The rotation is shared by all visuals and goes on from one test to the next; without the
    // reset the first effect could begin at any of the four steps.
    thv::ResetStagger();
    EffectOwner owner;
    bren::ref_object<bren::CEffectDefinition> definition(new bren::CEffectDefinition());
    // Longer than the largest head start of 6, so no effect ends while it is being stepped ahead.
    definition->frameCount = 60;
    owner.manager.definitions[5] = definition;
    const thv::VisualRef v = Make(std::string(kBody) + R"(<effect id="5" timelag="on"/>
        <effect id="5" timelag="on"/><effect id="5"/><effect id="5" timelag="on"/>
        <effect id="5" timelag="on"/><effect id="5" timelag="on"/>)");
    owner.SetVisual(v);
    std::vector<int> frames;
    for (const bren::EffectRef& effect : Char(v).GetStartedEffects())
        frames.push_back(effect->frame);
    // The five lagged effects take 0, 6, 2, 4 and, with the rotation wrapped, 0 again. The third
    // entry is the plain effect: it stays at 0, and the one after it still gets the 2.
    EXPECT_EQ(frames, (std::vector<int>{0, 6, 0, 2, 4, 0}));
}

TEST_F(CharVisualTest, TheSampleHeroPlaysItsAnimationsByName)
{
    thv::CViml hero;
    ASSERT_TRUE(hero.Load("model/hero_capsule.viml")) << Log();
    const thv::VisualRef v = thv::CreateCharacterVisual(hero);
    EXPECT_EQ(v->GetAnimationNameMap().size(), 5u);
    // Setting the frame counts as a change too. The body goes to 10, then 11, then back to 0,
    // which makes the three steps of the face checked below.
    v->SetAnimationByName("bow", 10);
    EXPECT_EQ(v->GetCurrentAnimation().name, "bow");
    EXPECT_EQ(v->GetFrame(), 10);
    EXPECT_TRUE(v->StepFrame(true));
    // The step that wraps to the start answers false even when looping, so the caller can tell
    // that a round has ended.
    EXPECT_FALSE(v->StepFrame(true));
    EXPECT_EQ(v->GetFrame(), 0);
    EXPECT_EQ(Part(v, 11).model->frame, 3) << "the face steps once per change of the body frame";
    EXPECT_EQ(Part(v, 11).parentNode, v->GetExtensionFrameNode(1).get());
    v->SetAnimationByName("em00", 0);
    EXPECT_NE(v->FindAnimation("em00"), nullptr);
    EXPECT_EQ(v->FindAnimation("dance"), nullptr);
}

TEST_F(CharVisualTest, ALoopStepsThroughAllButTheLastFrame)
{
    const thv::VisualRef v = Make(kBody);
    Animate(*v->FindMainModel(), {10});
    int trues = 0;
    // From frame 0 the steps to 1 up to 8 answer true; the ninth would reach frame 9 but goes back
    // to 0 and answers false. The last frame of a loop is therefore not shown.
    while (v->StepFrame(true))
        ++trues;
    EXPECT_EQ(trues, 8);
    EXPECT_EQ(v->GetFrame(), 0);
    EXPECT_FALSE(v->IsAnimationFinished());

    // Without looping the count of true answers is the same, but the ninth step lands on frame 9
    // and stays there, and only then is the animation finished.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(v->StepFrame(false));
    EXPECT_FALSE(v->StepFrame(false));
    EXPECT_EQ(v->GetFrame(), 9);
    EXPECT_TRUE(v->IsAnimationFinished());
    v->SetFrame(40);
    EXPECT_EQ(v->GetFrame(), 9) << "clamped to the last frame";
}

TEST_F(CharVisualTest, EmotionPartHoldsItsEndWhileOtherPartsLoopOrFollow)
{
    // Part 5 runs on its own, part 7 follows part 0 through syncid, and part 11 is the emotion
    // part, whose ani path is the emotion animation name.
    const thv::VisualRef v = Make(std::string(kBody) + R"(
        <object id="5" visual="model\capsule.tob" ani="model\capsule.mta"/>
        <object id="7" syncid="0" visual="model\capsule.tob" ani="model\capsule.mta"/>
        <object id="11" visual="model\capsule.tob" ani="model\capsule.mta"/>)");
    EXPECT_EQ(Char(v).GetEmotionAnimationName(), "model\\capsule.mta");
    Animate(*v->FindMainModel(), {10, 20});
    Animate(*Part(v, 5).model, {3});
    Animate(*Part(v, 7).model, {10, 20});
    Animate(*Part(v, 11).model, {3});
    // This call already steps the unsynced parts once, so with the five steps below they take six.
    // Part 5 goes 1, 0, 1, 0, 1, 0, as a loop leaves out frame 2; part 11 goes 1, 2 and then holds
    // 2. The body goes from 4 to 9.
    v->SetAnimationAndFrame(1, 4);
    for (int i = 0; i < 5; ++i)
        v->StepFrame(true);
    EXPECT_EQ(v->GetAnimationIndex(), 1);
    EXPECT_EQ(v->GetFrame(), 9);
    EXPECT_EQ(Part(v, 7).model->animation, 1);
    EXPECT_EQ(Part(v, 7).model->frame, 9) << "the synced part copies the main frame";
    EXPECT_EQ(Part(v, 11).model->frame, 2) << "the emotion part stops on its last frame";
    EXPECT_EQ(Part(v, 5).model->frame, 0) << "six steps of a 3-frame loop";
}

// A followed animation the part's own list lacks leaves the part where it is.
TEST_F(CharVisualTest, ASyncedPartWithAShorterListKeepsItsAnimation)
{
    const thv::VisualRef v = Make(std::string(kBody) + R"(
        <object id="7" syncid="0" visual="model\capsule.tob" ani="model\capsule.mta"/>)");
    // The main list has numbers 0 to 2 and the part's list only 0, so animation 2 cannot be
    // followed while animation 0 can.
    Animate(*v->FindMainModel(), {10, 20, 30});
    Animate(*Part(v, 7).model, {10});
    v->SetAnimationAndFrame(2, 4);
    v->StepFrame(true);
    EXPECT_EQ(v->GetAnimationIndex(), 2);
    EXPECT_EQ(Part(v, 7).model->animation, 0);
    v->SetAnimationAndFrame(0, 4);
    v->StepFrame(true);
    EXPECT_EQ(Part(v, 7).model->frame, v->GetFrame()) << "an animation both lists have is followed";
}

// Parts naming each other (or themselves round a longer loop) must not keep each other alive.
TEST_F(CharVisualTest, PartsSyncedToEachOtherAreFreedWithTheirVisual)
{
    // Part 5 is scaled, so it has a node of its own whose references are counted too.
    const char* loops[] = {
        R"(<object id="5" syncid="6" scale="2" visual="model\capsule.tob"/><object id="6" syncid="5" visual="model\capsule.tob"/>)",
        R"(<object id="5" syncid="6" scale="2" visual="model\capsule.tob"/><object id="6" syncid="7" visual="model\capsule.tob"/>
           <object id="7" syncid="5" visual="model\capsule.tob"/>)",
    };
    for (const char* loop : loops) {
        // Both handles are declared outside the inner block so that they outlive the two visuals;
        // their use counts then show who else still holds on.
        thv::CharPartRef part;
        bren::TransformNodeRef node;
        {
            const thv::VisualRef v = Make(std::string(kBody) + loop);
            part = Char(v).GetParts().at(5);
            node = part->ownNode;
            // The clone has to rebuild the loop among its own parts, so it could leak or hold the
            // source's parts just as the original could.
            const thv::VisualRef copy = v->Clone(false);
            // Stepping follows the sync references, so it must also come to an end when they form
            // a ring.
            copy->StepFrame(true);
            v->StepFrame(true);
        }
        // A count of 1 means this handle is the last: neither the visual, nor its clone, nor the
        // partner in the loop still holds part 5.
        EXPECT_EQ(part.use_count(), 1) << loop;
        // The part holds its node, so it must go first; after that the node's count has to be 1 as
        // well.
        part.release();
        ASSERT_FALSE(node.empty()) << loop;
        EXPECT_EQ(node.use_count(), 1) << loop;
    }
}

TEST_F(CharVisualTest, TheEmotionSourceRunsOverPartElevenOnly)
{
    // With no part 11 the answer is an empty handle, which a caller has to check before use.
    const thv::VisualRef without = Make(kBody);
    EXPECT_TRUE(without->CreateEmotionSource().empty());
    const thv::VisualRef v = Make(std::string(kBody) + R"(
        <object id="11" visual="model\capsule.tob" ani="model\capsule.mta"/>)");
    Animate(*Part(v, 11).model, {3, 5});
    const bren::ref_object<thv::CInputInterface> source = v->CreateEmotionSource();
    ASSERT_FALSE(source.empty());
    auto& motion = dynamic_cast<thv::CVisualMotionSource&>(*source);
    EXPECT_EQ(motion.GetModel(), Part(v, 11).model);
    // The name a1 is the second animation, with 5 frames, so the requested frame 9 is cut to 4,
    // and the frame really set is returned.
    EXPECT_EQ(thv::SetModelMotionByName(motion, "a1", 9), 4);
    EXPECT_EQ(Part(v, 11).model->animation, 1);
    EXPECT_EQ(v->GetAnimationIndex(), 0) << "the body keeps its motion";
}

TEST_F(CharVisualTest, AnUnknownAnimationIsIgnoredAndLoggedOnce)
{
    const thv::VisualRef v = Make(kBody);
    Animate(*v->FindMainModel(), {10, 10});
    v->SetAnimationAndFrame(1, 3);
    // The list has two entries, so 2 is the first number past the end. This call and the next two
    // all fail, must leave animation 1 at frame 3, and share a single log line.
    v->SetAnimation(2);
    v->SetAnimation(-1);
    v->SetAnimationByName("nothing", 0);
    EXPECT_EQ(v->GetAnimationIndex(), 1);
    EXPECT_EQ(v->GetFrame(), 3);
    EXPECT_EQ(v->GetCurrentAnimation().name, "a1");
    // A valid name still works after the failed ones.
    v->SetAnimationByName("a0", 5);
    EXPECT_EQ(v->GetAnimationIndex(), 0);
    EXPECT_EQ(v->GetFrame(), 5);
    const std::string log = Log();
    const auto first = log.find("Unknown animation");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Unknown animation", first + 1), std::string::npos) << log;
}

TEST_F(CharVisualTest, AnArmedToggleFlipsOnceOverTwoChanges)
{
    const thv::VisualRef v = Make(kBody);
    Animate(*v->FindMainModel(), {10, 10});
    // The first change uses up the initial arming and turns the toggle to true.
    v->SetAnimation(1);
    EXPECT_TRUE(v->GetAnimationToggle()) << "a new visual starts armed";
    // Armed once more, the next change flips true to false. The change after it finds nothing
    // armed and leaves it; if each change flipped, the toggle would end as true.
    v->ArmAnimationToggle();
    v->SetAnimation(0);
    v->SetAnimation(1);
    EXPECT_FALSE(v->GetAnimationToggle());
    EXPECT_FALSE(v->TakeAnimationToggle());
}

TEST_F(CharVisualTest, TranslucentCodesAndLighting)
{
    const char* parts = R"(<object id="0" visual="model\capsule.tob" ani="model\capsule.mta"/>
        <object id="2" visual="model\box.msh"/>)";
    const thv::VisualRef material = Make(std::string(parts) + R"(<look shader="material"/>)");
    // Here -1 means that no code is forced on the parts, so each keeps its own; the alpha look
    // further down forces 2000.
    EXPECT_EQ(material->GetMaterialCodeOverride(), -1);
    // The two parts get different codes by hand because the translucent code depends on the one a
    // part has: 2100 becomes 2600 and 1350 becomes 2650, so no single offset fits both.
    Part(material, 0).ownRenderCode = 2100;
    Part(material, 2).ownRenderCode = 1350;
    // Remembered to show that going translucent keeps the same lighting object under the material
    // look, while the other look changes from mode 0 to 3.
    const bren::CMaterialLighting* kept = Part(material, 0).model->lighting.get();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetMode(), 1);
    material->MakeTranslucent();
    EXPECT_EQ(Part(material, 0).model->materials[0].code, 2600);
    EXPECT_EQ(Part(material, 2).model->materials[0].code, 2650);
    EXPECT_EQ(Part(material, 0).model->lighting.get(), kept);
    // Goes back to the part's own code, 2100, which MakeTranslucent must therefore leave untouched
    // in ownRenderCode.
    material->RestoreMaterialCodes();
    EXPECT_EQ(Part(material, 0).model->materials[0].code, 2100);

    const thv::VisualRef vertex = Make(std::string(parts) + R"(<look render="alpha"/>)");
    EXPECT_EQ(vertex->GetMaterialCodeOverride(), 2000);
    EXPECT_EQ(Part(vertex, 2).model->lighting->GetMode(), 0);
    // With the override of 2000 the result is 2500 whatever code the part itself had.
    vertex->MakeTranslucent();
    EXPECT_EQ(Part(vertex, 2).model->materials[0].code, 2500);
    EXPECT_EQ(Part(vertex, 2).model->lighting->GetMode(), 3);
    EXPECT_EQ(Part(vertex, 2).model->lighting->GetFlags(), 0u) << "a still model gets the plain object";
    vertex->ApplyDefaultLighting();
    EXPECT_EQ(Part(vertex, 2).model->lighting->GetMode(), 0);

    // Not a kind: the models fall back to their default (unlit) objects.
    material->SetLightingKind(7);
    EXPECT_NE(Part(material, 0).model->lighting.get(), kept);
    EXPECT_EQ(Part(material, 0).model->lighting->GetMode(), 0);
    EXPECT_EQ(Part(material, 2).model->lighting->GetMode(), 0);
}

TEST_F(CharVisualTest, AlphaAndColourReachEveryMaterial)
{
    const thv::VisualRef v = Make(std::string(kBody) + R"(<object id="2" visual="model\box.msh"/>)");
    // Alpha is written to the emissive colour of the materials. It is checked on part 2 and the
    // colour below on part 0, so a setter that stops at the main model would be noticed.
    v->SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(Part(v, 2).model->materials[0].material.Emissive.a, 0.5f);
    v->SetColor(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_FLOAT_EQ(Part(v, 0).model->materials[0].material.Emissive.b, 0.75f);
}

TEST_F(CharVisualTest, CloneFrozenOrLive)
{
    const thv::VisualRef v = Make(std::string(kBody) + R"(<exm src="model\capsule.exf"/>
        <object id="2" visual="model\box.msh" parent="1" scale="1.5"/>)");
    v->SetScale(D3DXVECTOR3(1.25f, 1.25f, 1.25f));
    // Animation 4 gets 20 frames so that frame 12 exists in it; the four short ones before it only
    // fill the numbers.
    Animate(*v->FindMainModel(), {2, 2, 2, 2, 20});
    v->SetAnimationAndFrame(4, 12);

    const thv::VisualRef live = v->Clone(false);
    EXPECT_EQ(live->GetAnimationIndex(), 4);
    EXPECT_EQ(live->GetFrame(), 12);
    EXPECT_EQ(live->GetScale(), D3DXVECTOR3(1.25f, 1.25f, 1.25f));
    EXPECT_NE(live->GetNode().get(), v->GetNode().get());
    EXPECT_NE(live->GetExtensionFrameNode(1).get(), v->GetExtensionFrameNode(1).get());
    // The parent has to be moved over to the clone's own frame node. Left on the source's node,
    // the box would follow the wrong body.
    EXPECT_EQ(Part(live, 2).parentNode, live->GetExtensionFrameNode(1).get());
    EXPECT_NEAR(Part(live, 2).ownNode->GetScale()[0], 1.5f, 1e-6f);
    live->StepFrame(true);
    EXPECT_EQ(live->GetFrame(), 13);
    EXPECT_EQ(v->GetFrame(), 12) << "the copy animates on its own";

    const thv::VisualRef frozen = v->Clone(true);
    // A frozen copy keeps the pose but has no animation list, so code that works on its main model
    // has to expect an empty one.
    EXPECT_TRUE(frozen->FindMainModel()->animationList.empty());
    // The main model must be the one in the clone's own node list; a pointer carried over from the
    // source would fail here.
    EXPECT_EQ(frozen->FindMainModel(), &Part(frozen, 0).GetModelNode()->GetModels().front());
    EXPECT_TRUE(frozen->IsAnimationFinished()) << "a still pose has nothing left to play";
    EXPECT_EQ(v->FindMainModel()->animation, 4) << "the source keeps animating";
}

} // namespace
