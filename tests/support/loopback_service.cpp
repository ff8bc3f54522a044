/*
 * Serves a test's scripted replies on a background thread, which the constructor starts and Stop
 * ends.
 */
#include "tests/support/loopback_service.h"

#include <stdexcept>

namespace thvtest {

LoopbackService::LoopbackService(std::vector<Answer> script, int maxRequests, int lifetimeMs)
    : script_(std::move(script))
{
    // Opened before the thread starts, so Port() can be used as soon as the constructor returns.
    if (!server_.Open(0))
        throw std::runtime_error("loopback service: no port");
    thread_ = std::thread([this, maxRequests, lifetimeMs] {
        server_.Serve(
            [this](const std::string&) {
                if (script_.empty())
                    return Answer{};
                // With two answers, requests 1, 2 and 3 get entries 0, 1 and 1.
                const Answer& answer = script_[next_ < script_.size() ? next_ : script_.size() - 1];
                ++next_;
                return answer;
            },
            maxRequests, lifetimeMs);
    });
}

LoopbackService::~LoopbackService() { Stop(); }

void LoopbackService::Stop()
{
    server_.Stop();
    // The check lets the destructor call Stop again after a test already has.
    if (thread_.joinable())
        thread_.join();
}

std::uint16_t UnusedLoopbackPort()
{
    thvnet::LoopbackServer probe;
    probe.Open(0);
    return probe.Port();
}

} // namespace thvtest
