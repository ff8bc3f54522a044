#pragma once
// One request to the online service, run on a thread of its own: the caller fills a field map,
// makes the request, starts it and polls IsDone once a frame; the reply (or an error reply whose
// body carries the result code) is read once it is done. A holder that gives a request up hands
// it to ReleaseRequest, which parks it until its worker has ended.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/lock.h"
#include "framework/core/ref_object.h"
#include "framework/core/thread.h"
#include "framework/net/http.h"
#include "framework/net/http_reply.h"
#include "game/online/network_config.h"

namespace thv {

// Fields in ascending byte order of their names.
using OnlineFields = std::map<std::string, std::string>;
using OnlineFieldsRef = bren::ref_object<OnlineFields>;

// The request as the windows see it.
class CNetRequest {
public:
    virtual ~CNetRequest() = default;
    virtual bool IsDone() { return true; }
    virtual const bren::CHttpReply& GetReply() { return bren::CHttpReply::Empty(); }
    virtual bool Start() { return false; }
};

// Who made the request. A script's request always goes to the main server's path as a POST: any
// "HOST", "URI" or "METHOD" it sets is dropped, so the machine identity reaches only the hosts the
// configuration names.
enum class RequestOrigin { kGame, kScript };

class COnlineRequest : public CNetRequest {
public:
    // Takes the main server and the exchange's limits from the game's network configuration now, on
    // the caller's thread.
    explicit COnlineRequest(const OnlineFieldsRef& fields, RequestOrigin origin = RequestOrigin::kGame);
    // Waits for the worker before anything it uses goes.
    ~COnlineRequest() override;
    COnlineRequest(const COnlineRequest&) = delete;
    COnlineRequest& operator=(const COnlineRequest&) = delete;

    // Starts the worker once; false on a second call, or when no thread could be started (the
    // request is then done with "err_runtime_local:thread").
    bool Start() override;
    bool IsDone() override;
    // Read only after IsDone answered true.
    const bren::CHttpReply& GetReply() override;

    void SetReply(const std::string& text);
    // Ends the request with an error reply whose "result" code is the given code; logs
    // "network error:" and the code, nothing else.
    void SetError(const std::string& code);

    // Shuts the running exchange's connection down, so that a stuck peer cannot hold the worker.
    void Abort();

    // The worker's body (public for the runnable that calls it).
    void Run();

private:
    void Work();

    OnlineFieldsRef fields_;
    OnlineFields work_; // the worker's copy, taken at Start
    RequestOrigin origin_;
    CServerEntry mainServer_;
    std::uint32_t callTimeoutMs_;
    std::uint32_t deadlineMs_;
    std::string agent_; // taken on the caller's thread: the version text is made there
    bren::CCriticalSection lock_;
    bool done_ = false;
    bren::CHttpReply reply_;
    bren::CExchangeCancel cancel_;
    bren::ref_object<bren::CThread> thread_;
};

using OnlineRequestRef = bren::ref_object<COnlineRequest>;

// The value of the key, taken out of the map; the fallback when the key is absent.
std::string TakeField(OnlineFields& fields, const std::string& key, const std::string& fallback);

// "brenTHV" and the program version text ("%d.%02d"); made at the first call, which the
// request constructor makes on the main thread.
const std::string& GetUserAgent();

// False for an empty handle. A request not done yet is parked in the pending-request list; the
// handle is emptied. Main thread only.
bool ReleaseRequest(OnlineRequestRef& request);
// Drops the parked requests that are done. With wait: while any is still parked, short sleeps
// and purges, ten seconds at most; what is still parked then has its connection shut down and is
// waited for, so that the end of the program cannot hang on a stuck peer.
void PurgeFinishedRequests(bool wait);
// The number of parked requests (tests and the shut-down log).
std::size_t CountPendingRequests();

} // namespace thv
