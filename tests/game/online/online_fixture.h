#pragma once
// Online requests against the loopback stand-in service: a temporary installation (for the log),
// a fake network adapter (machine identity 001A2B3C4D5E), the main server on a loopback port and
// short time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/log.h"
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

// The main server of the requests: the given host (a loopback service's).
inline void UseMainServer(const std::string& host)
{
    thv::CServerEntry entry("Loopback", host, "/cgi/thv/thv.cgi");
    thv::detail::SetMainServerForTests(&entry);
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

// Cuts and joins whatever a test left parked, without the real sleeps, and puts the server and
// the limits back.
inline void EndRequests()
{
    {
        platform::FakeClock clock;
        platform::ScopedClock scoped(&clock);
        thv::PurgeFinishedRequests(true);
    }
    thv::detail::SetMainServerForTests(nullptr);
    thv::detail::SetNetLimitsForTests(0, 0, 0);
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(root_.str());
        thv::LoadVersion();
        UseFakeAdapter(nics_.path());
        thv::detail::SetNetLimitsForTests(3000, 10000, 0);
    }
    void TearDown() override
    {
        EndRequests();
        platform::SetNetClassRoot("");
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }

    static void UseMainServer(const std::string& host) { onlinetest::UseMainServer(host); }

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
