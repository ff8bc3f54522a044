// The online registration of a local user in the user select, against the loopback stand-in
// service: the verdicts on the typed name and password, the request, and the save rewritten with
// the online id only when the service's reply holds up.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/io/base64.h"
#include "game/player/player_light.h"
#include "game/scenes/user_select.h"
#include "tests/game/scenes/front_scene_fixture.h"
#include "tests/game/scenes/online_scene_fixture.h"

namespace {

using frontscene::Reply;
using thv::CUserSelectTask;
using thv::LookupText;

std::string B64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
}

class RegistrationTest : public frontscene::FrontSceneTest {
protected:
    void SetUp() override
    {
        FrontSceneTest::SetUp();
        online_ = std::make_unique<frontscene::OnlineSceneSetup>();
        WriteSave("alice.sav", PlainSave("alice"));
    }
    void TearDown() override
    {
        online_.reset();
        FrontSceneTest::TearDown();
    }
    // The scene on the registration form of the save's user (alice).
    CUserSelectTask* OpenForm(const std::string& file = "alice.sav")
    {
        CUserSelectTask* scene = Start(new CUserSelectTask());
        for (int i = 0; i < 10 && scene->GetState() != &CUserSelectTask::SelectUser; ++i)
            Frame(scene);
        for (std::int32_t i = 0; i < scene->GetList().GetCount(); ++i)
            if (scene->GetRow(i)->GetFileName() == file)
                scene->GetList().Select(i);
        Press(scene, VK_RETURN);
        Press(scene, VK_DOWN); // agree -> online
        Press(scene, VK_RETURN);
        EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterRegistration);
        return scene;
    }
    // Types the name and password and sends them; frames until the reply is handled.
    bool Send(CUserSelectTask* scene, const std::string& name, const std::string& password)
    {
        scene->GetNameBox().GetEditWindow().SetText(name);
        scene->GetPasswordBox().GetEditWindow().SetText(password);
        Press(scene, VK_DOWN); // password -> send
        Press(scene, VK_RETURN);
        return frontscene::FramesWhile(scene, &CUserSelectTask::WaitRegistration, [&] { Frame(scene); });
    }
    std::string SaveText(const std::string& file) const
    {
        std::ifstream in(SaveDir() / file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::unique_ptr<frontscene::OnlineSceneSetup> online_;
};

TEST_F(RegistrationTest, TheFormStartsOnThePasswordWithTheUsersName)
{
    CUserSelectTask* scene = OpenForm();
    EXPECT_EQ(se_.back(), 2);
    EXPECT_EQ(scene->GetActionRow().GetActiveWidget(), &scene->GetPasswordBox());
    EXPECT_EQ(scene->GetNameBox().GetEditWindow().GetBuffer().GetText(), "alice");
    EXPECT_EQ(scene->GetInfo().GetText(), LookupText("userselect_inf04"));
    Frames(scene, 6);
    Screen();
    Press(scene, VK_BACK);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::ChooseAction);
    EXPECT_EQ(se_.back(), 3);
}

TEST_F(RegistrationTest, VerdictsOnNameAndPassword)
{
    CUserSelectTask* scene = OpenForm();
    const struct {
        const char* name;
        const char* password;
        const char* key;
        bool valid;
    } cases[] = {
        {"ab", "", "ne_length", false},       // the password verdict only for a valid name
        {"alice", "", "ne_pass", false},      // the own name skips the local check
        {"alice", "123", "ne_pass", false},
        {"alice", "1234", "ne_successON", true},
        {"alice", "12345678", "ne_successON", true},
        {"rowan", "1234", "ne_exist", false}, // another local user
    };
    for (const auto& c : cases) {
        bool valid = !c.valid;
        EXPECT_EQ(scene->JudgeRegistration(c.name, c.password, valid), LookupText(c.key)) << c.name << c.password;
        EXPECT_EQ(valid, c.valid) << c.name << c.password;
    }
    scene->GetPasswordBox().GetEditWindow().SetText("12");
    Press(scene, VK_DOWN);
    Press(scene, VK_RETURN); // refused
    EXPECT_EQ(se_.back(), 25);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterRegistration);
}

// A copied save whose document names another user's file: registering it under that name is
// refused as a new user of the name would be, and the other user's file is never written.
TEST_F(RegistrationTest, ACopyIsNeverRegisteredOverAnotherUsersSave)
{
    WriteSave("copy.sav", PlainSave("alice", " onlineid=\"0\""));
    const std::string alice = SaveText("alice.sav");
    thvtest::LoopbackService service({{Reply("regist", "<userinfo name=\"" + B64("alice") + "\" onlineid=\"5\"/>")}});
    onlinetest::UseMainServer(service.Host());
    CUserSelectTask* scene = OpenForm("copy.sav");
    bool valid = true;
    EXPECT_EQ(scene->JudgeRegistration("alice", "1234", valid), LookupText("ne_exist"));
    EXPECT_FALSE(valid);
    EXPECT_EQ(scene->JudgeRegistration("ALICE", "1234", valid), LookupText("ne_exist"));
    scene->GetNameBox().GetEditWindow().SetText("alice");
    scene->GetPasswordBox().GetEditWindow().SetText("1234");
    Press(scene, VK_DOWN);
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_.back(), 25);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterRegistration);
    EXPECT_EQ(scene->GetMessage().GetText(), LookupText("ne_exist"));
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(SaveText("alice.sav"), alice);
    // The row's own file under its own name is no other user's.
    WriteSave("bobby.sav", PlainSave("bobby"));
    bren::GetTaskManager().Clear();
    CUserSelectTask* own = OpenForm("bobby.sav");
    EXPECT_EQ(own->JudgeRegistration("bobby", "1234", valid), LookupText("ne_successON"));
}

TEST_F(RegistrationTest, ANewNameIsRegisteredAndTheSaveMoves)
{
    thvtest::LoopbackService service(
        {{Reply("regist", "<userinfo name=\"" + B64("alicia") + "\" onlineid=\"77\"/>")}});
    onlinetest::UseMainServer(service.Host());
    CUserSelectTask* scene = OpenForm();
    ASSERT_TRUE(Send(scene, "alicia", "s3cret"));
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(thvnet::LoopbackServer::Field(requests[0], "mode"), "regist");
    EXPECT_EQ(thvnet::LoopbackServer::Field(requests[0], "name"), B64("alicia"));
    EXPECT_EQ(thvnet::LoopbackServer::Field(requests[0], "pass"), "s3cret");
    EXPECT_TRUE(scene->GetRegistrationResult());
    EXPECT_EQ(se_.back(), 42);
    EXPECT_EQ(scene->GetWaitWindow().GetText(), LookupText("net_regist"));
    thv::CPlayerLight saved("alicia.sav", 0);
    EXPECT_EQ(saved.GetOnlineId(), 77);
    EXPECT_EQ(saved.GetName(), "alicia");
    EXPECT_EQ(fx_->Log().find("s3cret"), std::string::npos);
    EXPECT_TRUE(frontscene::fs::exists(SaveDir() / "alice.sav.rn.bak"));
    EXPECT_FALSE(frontscene::fs::exists(SaveDir() / "alice.sav"));
    EXPECT_EQ(scene->GetKnownOnlineNames().count("alicia"), 1u);
    // The reloaded row stays as hidden as the list it is in.
    const thv::CUserListItem* row = scene->GetRow(scene->GetList().GetCurrentIndex());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetText().vertices[0].diffuse, 0x00FFFFFFu);
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::ChooseAction);
    EXPECT_EQ(scene->GetActionRow().GetWidgets().size(), 3u); // agree, cancel, delete
}

TEST_F(RegistrationTest, AReplyThatDoesNotHoldUpLeavesTheSave)
{
    const struct {
        std::string reply;
        const char* message;
        bool logged;
        bool known;
    } cases[] = {
        // First: the log of the process keeps the lines of the cases before.
        {Reply("err_exist"), "net_err_exist", false, true},
        {Reply("regist", "<userinfo name=\"" + B64("other") + "\" onlineid=\"77\"/>"), "net_bad_regist", true, false},
        {Reply("regist", "<userinfo name=\"" + B64("alice") + "\" onlineid=\"7x\"/>"), "net_bad_regist", true, false},
        {Reply("regist", "<userinfo name=\"" + B64("alice") + "\" onlineid=\"0\"/>"), "net_bad_regist", true, false},
    };
    const std::string before = SaveText("alice.sav");
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        thvtest::LoopbackService service({{c.reply}});
        onlinetest::UseMainServer(service.Host());
        CUserSelectTask* scene = OpenForm();
        ASSERT_TRUE(Send(scene, "alice", "pass")) << c.message;
        EXPECT_FALSE(scene->GetRegistrationResult());
        EXPECT_EQ(se_.back(), 25);
        EXPECT_EQ(scene->GetWaitWindow().GetText(), LookupText(c.message));
        EXPECT_EQ(fx_->Log().find("Failed UserInfoMatch") != std::string::npos, c.logged) << c.message;
        EXPECT_EQ(SaveText("alice.sav"), before);
        EXPECT_EQ(scene->GetKnownOnlineNames().count("alice"), c.known ? 1u : 0u);
        if (c.known) {
            bool valid = true;
            EXPECT_EQ(scene->JudgeRegistration("alice", "pass", valid), LookupText("ne_exist"));
        }
        Press(scene, VK_RETURN);
        EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterRegistration);
    }
}

} // namespace
