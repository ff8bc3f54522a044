#pragma once
// Scripted failures for the platform calls tests drive: a named call fails with a chosen
// result after some successful calls, a number of times or always, and every call is counted.
// Safe to use from several threads (the sound device checks its calls on the audio thread).
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

namespace platform {

class CallScript {
public:
    // The call `name` fails with hr after `skip` successful calls, `times` times (-1: always).
    void Fail(const std::string& name, HRESULT hr, int skip = 0, int times = 1);
    // Counts the call; the scripted failure or S_OK.
    HRESULT Check(const std::string& name);
    int Count(const std::string& name) const;
    // True once any failure is scripted; callers skip the bookkeeping until then.
    bool Scripted() const { return scripted_.load(std::memory_order_relaxed); }

private:
    struct Rule {
        std::string name;
        HRESULT hr;
        int skip;
        int times;
    };
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::map<std::string, int> counts_;
    std::atomic<bool> scripted_{false};
};

} // namespace platform
