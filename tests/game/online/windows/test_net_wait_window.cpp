// The network wait window: idle, the dots while a request runs, a new request parking the old one,
// and the mission-score upload's outcomes against the loopback stand-in service.
#include <gtest/gtest.h>

#include "game/app/game_data.h"
#include "game/mission/score_record.h"
#include "game/online/net_wait_window.h"
#include "tests/game/online/windows/online_window_fixture.h"

namespace {

using onlinetest::Reply;
using thvtest::Answer;

// The wait window is made directly and driven by hand: these tests decide when Update runs, so the
// dots can be counted exactly.
class NetWaitWindowTest : public onlinetest::OnlineWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the window is made, and TearDown runs the other way
        // round, so the window never outlives it.
        OnlineWindowTest::SetUp();
        made_ = std::make_unique<thv::CNetWaitWindow>(128, 224, 384, 32, "");
    }
    void TearDown() override
    {
        made_.reset();
        OnlineWindowTest::TearDown();
    }
    std::unique_ptr<thv::CNetWaitWindow> made_;
    thv::CNetWaitWindow& Wait() { return *made_; }

    bool UntilDone()
    {
        // Polls for at least ten seconds (2000 rounds of 5 ms) before giving up. It calls no
        // Update, so the text does not advance while it waits.
        for (int i = 0; i < 2000 && !Wait().IsDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Wait().IsDone();
    }
};

TEST_F(NetWaitWindowTest, TheDotsSweepWhileTheRequestRunsAndANewRequestParksTheOld)
{
    // A window that has sent nothing counts as done.
    EXPECT_TRUE(Wait().IsDone());
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    UseMainServer(silent.Host());
    Wait().Send(Fields({{"METHOD", "POST"}, {"mode", "ranking"}}));
    EXPECT_FALSE(Wait().IsDone());
    // Sending alone leaves the text empty; the message appears with the updates.
    EXPECT_EQ(Wait().GetText(), "");
    const std::string netwait = thv::LookupText("netwait");
    // 60 updates bring 12 dots to each side, five updates to a dot on average; after 60 more the
    // dots are gone again.
    for (int i = 0; i < 60; ++i)
        Wait().Update();
    EXPECT_EQ(Wait().GetText(), std::string(12, '.') + netwait + std::string(12, '.'));
    for (int i = 0; i < 60; ++i)
        Wait().Update();
    EXPECT_EQ(Wait().GetText(), netwait);

    // The first request is still held by the silent service: it is parked, not destroyed.
    thvtest::LoopbackService service({Answer{Reply("success")}});
    // The new host has to be set before the second Send, or that request would go to the silent
    // service as well.
    UseMainServer(service.Host());
    Wait().Send(Fields({{"METHOD", "POST"}, {"mode", "queryinfo"}}));
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
    ASSERT_TRUE(UntilDone());
    EXPECT_EQ(thv::CNetResponse(Wait().GetRequest()->GetReply().GetBody()).resultFlags, 0x1u);
    // One update after the request has finished settles the text; the ten that follow must not
    // change it.
    Wait().Update();
    const std::string last = Wait().GetText();
    for (int i = 0; i < 10; ++i)
        Wait().Update();
    EXPECT_EQ(Wait().GetText(), last) << "the dots stop once the request is done";

    // Once the silent service lets go, the parked request can end; the loop keeps updating the
    // window until the count of parked requests reaches 0.
    silent.Stop();
    for (int i = 0; i < 2000 && thv::CountPendingRequests() > 0; ++i) {
        Wait().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
    Wait().Finish("done");
    EXPECT_TRUE(Wait().IsDone());
    EXPECT_EQ(Wait().GetText(), "done");
}

TEST_F(NetWaitWindowTest, AnUploadEndsWithItsRankOrItsFailure)
{
    struct Case {
        const char* name;
        std::string reply;
        std::int32_t result;
        std::string text;
        bool uploaded;
        std::int32_t sound;
    };
    // A success without a rank element is an upload outside the ranking (-1) and still marks the
    // record, whereas an explicit rank of 0 does not mark it and sounds like a failure (25).
    const std::vector<Case> cases = {
        {"ranked", Reply("success", "<rank rank=\"3\" total=\"40\"/>"), 3,
         thv::FillTextFormatArgs(thv::LookupText("_ranked"), {"3"}), true, 42},
        {"out of the ranking", Reply("success"), -1, thv::LookupText("rankout"), true, 42},
        {"rank 0", Reply("success", "<rank rank=\"0\" total=\"40\"/>"), 0, thv::LookupText("net_success"), false, 25},
        {"an error", Reply("err_busy"), static_cast<std::int32_t>(0x80000000u), thv::LookupText("net_err_busy"), false,
         25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thvtest::LoopbackService service({Answer{c.reply}});
        UseMainServer(service.Host());
        // The record is new for each case, because a successful upload marks it and the mark would
        // carry over.
        thv::CScoreRecord record("mm001", {1}, "A", {{"Kills", 300}});
        sounds.clear();
        // The call returns before the reply is in, with the same value that later stands for an
        // error, so the outcome has to be taken from FinishMissionUpload.
        EXPECT_EQ(thv::UploadMissionScore(player, record, Wait()), static_cast<std::int32_t>(0x80000000u));
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{2});
        ASSERT_TRUE(UntilDone());
        // The reply is read only after the wait above; FinishMissionUpload then sets the window's
        // text, plays the sound and marks the record if the upload counted.
        const thv::CNetResponse response(Wait().GetRequest()->GetReply().GetBody());
        EXPECT_EQ(thv::FinishMissionUpload(record, response, Wait()), c.result);
        EXPECT_EQ(Wait().GetText(), c.text);
        EXPECT_EQ(record.IsUploaded(), c.uploaded);
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{c.sound});
        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Field(requests[0], "mode"), "mission");
        EXPECT_EQ(Field(requests[0], "type"), "up");
        EXPECT_NE(Field(requests[0], "data").find("<score "), std::string::npos);
    }
}

} // namespace
