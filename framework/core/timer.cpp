/*
 * Keeps a user count under one lock and the service pointer in an atomic: creation and deletion
 * happen inside the lock, while Current reads the pointer without waiting. Each AddUser needs one
 * RemoveUser.
 */
#include "framework/core/timer.h"

#include <atomic>
#include <mutex>

namespace bren {

namespace {
std::mutex& HolderLock()
{
    // Built on first use, so AddUser also works from static constructors of other files.
    static std::mutex m;
    return m;
}
std::atomic<CTimerService*> g_service{nullptr};
std::uint32_t g_users = 0;

// Deletes an instance still held when the process ends.
struct HolderCleanup {
    ~HolderCleanup() { delete g_service.exchange(nullptr); }
} g_cleanup;
} // namespace

CTimerService::CTimerService()
{
    if (timeGetDevCaps(&caps_, sizeof(caps_)) == TIMERR_NOERROR && caps_.wPeriodMin < 10) {
        timeBeginPeriod(caps_.wPeriodMin);
        highResolution_ = true;
    } else {
        caps_.wPeriodMin = 1;
        highResolution_ = false;
    }
}

CTimerService::~CTimerService()
{
    // timeEndPeriod must get the value given to timeBeginPeriod, which caps_ still holds.
    if (highResolution_)
        timeEndPeriod(caps_.wPeriodMin);
}

CTimerService* CTimerService::AddUser()
{
    std::lock_guard<std::mutex> lock(HolderLock());
    if (g_users++ == 0)
        g_service.store(new CTimerService());
    return g_service.load();
}

void CTimerService::RemoveUser()
{
    std::lock_guard<std::mutex> lock(HolderLock());
    if (g_users == 0)
        return;
    // The pointer is emptied before the delete runs, so Current gives null from then on.
    if (--g_users == 0)
        delete g_service.exchange(nullptr);
}

CTimerService* CTimerService::Current() { return g_service.load(); }

std::uint32_t CTimerService::GetUserCount()
{
    std::lock_guard<std::mutex> lock(HolderLock());
    return g_users;
}

} // namespace bren
