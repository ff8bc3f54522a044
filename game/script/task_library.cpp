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
    return static_cast<CScriptTask*>(bren::GetScriptGlobal(L, "g_task", binding));
}

int PushBackScript(lua_State* L)
{
    const char* name = "push_back_script";
    if (CScriptTask* task = TaskOf(L, name))
        task->PushBackScript(bren::CheckStringArg(L, 1, name));
    return 0;
}

int PushFrontScript(lua_State* L)
{
    const char* name = "push_front_script";
    if (CScriptTask* task = TaskOf(L, name))
        task->PushFrontScript(bren::CheckStringArg(L, 1, name));
    return 0;
}

int Interrupt(lua_State* L)
{
    const char* name = "interrupt";
    if (CScriptTask* task = TaskOf(L, name))
        task->Interrupt(bren::CheckStringArg(L, 1, name));
    return 0;
}

int EscMode(lua_State* L)
{
    const char* name = "escmode";
    if (CScriptTask* task = TaskOf(L, name))
        task->escapeMode = bren::CheckBoolArg(L, 1, name);
    return 0;
}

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
    bren::GetTaskManager().InsertAfter(task, handle);
    task->Finish();
    return 0;
}

const luaL_Reg kTask[] = {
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
    state.Register("task", kTask);
    return true;
}

} // namespace thv
