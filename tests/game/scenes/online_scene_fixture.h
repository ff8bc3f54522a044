#pragma once
// Front-end scenes against the loopback stand-in service: a fake network adapter for the machine
// identity, short time-outs, and a reply document with its result code.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/game/online/online_fixture.h"
#include "tests/support/test_support.h"

namespace frontscene {

// A reply of the service with the result code and the rest of the document.
inline std::string Reply(const std::string& code, const std::string& rest = std::string())
{
    return thvtest::XmlReply("<response><result code=\"" + code + "\"/>" + rest + "</response>");
}

// Set up for the test's lifetime.
class OnlineSceneSetup {
public:
    OnlineSceneSetup()
    {
        onlinetest::UseFakeAdapter(nics_.path());
        onlinetest::UseNetLimits(3000, 10000);
    }
    ~OnlineSceneSetup()
    {
        onlinetest::EndRequests();
        platform::SetNetClassRoot("");
    }
    OnlineSceneSetup(const OnlineSceneSetup&) = delete;
    OnlineSceneSetup& operator=(const OnlineSceneSetup&) = delete;

private:
    thvtest::TempDir nics_;
};

// Frames while the scene stays in the state (a request on its worker), at most ten seconds;
// whether it left the state.
template <class Scene, class State, class FrameFn>
bool FramesWhile(Scene* scene, State state, FrameFn frame)
{
    for (int i = 0; i < 2000 && scene->GetState() == state; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return scene->GetState() != state;
}

} // namespace frontscene
