/*
 * Keeps failure rules and call counts under one mutex; Check counts each call before it looks for
 * a rule that answers.
 */
#include "platform/win32/call_script.h"

namespace platform {

void CallScript::Fail(const std::string& name, HRESULT hr, int skip, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({name, hr, skip, times});
    scripted_.store(true, std::memory_order_relaxed);
}

HRESULT CallScript::Check(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[name];
    for (Rule& r : rules_) {
        if (r.name != name || r.times == 0)
            continue;
        // While skipping, a rule lets later rules of the same name answer. Alone, skip 1 and times
        // 2 fail calls 2 and 3.
        if (r.skip > 0) {
            --r.skip;
            continue;
        }
        if (r.times > 0)
            --r.times;
        return r.hr;
    }
    return S_OK;
}

int CallScript::Count(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

} // namespace platform
