#pragma once
// The scene change by name: the table of scene names and task ids, and the one-shot task that
// builds the next scene in its own place.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/task.h"
#include "framework/core/ref_object.h"
#include "game/ui/windows/game_task.h"

namespace thv {

// Task ids of the scenes. The two with the top bit set run before a user is chosen: changing to
// them first makes the "system" player the active one.
enum SceneTaskId : std::int32_t {
    kTaskIdUnknown = -1,
    kTaskIdQuit = 0,
    kTaskIdTitle = static_cast<std::int32_t>(0x80000001u),
    kTaskIdUserSelect = static_cast<std::int32_t>(0x80000002u),
    kTaskIdModeSelect = 3,
    kTaskIdCharacterSelect = 4,
    kTaskIdMultiSelect = 5,
    kTaskIdChapterSelect = 6,
    kTaskIdMissionSelect = 7,
    kTaskIdMap = 100,
    kTaskIdScript = 101,
    kTaskIdArena = 200,
};

// The task id of a scene name, compared byte for byte ("Map" is not "map"); -1 when unknown.
std::int32_t TaskIdFromName(const std::string& name);

// Builds the target scene on its first pass once nothing holds it back, puts it after itself
// and asks to be removed. It has no frame clock and draws nothing.
class CTaskChange : public bren::ITask {
public:
    explicit CTaskChange(std::int32_t taskId);
    explicit CTaskChange(const std::string& sceneName);

    // 8 while the wait entry is set; 10 for "quit"; 12 once the scene is in the list. An unknown id
    // or a failed build is reported ("Failed TaskChange To:<id>" logged; a map in a message box of
    // its own words) and the change turns to the title, answering 8. When the title itself cannot
    // be built the change ends itself (12) and asks the program to quit with exit code 1.
    DWORD Run() override;
    bool IsPaused() override { return false; }
    void Pause() override {}
    void Resume() override {}
    float GetMeasuredFps() override { return 0.0f; }
    DWORD GetFlags() override { return bren::kTaskStop; }

    std::int32_t GetTargetId() const { return taskId_; }
    // The arguments handed to the target scene; the creator appends to them before the first run.
    std::vector<std::string>& Arguments() { return arguments_; }
    const std::vector<std::string>& Arguments() const { return arguments_; }

    // Set by a creator to the entry of a music fade: the change waits while it refers to it.
    bren::ref_entry<void*> wait;

private:
    // The new scene; throws when it cannot be built. Empty for an id that names no scene.
    bren::ref_object<bren::ITask> BuildScene();

    std::int32_t taskId_;
    std::vector<std::string> arguments_;
};

} // namespace thv
