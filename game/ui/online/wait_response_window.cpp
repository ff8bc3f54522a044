#include "game/ui/online/wait_response_window.h"

#include <lua.hpp>

#include "framework/core/utility.h"
#include "framework/net/http.h"
#include "framework/net/http_reply.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/online/net_response.h"
#include "game/player/player.h"

namespace thv {

namespace {
constexpr std::int32_t kWaitWidth = 384;
constexpr std::uint32_t kHttpError = 0x4000000; // "err_http"
constexpr std::uint16_t kHttp11 = 0x101;

// The flags of the reply the handle text names; a text that names no reply reads as a reply
// without a success status.
std::uint32_t ReplyFlags(const std::string& handle)
{
    bren::ref_object<bren::CHttpReply>* reply = bren::ParseTextHandle<bren::CHttpReply>(handle, std::string());
    if (reply == nullptr || !*reply || !bren::HasSuccessStatus((*reply)->GetStatusLine(), kHttp11))
        return kHttpError;
    return CNetResponse((*reply)->GetBody()).resultFlags;
}
} // namespace

bren::HandleEntry CScriptStateAnchor::Attach(bren::CScriptState& state)
{
    bren::ref_object<bren::CHandleObject> anchor(new CScriptStateAnchor());
    bren::HandleEntry handle = anchor->GetHandle();
    state.AddWaiting(anchor);
    return handle;
}

CScriptRequest::CScriptRequest(bren::CScriptState& state, std::int32_t objectId)
    : state_(&state), anchor_(CScriptStateAnchor::Attach(state)), objectId_(objectId)
{
}

CScriptRequest::~CScriptRequest()
{
    if (bren::CHandleObject* anchor = bren::GetHandleTarget(anchor_))
        anchor->ReleaseHandle();
}

bren::CScriptState* CScriptRequest::GetState() const { return anchor_.empty() ? nullptr : state_; }

bool CScriptRequest::IsDone()
{
    bren::CScriptState* state = GetState();
    return state == nullptr || state->FindObject(objectId_).empty();
}

bool ReadLuaString(bren::CLuaState& state, int index, std::string& text)
{
    lua_State* L = state.GetState();
    if (lua_type(L, index) != LUA_TSTRING)
        return false;
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    text.assign(bytes, length);
    return true;
}

void StoreResultTable(bren::CLuaState& state, const std::map<std::string, std::string>& values,
                      const std::string& name)
{
    lua_State* L = state.GetState();
    lua_newtable(L);
    for (const auto& [key, value] : values) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_settable(L, -3);
    }
    lua_setglobal(L, name.c_str());
}

// ---------------------------------------------------------------------------------------------

CWaitResponseWindow::CWaitResponseWindow(CPlayer& player, bren::CScriptState& state, std::int32_t objectId,
                                         const std::string& responseVariable, const std::string& resultVariable)
    : COnlineWindow(player), request_(new CScriptRequest(state, objectId)), responseVariable_(responseVariable),
      resultVariable_(resultVariable)
{
    wait_.reset(new CNetWaitWindow(bren::CenterOffset(640, kWaitWidth), bren::CenterOffset(480, 32), kWaitWidth, 32,
                                   std::string(), "large", "wnd02"));
    wait_->SetActive(true);
    AddHandle(wait_);
    wait_->Attach(NetRequestRef(request_));
    SetState(&CWaitResponseWindow::OnWaiting);
}

CWaitResponseWindow::~CWaitResponseWindow() = default;

bren::ref_object<CWaitResponseWindow> CWaitResponseWindow::Create(CPlayer& player, bren::CScriptState& state,
                                                                  std::int32_t objectId,
                                                                  const std::string& responseVariable,
                                                                  const std::string& resultVariable)
{
    return bren::ref_object<CWaitResponseWindow>(
        new CWaitResponseWindow(player, state, objectId, responseVariable, resultVariable));
}

void CWaitResponseWindow::OnWaiting()
{
    if (!wait_->IsDone())
        return;
    std::map<std::string, std::string> result{{"response", std::string()}, {"resultCode", std::string()}};
    bren::CScriptState* state = request_->GetState();
    if (state != nullptr) {
        lua_State* L = state->GetState();
        lua_getglobal(L, responseVariable_.c_str());
        ReadLuaString(*state, -1, result["response"]);
        lua_settop(L, -2);
    }
    const std::uint32_t flags = ReplyFlags(result["response"]);
    PlaySe((flags & kNetSuccess) ? kSeDone : kSeRefused);
    result["resultCode"] = ResultCodeName(flags);
    wait_->Finish(GetNetMessage(flags));
    // A state that went away while the window waited has no one left to read the table.
    if (state != nullptr)
        StoreResultTable(*state, result, resultVariable_);
    SetState(&CWaitResponseWindow::OnResult);
}

void CWaitResponseWindow::OnResult()
{
    if ((MenuCommands() & kCommandConfirm) == 0)
        return;
    PlaySe(kSeAccept);
    BroadcastFade(0, 4);
    SetState(&CScriptWindow::OnClosing);
}

} // namespace thv
