#pragma once
// The task list run once a frame: top task first. See Step for how the result flags of each
// task change the list.
#include <cstdint>
#include <list>

#include "framework/app/task.h"
#include "framework/core/ref_object.h"

namespace bren {

class ITaskManager {
public:
    virtual ~ITaskManager() = default;
    virtual DWORD Step() = 0;
    virtual DWORD GetTopCode() { return 0; }
    virtual void PauseTop() = 0;
    virtual void ResumeTop() = 0;
    virtual bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual std::uint32_t Count() = 0;
    virtual bool IsEmpty() = 0;
    virtual void Push(const ref_object<ITask>& task) = 0;
    virtual void PushBack(const ref_object<ITask>& task) = 0;
    virtual bool InsertBefore(ITask* where, const ref_object<ITask>& task) = 0;
    virtual void InsertAt(std::uint32_t index, const ref_object<ITask>& task) = 0;
    virtual bool InsertAfter(ITask* where, const ref_object<ITask>& task) = 0;
    virtual void PopTop(std::int32_t keep) = 0;
    virtual void PopBottom(std::int32_t keep) = 0;
    virtual ref_object<ITask> Top() = 0;
    virtual ref_object<ITask> Bottom() = 0;
    virtual ref_object<ITask> Find(ITask* task) = 0;
    virtual void Clear() = 0;
};

class CTaskManager : public ITaskManager {
public:
    ~CTaskManager() override = default;

    // One pass over the list, top to bottom. Each task's flags: 0x80 removes the tasks above
    // it (0x100 those below) and stops; 0x4 removes the task; 0x8 stops. The result is the
    // last task's flags (1 for an empty list), 0x40 then drops every task and gives 0x1;
    // 0x4 and 0x8 never leave Step.
    DWORD Step() override;
    DWORD GetTopCode() override;
    void PauseTop() override;
    void ResumeTop() override;
    bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::uint32_t Count() override { return static_cast<std::uint32_t>(tasks_.size()); }
    bool IsEmpty() override { return tasks_.empty(); }
    // Pauses the old top, puts the task on top and resumes it.
    void Push(const ref_object<ITask>& task) override;
    // At the bottom, without pause or resume (a Push on an empty list).
    void PushBack(const ref_object<ITask>& task) override;
    bool InsertBefore(ITask* where, const ref_object<ITask>& task) override;
    // Before the index-th task from the top; index = count appends; beyond it (or an empty
    // list) PushBack.
    void InsertAt(std::uint32_t index, const ref_object<ITask>& task) override;
    bool InsertAfter(ITask* where, const ref_object<ITask>& task) override;
    // Removes from the top until count <= keep (-1: one fewer); resumes a new top.
    void PopTop(std::int32_t keep) override;
    void PopBottom(std::int32_t keep) override;
    // Empty handles for an empty list.
    ref_object<ITask> Top() override;
    ref_object<ITask> Bottom() override;
    ref_object<ITask> Find(ITask* task) override;
    void Clear() override;

private:
    using List = std::list<ref_object<ITask>>;
    List::iterator Locate(ITask* task);
    void Erase(List::iterator first, List::iterator last);

    List tasks_;
    std::uint64_t removals_ = 0;
};

// Wraps a new task in the handle the task manager keeps. When the last handle goes the task is
// destroyed and the task-release hook runs (the texture cache frees what is no longer used).
ref_object<ITask> MakeTaskHandle(ITask* task);
using TaskReleaseHook = void (*)();
void SetTaskReleaseHook(TaskReleaseHook hook);

// The running window application's task manager; without one a process-wide CTaskManager.
ITaskManager& GetTaskManager();
// The process-wide manager itself, also while an application's manager is installed.
ITaskManager& GetFallbackTaskManager();
// The application installs the handle of its task manager here (null: none).
void SetApplicationTaskManager(const ref_object<ITaskManager>* slot);
// Removes the slot only when it is the one installed (another application may have followed).
void ClearApplicationTaskManager(const ref_object<ITaskManager>* slot);

} // namespace bren
