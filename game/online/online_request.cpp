/*
 * Carries out one online request on a worker thread and keeps abandoned requests alive until their
 * workers end. Start copies the fields and launches the worker, whose Work builds the GET or POST,
 * runs the exchange and ends in SetReply or SetError. Both of these set done_ and reply_ under
 * lock_, which is how the owner's thread learns the outcome through IsDone and GetReply. A failure
 * is stored as a reply document with an error code, so it is read like an answer from the service.
 * ReleaseRequest and PurgeFinishedRequests manage the list of parked requests.
 */
#include "game/online/online_request.h"

#include <sstream>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/xml_writer.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/online/machine_identity.h"
#include "platform/win32/clock.h"

namespace thv {

namespace {

constexpr std::uint16_t kHttp11 = 0x101;

// The game's network configuration; without one the built-in service, which never resolves.
bren::ref_object<CNetworkConfig> CurrentConfig()
{
    try {
        const bren::ref_object<CNetworkConfig>& config = CGameState::GetInstance().networkConfig;
        if (config)
            return config;
    } catch (...) {
        bren::LogCaughtException();
    }
    return bren::ref_object<CNetworkConfig>(new CNetworkConfig());
}

// Every byte outside the unreserved set as %XX, so that no name or value can add a field,
// end the query or the request line.
std::string EscapeQuery(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes from 0x80 up would be negative in a signed char and index
    // outside the hex table. "a b&" becomes "a%20b%26".
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

class CRequestRunnable : public bren::CRunnable {
public:
    explicit CRequestRunnable(COnlineRequest* request) : request_(request) {}
    void Run() override { request_->Run(); }

private:
    // A plain pointer is enough, since the request's destructor joins the thread before the
    // request goes.
    COnlineRequest* request_;
};

// No lock guards this list, so releasing, purging and counting must all happen on one thread;
// workers do not touch it.
std::vector<OnlineRequestRef>& PendingRequests()
{
    static std::vector<OnlineRequestRef> pending;
    return pending;
}

} // namespace

// Taking the field out matters as much as reading it: what stays in the map is sent to the service
// as data, so control fields such as "METHOD" or "HOST" must be gone by then.
std::string TakeField(OnlineFields& fields, const std::string& key, const std::string& fallback)
{
    auto found = fields.find(key);
    if (found == fields.end())
        return fallback;
    std::string value = found->second;
    fields.erase(found);
    return value;
}

const std::string& GetUserAgent()
{
    static const std::string agent = "brenTHV" + GetVersionString();
    return agent;
}

COnlineRequest::COnlineRequest(const OnlineFieldsRef& fields, RequestOrigin origin)
    : fields_(fields), origin_(origin), agent_(GetUserAgent())
{
    // The server and limits are copied now, so the worker does not read the shared configuration
    // and a later change to it does not reach this request.
    const bren::ref_object<CNetworkConfig> config = CurrentConfig();
    mainServer_ = config->GetMain();
    callTimeoutMs_ = config->GetCallTimeoutMs();
    deadlineMs_ = config->GetDeadlineMs();
}

COnlineRequest::~COnlineRequest()
{
    // The worker uses this object's lock, fields and reply: it ends before they go.
    if (thread_) {
        Abort();
        thread_->Join(INFINITE);
        thread_ = {};
    }
}

bool COnlineRequest::Start()
{
    {
        bren::CLockGuard guard(&lock_);
        // A request runs once: thread_ stays set after the worker has ended, so a second Start is
        // refused.
        if (thread_)
            return false;
        done_ = false;
        reply_.Clear();
    }
    // The worker gets its own copy: counted handles are not shared across threads.
    if (fields_)
        work_ = *fields_;
    fields_ = {};
    thread_ = bren::ref_object<bren::CThread>(new bren::CThread(INFINITE));
    if (thread_->Start(bren::ref_object<bren::CRunnable>(new CRequestRunnable(this)), 1))
        return true;
    // The owner may only be watching IsDone, so a thread that fails to start must also leave the
    // request done, with an error reply.
    SetError("err_runtime_local:thread");
    return false;
}

bool COnlineRequest::IsDone()
{
    bren::CLockGuard guard(&lock_);
    return done_;
}

// The lock ends with the return, not with the use of the reference. Read it only after IsDone is
// true, when the worker has finished writing the reply.
const bren::CHttpReply& COnlineRequest::GetReply()
{
    bren::CLockGuard guard(&lock_);
    return reply_;
}

void COnlineRequest::SetReply(const std::string& text)
{
    bren::CLockGuard guard(&lock_);
    // A reply that fails to parse throws here; the request is done only once its error is set.
    reply_.Parse(text);
    done_ = true;
}

void COnlineRequest::SetError(const std::string& code)
{
    bren::CLockGuard guard(&lock_);
    // Set first, yet no other thread can see it before the reply is in place, because the lock is
    // held to the end.
    done_ = true;
    bren::CXmlElement response("response");
    bren::XmlNodeRef result(new bren::CXmlElement("result"));
    result->AddAttribute("code", code);
    response.AddChild(result);
    std::ostringstream xml;
    response.Write(xml, "");
    // The code sits where the service puts its own, so ParseResultCode handles both:
    // "err_runtime_local:thread" contains "err", "runtime" and "local" and gives 0x40000000.
    reply_.Parse("HTTP/1.1 400 Bad Request\r\nContent-Type: text/xml\r\n\r\n" + xml.str());
    bren::GetLogStream() << "network error:" << code << '\n' << std::flush;
}

// Only signals the cancel object that Work hands to the client. It neither waits nor sets done_;
// the worker does that as it ends.
void COnlineRequest::Abort() { cancel_.Cancel(); }

// Whatever Work throws, a reply that SetReply cannot parse included, becomes an error reply.
// Without this nothing would set done_ and the owner would wait on. The lock SetReply took is
// released as the exception leaves it, so SetError can take it again.
void COnlineRequest::Run()
{
    bool failed = false;
    try {
        Work();
    } catch (...) {
        bren::LogCaughtException();
        failed = true;
    }
    if (failed)
        SetError("err_runtime_local:exception");
}

void COnlineRequest::Work()
{
    bren::CHttpRequest request;
    std::string body;
    OnlineFields& fields = work_;
    std::string method = TakeField(fields, "METHOD", std::string());
    if (origin_ == RequestOrigin::kScript)
        method = "POST";
    if (method != "GET" && method != "POST") {
        fields.clear();
        SetError("err_runtime_local:n/f METHOD");
        return;
    }
    CMacAddressList adapters;
    adapters.Refresh();
    // Written after the caller's fields are in, so a caller's own "ma" is replaced.
    fields["ma"] = FormatMachineId(adapters, 0);

    std::string path = TakeField(fields, "URI", mainServer_.path);
    std::string host = TakeField(fields, "HOST", mainServer_.host);
    // A script chooses neither server nor path. Its "HOST" and "URI" were still taken out above,
    // so they are not sent as data either.
    if (origin_ == RequestOrigin::kScript) {
        host = mainServer_.host;
        path = mainServer_.path;
    }
    std::string agentLine = "User-Agent: " + TakeField(fields, "AGENT", agent_);
    // This field holds the whole header line, unlike "AGENT", which holds only the value.
    std::string connectionLine = TakeField(fields, "Connection", "Connection: close");

    if (method == "GET") {
        std::string target = path;
        if (!fields.empty()) {
            target += '?';
            // Each pair ends in "&", as in "mode=a%20b&", and the last one is removed after the
            // loop.
            for (const auto& [key, value] : fields)
                target += EscapeQuery(key) + "=" + EscapeQuery(value) + "&";
            target.pop_back();
        }
        request.SetRequestLine(method, target, host, kHttp11);
        request.AddHeader(agentLine, true);
    } else {
        request.SetRequestLine(method, path, host, kHttp11);
        request.AddHeader(agentLine, true);
        // A multipart delimiter must not occur in the content it separates, so the boundary is
        // given all keys and values before the first part is written.
        std::vector<std::string> texts;
        for (const auto& [key, value] : fields) {
            texts.push_back(key);
            texts.push_back(value);
        }
        bren::CMultipartBoundary boundary(texts);
        request.AddHeader(boundary.ContentTypeHeader("multipart/form-data", true), true);
        std::size_t index = 0;
        for (const auto& [key, value] : fields) {
            bren::WriteText(body, boundary.PartHeader(key, "form-data"), true);
            bren::WriteLineEnd(body);
            bren::WriteText(body, value, true);
            // Line ends go between parts only: three fields get two, and the closing delimiter
            // follows the last value directly.
            if (++index < fields.size())
                bren::WriteLineEnd(body);
        }
        bren::WriteText(body, boundary.ClosingDelimiter(), true);
    }
    request.AddHeader(connectionLine, true);
    fields.clear();

    bren::CHttpClient client;
    client.SetLimits(bren::CHttpClient::kDefaultMaxReply, deadlineMs_);
    client.SetCancel(&cancel_);
    std::string replyText;
    int result = client.Exchange(request, method == "POST" ? &body : nullptr, replyText, true, callTimeoutMs_);
    // Only the status line that answers the request counts, never a pattern elsewhere.
    std::size_t finalHead = 0;
    std::string status = bren::GetFinalStatusLine(replyText, kHttp11, &finalHead);
    // The exchange's own error comes first, so a reply cut short by one is not taken for an answer
    // even if its status line looks good.
    if (result != 0) {
        SetError(bren::FormatString("err_winsock:%s", bren::GetWsaErrorName(result)));
    } else if (bren::HasSuccessStatus(status, kHttp11)) {
        // Interim heads are no part of the answer.
        SetReply(replyText.substr(finalHead));
    } else {
        std::string code = "500";
        if (status.rfind("HTTP", 0) == 0) {
            code.clear();
            // The search starts at the first blank to pass over the digits of the version:
            // "HTTP/1.1 404 Not Found" gives "404". Without an HTTP status line the code stays
            // "500".
            std::size_t blank = status.find(' ');
            for (std::size_t i = blank; i != std::string::npos && i < status.size() && code.size() < 3; ++i)
                if (status[i] >= '0' && status[i] <= '9')
                    code += status[i];
        }
        SetError(bren::FormatString("err_http:%s", code.c_str()));
    }
}

bool ReleaseRequest(OnlineRequestRef& request)
{
    if (!request)
        return false;
    // The list gets its handle before the caller's is cleared, so an unfinished request never
    // loses its last one here. A finished one can simply go.
    if (!request->IsDone())
        PendingRequests().push_back(request);
    request = {};
    return true;
}

namespace {
void PurgeDone()
{
    auto& pending = PendingRequests();
    std::vector<OnlineRequestRef> keep;
    for (auto& request : pending)
        if (!request->IsDone())
            keep.push_back(request);
    // After the swap the old list dies with this function, and with it the handles of the finished
    // requests. A destructor that runs then joins a worker that has already set done_, so the wait
    // is short.
    pending.swap(keep);
}
} // namespace

void PurgeFinishedRequests(bool wait)
{
    PurgeDone();
    if (!wait)
        return;
    // Short steps: the exit should last only as long as the slowest parked request.
    constexpr DWORD kStepMs = 10;
    constexpr DWORD kBoundMs = 10000;
    // Up to 1000 steps of 10 ms, so about ten seconds; the count adds up the steps and does not
    // measure the clock.
    for (DWORD waited = 0; !PendingRequests().empty() && waited < kBoundMs; waited += kStepMs) {
        platform::CurrentClock().SleepMs(kStepMs);
        PurgeDone();
    }
    // What is still parked waits on a peer that does not answer: cut its connection so that
    // the worker ends, and wait for it (the destructor joins).
    auto& pending = PendingRequests();
    // All are aborted before any is joined, so the workers wind down side by side and not one
    // after another.
    for (auto& request : pending)
        request->Abort();
    pending.clear();
}

std::size_t CountPendingRequests() { return PendingRequests().size(); }

} // namespace thv
