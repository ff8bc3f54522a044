#pragma once
// The online window tests: the started sample (its texts), a user "Rowan" with one hero and a
// head-up display, the loopback stand-in service as the main server, and a window driven frame by
// frame with scripted pad words until its request has come back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/io/base64.h"
#include "framework/io/stream.h"
#include "framework/script/handle_object.h"
#include "game/app/version.h"
#include "game/online/net_response.h"
#include "game/online/online_request.h"
#include "tests/game/online/online_fixture.h"
#include "tests/game/ui/info_windows/info_fixture.h"

namespace onlinetest {

inline constexpr const char* kUser = "Rowan";

// A reply of the service with the result code and the rest of the document.
inline std::string Reply(const std::string& code, const std::string& rest = std::string(),
                         const std::string& status = "HTTP/1.1 200 OK")
{
    return thvtest::XmlReply("<response><result code=\"" + code + "\"/>" + rest + "</response>", status);
}

inline std::string Base64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
}

class OnlineWindowTest : public infotest::InfoWindowTest {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(thv::detail::LoadVersionFrom(thv::kProductVersion));
        LoadUser(userOnlineId);
        SetUpAfterStart();
        UseNetLimits(3000, 10000);
    }
    void TearDown() override
    {
        window.release();
        EndRequests();
        bren::CTextHandleRegistry::Instance().Clear();
        InfoWindowTest::TearDown();
    }

    // The online id the user is read with (registered above 0).
    std::int32_t userOnlineId = -1;

    // The user read from a save document of the name and online id.
    void LoadUser(std::int32_t onlineId)
    {
        const std::string doc = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<svml><version major=\"" +
                                std::to_string(thv::GetVersionMajor()) + "\" minor=\"" +
                                std::to_string(thv::GetVersionMinor()) + "\"/><userinfo name=\"" + kUser +
                                "\" onlineid=\"" + std::to_string(onlineId) + "\"/></svml>";
        bren::StreamRef stream(new bren::CMemoryStream(doc.data(), DWORD(doc.size()), bren::STREAM_GENERIC_READ,
                                                       bren::GROWTH_FIXED));
        ASSERT_TRUE(player.Load(stream, std::string(kUser) + ".sav", -1)) << fx->Log();
    }

    static void UseMainServer(const std::string& host) { onlinetest::UseMainServer(host); }
    static thv::OnlineFieldsRef Fields(std::initializer_list<std::pair<const std::string, std::string>> list)
    {
        return thv::OnlineFieldsRef(new thv::OnlineFields(list));
    }

    // Frames until the predicate holds (a request on its worker), at most ten seconds.
    template <class Pred>
    bool FramesUntil(Pred done)
    {
        for (int i = 0; i < 2000; ++i) {
            if (done())
                return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    bool Closed() const { return window.empty() || window->IsFinished(); }
    // Frames until the window has closed, at most 30.
    bool RunOut()
    {
        for (int i = 0; i < 30 && !Closed(); ++i)
            Frame();
        return Closed();
    }
    // The value of the request's multipart field, empty when it has none.
    static std::string Field(const std::string& request, const std::string& name)
    {
        return thvnet::LoopbackServer::Field(request, name);
    }
};

} // namespace onlinetest
