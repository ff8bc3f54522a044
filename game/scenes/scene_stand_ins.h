#pragma once
// Stand-in: the scenes that the scene change builds but that come with later issues (multiplayer
// and mission select). Each
// logs its class name when built and shows a black screen; each issue replaces its own.
#include <string>
#include <vector>

#include "game/scenes/game_task.h"

namespace thv {

// Stand-in: a scene that logs its name once and clears the screen to black every frame.
class CStandInScene : public CGameTask {
public:
    explicit CStandInScene(const char* name);
    bool Update() override;

private:
    DWORD Step() { return bren::kTaskStop; }
};

// Stand-in: the select scenes keep their arguments until their issues read them.
class CArgumentScene : public CStandInScene {
public:
    CArgumentScene(const char* name, const std::vector<std::string>& arguments)
        : CStandInScene(name), arguments_(arguments)
    {
    }
    const std::vector<std::string>& GetArguments() const { return arguments_; }

private:
    std::vector<std::string> arguments_;
};

// Stand-in: replaced by the multiplayer select's issue.
class CMultiSelectTask : public CArgumentScene {
public:
    explicit CMultiSelectTask(const std::vector<std::string>& a) : CArgumentScene("CMultiSelectTask", a) {}
};

} // namespace thv
