#pragma once
// The one millisecond clock of the framework's time measurement, shared by every stopwatch and
// periodic thread while at least one of them exists.
#include <cstdint>

#include "platform/win32/clock.h"
#include "platform/win32/win_types.h"

namespace bren {

class CTimerService {
public:
    // Raises the timer resolution to the finest period when that is 9 ms or less and reads
    // timeGetTime; otherwise reads the tick count.
    CTimerService();
    virtual ~CTimerService();
    CTimerService(const CTimerService&) = delete;
    CTimerService& operator=(const CTimerService&) = delete;

    DWORD Now() const { return highResolution_ ? timeGetTime() : GetTickCount(); }
    bool IsHighResolution() const { return highResolution_; }
    UINT GetMinPeriod() const { return caps_.wPeriodMin; }
    UINT GetMaxPeriod() const { return caps_.wPeriodMax; }

    // The shared instance: the first user makes it, the last one deletes it. Users may come
    // and go on any thread.
    static CTimerService* AddUser();
    static void RemoveUser();
    // The shared instance, or null while nobody uses it.
    static CTimerService* Current();
    static std::uint32_t GetUserCount();

private:
    bool highResolution_ = false;
    TIMECAPS caps_{};
};

// One registration with the shared service for the lifetime of the object.
class CTimerServiceUser {
public:
    CTimerServiceUser() : service_(CTimerService::AddUser()) {}
    ~CTimerServiceUser() { CTimerService::RemoveUser(); }
    CTimerServiceUser(const CTimerServiceUser&) = delete;
    CTimerServiceUser& operator=(const CTimerServiceUser&) = delete;
    DWORD Now() const { return service_->Now(); }

private:
    CTimerService* service_;
};

} // namespace bren
