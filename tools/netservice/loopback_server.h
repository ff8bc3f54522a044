#pragma once
// A stand-in for the online service: HTTP/1.1 on 127.0.0.1 only, one connection per request.
// It records each raw request and answers it as its owner says: bytes as they are, a slow drip,
// silence, or a close without data. Bounded in requests and in time, it stops by itself. Used by
// the tests (tests/support/loopback_service.h) and by the netservice tool.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace thvnet {

struct Answer {
    std::string bytes;   // sent as they are; empty closes without data
    int dripMs = 0;      // above 0: one byte, then this pause, and so on
    bool silent = false; // says nothing and holds the connection until the client or Stop ends it
};

class LoopbackServer {
public:
    static constexpr std::size_t kMaxRequestBytes = 1u << 20;

    ~LoopbackServer()
    {
        if (listener_ >= 0)
            ::close(listener_);
    }

    // Listens on 127.0.0.1 at the port (0: one the system picks); false when that fails.
    bool Open(std::uint16_t port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            return false;
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        return true;
    }

    std::uint16_t Port() const { return port_; }

    // Answers connections one after another until maxRequests were served, lifetimeMs passed or
    // Stop was called.
    void Serve(const std::function<Answer(const std::string& request)>& answer, int maxRequests, int lifetimeMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetimeMs);
        int served = 0;
        while (served < maxRequests && !stop_ && std::chrono::steady_clock::now() < end) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request = ReadRequest(client, end);
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(request);
            }
            ++served;
            Respond(client, answer(request), end);
            ::close(client);
        }
    }

    void Stop() { stop_ = true; }

    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

    // The value of a field: a multipart part's value (without its trailing line end) or a
    // query parameter; empty when the request has no such field.
    static std::string Field(const std::string& request, const std::string& name)
    {
        std::string marker = "name=\"" + name + "\"\r\n\r\n";
        std::size_t at = request.find(marker);
        if (at != std::string::npos) {
            at += marker.size();
            std::size_t end = request.find("\r\n", at);
            return request.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        std::size_t lineEnd = request.find("\r\n");
        std::string line = request.substr(0, lineEnd);
        std::size_t query = line.find('?');
        if (query == std::string::npos)
            return std::string();
        std::size_t space = line.find(' ', query);
        std::string text = line.substr(query + 1, space == std::string::npos ? std::string::npos : space - query - 1);
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t amp = text.find('&', from);
            std::string pair = text.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
            std::size_t eq = pair.find('=');
            if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size())
                return pair.substr(eq + 1);
            if (amp == std::string::npos)
                break;
            from = amp + 1;
        }
        return std::string();
    }

private:
    static bool WaitReadable(int fd, std::chrono::steady_clock::time_point end)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        return ::poll(&wait, 1, static_cast<int>(left > 20 ? 20 : left)) > 0;
    }

    std::string ReadRequest(int client, std::chrono::steady_clock::time_point end)
    {
        std::string data;
        std::size_t want = std::string::npos;
        char buffer[4096];
        while (!stop_ && data.size() < kMaxRequestBytes && (want == std::string::npos || data.size() < want)) {
            if (!WaitReadable(client, end)) {
                if (std::chrono::steady_clock::now() >= end)
                    break;
                continue;
            }
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(got));
            std::size_t head = data.find("\r\n\r\n");
            if (want == std::string::npos && head != std::string::npos)
                want = head + 4 + ContentLength(data.substr(0, head));
        }
        return data;
    }

    static std::size_t ContentLength(const std::string& head)
    {
        std::string lower;
        for (char c : head)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos)
            return 0;
        std::size_t length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        return length < kMaxRequestBytes ? length : kMaxRequestBytes;
    }

    void Respond(int client, const Answer& answer, std::chrono::steady_clock::time_point end)
    {
        if (answer.silent) {
            // Until the client gives up or the service ends.
            char byte;
            while (!stop_ && std::chrono::steady_clock::now() < end) {
                if (WaitReadable(client, end) && ::recv(client, &byte, 1, 0) <= 0)
                    break;
            }
            return;
        }
        if (answer.dripMs > 0) {
            for (char byte : answer.bytes) {
                if (stop_ || std::chrono::steady_clock::now() >= end || ::send(client, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.dripMs));
            }
            return;
        }
        std::size_t sent = 0;
        while (sent < answer.bytes.size()) {
            ssize_t count = ::send(client, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += static_cast<std::size_t>(count);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
};

// A whole reply: status 200 and the XML as the body.
inline std::string XmlReply(const std::string& xml, const std::string& status = "HTTP/1.1 200 OK")
{
    return status + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) +
           "\r\nConnection: close\r\n\r\n" + xml;
}

} // namespace thvnet
