#include "framework/script/script_state.h"

#include <string>

#include "framework/core/text.h"
#include "framework/script/script_log.h"

namespace bren {

namespace {

std::string LoadFailure(const std::string& name, const std::string& message)
{
    return name.empty() ? message : name + " " + message;
}

} // namespace

CScriptState::CScriptState() : CLuaState(nullptr) {}

CScriptState::~CScriptState()
{
    // The Lua state first: a finalizer that runs at its close may call a binding, which may
    // still use the objects and ids kept here.
    Close();
    waiting_.clear();
    objects_.clear();
    callback_.release();
    waitCondition_.release();
}

CScriptState* CScriptState::FromState(lua_State* state)
{
    return dynamic_cast<CScriptState*>(CLuaState::FromState(state));
}

int CScriptState::Run(CScriptSource& source, const ref_object<CScriptCallback>& callback)
{
    // Starting a chunk while another run is suspended would only continue the suspended one.
    if (runState_ != Idle)
        return LUA_ERRRUN;
    // The file's name, for the log: a failed compile leaves the chunk's text holding the file.
    const std::string& text = source.GetText();
    const std::string name = HasSuffixNoCase(text, ".lua") ? text : std::string();
    lastError_.clear();
    savedTop_ = GetTop();
    int status;
    try {
        status = source.Load(state_);
    } catch (const std::exception& error) {
        // A script that cannot be loaded (a missing file) is refused; the host goes on.
        SetTop(savedTop_);
        lastError_ = LoadFailure(name, ExceptionMessage(error.what()));
        ScriptWriteLog("Failed Load:" + lastError_);
        return kLoadFailed;
    }
    callback_ = callback;
    if (status != 0) {
        std::string message;
        if (auto* chunk = dynamic_cast<CScriptChunk*>(&source))
            message = chunk->GetCompileError();
        if (message.empty() && GetTop() > savedTop_ && lua_type(state_, -1) == LUA_TSTRING)
            message = lua_tostring(state_, -1);
        if (message.empty())
            message = "status " + std::to_string(status);
        lastError_ = LoadFailure(name, message);
        ScriptWriteLog("Failed Load:" + lastError_);
        SetTop(savedTop_);
        return status;
    }
    if (GetTop() == savedTop_) {
        // An empty chunk pushes nothing: a run that ends at once (resuming would call whatever
        // value happened to be on top of the stack).
        runState_ = Idle;
        return FinishRun();
    }
    return Resume();
}

int CScriptState::Resume()
{
    runState_ = Running;
    int status = CLuaState::Resume(0);
    if (status == LUA_YIELD) {
        runState_ = Yielded;
        result_ = true;
        return status;
    }
    runState_ = Idle;
    if (status != 0) {
        // The error ends this run only (the state is dead for Lua from now on); its message,
        // a binding's "Failedl:..." among them, goes to the log.
        const char* message = lua_tostring(state_, -1);
        lastError_ = message ? message : "(no message)";
        ScriptWriteLog("Failed Script:" + lastError_);
        waitCondition_.release();
        SetTop(savedTop_);
        return status;
    }
    return FinishRun();
}

int CScriptState::FinishRun()
{
    frameCount_ = 0;
    result_ = true;
    if (GetTop() != savedTop_ && lua_type(state_, -1) == LUA_TBOOLEAN)
        result_ = lua_toboolean(state_, -1) != 0;
    if (callback_) {
        ref_object<CScriptCallback> callback = callback_;
        callback_.release();
        callback->OnScriptFinished(*this, savedTop_);
    }
    SetTop(savedTop_);
    return 0;
}

void CScriptState::Update()
{
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if ((*it)->IsReleased()) {
            it = waiting_.erase(it);
        } else {
            ref_object<CHandleObject> object = *it; // alive for the whole tick
            object->Tick();
            ++it;
        }
    }
    if (runState_ == Idle)
        return;
    ++frameCount_;
    if (runState_ != Yielded)
        return;
    // A yield without a wait (the coroutine library's own) waits one frame.
    if (!waitCondition_ || waitCondition_->IsDone()) {
        waitCondition_.release();
        Resume();
    }
}

void CScriptState::SetWaitCondition(const ref_object<CWaitCondition>& condition)
{
    waitCondition_ = condition;
}

void CScriptState::AddWaiting(const ref_object<CHandleObject>& object)
{
    if (object)
        waiting_.push_back(object);
}

std::int32_t CScriptState::RegisterObject(const HandleEntry& handle)
{
    std::int32_t id = nextId_++;
    objects_.emplace(id, handle);
    return id;
}

HandleEntry CScriptState::FindObject(std::int32_t id) const
{
    auto it = objects_.find(id);
    return it == objects_.end() ? HandleEntry() : it->second;
}

CHandleObject* CScriptState::FindObjectTarget(std::int32_t id) const
{
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : GetHandleTarget(it->second);
}

} // namespace bren
