#pragma once
// Helpers of the script host tests.
#include <string>

#include "framework/script/script_log.h"

namespace thvtest {

inline bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Collects the script host's log entries, one line each, while it lives.
class ScriptLogCapture {
public:
    ScriptLogCapture()
    {
        bren::detail::SetScriptLogSink([this](const std::string& text) { text_ += text + "\n"; });
    }
    ~ScriptLogCapture() { bren::detail::SetScriptLogSink(nullptr); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

} // namespace thvtest

#include <vector>

#include "framework/script/script_state.h"

namespace thvtest {

// A frame timer as the script library makes them: done in the (n + 1)-th update after creation.
class FrameTimer : public bren::CHandleObject {
public:
    explicit FrameTimer(int frames) : frames_(frames) {}
    void Tick() override
    {
        ++ticks;
        if (--frames_ < 0)
            Finish();
    }
    int ticks = 0;

private:
    int frames_;
};

// Done when every handle reads empty.
class WaitForHandles : public bren::CWaitCondition {
public:
    bool IsDone() override
    {
        for (auto& h : handles)
            if (!h.empty())
                return false;
        return true;
    }
    std::vector<bren::HandleEntry> handles;
};

// timer(n) -> id: a FrameTimer owned by the waiting list.
inline int TimerBinding(lua_State* L)
{
    auto* state = bren::CScriptState::FromState(L);
    bren::ref_object<bren::CHandleObject> timer(new FrameTimer(bren::CheckIntArg(L, 1, "timer")));
    state->AddWaiting(timer);
    lua_pushnumber(L, state->RegisterObject(timer->GetHandle()));
    return 1;
}

// wait(id, ...): yields until every named object is released.
inline int WaitBinding(lua_State* L)
{
    auto* state = bren::CScriptState::FromState(L);
    auto* condition = new WaitForHandles();
    bren::ref_object<bren::CWaitCondition> held(condition);
    for (int i = 1; i <= lua_gettop(L); ++i) {
        bren::HandleEntry h = state->FindObject(bren::CheckIntArg(L, i, "wait"));
        if (!h.empty())
            condition->handles.push_back(h);
    }
    if (condition->IsDone())
        return 0;
    state->SetWaitCondition(held);
    return lua_yield(L, 0);
}

inline const luaL_Reg kWaitLib[] = {{"timer", TimerBinding}, {"wait", WaitBinding}, {nullptr, nullptr}};

} // namespace thvtest
