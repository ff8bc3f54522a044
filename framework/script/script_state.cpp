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
    m_waiting.clear();
    m_objects.clear();
    m_callback.release();
    m_waitCondition.release();
}

CScriptState* CScriptState::FromState(lua_State* state)
{
    return dynamic_cast<CScriptState*>(CLuaState::FromState(state));
}

int CScriptState::Run(CScriptSource& source, const ref_object<CScriptCallback>& callback)
{
    // Starting a chunk while another run is suspended would only continue the suspended one.
    if (m_runState != Idle)
        return LUA_ERRRUN;
    // The file's name, for the log: a failed compile leaves the chunk's text holding the file.
    const std::string& text = source.GetText();
    const std::string name = HasSuffixNoCase(text, ".lua") ? text : std::string();
    m_lastError.clear();
    m_savedTop = GetTop();
    int status;
    try {
        status = source.Load(m_state);
    } catch (const std::exception& error) {
        // A script that cannot be loaded (a missing file) is refused; the host goes on.
        SetTop(m_savedTop);
        m_lastError = LoadFailure(name, ExceptionMessage(error.what()));
        ScriptWriteLog("Failed Load:" + m_lastError);
        return kLoadFailed;
    }
    m_callback = callback;
    if (status != 0) {
        std::string message;
        if (auto* chunk = dynamic_cast<CScriptChunk*>(&source))
            message = chunk->GetCompileError();
        if (message.empty() && GetTop() > m_savedTop && lua_type(m_state, -1) == LUA_TSTRING)
            message = lua_tostring(m_state, -1);
        if (message.empty())
            message = "status " + std::to_string(status);
        m_lastError = LoadFailure(name, message);
        ScriptWriteLog("Failed Load:" + m_lastError);
        SetTop(m_savedTop);
        return status;
    }
    if (GetTop() == m_savedTop) {
        // An empty chunk pushes nothing: a run that ends at once (resuming would call whatever
        // value happened to be on top of the stack).
        m_runState = Idle;
        return FinishRun();
    }
    return Resume();
}

int CScriptState::Resume()
{
    m_runState = Running;
    int status = CLuaState::Resume(0);
    if (status == LUA_YIELD) {
        m_runState = Yielded;
        m_result = true;
        return status;
    }
    m_runState = Idle;
    if (status != 0) {
        // The error ends this run only (the state is dead for Lua from now on); its message,
        // a binding's "Failedl:..." among them, goes to the log.
        const char* message = lua_tostring(m_state, -1);
        m_lastError = message ? message : "(no message)";
        ScriptWriteLog("Failed Script:" + m_lastError);
        m_waitCondition.release();
        SetTop(m_savedTop);
        return status;
    }
    return FinishRun();
}

int CScriptState::FinishRun()
{
    m_frameCount = 0;
    m_result = true;
    if (GetTop() != m_savedTop && lua_type(m_state, -1) == LUA_TBOOLEAN)
        m_result = lua_toboolean(m_state, -1) != 0;
    if (m_callback) {
        ref_object<CScriptCallback> callback = m_callback;
        m_callback.release();
        callback->OnScriptFinished(*this, m_savedTop);
    }
    SetTop(m_savedTop);
    return 0;
}

void CScriptState::Update()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if ((*it)->IsReleased()) {
            it = m_waiting.erase(it);
        } else {
            ref_object<CHandleObject> object = *it; // alive for the whole tick
            object->Tick();
            ++it;
        }
    }
    if (m_runState == Idle)
        return;
    ++m_frameCount;
    if (m_runState != Yielded)
        return;
    // A yield without a wait (the coroutine library's own) waits one frame.
    if (!m_waitCondition || m_waitCondition->IsDone()) {
        m_waitCondition.release();
        Resume();
    }
}

void CScriptState::SetWaitCondition(const ref_object<CWaitCondition>& condition)
{
    m_waitCondition = condition;
}

void CScriptState::AddWaiting(const ref_object<CHandleObject>& object)
{
    if (object)
        m_waiting.push_back(object);
}

std::int32_t CScriptState::RegisterObject(const HandleEntry& handle)
{
    std::int32_t id = m_nextId++;
    m_objects.emplace(id, handle);
    return id;
}

HandleEntry CScriptState::FindObject(std::int32_t id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? HandleEntry() : it->second;
}

CHandleObject* CScriptState::FindObjectTarget(std::int32_t id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : GetHandleTarget(it->second);
}

} // namespace bren
