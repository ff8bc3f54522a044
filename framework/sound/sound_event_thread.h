#pragma once
// A framework thread that keeps other framework threads and watches them end: one blocking
// wait on its stop event, a change event and the handles of the threads it holds; an ended
// thread is dropped at once, and its own stop asks every held thread to stop and waits for
// them all.
#include <cstdint>
#include <map>

#include "framework/core/event.h"
#include "framework/core/locked_ref_object.h"
#include "framework/core/periodic_thread.h"

namespace bren {

class CSoundEventThread : public CPeriodicThread {
public:
    explicit CSoundEventThread(DWORD stopTimeout = INFINITE);
    // Stops and awaits the thread (its stop stops the held threads), then drops what is left.
    ~CSoundEventThread() override;

    // Each tick: one wait, then the handler of what ended it; false ends the loop.
    bool KeepRunning() override { return Tick(); }
    // No pause between ticks: the wait is the tick.
    DWORD WaitInterval(DWORD) override { return WAIT_TIMEOUT; }

    virtual bool Reserved0() { return false; }
    virtual bool Reserved1(std::uint32_t) { return false; }
    virtual bool Reserved2() { return false; }
    // Holds the thread under its id (replacing one held under it) and wakes the wait.
    virtual bool AddThread(const locked_ref_object<CThread>& thread);
    virtual bool OnWaitFailed() { return true; }
    virtual bool OnWaitTimeout() { return true; }
    // Stops every held thread, waits for all of them, drops them; false.
    virtual bool OnStop();
    virtual bool OnChanged() { return true; }
    virtual bool OnThreadEnded(DWORD id);
    virtual bool OnUnknownThread(DWORD) { return true; }
    virtual void OnEmpty() {}

    std::size_t GetHeldCount();
    // Handles watched in one wait besides the stop and change events.
    static constexpr std::size_t kWatchedThreads = MAXIMUM_WAIT_OBJECTS - 2;

protected:
    bool Tick();

private:
    CCriticalSection& Lock() { return GetLock(); }

    CEvent change_{false, false};
    std::map<DWORD, locked_ref_object<CThread>> held_;
};

} // namespace bren
