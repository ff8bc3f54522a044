#pragma once
// Online requests against the loopback stand-in service: a temporary installation (for the log
// and the game's settings), a fake network adapter (machine identity 001A2B3C4D5E), the main
// server on a loopback port and short time-outs, both in the game's network configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/log.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/online/net_response.h"
#include "game/online/online_request.h"
#include "platform/net/mac_address.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "tests/support/loopback_service.h"
#include "tests/support/program_log.h"
#include "tests/support/test_support.h"

namespace onlinetest {

inline constexpr const char* kMachineId = "001A2B3C4D5E";

// The network configuration of the game state (built from the installation's settings).
inline thv::CNetworkConfig& GameNetworkConfig()
{
    bren::ref_object<thv::CNetworkConfig>& config = thv::CGameState::GetInstance().networkConfig;
    if (config.empty())
        config = bren::ref_object<thv::CNetworkConfig>(new thv::CNetworkConfig());
    return *config;
}

// The per-call time-out and the deadline of the requests made from now on.
inline void UseNetLimits(std::uint32_t callTimeoutMs, std::uint32_t deadlineMs)
{
    GameNetworkConfig().SetLimits(callTimeoutMs, deadlineMs);
}

// The main server of the requests made from now on: the given host (a loopback service's), as
// the installation's "network.ini" names it (its board servers kept), read by the game's
// configuration as at start.
inline void UseMainServer(const std::string& host)
{
    const std::filesystem::path path = std::filesystem::path(platform::InstallFolder()) / "network.ini";
    std::string others;
    {
        std::ifstream in(path, std::ios::binary);
        bool inMain = false;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == '[')
                inMain = line.rfind("[MAIN]", 0) == 0;
            if (!inMain)
                others += line + "\n";
        }
    }
    std::ofstream(path, std::ios::binary) << "[MAIN]\nname=Loopback\nhost=" << host << "\nuri=/cgi/thv/thv.cgi\n"
                                          << others;
    EXPECT_TRUE(GameNetworkConfig().Load()) << path;
}

// A network adapter "eth0" of the machine identity under the root, which becomes the class root
// the identity is read from.
inline void UseFakeAdapter(const std::filesystem::path& root)
{
    const std::filesystem::path eth = root / "eth0";
    std::filesystem::create_directories(eth);
    std::ofstream(eth / "ifindex") << "2\n";
    std::ofstream(eth / "type") << "1\n";
    std::ofstream(eth / "address") << "00:1a:2b:3c:4d:5e\n";
    platform::SetNetClassRoot(root.string());
}

// Cuts and joins whatever a test left parked, without the real sleeps. (The server and the
// limits go with the game state the fixtures discard.)
inline void EndRequests()
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(&clock);
    thv::PurgeFinishedRequests(true);
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(root_.str());
        std::ofstream(root_.path() / "setting.ini") << "[CurrentSetting]\n";
        thv::CGameState::DiscardInstance();
        thv::LoadVersion();
        UseFakeAdapter(nics_.path());
        UseNetLimits(3000, 10000);
    }
    void TearDown() override
    {
        EndRequests();
        thv::CGameState::DiscardInstance();
        platform::SetNetClassRoot("");
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }

    static void UseMainServer(const std::string& host) { onlinetest::UseMainServer(host); }
    static void UseNetLimits(std::uint32_t callTimeoutMs, std::uint32_t deadlineMs)
    {
        onlinetest::UseNetLimits(callTimeoutMs, deadlineMs);
    }

    static thv::OnlineFieldsRef Fields(std::initializer_list<std::pair<const std::string, std::string>> list)
    {
        return thv::OnlineFieldsRef(new thv::OnlineFields(list));
    }

    // Starts a request and waits (at most ten seconds) until it is done.
    static thv::OnlineRequestRef Run(const thv::OnlineFieldsRef& fields,
                                     thv::RequestOrigin origin = thv::RequestOrigin::kGame)
    {
        thv::OnlineRequestRef request(new thv::COnlineRequest(fields, origin));
        request->Start();
        WaitDone(*request);
        return request;
    }

    static bool WaitDone(thv::COnlineRequest& request, int ms = 10000)
    {
        for (int i = 0; i < ms / 5 && !request.IsDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return request.IsDone();
    }

    static std::string ResultCode(thv::COnlineRequest& request)
    {
        const std::string& body = request.GetReply().GetBody();
        std::size_t at = body.find("code=\"");
        if (at == std::string::npos)
            return std::string();
        return body.substr(at + 6, body.find('"', at + 6) - at - 6);
    }

    // The log so far, line feeds only.
    std::string Log() const { return thvtest::ReadProgramLog(root_.path()); }

    thvtest::TempDir root_;
    thvtest::TempDir nics_;
};

} // namespace onlinetest
