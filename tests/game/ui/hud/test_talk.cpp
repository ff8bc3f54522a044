// Talk actions and portraits: slides in and out, waiting for both slides, lips that follow the
// message window, timed talk, emotions, and the bust library's ids, argument errors and globals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/scene/model.h"
#include "game/ui/messages/message_window.h"
#include "game/world/motion/visual_motion_source.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/hud/talk_test.h"

namespace {

using thv::BustActionRef;
using thv::CBustMoveAction;

class TalkActionTest : public talktest::TalkTest {
protected:
    // The portrait drops an action once it has finished. The returned reference keeps the object
    // alive past that point, so a test can still ask whether it ended.
    BustActionRef Queue(thv::CTalkPortrait& portrait, thv::CBustAction* made)
    {
        BustActionRef action(made);
        portrait.AddAction(action);
        return action;
    }
    // A model whose animations are the face motions, for a face animator over it.
    void MakeFaceModel()
    {
        // The list is filled in two ways that must agree, the entries by index and the index by
        // name. Tests rely on the order too: setting animation 2 selects "smile".
        bren::ref_object<bren::CAnimationList> list(new bren::CAnimationList());
        const char* names[] = {"calm", "calm_talk", "smile", "smile_talk"};
        for (DWORD i = 0; i < 4; ++i) {
            list->entries.emplace_back();
            list->entries.back().name = names[i];
            list->numbersByName[names[i]] = i;
        }
        face_.animationList = list;
        face_.animation = 0;
    }
    std::string FaceMotion() const { return face_.animationList->entries[std::size_t(face_.animation)].name; }

    // A member, so that a motion source built on its address in a test cannot outlive it.
    bren::CModel face_;
};

TEST_F(TalkActionTest, InwardSlideEasesTowardTheOriginAndStopsShortOfIt)
{
    thv::CTalkPortrait& p = Right();
    EXPECT_FALSE(p.GetModelView().IsShown());
    EXPECT_NEAR(p.GetPosition().x, 2.0f, 1e-6f);
    BustActionRef slide = Queue(p, new CBustMoveAction(true, CBustMoveAction::InPosition()));
    EXPECT_TRUE(p.GetModelView().IsShown()) << "shown at the start";
    p.Update();
    // A step covers 18 percent of the remaining way: 2.0 becomes 1.64, and x shrinks by the factor
    // 0.82 from then on.
    EXPECT_NEAR(p.GetPosition().x, 2.0f - 0.36f, 1e-5f);
    int steps = 1;
    while (slide->IsAlive() && steps < 100) {
        p.Update();
        ++steps;
    }
    const float x = p.GetPosition().x;
    // The slide ends when the squared distance falls below 0.005. After 16 steps x is about 0.0836
    // and its square 0.0070, after 17 it is about 0.0685 and 0.0047, so the seventeenth step is
    // the last.
    EXPECT_LT(x * x, 0.005f);
    EXPECT_GT(x, 0.0f) << "no final snap";
    // The step before the last was still 0.005 or more away.
    EXPECT_GE((x / 0.82f) * (x / 0.82f), 0.005f);
    EXPECT_TRUE(p.GetModelView().IsShown());
    // A finished action stays in the list until the portrait's following update removes it.
    p.Update();
    EXPECT_EQ(p.GetActionCount(), 0u) << "dropped on the next update";
}

TEST_F(TalkActionTest, OutwardSlideAcceleratesAndLandsExactlyHidden)
{
    thv::CTalkPortrait& p = Left();
    // Starts from the origin, which is also what the first difference from `last` assumes.
    p.SetPosition(CBustMoveAction::InPosition());
    p.GetModelView().SetShown(true);
    BustActionRef slide = Queue(p, new CBustMoveAction(false, CBustMoveAction::OutPosition()));
    std::vector<float> moves;
    float last = 0.0f;
    while (slide->IsAlive() && moves.size() < 100) {
        p.Update();
        moves.push_back(p.GetPosition().x - last);
        last = p.GetPosition().x;
    }
    ASSERT_GE(moves.size(), 4u);
    // The first step is 0.06 and each of the next two is 1.2 times the one before.
    EXPECT_NEAR(moves[0], 0.06f, 1e-5f);
    EXPECT_NEAR(moves[1], 0.072f, 1e-5f);
    EXPECT_NEAR(moves[2], 0.0864f, 1e-5f);
    // Exact, unlike the inward slide: the last step puts the portrait on the goal itself, then
    // hides the view.
    EXPECT_EQ(p.GetPosition().x, 2.0f);
    EXPECT_EQ(p.GetPosition().y, 0.0f);
    EXPECT_FALSE(p.GetModelView().IsShown());
}

TEST_F(TalkActionTest, SlidesAlreadyAtTheirGoalFinishAtTheFirstStep)
{
    // No distance is left in either case, yet the end of the slide still has its effect: inward
    // leaves the view shown, outward hides it.
    const struct {
        bool inward;
        D3DXVECTOR3 at;
        bool shownAfter;
    } cases[] = {{true, CBustMoveAction::InPosition(), true}, {false, CBustMoveAction::OutPosition(), false}};
    for (const auto& c : cases) {
        thv::CTalkPortrait& p = Right();
        p.SetPosition(c.at);
        p.GetModelView().SetShown(true);
        BustActionRef slide =
            Queue(p, new CBustMoveAction(c.inward, c.inward ? CBustMoveAction::InPosition() : CBustMoveAction::OutPosition()));
        p.Update();
        EXPECT_FALSE(slide->IsAlive()) << c.inward;
        EXPECT_EQ(p.GetModelView().IsShown(), c.shownAfter) << c.inward;
        // Removes the finished action, so that the next case starts on the same portrait with an
        // empty list.
        p.Update();
    }
}

TEST_F(TalkActionTest, ClearWithBothPortraitsOutFinishesInTheSecondHudUpdate)
{
    ASSERT_EQ(Run("id = bust.clear()"), 0);
    const auto id = static_cast<std::int32_t>(Number("id"));
    EXPECT_GE(id, 0);
    // The left portrait holds one action more than the right one: besides its own slide it carries
    // the wait for both slides.
    EXPECT_EQ(Left().GetActionCount(), 2u);
    EXPECT_EQ(Right().GetActionCount(), 1u);
    Hud().Update();
    // Both slides were at their goal and end in this first update, but the id remains valid until
    // the wait itself has finished in the second.
    EXPECT_NE(state.FindObjectTarget(id), nullptr);
    Hud().Update();
    EXPECT_EQ(state.FindObjectTarget(id), nullptr);
}

TEST_F(TalkActionTest, ScriptsWaitOnTheIdsOfSlides)
{
    // "in" is a reserved word in Lua, so the function is reached as bust['in'] or through the name
    // in_. Run returns 1 because the script yielded in its first sys.wait. Slide b goes on while
    // the script waits for a, so the second wait has little or nothing left to wait for.
    ASSERT_EQ(Run("local a = bust['in']('l'); local b = bust.in_('r'); sys.wait(a); sys.wait(b);"
                  "local c = bust.out('left'); sys.wait(c); done = 1"),
              1) << "waiting";
    EXPECT_TRUE(Left().GetModelView().IsShown());
    int frames = 0;
    // The limit makes a script that never resumes fail at the check of `done` instead of looping
    // forever.
    while (Number("done") != 1 && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(Number("done"), 1);
    EXPECT_FALSE(Left().GetModelView().IsShown());
    // Just the left character was sent out after both had come in.
    EXPECT_TRUE(Right().GetModelView().IsShown());
    EXPECT_EQ(Left().GetPosition().x, 2.0f);
}

TEST_F(TalkActionTest, LipsFollowTheMessageWindowUntilTheMessageEnds)
{
    MakeFaceModel();
    thv::FaceAnimatorRef face(new thv::CVisualMotionSource(&face_, ""));
    // Stands for the message being spoken. The lips run until this object is finished, whatever
    // the printing flag says.
    bren::CHandleObject message;
    thv::CLipSync lips(&player_, message.GetHandle());
    // Start sets the speaking motion without looking at the window. The first Step then finds
    // nothing printing and closes the mouth.
    lips.Start(face, "calm_talk");
    EXPECT_EQ(FaceMotion(), "calm_talk") << "speaking from the start";
    EXPECT_TRUE(lips.Step("calm_talk", "calm"));
    EXPECT_EQ(FaceMotion(), "calm") << "nothing prints";
    EXPECT_FALSE(lips.IsSpeaking());

    // The flag is shared with the HUD's message window, so writing to it here imitates a window
    // that is printing.
    bren::ref_object<std::uint8_t> printing = Hud().GetMessageWindow().GetPrintingFlag();
    printing[0] = 1;
    face_.animation = 2; // a motion set between changes runs on
    // The state goes from silent to speaking, so the motion is set and replaces the "smile" put in
    // by hand.
    EXPECT_TRUE(lips.Step("calm_talk", "calm"));
    EXPECT_EQ(FaceMotion(), "calm_talk");
    face_.animation = 2;
    // Still speaking, so Step leaves the motion alone. Setting it on every step would undo motions
    // that others choose in the meantime.
    EXPECT_TRUE(lips.Step("calm_talk", "calm"));
    EXPECT_EQ(FaceMotion(), "smile") << "set only when the state changes";
    printing[0] = 0;
    EXPECT_TRUE(lips.Step("calm_talk", "calm"));
    EXPECT_EQ(FaceMotion(), "calm");

    message.Finish();
    // False tells the caller that the lip sync is over. No motion is set any more.
    EXPECT_FALSE(lips.Step("calm_talk", "calm"));
    EXPECT_EQ(FaceMotion(), "calm") << "the face keeps its motion";
}

TEST_F(TalkActionTest, WithoutFaceAnimatorSayAndTalkFinishAtTheirFirstStep)
{
    bren::CHandleObject message;
    BustActionRef say = Queue(Right(), new thv::CBustSayAction(&player_, message.GetHandle()));
    BustActionRef talk = Queue(Right(), new thv::CBustTalkAction(nullptr, 120));
    // A single update gets through both queued actions. The message is still unfinished and 120
    // frames were asked for, but with no face to move there is nothing to wait for.
    Right().Update();
    EXPECT_FALSE(say->IsAlive());
    EXPECT_FALSE(talk->IsAlive());
}

TEST_F(TalkActionTest, TimedTalkWithoutFaceEndsAtOnceAndStopsWhenCancelled)
{
    const struct {
        std::int32_t frames;
        int stepsToFinish;
    } cases[] = {{1, 1}, {0, 1}, {120, 1}}; // without a face every talk ends at its first step
    for (const auto& c : cases) {
        BustActionRef talk = Queue(Left(), new thv::CBustTalkAction(nullptr, c.frames));
        int steps = 0;
        while (talk->IsAlive() && steps < 10) {
            // Steps the action directly and never updates the portrait, so the count is that of
            // the action alone.
            talk->Step(Left());
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsToFinish) << c.frames;
    }
    // The raw pointer is kept for GetRemaining, which the base reference does not offer. It stays
    // valid as long as `talk` holds the action.
    auto* made = new thv::CBustTalkAction(nullptr, 120);
    BustActionRef talk = Queue(Left(), made);
    talk->Cancel();
    EXPECT_FALSE(talk->IsAlive());
    // Cancelling also clears the frames left, so no part of the 120 remains to be played.
    EXPECT_EQ(made->GetRemaining(), 0);
}

TEST_F(TalkActionTest, EmotionsFallBackToEm00)
{
    thv::CTalkPortrait& p = Right();
    EXPECT_EQ(p.GetEmotionName(), "em00");
    ASSERT_EQ(Run("bust.emotion('r', 'em01')"), 0);
    EXPECT_EQ(p.GetStillMotion(), "smile");
    EXPECT_EQ(p.GetSpeakingMotion(), "smile_talk");
    // An unknown name is not an error for the script: the run ends with 0 and the portrait falls
    // back to em00, losing the em01 set before.
    ASSERT_EQ(Run("bust.emotion('r', 'grin')"), 0);
    EXPECT_EQ(p.GetEmotionName(), "em00");
    EXPECT_EQ(p.GetStillMotion(), "calm");

    // A table without "em00": an unknown name leaves no emotion and empty motion names.
    talktest::SetFaces({{"em01", "smile", "smile_talk"}});
    p.SetEmotion("grin");
    EXPECT_FALSE(p.HasEmotion());
    EXPECT_EQ(p.GetStillMotion(), "");
    EXPECT_EQ(p.GetSpeakingMotion(), "");
    // The failed lookup does no lasting harm: a name that is in the table works again straight
    // away.
    p.SetEmotion("em01");
    EXPECT_TRUE(p.HasEmotion());
}

TEST_F(TalkActionTest, LoadingAShownPortraitReplacesItsCharacterInPlaceWithEm00)
{
    ASSERT_EQ(Run("bust.load('r', 'first'); bust.in_('r'); bust.emotion('r', 'em02')"), 0);
    // Forty updates are more than the inward slide needs, so the position noted below no longer
    // changes by itself.
    for (int i = 0; i < 40; ++i)
        Hud().Update();
    // Holding a reference keeps the old visual alive, so the new one cannot be created at the same
    // address and pass for the old.
    const thv::VisualRef before = Right().GetCharacter().GetVisual();
    const float x = Right().GetPosition().x;
    EXPECT_EQ(Right().GetEmotionName(), "em02");
    ASSERT_EQ(Run("bust.load('r', 'second')"), 0);
    EXPECT_NE(Right().GetCharacter().GetVisual().get(), before.get());
    EXPECT_EQ(Right().GetEmotionName(), "em00");
    EXPECT_TRUE(Right().GetModelView().IsShown());
    // Compared exactly, because loading must not move the portrait. The emotion, in contrast, goes
    // back to em00 from em02.
    EXPECT_EQ(Right().GetPosition().x, x);
    EXPECT_EQ(Right().GetCharacter().GetNode()->GetParent(), &Right().GetModelView().GetVisualNode());
}

TEST_F(TalkActionTest, ArgumentErrorsAndMissingGlobals)
{
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"bust.in_(1)", "Failedl:move 1"},       {"bust.out()", "Failedl:move 1"},
        {"bust.animation('l')", "Failedl:animation 2"}, {"bust.animation('l', 'bow', 'x')", "Failedl:animation 3"},
        {"bust.animation('l', 'bow', 0, 5)", "Failedl:animation 4"},
        {"bust.say('l', 'x')", "Failedl:say 2"}, {"bust.emotion('r')", "Failedl:emotion 2"},
        {"bust.load('r', {})", "Failedl:load 2"}, {"bust.load('r', 'x', 5)", "Failedl:load 3"},
        {"bust['in']('')", "out of Index"},
    };
    for (const auto& e : errors) {
        // A fresh state for each row keeps an error or a global of one run out of the next.
        bren::CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::EntityEvent);
        SetGlobals(fresh, true, true);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(e.code);
        // The binding's error ends the run with its message.
        fresh.Run(chunk);
        const std::string thrown = fresh.GetLastError();
        // Compares the end of the text, since a script error can carry the place in the script in
        // front of the message.
        EXPECT_TRUE(thvtest::EndsWith(thrown, e.error)) << e.code << " ended with \"" << thrown << "\"";
    }
    // Without g_map or g_player nothing happens and nothing is returned.
    for (const auto& [map, player] : {std::pair{false, true}, std::pair{true, false}}) {
        bren::CScriptState fresh;
        thv::OpenHostLibraries(fresh, thv::ScriptHost::EntityEvent);
        SetGlobals(fresh, map, player);
        bren::CScriptChunk chunk;
        // Calls that return nothing leave no values in the table, so #r is 0. An id from any of
        // the four would be stored there.
        chunk.SetSourceText("r = {bust.in_('l'), bust.clear(), bust.say('l', 1), bust.load('l', 'x')};"
                            "bust.emotion('l', 'em01'); n = #r");
        EXPECT_EQ(fresh.Run(chunk), 0);
        lua_getglobal(fresh.GetState(), "n");
        EXPECT_EQ(lua_tonumber(fresh.GetState(), -1), 0);
        lua_settop(fresh.GetState(), 0);
    }
    // Neither the failed calls nor those without their globals queued anything on the left
    // portrait or changed its emotion.
    EXPECT_EQ(Left().GetActionCount(), 0u);
    EXPECT_EQ(Left().GetEmotionName(), "em00");
}

TEST_F(TalkActionTest, SayWithAnUnknownIdFinishesAtItsFirstStep)
{
    ASSERT_EQ(Run("id = bust.say('r', 9999)"), 0);
    const auto id = static_cast<std::int32_t>(Number("id"));
    // The say action is queued and gets an id even though 9999 names no object. It is the first
    // update that finds nothing to follow and ends it.
    EXPECT_NE(state.FindObjectTarget(id), nullptr);
    Hud().Update();
    EXPECT_EQ(state.FindObjectTarget(id), nullptr);
}

TEST_F(TalkActionTest, TheSameSlideMovesLeftAndRightCharactersOppositeWaysOnScreen)
{
    // Screen x of the character's place through each view's camera, the left one mirrored.
    auto screenX = [](thv::CTalkPortrait& p) {
        thv::CGuiModelView& view = p.GetModelView();
        // The camera has to be prepared for the view's rectangle before it can turn a world
        // position into a screen position.
        view.PrepareCamera(view.ComputeViewport(640, 480));
        D3DXVECTOR3 at;
        view.GetVisualNode().GetWorldPosition(&at);
        // Raises the point from the character's feet to the height the camera looks at.
        at.y += 1.3f;
        float xy[2] = {0, 0};
        view.GetCamera().WorldToScreen(xy, at, 320, 480);
        // Mirroring swaps left and right within a view 320 pixels wide, so x 100 appears at 220.
        return view.IsMirrored() ? 320.0f - xy[0] : xy[0];
    };
    const float leftOut = screenX(Left()), rightOut = screenX(Right());
    Left().SetPosition(CBustMoveAction::InPosition());
    Right().SetPosition(CBustMoveAction::InPosition());
    const float leftIn = screenX(Left()), rightIn = screenX(Right());
    // At the origin a character stands in the middle of its view, 320 / 2, on either side.
    EXPECT_NEAR(leftIn, 160.0f, 1.0f);
    EXPECT_NEAR(rightIn, 160.0f, 1.0f);
    // The product of the two offsets is negative just when they have opposite signs, so one
    // character is out to the left and the other to the right, although both portraits have the
    // same position.
    EXPECT_LT((leftOut - leftIn) * (rightOut - rightIn), 0.0f) << leftOut << " " << rightOut;
}

} // namespace
