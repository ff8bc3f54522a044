#pragma once
// The HTTP/1.1 client: the request head, a multipart/form-data body, one exchange over a fresh
// connection, and the status lines of a reply.
#include <cstdint>
#include <mutex>
#include <string>

#include "framework/net/socket.h"

namespace bren {

class CHttpRequest {
public:
    // The version text is "HTTP/%d.%d" of the word's high and low byte (0x101: "HTTP/1.1").
    void SetRequestLine(const std::string& method, const std::string& target, const std::string& host,
                        std::uint16_t version);
    void AddHeader(const std::string& text, bool addLineEnd);
    // Request line, "Host" when there is a host, the header lines, "Content-Length" when the body
    // is not empty, and the blank line.
    std::string BuildHead(std::size_t bodyLength) const;

    const std::string& GetMethod() const { return method_; }
    const std::string& GetTarget() const { return target_; }
    const std::string& GetHost() const { return host_; }
    const std::string& GetVersion() const { return version_; }
    const std::string& GetHeaders() const { return headers_; }

private:
    std::string method_;
    std::string target_;
    std::string host_;
    std::string version_;
    std::string headers_;
};

// The body under construction.
void WriteText(std::string& body, const std::string& text, bool addLineEnd);
void WriteLineEnd(std::string& body);

class CMultipartBoundary {
public:
    // "--------%08x" of a value no other boundary of this process had before.
    CMultipartBoundary();
    // As above, but never a text that occurs in any of the given values (a value holding the
    // boundary would end its part early).
    template <class Values>
    explicit CMultipartBoundary(const Values& values)
    {
        for (;;) {
            MakeNext();
            bool clash = false;
            for (const auto& value : values)
                clash = clash || value.find(text_) != std::string::npos;
            if (!clash)
                break;
        }
    }

    // "Content-Type: %s;" and, when asked, "boundary=%s" (no blank between).
    std::string ContentTypeHeader(const std::string& mediaType, bool withBoundary) const;
    // "--" boundary CR LF, then the Content-Disposition line; no line end of its own.
    std::string PartHeader(const std::string& fieldName, const std::string& disposition) const;
    // "--%s--".
    std::string ClosingDelimiter() const;
    const std::string& GetText() const { return text_; }

private:
    void MakeNext();
    std::string text_;
};

// Lets another thread end a running exchange: the socket is shut down both ways, so a blocked
// connect, send or receive returns at once.
class CExchangeCancel {
public:
    void Cancel();
    bool IsCancelled();
    // The exchange's socket while it runs (INVALID_SOCKET when none); false once cancelled.
    bool Attach(SOCKET handle);

private:
    std::mutex lock_;
    SOCKET handle_ = INVALID_SOCKET;
    bool cancelled_ = false;
};

class CHttpClient {
public:
    // Replies are read up to this many bytes and for this long in all (the per-call time-out
    // still applies to each send and receive); past either the exchange fails as a time-out.
    static constexpr std::size_t kDefaultMaxReply = 4u * 1024u * 1024u;
    static constexpr std::uint32_t kDefaultDeadlineMs = 120000;

    // 0 when a reply was read to its end, else the WinSock error of the failing step. The host
    // text may carry ":port" (80 when none).
    int Exchange(const CHttpRequest& request, const std::string* body, std::string& reply, bool reverseLookup,
                 std::uint32_t timeoutMs);

    void SetLimits(std::size_t maxReply, std::uint32_t deadlineMs)
    {
        maxReply_ = maxReply;
        deadlineMs_ = deadlineMs;
    }
    void SetCancel(CExchangeCancel* cancel) { cancel_ = cancel; }

private:
    std::size_t maxReply_ = kDefaultMaxReply;
    std::uint32_t deadlineMs_ = kDefaultDeadlineMs;
    CExchangeCancel* cancel_ = nullptr;
};

// Every line that starts with "HTTP/%d.%d " of the version, anywhere in the reply, each ended
// by CR LF.
std::string ExtractStatusLines(const std::string& reply, std::uint16_t version);
// The status lines contain "HTTP/%d.%d 2" of the version.
bool HasSuccessStatus(const std::string& statusLines, std::uint16_t version);
// The status line that answers the request: the first line of the reply, after any interim
// 1xx heads of that version; empty when that line is not of the version. The position of the
// final head goes to start when given.
std::string GetFinalStatusLine(const std::string& reply, std::uint16_t version, std::size_t* start = nullptr);

} // namespace bren
