#pragma once
// Helpers of the lock and thread tests: the run's log redirected into a temp folder, the error
// line of an exception, and waiting for a condition with a generous bound.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/log.h"
#include "platform/win32/module.h"
#include "tests/support/test_support.h"

namespace thvtest {

class LogCapture {
public:
    LogCapture()
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot(dir_.str());
    }
    ~LogCapture()
    {
        bren::detail::CloseLogStream();
        platform::SetInstallRoot("");
    }
    // Everything logged so far, CR LF turned back into line feeds.
    std::string Text()
    {
        bren::GetLogStream().flush();
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
            if (entry.path().extension() != ".log")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        std::string out;
        for (char c : all)
            if (c != '\r')
                out += c;
        return out;
    }

private:
    TempDir dir_;
};

// "error:" and what follows in an exception's text.
template <class E, class F>
std::string ThrownError(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        const std::string text = e.what();
        const auto at = text.find("error:");
        return at == std::string::npos ? text : text.substr(at);
    }
    return "(nothing thrown)";
}

// Polls until the condition holds; false after 10 s.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace thvtest
