#pragma once
// The game's script host: one Lua state that runs one chunk at a time as a resumable run, the
// script objects it ticks every frame and the integer ids that scripts use to name them.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/handle_object.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"

namespace bren {

class CScriptState;

// Told when a run returns normally; the results stand on the stack above stackBase.
class CScriptCallback {
public:
    virtual ~CScriptCallback() = default;
    virtual void OnScriptFinished(CScriptState& state, int stackBase) = 0;
};

// What a yielded run waits for.
class CWaitCondition {
public:
    virtual ~CWaitCondition() = default;
    virtual bool IsDone() = 0;
};

class CScriptState : public CLuaState {
public:
    enum RunState : std::int32_t { Idle = 0, Yielded = 1, Running = 2 };
    // Run's status for a chunk whose load threw (a missing file).
    static constexpr int kLoadFailed = 5;

    CScriptState();
    ~CScriptState() override;

    // The state that runs the given Lua state or one of its threads (null for another wrapper).
    static CScriptState* FromState(lua_State* state);

    // Starts a run of the chunk; 0 finished, 1 yielded, anything else an error. A chunk that
    // does not load (a missing file too) is logged as "Failed Load:<file> <message>" and
    // refused; an error during the run, a binding's included, ends that run and is logged as
    // "Failed Script:<message>". Nothing is thrown to the host.
    int Run(CScriptSource& source, const ref_object<CScriptCallback>& callback = {});
    int Resume();
    // The per-frame step: ticks the waiting objects, then resumes a run whose wait is over (a
    // yield with no wait set is resumed on the next step).
    void Update();

    bool IsIdle() const { return runState_ == Idle; }
    // The message of the load or run error that ended the last run, as logged; "" when it
    // ended without one.
    const std::string& GetLastError() const { return lastError_; }
    bool GetResult() const { return result_; }
    std::int32_t GetRunState() const { return runState_; }
    std::int32_t GetFrameCount() const { return frameCount_; }

    // Sets what the yielded run waits on (releasing the previous condition).
    void SetWaitCondition(const ref_object<CWaitCondition>& condition);
    // Takes ownership of a new script object; it is ticked every frame until it is released.
    void AddWaiting(const ref_object<CHandleObject>& object);
    // Names the handle by the next id (0, 1, 2, ... never reused) and answers the id.
    std::int32_t RegisterObject(const HandleEntry& handle);
    // A copy of the handle of that id; empty for an id never issued or an object now released.
    HandleEntry FindObject(std::int32_t id) const;
    // The live object of that id, or null.
    CHandleObject* FindObjectTarget(std::int32_t id) const;

    std::size_t GetWaitingCount() const { return waiting_.size(); }

private:
    // A run that returned: result, callback, stack restored.
    int FinishRun();

    ref_object<CWaitCondition> waitCondition_;
    bool result_ = true;
    ref_object<CScriptCallback> callback_;
    std::int32_t frameCount_ = 0;
    std::int32_t runState_ = Idle;
    std::int32_t savedTop_ = 0;
    std::int32_t nextId_ = 0;
    std::map<std::int32_t, HandleEntry> objects_;
    std::list<ref_object<CHandleObject>> waiting_;
    std::string lastError_;
};

} // namespace bren
