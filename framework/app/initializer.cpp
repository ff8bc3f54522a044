/*
 * Runs a start-up step's actions and remembers whether it was attempted and whether it succeeded,
 * which decides if its end action may run later. Also holds the last-resort error report and the
 * COM step, whose actions do nothing but succeed.
 */
#include "framework/app/initializer.h"

#include <exception>

#include "framework/core/log.h"
#include "platform/win32/files.h"

namespace bren {

namespace {

// COM set-up always succeeds here (as S_OK or S_FALSE would).
bool ComStart() { return true; }
bool ComEnd() { return true; }

} // namespace

void ReportUnknownFailure() noexcept
{
    // Read before anything else, as later system calls may overwrite the last error.
    const DWORD lastError = GetLastError();
    try {
        ReportError(GetErrorText(lastError), "unknown CatchHandler", 0x40010, nullptr);
    } catch (...) {
        try {
            WriteLog(GetErrorText(lastError), "unknown CatchHandler"); // the box was what failed
        } catch (...) {
            // Neither box nor log: nothing is left to report with.
        }
    }
}

CInitializer::CInitializer(bool alwaysTerminate, const std::string& name, const ref_object<Action>& start,
                           const ref_object<Action>& end, const ref_object<Action>& ready)
    : alwaysTerminate_(alwaysTerminate), name_(name), start_(start), end_(end), ready_(ready)
{
}

CInitializer::CInitializer(bool alwaysTerminate, const std::string& name, Action* start, Action* end, Action* ready)
    : alwaysTerminate_(alwaysTerminate), name_(name), start_(start), end_(end), ready_(ready)
{
}

bool CInitializer::Initialize()
{
    // Set before the start action, so a step that throws still counts as attempted for
    // alwaysTerminate_.
    attempted_ = true;
    try {
        // A missing start action counts as success. The readiness test runs even after a failed
        // start, but cannot turn that failure into success.
        initialized_ = start_ ? start_->Call() : true;
        if (ready_)
            initialized_ = ready_->Call() && initialized_;
    } catch (...) {
        LogCaughtException();
        initialized_ = false;
    }
    return initialized_;
}

bool CInitializer::Terminate()
{
    // A failed step is ended only if it is always terminated. Both flags are cleared afterwards,
    // so a second call answers false without running the end action again.
    if (!initialized_ && !(alwaysTerminate_ && attempted_))
        return false;
    bool answer = end_ ? end_->Call() : false;
    attempted_ = false;
    initialized_ = false;
    return answer;
}

ref_object<CInitializer> COMInitializer(DWORD)
{
    return ref_object<CInitializer>(new CInitializer(false, "COMInitializer",
        ref_object<CInitializer::Action>(new function_result_delegate<bool>(&ComStart)),
        ref_object<CInitializer::Action>(new function_result_delegate<bool>(&ComEnd))));
}

} // namespace bren
