#include "game/scenes/scene_tasks.h"

#include "framework/app/task_manager.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_application.h"
#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/scenes/chapter_select.h"
#include "game/scenes/character_select.h"
#include "game/scenes/mission_select.h"
#include "game/scenes/mode_select.h"
#include "game/scenes/multi_select.h"
#include "game/scenes/field_task.h"
#include "game/scenes/user_select.h"
#include "game/scenes/script_task.h"
#include "game/scenes/title_task.h"
#include "platform/win32/files.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace thv {

namespace {

struct SceneName {
    const char* name;
    std::int32_t id;
};

// Tried in this order; the first exact match wins.
constexpr SceneName kSceneNames[] = {
    {"quit", kTaskIdQuit},
    {"title", kTaskIdTitle},
    {"userselect", kTaskIdUserSelect},
    {"modeselect", kTaskIdModeSelect},
    {"characterselect", kTaskIdCharacterSelect},
    {"characterselectM", kTaskIdMultiSelect},
    {"chapterselect", kTaskIdChapterSelect},
    {"missionselect", kTaskIdMissionSelect},
    {"map", kTaskIdMap},
    {"script", kTaskIdScript},
    {"arena", kTaskIdArena},
};

template <class Scene>
bren::ref_object<bren::ITask> Make(Scene* scene)
{
    return bren::MakeTaskHandle(scene);
}

} // namespace

std::int32_t TaskIdFromName(const std::string& name)
{
    for (const SceneName& entry : kSceneNames)
        if (name == entry.name)
            return entry.id;
    return kTaskIdUnknown;
}

CTaskChange::CTaskChange(std::int32_t taskId) : taskId_(taskId) {}

CTaskChange::CTaskChange(const std::string& sceneName) : taskId_(TaskIdFromName(sceneName)) {}

bren::ref_object<bren::ITask> CTaskChange::BuildScene()
{
    const std::vector<std::string>& args = arguments_;
    switch (taskId_) {
    case kTaskIdTitle: return Make(new CTitleTask());
    case kTaskIdUserSelect: return Make(new CUserSelectTask());
    case kTaskIdModeSelect: return Make(new CModeSelectTask(args));
    case kTaskIdCharacterSelect: return Make(new CCharacterSelectTask(args));
    case kTaskIdMultiSelect: return Make(new CMultiSelectTask(args));
    case kTaskIdChapterSelect: return Make(new CChapterSelectTask(args));
    case kTaskIdMissionSelect: return Make(new CMissionSelectTask(args));
    case kTaskIdScript: return Make(new CScriptTask(args));
    case kTaskIdMap: {
        // A map change names the map and the spawn point; without them there is nothing to enter.
        if (args.size() < 2)
            throw bren::Common::CException("Failed TaskChange:map needs a map name and a spawn text");
        bren::ref_object<bren::ITask> handle = Make(new CFieldTask());
        static_cast<CFieldTask&>(handle[0]).Begin(args[0], args[1], args.size() >= 3 ? args[2] : std::string(),
                                                  args.size() >= 4 && bren::ParseBoolString(args[3]));
        return handle;
    }
    case kTaskIdArena: {
        // The arena reports its own errors, a missing definition included, and the field runs on.
        bren::ref_object<bren::ITask> handle = Make(new CFieldTask());
        static_cast<CFieldTask&>(handle[0]).BeginArena(args);
        return handle;
    }
    default: return {};
    }
}

DWORD CTaskChange::Run()
{
    if (wait)
        return bren::kTaskStop;
    if (taskId_ == kTaskIdQuit)
        return bren::kTaskQuit | bren::kTaskStop;
    try {
        try {
            if (taskId_ < 0)
                CGameState::GetInstance().LoadSystemState();
            bren::ref_object<bren::ITask> scene = BuildScene();
            if (scene) {
                bren::GetTaskManager().InsertAfter(this, scene);
                return bren::kTaskRemove | bren::kTaskStop;
            }
        } catch (...) {
            // A map that cannot be entered is told to the player in plain words below; its
            // exception goes to the log.
            if (taskId_ == kTaskIdMap)
                bren::LogCaughtException();
            else
                bren::ReportCaughtException();
        }
    } catch (...) {
        bren::ReportError(bren::GetErrorText(GetLastError()), "unknown CatchHandler");
    }
    bren::GetLogStream() << "Failed TaskChange To:" << taskId_ << "\n";
    bren::GetLogStream().flush();
    // A scene that cannot be built from a damaged map, save or script leaves the player at the
    // title, not out of the game; only a title that cannot be built ends it, and that run failed:
    // its exit code says so to whoever started it (the report above told the player).
    if (taskId_ == kTaskIdTitle) {
        // The change stays in the list until the quit is read: an empty list would close the
        // window, and the close's own quit (0) would take the place of this one.
        PostQuitMessage(1);
        return bren::kTaskStop;
    }
    if (taskId_ == kTaskIdMap)
        bren::ReportError("The map " + (arguments_.empty() ? std::string("?") : arguments_[0]) +
                              " could not be entered: its data is damaged (see the log).",
                          "Thornvast", 0x40030);
    bren::GetLogStream() << "TaskChange: back to the title\n";
    bren::GetLogStream().flush();
    taskId_ = kTaskIdTitle;
    arguments_.clear();
    return bren::kTaskStop;
}

} // namespace thv
