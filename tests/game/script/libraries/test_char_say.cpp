// The lip command of char.say on the HUD test seat: the face talks while the player's message
// window prints, rests while it does not, and the command ends with its message.
#include <gtest/gtest.h>

#include <string>

#include "game/script/char_commands.h"
#include "framework/scene/model.h"
#include "game/ui/messages/message_window.h"
#include "game/world/motion/visual_motion_source.h"
#include "tests/game/ui/hud/talk_test.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

// A face that only has to exist: the command's talk state is what the test reads.
class Face : public thv::CInputInterface {
public:
    std::int32_t GetMotionIndex() override { return 0; }
    std::uint16_t GetMotionFrame() override { return 0; }
    const bren::CAnimationEntry* GetMotionName() override { return nullptr; }
    std::int32_t ApplyRethink() override { return 0; }
    std::int32_t AcceptFirst(std::uint8_t, thv::CBehaviorAction&) override { return 0; }
    std::int32_t AcceptSecond(std::uint8_t, thv::CBehaviorAction&) override { return 0; }
    void RestartMotionTracks() override {}
};

// A face over a model whose animations are the table's face motions when `model` is set, one
// that only has to exist otherwise.
class FacedVisual : public charharness::FakeVisual {
public:
    // The order of the tests decides: clearing hasFace gives an empty reference even when a model
    // is set. With a model the real motion source drives its animations, so a case can read the
    // chosen motion from the model.
    bren::ref_object<thv::CInputInterface> CreateEmotionSource() override
    {
        if (!hasFace)
            return {};
        if (model)
            return bren::ref_object<thv::CInputInterface>(new thv::CVisualMotionSource(model, ""));
        return bren::ref_object<thv::CInputInterface>(new Face());
    }
    bool hasFace = true;
    // Not owned. The case that sets it must clear it before its model goes out of scope.
    bren::CModel* model = nullptr;
};

class CharSayTest : public talktest::TalkTest {
protected:
    // The base fixture is set up first, since the last step writes g_map into its script state.
    // The scene receives the character through an ActorRef, and the raw pointers stay usable until
    // the scene is emptied in TearDown.
    void SetUp() override
    {
        TalkTest::SetUp();
        character = new charharness::TestCharacter(2);
        face = new FacedVisual();
        character->visual = bren::ref_object<charharness::FakeVisual>(face);
        character->Rig();
        scene.AddEntity(thv::ActorRef(character));
        bren::SetContextGlobal(state.GetState(), "g_map", static_cast<thv::CScene*>(&scene));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, emptying the scene while the base fixture still stands.
        scene.RemoveAllEntities();
        TalkTest::TearDown();
    }
    // The say command the scene steps.
    thv::CCharSayCommand* Command()
    {
        // Looks only at the newest scene object, and gives null when there is none or when it is
        // not a say command.
        return scene.GetSceneObjects().empty()
                   ? nullptr
                   : dynamic_cast<thv::CCharSayCommand*>(scene.GetSceneObjects().back().get());
    }
    // Commands run before the script, so a command that ends in this step lets a script waiting on
    // it go on within the same step.
    void Step()
    {
        scene.UpdateCommands();
        state.Update();
    }

    charharness::FakeScene scene;
    charharness::TestCharacter* character = nullptr;
    FacedVisual* face = nullptr;
};

TEST_F(CharSayTest, TheFaceFollowsTheMessageWindowUntilTheMessageEnds)
{
    bren::ref_object<bren::CHandleObject> message(new bren::CHandleObject());
    // Registering the handle gives the number by which a script can name the message.
    const std::int32_t id = state.RegisterObject(message->GetHandle());
    // Run gives 1 here because the script is still suspended in sys.wait.
    ASSERT_EQ(Run("sys.wait(char.say(" + std::to_string(character->GetId()) + ", " + std::to_string(id) + "))"), 1);
    ASSERT_NE(Command(), nullptr);
    EXPECT_TRUE(Command()->GetLips().IsSpeaking()) << "talking from the start";
    Step();
    EXPECT_FALSE(Command()->GetLips().IsSpeaking()) << "nothing prints";
    // The reference shares the window's own flag, so writing to it plays the part of a message
    // being printed.
    bren::ref_object<std::uint8_t> printing = Hud().GetMessageWindow().GetPrintingFlag();
    printing[0] = 1;
    Step();
    EXPECT_TRUE(Command()->GetLips().IsSpeaking());
    printing[0] = 0;
    Step();
    EXPECT_FALSE(Command()->GetLips().IsSpeaking());
    // Resting lips do not end the command; the script keeps waiting until the message finishes.
    EXPECT_NE(state.GetRunState(), bren::CScriptState::Idle);
    message->Finish();
    Step();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle) << "the message ended the lips";
}

TEST_F(CharSayTest, AnUnknownMessageOrNoFaceEndsInTheFirstStep)
{
    // 77 was never registered as a message, so there is nothing to wait for.
    ASSERT_EQ(Run("sys.wait(char.say(" + std::to_string(character->GetId()) + ", 77, 'em01', 'more'))"), 1);
    Step();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);

    // This message is never finished, so the wait can only end because there is no face.
    bren::CHandleObject message;
    const std::int32_t id = state.RegisterObject(message.GetHandle());
    face->hasFace = false;
    ASSERT_EQ(Run("sys.wait(char.say(" + std::to_string(character->GetId()) + ", " + std::to_string(id) + ", 'nope'))"),
              1);
    EXPECT_FALSE(Command()->GetLips().IsSpeaking());
    Step();
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Idle);
}

TEST_F(CharSayTest, EmotionReadsItsNameOnlyWithExactlyTwoArgumentsAndKeepsTheFaceForAnUnknownOne)
{
    bren::CModel faceModel;
    bren::ref_object<bren::CAnimationList> list(new bren::CAnimationList());
    for (const char* name : {"calm", "calm_talk", "smile", "smile_talk", "sad", "sad_talk"}) {
        // The size before the append is the index of the new entry: "calm" gets 0 and "sad_talk"
        // gets 5.
        list->numbersByName[name] = static_cast<DWORD>(list->entries.size());
        list->entries.emplace_back();
        list->entries.back().name = name;
    }
    faceModel.animationList = list;
    face->model = &faceModel;
    auto motion = [&]() { return list->entries[std::size_t(faceModel.animation)].name; };
    const std::string id = std::to_string(character->GetId());
    // The rows run in order on one face. 'em02' with an extra argument is not read and falls back
    // to "calm", then the exact call gives "sad". The unknown 'grin' keeps that "sad", and the
    // call without a name returns to "calm".
    for (const auto& [call, expected] : std::vector<std::pair<std::string, std::string>>{
             {"char.emotion(" + id + ", 'em01')", "smile"},
             {"char.emotion(" + id + ", 'em02', 'more')", "calm"},
             {"char.emotion(" + id + ", 'em02')", "sad"},
             {"char.emotion(" + id + ", 'grin')", "sad"},
             {"char.emotion(" + id + ")", "calm"},
         }) {
        ASSERT_EQ(Run(call), 0) << call;
        EXPECT_EQ(motion(), expected) << call;
    }
    // The lips: the record's talking motion at once, its silent one while nothing prints.
    bren::CHandleObject message;
    const std::int32_t said = state.RegisterObject(message.GetHandle());
    // Without sys.wait the script ends at once with 0, while the command lives on in the scene.
    ASSERT_EQ(Run("char.say(" + id + ", " + std::to_string(said) + ", 'em01')"), 0);
    EXPECT_EQ(motion(), "smile_talk");
    Step();
    EXPECT_EQ(motion(), "smile");
    // The lips let go of the face (and its model) with the message.
    message.Finish();
    Step();
    Step();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
    // The model is local to this case but the face lives until TearDown, so the pointer must not
    // outlast it.
    face->model = nullptr;
}

} // namespace
