#pragma once
// The window a script waits behind while its own online request (sys.httprequest) runs: it waits
// until the request's script object is gone, reads the reply its handle names, shows the result
// message and leaves the script a table {response = handle text, resultCode = result name}.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/handle_object.h"
#include "game/online/net_wait_window.h"
#include "game/ui/online/online_window.h"

namespace bren {
class CLuaState;
class CScriptState;
} // namespace bren

namespace thv {

class CPlayer;

// Lives in a script state's waiting list for as long as the state does, so that a holder outside
// the state can tell whether the state is still there.
class CScriptStateAnchor : public bren::CHandleObject {
public:
    // Adds a new anchor to the state and answers its handle.
    static bren::HandleEntry Attach(bren::CScriptState& state);
    void Cancel() override {}
};

// The request of a script object: done once the state no longer has an object of the id (or the
// state itself is gone).
class CScriptRequest : public CNetRequest {
public:
    CScriptRequest(bren::CScriptState& state, std::int32_t objectId);
    ~CScriptRequest() override;
    bool IsDone() override;
    // The state while it lives, else null.
    bren::CScriptState* GetState() const;

private:
    bren::CScriptState* state_;
    bren::HandleEntry anchor_;
    std::int32_t objectId_;
};

// The string at the index into text (true); anything else leaves text as it was (false).
bool ReadLuaString(bren::CLuaState& state, int index, std::string& text);
// A new table of the map's entries (string keys, string values) in the global of that name; the
// stack is left as it was.
void StoreResultTable(bren::CLuaState& state, const std::map<std::string, std::string>& values,
                      const std::string& name);

class CWaitResponseWindow : public COnlineWindow {
public:
    CWaitResponseWindow(CPlayer& player, bren::CScriptState& state, std::int32_t objectId,
                        const std::string& responseVariable, const std::string& resultVariable);
    ~CWaitResponseWindow() override;

    static bren::ref_object<CWaitResponseWindow> Create(CPlayer& player, bren::CScriptState& state,
                                                        std::int32_t objectId, const std::string& responseVariable,
                                                        const std::string& resultVariable);

    void OnWaiting();
    void OnResult();

    CNetWaitWindow& GetWaitWindow() { return *wait_; }

private:
    bren::ref_object<CScriptRequest> request_;
    std::string responseVariable_;
    std::string resultVariable_;
    bren::ref_object<CNetWaitWindow> wait_;
};

} // namespace thv
