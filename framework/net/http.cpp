/*
 * Builds HTTP request heads and multipart boundary lines as text, runs one request per socket, and
 * picks status lines out of the raw reply. A request is filled in first; Exchange then has
 * BuildHead serialize it, appends the body, sends the whole buffer and gathers the reply until the
 * peer closes. A cancel object shared with another thread can cut a running exchange, its mutex
 * guarding both the flag and the socket handle. The status helpers work on the reply text alone,
 * so they need no connection.
 */
#include "framework/net/http.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "framework/core/text.h"

namespace bren {

using namespace platform;

// The major version sits in the high byte and the minor in the low byte: 0x0101 gives "HTTP/1.1".
// The status helpers below unpack their version the same way.
void CHttpRequest::SetRequestLine(const std::string& method, const std::string& target, const std::string& host,
                                  std::uint16_t version)
{
    method_ = method;
    target_ = target;
    host_ = host;
    version_ = FormatString("HTTP/%d.%d", version >> 8, version & 0xFF);
}

void CHttpRequest::AddHeader(const std::string& text, bool addLineEnd)
{
    headers_ += text;
    if (addLineEnd)
        headers_ += "\r\n";
}

std::string CHttpRequest::BuildHead(std::size_t bodyLength) const
{
    std::string head = FormatString("%s %s %s\r\n", method_.c_str(), target_.c_str(), version_.c_str());
    if (!host_.empty())
        head += "Host: " + host_ + "\r\n";
    // Headers go in exactly as added, so the last may lack its line end; the check below supplies
    // it, or the blank line that closes the head would only end that header.
    head += headers_;
    if (head.size() < 2 || head.compare(head.size() - 2, 2, "\r\n") != 0)
        head += "\r\n";
    // Content-Length comes from here whenever there is a body, so a caller that also adds it would
    // send it twice. An empty body sends none.
    if (bodyLength > 0)
        head += FormatString("Content-Length: %lu\r\n", static_cast<unsigned long>(bodyLength));
    head += "\r\n";
    return head;
}

void WriteText(std::string& body, const std::string& text, bool addLineEnd)
{
    body += text;
    if (addLineEnd)
        WriteLineEnd(body);
}

void WriteLineEnd(std::string& body) { body += "\r\n"; }

namespace {
std::atomic<std::uint32_t> g_boundarySerial{0};
}

CMultipartBoundary::CMultipartBoundary() { MakeNext(); }

void CMultipartBoundary::MakeNext()
{
    // A time-seeded start keeps boundaries apart between runs; the serial, within one.
    static const std::uint32_t seed = static_cast<std::uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() * 2654435761u);
    // fetch_add returns the value before the step, so the first boundary is the seed itself. The
    // step is odd, so the 32-bit serial runs through 2^32 values before one repeats.
    std::uint32_t value = seed + g_boundarySerial.fetch_add(0x9E3779B9u);
    text_ = FormatString("--------%08x", value);
}

// No line end is added: the result suits AddHeader with addLineEnd set.
std::string CMultipartBoundary::ContentTypeHeader(const std::string& mediaType, bool withBoundary) const
{
    std::string line = FormatString("Content-Type: %s;", mediaType.c_str());
    if (withBoundary)
        line += FormatString("boundary=%s", text_.c_str());
    return line;
}

std::string CMultipartBoundary::PartHeader(const std::string& fieldName, const std::string& disposition) const
{
    return "--" + text_ + "\r\nContent-Disposition: " + disposition + "; name=\"" + fieldName + "\"";
}

std::string CMultipartBoundary::ClosingDelimiter() const { return "--" + text_ + "--"; }

void CExchangeCancel::Cancel()
{
    // With the lock shared by Attach, either the handle is already stored and gets shut down here,
    // or Attach later sees the flag and returns false. No order of the two threads misses the
    // cancel.
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
    if (handle_ != INVALID_SOCKET)
        WsaShutdown(handle_, SD_BOTH);
}

bool CExchangeCancel::IsCancelled()
{
    std::lock_guard<std::mutex> guard(lock_);
    return cancelled_;
}

bool CExchangeCancel::Attach(SOCKET handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    handle_ = handle;
    return !cancelled_;
}

int CHttpClient::Exchange(const CHttpRequest& request, const std::string* body, std::string& reply,
                          bool reverseLookup, std::uint32_t timeoutMs)
{
    // Taken before the connection is made, so time spent on lookup, connect and send comes off
    // what is left for the reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs_);
    std::string buffer = request.BuildHead(body ? body->size() : 0);
    if (body)
        buffer += *body;

    CSocket socket;
    // Detaches the socket from the cancel before the socket closes, on every return.
    struct Detach {
        CExchangeCancel* cancel;
        ~Detach()
        {
            if (cancel)
                cancel->Attach(INVALID_SOCKET);
        }
    } detach{cancel_};

    if (socket.Create() == INVALID_SOCKET)
        return WSAGetLastError();
    if (cancel_ && !cancel_->Attach(socket.GetHandle())) {
        WSASetLastError(WSAECANCELLED);
        return WSAGetLastError();
    }
    if (timeoutMs > 0) {
        if (WsaSetTimeout(socket.GetHandle(), true, timeoutMs) != 0 ||
            WsaSetTimeout(socket.GetHandle(), false, timeoutMs) != 0)
            return WSAGetLastError();
    }
    // An exchange the cancel cut (the game's exit) ends as cancelled, whatever the socket saw
    // after its shut-down (often an orderly end of an empty reply).
    auto failure = [this] {
        if (cancel_ && cancel_->IsCancelled())
            WSASetLastError(WSAECANCELLED);
        return WSAGetLastError();
    };
    CSocketAddress address;
    if (!address.Set(request.GetHost(), 80, reverseLookup))
        return failure();
    if (socket.Connect(address.GetAddress(), address.GetPort()) != 0)
        return failure();
    if (socket.SendAll(buffer.data(), static_cast<std::uint32_t>(buffer.size())) != 0)
        return failure();
    socket.SetDeadline(deadline, timeoutMs);
    std::string received;
    // The flag is checked even after a successful receive: a shut-down can look like a normal end,
    // and a cut reply would pass as complete. The caller's reply is assigned only past this point.
    if (socket.ReceiveUntilClosed(received, 0, 4096, maxReply_) != 0 || (cancel_ && cancel_->IsCancelled()))
        return failure();
    reply = received;
    socket.Close();
    return 0;
}

std::string ExtractStatusLines(const std::string& reply, std::uint16_t version)
{
    const std::string pattern = FormatString("HTTP/%d.%d ", version >> 8, version & 0xFF);
    std::string result;
    std::size_t from = 0;
    for (;;) {
        std::size_t start = reply.find(pattern, from);
        if (start == std::string::npos)
            break;
        std::size_t end = reply.find_first_of("\r\n", start);
        if (end != std::string::npos)
            result.append(reply, start, end - start + 1);
        // The copy above took in the first line-end byte; trimming it and adding CR LF gives each
        // line the same ending, even where the reply used a bare LF.
        while (!result.empty() && (result.back() == '\r' || result.back() == '\n'))
            result.pop_back();
        result += "\r\n";
        if (end == std::string::npos)
            break;
        from = end;
    }
    return result;
}

bool HasSuccessStatus(const std::string& statusLines, std::uint16_t version)
{
    // Only the first digit of the code is compared, so 200 and 204 both match, but the version
    // must be the one given.
    return statusLines.find(FormatString("HTTP/%d.%d 2", version >> 8, version & 0xFF)) != std::string::npos;
}

// Returns empty, with start untouched, when a head does not begin with the given version. For
// "HTTP/1.1 100 Continue", a blank line and "HTTP/1.1 200 OK", the first blank is found at 21, so
// the second head is read at 25 and start becomes 25.
std::string GetFinalStatusLine(const std::string& reply, std::uint16_t version, std::size_t* start)
{
    const std::string pattern = FormatString("HTTP/%d.%d ", version >> 8, version & 0xFF);
    std::size_t at = 0;
    for (;;) {
        if (reply.compare(at, pattern.size(), pattern) != 0)
            return std::string();
        std::size_t end = reply.find_first_of("\r\n", at);
        std::string line = reply.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // An interim head (1xx) ends with its blank line; the real answer follows.
        if (line.size() > pattern.size() && line[pattern.size()] == '1') {
            std::size_t blank = reply.find("\r\n\r\n", at);
            if (blank == std::string::npos)
                return std::string();
            at = blank + 4;
            continue;
        }
        if (start)
            *start = at;
        return line;
    }
}

} // namespace bren
