#pragma once
// Stand-in: the map-change and fade-out tasks (issue 83) replace these least bodies.
// - CMapChangeTask keeps what the map change asked for (the map, the point text, the fade name,
//   whether the map is entered for an event, the scene kept for the next field task) and removes
//   itself on its first run: no map is entered yet, the field task stays on its left map.
// - CFadeOutTask puts its stored task (a task change) in its own place on its first run; the
//   screen is not faded.
#include <cstdint>
#include <string>

#include "framework/app/task.h"
#include "framework/core/ref_object.h"

namespace thv {

class CScene;

// A task that does its work on its first run and then leaves the list.
class COneShotTask : public bren::ITask {
public:
    bool IsPaused() override { return false; }
    void Pause() override {}
    void Resume() override {}
    float GetMeasuredFps() override { return 0.0f; }
    DWORD GetFlags() override { return bren::kTaskStop; }
};

class CMapChangeTask : public COneShotTask {
public:
    CMapChangeTask(const std::string& mapName, const std::string& point, const std::string& fade, bool event,
                   const bren::ref_object<CScene>& kept);

    DWORD Run() override;

    const std::string& GetMapName() const { return mapName_; }
    const std::string& GetPoint() const { return point_; }
    const std::string& GetFade() const { return fade_; }
    bool IsEvent() const { return event_; }
    const bren::ref_object<CScene>& GetKeptScene() const { return kept_; }

private:
    std::string mapName_;
    std::string point_;
    std::string fade_;
    bool event_;
    bren::ref_object<CScene> kept_;
};

class CFadeOutTask : public COneShotTask {
public:
    explicit CFadeOutTask(const bren::ref_object<bren::ITask>& action) : action_(action) {}

    DWORD Run() override;

    const bren::ref_object<bren::ITask>& GetAction() const { return action_; }

private:
    bren::ref_object<bren::ITask> action_;
};

} // namespace thv
