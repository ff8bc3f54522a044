/*
 * Binds the "task" functions to the scene held in the script global g_task. Each binding fetches
 * that scene first and does nothing when the fetch gives null, so its arguments are then not read.
 * Three of them pass one string to a member function of the scene, one sets its escape flag, and
 * taskChange inserts a successor before it finishes the scene.
 */
#include "game/script/task_library.h"

#include <string>

#include "framework/app/task_manager.h"
#include "framework/script/lua_state.h"
#include "game/scenes/scene_tasks.h"
#include "game/scenes/script_task.h"

namespace thv {

namespace {

CScriptTask* TaskOf(lua_State* L, const char* binding)
{
    // The cast is not checked at run time: g_task must really hold a CScriptTask.
    return static_cast<CScriptTask*>(bren::GetScriptGlobal(L, "g_task", binding));
}

// A binding that hands its one text argument to the scene.
int WithName(lua_State* L, const char* binding, void (CScriptTask::*method)(const std::string&))
{
    if (CScriptTask* task = TaskOf(L, binding))
        (task->*method)(bren::CheckStringArg(L, 1, binding));
    return 0;
}

int PushBackScript(lua_State* L) { return WithName(L, "push_back_script", &CScriptTask::PushBackScript); }
int PushFrontScript(lua_State* L) { return WithName(L, "push_front_script", &CScriptTask::PushFrontScript); }
int Interrupt(lua_State* L) { return WithName(L, "interrupt", &CScriptTask::Interrupt); }

int EscMode(lua_State* L)
{
    const char* name = "escmode";
    if (CScriptTask* task = TaskOf(L, name))
        task->escapeMode = bren::CheckBoolArg(L, 1, name);
    return 0;
}

// Argument 1 is not read; argument 2 goes to the new task and the rest become its arguments.
// taskChange(a, "b", "p", "q") makes CTaskChange("b") with p and q.
int TaskChange(lua_State* L)
{
    const char* name = "taskChange";
    CScriptTask* task = TaskOf(L, name);
    if (!task)
        return 0;
    auto* change = new CTaskChange(std::string(bren::CheckStringArg(L, 2, name)));
    bren::ref_object<bren::ITask> handle = bren::MakeTaskHandle(change);
    int top = lua_gettop(L);
    for (int i = 3; i <= top; ++i)
        change->Arguments().push_back(bren::CheckStringArg(L, i, name));
    // The scene is the insertion point, so the successor goes in before the scene is told to
    // finish.
    bren::GetTaskManager().InsertAfter(task, handle);
    task->Finish();
    return 0;
}

constexpr luaL_Reg kTask[] = {
    {"push_back_script", &PushBackScript},
    {"push_front_script", &PushFrontScript},
    {"interrupt", &Interrupt},
    {"escmode", &EscMode},
    {"taskChange", &TaskChange},
    {nullptr, nullptr},
};

} // namespace

bool OpenTaskLibrary(bren::CLuaState& state)
{
    state.Register<kTask>("task");
    return true;
}

} // namespace thv
