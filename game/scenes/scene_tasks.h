#pragma once
// The scene tasks that start-up and the application create. Until the scene layer exists they
// are placeholders that keep the frame going: each frame clears the screen and presents it. The
// scene change stays where it is (it has no scene to go to yet); the system menu closes on
// Escape.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app/task.h"

namespace thv {

// A placeholder scene: a 30 fps task whose frame clears and presents the screen in its colour.
class CPlaceholderScene : public bren::CTask {
public:
    explicit CPlaceholderScene(std::uint32_t colour);
    void RunFrame() override;

private:
    std::uint32_t colour_;
};

class CTaskChange : public CPlaceholderScene {
public:
    explicit CTaskChange(std::int32_t taskId);
    std::int32_t GetTargetId() const { return taskId_; }
    // The arguments handed to the target scene; the creator appends to them.
    std::vector<std::string>& Arguments() { return arguments_; }

private:
    std::int32_t taskId_;
    std::vector<std::string> arguments_;
};

class CSystemMenuTask : public CPlaceholderScene {
public:
    CSystemMenuTask();
    DWORD GetFlags() override;
    bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool closing_ = false;
};

} // namespace thv
