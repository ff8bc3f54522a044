#include "framework/script/script_state.h"

namespace bren {

CScriptState::CScriptState() : CLuaState(nullptr) {}

CScriptState::~CScriptState()
{
    // Objects first: their destruction may still look at the state.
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
    m_savedTop = GetTop();
    int status = source.Load(m_state);
    m_callback = callback;
    if (status != 0) {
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
    int status;
    try {
        status = CLuaState::Resume(0);
    } catch (...) {
        // The run does not continue after an exception (even one that a script's pcall turned
        // into a caught error before it yielded); the run state stays "running".
        m_waitCondition.release();
        SetTop(m_savedTop);
        throw;
    }
    if (status == LUA_YIELD) {
        m_runState = Yielded;
        m_result = true;
        return status;
    }
    m_runState = Idle;
    if (status != 0) {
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
    if (m_waitCondition && m_waitCondition->IsDone()) {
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
