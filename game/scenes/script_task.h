#pragma once
// The scene a Lua script drives (the logo sequence at start-up): a queue of script files run
// one after another, each in a fresh script state with sys, task and sprite, until none is
// left. Scripts may queue more, put one in front, interrupt themselves with another, switch the
// Escape key off or change to another scene; "cb_input_button_any" hears button presses.
#include <list>
#include <string>
#include <vector>

#include "framework/app/input_device.h"
#include "framework/core/ref_object.h"
#include "framework/script/script_state.h"
#include "game/ui/widgets/screen_objects.h"
#include "game/ui/windows/game_task.h"

namespace thv {

class CScriptTask : public CGameTask {
public:
    // ".lua" arguments are queued; "esc:<word>" sets the escape mode ("on" in any case lets the
    // Escape key through, any other word swallows it); others are ignored.
    explicit CScriptTask(const std::vector<std::string>& arguments);
    ~CScriptTask() override;

    bool Update() override;
    bool Render() override;
    bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    void PushBackScript(const std::string& name) { queue_.push_back(name); }
    void PushFrontScript(const std::string& name) { queue_.push_front(name); }
    // Sets the current state aside and runs the script at once in a fresh state.
    void Interrupt(const std::string& name);
    // From the next step on the task asks to be removed.
    void Finish();
    bool IsFinished() const { return finished_; }

    // A new state with the scene script's libraries and the globals g_task and g_sprite.
    bren::ref_object<bren::CScriptState> CreateScriptState();

    // True lets the Escape key through to the application.
    bool escapeMode = true;

    const std::list<std::string>& GetQueue() const { return queue_; }
    const bren::ref_object<bren::CScriptState>& GetCurrent() const { return current_; }
    std::size_t GetSuspendedCount() const { return suspended_.size(); }
    CScreenObjectList& GetSpriteMonitor() { return spriteMonitor_[0]; }
    bren::CInputDevice& GetInput() { return input_; }

private:
    DWORD Step();
    DWORD RunScripts();
    // Calls "cb_input_button_any" of the current state when a button (bits 4-15) went down.
    void CallButtonCallback();
    void DrawSprites();
    // Runs the named script in the state; false when the state is still busy afterwards.
    static void RunNamed(bren::CScriptState& state, const std::string& name);
    // Puts a change to the title after this task when no task follows it.
    void ReturnToTitleIfLast();

    bool finished_ = false;
    bren::CInputDevice input_;
    std::list<std::string> queue_;
    std::list<bren::ref_object<bren::CScriptState>> suspended_;
    bren::ref_object<bren::CScriptState> current_;
    bren::ref_object<CScreenObjectList> spriteMonitor_;
};

} // namespace thv
