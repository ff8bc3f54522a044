/*
 * Drives a scene from Lua scripts, with one current state at a time. Each step polls the input,
 * offers a button press to the current state, checks the finish flag and only then moves the
 * scripts on: the current state first, then states set aside by Interrupt, then the next name in
 * the queue. Scripts hold raw pointers to the task, so current_, the queue and finished_ can
 * change during a run, a callback or an update.
 */
#include "game/scenes/script_task.h"

#include <cctype>

#include <lua.hpp>

#include "framework/core/delegate.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/sprite.h"
#include "framework/script/script_file.h"
#include "game/app/game_data.h"
#include "game/app/virtual_screen.h"
#include "game/scenes/scene_tasks.h"
#include "game/script/script_chunk_cache.h"
#include "game/script/script_hosts.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace thv {

namespace {

// The word after "esc:", as the format "esc:%s" reads it: leading blanks skipped, up to the next
// blank. False when there is none.
bool ReadEscapeWord(const std::string& argument, std::string& word)
{
    // Starts past the four characters of "esc:", which the caller has matched. With "esc: on" the
    // scan moves from 4 to 5, the end stops at 7 and the word is "on".
    std::size_t at = 4;
    while (at < argument.size() && std::isspace(static_cast<unsigned char>(argument[at])))
        ++at;
    std::size_t end = at;
    while (end < argument.size() && !std::isspace(static_cast<unsigned char>(argument[end])))
        ++end;
    word = argument.substr(at, end - at);
    return !word.empty();
}

} // namespace

CScriptTask::CScriptTask(const std::vector<std::string>& arguments)
    : input_(10), spriteMonitor_(new CScreenObjectList())
{
    input_.Assign(GetInputDevice(0));
    for (const std::string& argument : arguments) {
        if (bren::HasSuffixNoCase(argument, ".lua")) {
            queue_.push_back(argument);
        } else if (argument.compare(0, 4, "esc:") == 0) {
            std::string word;
            if (ReadEscapeWord(argument, word))
                escapeMode = bren::CompareNoCase(word.c_str(), "on") == 0;
        }
    }
    SetFlagsProvider(bren::ref_object<bren::CTask::FlagsProvider>(bren::make_result_delegate(this, &CScriptTask::Step)));
}

CScriptTask::~CScriptTask() = default;

bren::ref_object<bren::CScriptState> CScriptTask::CreateScriptState()
{
    bren::ref_object<bren::CScriptState> state(new bren::CScriptState());
    OpenHostLibraries(*state, ScriptHost::SceneScript);
    lua_State* L = state->GetState();
    // Light userdata is a bare address that Lua neither owns nor collects, so the task and its
    // sprite list have to outlive every use by the state. All states get the same list.
    lua_pushlightuserdata(L, this);
    lua_setglobal(L, "g_task");
    lua_pushlightuserdata(L, spriteMonitor_.get());
    lua_setglobal(L, "g_sprite");
    return state;
}

void CScriptTask::RunNamed(bren::CScriptState& state, const std::string& name)
{
    bren::CScriptChunk chunk = MakeNamedChunk(name);
    state.Run(chunk);
}

bool CScriptTask::RunQueued(bren::CScriptState& state, const std::string& name)
{
    // A scene whose script file is missing is left for the title, not the end of the game.
    if (bren::HasSuffixNoCase(name, ".lua") && name.compare(0, 4, "G0x1") != 0 && !bren::OpenScriptFile(name)) {
        bren::WriteLog("NotFound:" + name + "\nFailed Run:" + name + " (back to the title)", "");
        // RunScripts still holds its own reference to the state, so the one passed in stays valid
        // after this release.
        current_.release();
        queue_.clear();
        bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(new CTaskChange(std::string("title"))));
        Finish();
        return false;
    }
    RunNamed(state, name);
    return true;
}

void CScriptTask::Interrupt(const std::string& name)
{
    if (current_) {
        suspended_.push_back(current_);
        current_.release();
    }
    bren::ref_object<bren::CScriptState> state = CreateScriptState();
    // Made current before the run, so a further Interrupt from inside this script sets this state
    // aside in turn.
    current_ = state;
    RunNamed(*state, name);
}

void CScriptTask::Finish() { finished_ = true; }

DWORD CScriptTask::Step()
{
    input_.Poll(nullptr);
    // The callback comes before the test of the flag, so a Finish called from it removes the task
    // in this same step.
    if (current_)
        CallButtonCallback();
    if (finished_)
        return bren::kTaskRemove | bren::kTaskStop;
    return RunScripts();
}

void CScriptTask::CallButtonCallback()
{
    if ((input_.GetButtonEdges(true) & 0xFFF0u) == 0)
        return;
    bren::ref_object<bren::CScriptState> state = current_; // the callback may replace the current state
    lua_State* L = state->GetState();
    // A state whose run failed is dead for Lua: nothing more runs in it.
    if (lua_status(L) > LUA_YIELD)
        return;
    // The lookup leaves one value on the stack: the call consumes it when it is a function, else
    // it is popped so the stack does not grow with each press.
    lua_getfield(L, LUA_GLOBALSINDEX, "cb_input_button_any");
    if (lua_type(L, -1) == LUA_TFUNCTION)
        state->Call(0, 0);
    else
        lua_settop(L, -2);
}

DWORD CScriptTask::RunScripts()
{
    if (current_) {
        bren::ref_object<bren::CScriptState> state = current_;
        state->Update();
        // Asks current_ again and not the local state, because the update may have run Interrupt
        // and put another state in its place.
        if (current_ && !current_->IsIdle()) {
            spriteMonitor_->Update();
            return bren::kTaskStop;
        }
    }
    if (!suspended_.empty()) {
        current_ = suspended_.front();
        suspended_.pop_front();
        spriteMonitor_->Update();
        return bren::kTaskStop;
    }
    // The name leaves the queue before its script runs, so that a name the script puts in front
    // is the one that runs next.
    while (!queue_.empty() && !finished_) {
        std::string name = queue_.front();
        queue_.pop_front();
        bren::ref_object<bren::CScriptState> state = CreateScriptState();
        current_ = state;
        if (!RunQueued(*state, name))
            return bren::kTaskRemove | bren::kTaskStop;
        // A script already idle after its run lets the next name start in this same step; a busy
        // one is carried on by later steps.
        if (current_ && !current_->IsIdle())
            return bren::kTaskStop;
    }
    if (queue_.empty())
        Finish();
    spriteMonitor_->Update();
    return bren::kTaskStop;
}

bool CScriptTask::Update()
{
    return DrawVirtualScreen([this] { DrawSprites(); });
}

void CScriptTask::DrawSprites()
{
    spriteMonitor_->Draw("default");
    spriteMonitor_->Draw("top");
    bren::FlushSprites();
}

bool CScriptTask::Render() { return ComposeFrame(true) >= 0; }

bool CScriptTask::OnMessage(LRESULT& result, HWND, UINT message, WPARAM wParam, LPARAM)
{
    // Claiming the message here keeps the Escape key from any further handling.
    if (!escapeMode && message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        result = 0;
        return true;
    }
    return false;
}

} // namespace thv
