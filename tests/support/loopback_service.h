#pragma once
// The stand-in online service for tests: answers its script of replies in order (the last one
// again when the script runs out) on a loopback port of its own, records each raw request, and
// stops at its end or after its bounds (requests, seconds).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tools/netservice/loopback_server.h"

namespace thvtest {

using thvnet::Answer;
using thvnet::XmlReply;

class LoopbackService {
public:
    explicit LoopbackService(std::vector<Answer> script, int maxRequests = 16, int lifetimeMs = 30000);
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    std::uint16_t Port() const { return server_.Port(); }
    // "127.0.0.1:<port>", the host text of a request.
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }
    std::vector<std::string> Requests() { return server_.Requests(); }
    // Ends serving and waits for it.
    void Stop();

private:
    thvnet::LoopbackServer server_;
    std::vector<Answer> script_;
    std::size_t next_ = 0;
    std::thread thread_;
};

// A loopback port nothing listens on (bound, then released).
std::uint16_t UnusedLoopbackPort();

} // namespace thvtest
