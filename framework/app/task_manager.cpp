/*
 * Keeps tasks in a list, front on top, and runs them once per Step, where each task's flags decide
 * what is removed and whether the pass goes on. Tasks may change the list from inside their own
 * Run: removals go through Erase, which counts them in removals_, and Step compares that count to
 * learn whether its iterator may be stale. GetTaskManager picks the installed application's
 * manager or the static fallback.
 */
#include "framework/app/task_manager.h"

#include <iterator>

namespace bren {

namespace {

TaskReleaseHook g_releaseHook = nullptr;
const ref_object<ITaskManager>* g_appManager = nullptr;

class TaskBlock final : public ref_object_deleter {
public:
    void Destroy() override
    {
        // The hook runs after the delete, when the task has already let go of what it held.
        delete static_cast<ITask*>(pointee);
        if (g_releaseHook)
            g_releaseHook();
    }
};

} // namespace

ref_object<ITask> MakeTaskHandle(ITask* task)
{
    ref_object<ITask> h;
    if (!task)
        return h;
    auto* block = new TaskBlock();
    block->pointee = task;
    h.reset(task, true, 1, false, block);
    return h;
}

void SetTaskReleaseHook(TaskReleaseHook hook) { g_releaseHook = hook; }

ITaskManager& GetFallbackTaskManager()
{
    static CTaskManager fallback;
    return fallback;
}

ITaskManager& GetTaskManager()
{
    // The slot is a pointer to the application's handle, read anew on each call, so that handle
    // must outlive its installation. An empty handle leads to the fallback too.
    if (g_appManager && *g_appManager)
        return (*g_appManager)[0];
    return GetFallbackTaskManager();
}

void SetApplicationTaskManager(const ref_object<ITaskManager>* slot) { g_appManager = slot; }

void ClearApplicationTaskManager(const ref_object<ITaskManager>* slot)
{
    if (g_appManager == slot)
        g_appManager = nullptr;
}

CTaskManager::List::iterator CTaskManager::Locate(ITask* task)
{
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
        if (it->get() == task)
            return it;
    return tasks_.end();
}

void CTaskManager::Erase(List::iterator first, List::iterator last)
{
    if (first == last)
        return;
    // Dropping a handle can destroy a task that touches the list: take them out first.
    List gone;
    gone.splice(gone.begin(), tasks_, first, last);
    // A count, unlike the list size, also shows a removal paired with an insertion.
    ++removals_;
}

DWORD CTaskManager::Step()
{
    DWORD result = kTaskEmpty;
    if (!tasks_.empty()) {
        auto it = tasks_.begin();
        for (;;) {
            ref_object<ITask> keep = *it; // alive through its own run even when removed
            std::uint64_t removalsBefore = removals_;
            DWORD flags = keep->Run();
            result = flags;
            // List iterators survive insertions, so only a removal calls for a new search. If the
            // task itself is gone the pass ends, with its flags still as the result.
            if (removals_ != removalsBefore) {
                // The run removed tasks itself; find where it stands now.
                it = Locate(keep.get());
                if (it == tasks_.end())
                    break;
            }
            // With tasks A, B, C, 0x80 from B erases A and leaves B and C; it wins if 0x100 is set
            // as well.
            if (flags & kTaskRemoveAbove) {
                Erase(tasks_.begin(), it);
                flags |= kTaskStop;
            } else if (flags & kTaskRemoveBelow) {
                Erase(std::next(it), tasks_.end());
                flags |= kTaskStop;
            }
            // Taken after the erasures above, so it never points at a task they removed.
            auto next = std::next(it);
            if (flags & kTaskRemove)
                Erase(it, next);
            it = next;
            if (flags & kTaskStop)
                break;
            if (it == tasks_.end())
                break;
        }
    }
    if (result & kTaskDropAll) {
        Clear();
        // kTaskQuit outlives the drop: 0x42 becomes 0x2 | 0x1 = 0x3.
        result = (result & ~DWORD(kTaskDropAll)) | kTaskEmpty;
    }
    return result & ~DWORD(kTaskRemove | kTaskStop);
}

DWORD CTaskManager::GetTopCode() { return tasks_.empty() ? 1 : tasks_.front()->GetTaskCode(); }

void CTaskManager::PauseTop()
{
    if (!tasks_.empty())
        tasks_.front()->Pause();
}

void CTaskManager::ResumeTop()
{
    if (!tasks_.empty())
        tasks_.front()->Resume();
}

bool CTaskManager::OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (tasks_.empty())
        return false;
    // The copy keeps the top task alive if its own handler pops it.
    ref_object<ITask> top = tasks_.front();
    return top->OnMessage(result, window, message, wParam, lParam);
}

void CTaskManager::Push(const ref_object<ITask>& task)
{
    if (!tasks_.empty())
        tasks_.front()->Pause();
    tasks_.push_front(task);
    tasks_.front()->Resume();
}

void CTaskManager::PushBack(const ref_object<ITask>& task)
{
    // On an empty list the task becomes the top, so Push is used to resume it.
    if (tasks_.empty())
        Push(task);
    else
        tasks_.push_back(task);
}

bool CTaskManager::InsertBefore(ITask* where, const ref_object<ITask>& task)
{
    auto it = Locate(where);
    if (it == tasks_.end())
        return false;
    tasks_.insert(it, task);
    return true;
}

void CTaskManager::InsertAt(std::uint32_t index, const ref_object<ITask>& task)
{
    if (tasks_.empty() || index > tasks_.size()) {
        PushBack(task);
        return;
    }
    tasks_.insert(std::next(tasks_.begin(), index), task);
}

bool CTaskManager::InsertAfter(ITask* where, const ref_object<ITask>& task)
{
    auto it = Locate(where);
    if (it == tasks_.end())
        return false;
    tasks_.insert(std::next(it), task);
    return true;
}

void CTaskManager::PopTop(std::int32_t keep)
{
    // Signed 64-bit values let an empty list give k = -1 without wrapping. With four tasks,
    // PopTop(2) erases two and PopTop(-1) one; the front is resumed only if it changed.
    std::int64_t k = keep == -1 ? static_cast<std::int64_t>(tasks_.size()) - 1 : keep;
    ITask* oldTop = tasks_.empty() ? nullptr : tasks_.front().get();
    while (!tasks_.empty() && static_cast<std::int64_t>(tasks_.size()) > k)
        Erase(tasks_.begin(), std::next(tasks_.begin()));
    if (!tasks_.empty() && tasks_.front().get() != oldTop)
        tasks_.front()->Resume();
}

void CTaskManager::PopBottom(std::int32_t keep)
{
    std::int64_t k = keep == -1 ? static_cast<std::int64_t>(tasks_.size()) - 1 : keep;
    while (!tasks_.empty() && static_cast<std::int64_t>(tasks_.size()) > k)
        Erase(std::prev(tasks_.end()), tasks_.end());
}

ref_object<ITask> CTaskManager::Top() { return tasks_.empty() ? ref_object<ITask>() : tasks_.front(); }

ref_object<ITask> CTaskManager::Bottom() { return tasks_.empty() ? ref_object<ITask>() : tasks_.back(); }

ref_object<ITask> CTaskManager::Find(ITask* task)
{
    for (auto& h : tasks_)
        if (&h[0] == task) // checked access: a broken handle throws its own exception
            return h;
    return {};
}

// Called from a task's Run, this also removes that task, so Step finds it missing and stops.
void CTaskManager::Clear() { Erase(tasks_.begin(), tasks_.end()); }

} // namespace bren
