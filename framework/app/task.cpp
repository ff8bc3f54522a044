/*
 * Runs one task per frame: the flags delegate decides whether the frame delegate runs, and the
 * timer ticks either way. Unset delegates are replaced by do-nothing defaults, so both handles can
 * be called without a null check.
 */
#include "framework/app/task.h"

namespace bren {

namespace {
DWORD NoFlags() { return 0; }
void NoWork() {}

ref_object<CTask::FlagsProvider> DefaultFlags()
{
    return ref_object<CTask::FlagsProvider>(new function_result_delegate<DWORD>(&NoFlags));
}
ref_object<delegate> DefaultWork() { return ref_object<delegate>(new function_delegate<>(&NoWork)); }
} // namespace

CTask::CTask(const ref_object<CFrameTimer>& timer) : timer_(timer), flags_(DefaultFlags()), frame_(DefaultWork()) {}

DWORD CTask::Run()
{
    DWORD flags = GetFlags();
    // kTaskNoFrame wins when both are set: flags 0x30 run no frame work even though 0x10 would
    // force it.
    if (!(flags & kTaskNoFrame) && (!timer_->IsSkipFrame() || (flags & kTaskForceFrame)))
        RunFrame();
    timer_->Tick();
    return flags & ~DWORD(kTaskForceFrame | kTaskNoFrame);
}

float CTask::GetMeasuredFps() { return static_cast<float>(timer_->GetMeasuredFps()); }

DWORD CTask::GetFlags()
{
    ref_object<FlagsProvider> keep = flags_; // the provider may replace itself
    keep->Call();
    return keep->result();
}

void CTask::RunFrame()
{
    // Keeps the handler alive if it installs another one while running.
    ref_object<delegate> keep = frame_;
    keep->Invoke();
}

void CTask::SetFlagsProvider(const ref_object<FlagsProvider>& provider)
{
    if (&provider == &flags_)
        return;
    flags_ = provider ? provider : DefaultFlags();
}

void CTask::SetFrameHandler(const ref_object<delegate>& handler)
{
    if (&handler == &frame_)
        return;
    frame_ = handler ? handler : DefaultWork();
}

} // namespace bren
