#pragma once
// The menu Escape opens over the running scene: it holds the scene below, dims it and offers
// back to the title, back to the mode select (for a real user outside the mode select), quit,
// and return. While it is first in the task list it ends every pass, so nothing below steps.
#include <cstdint>
#include <vector>

#include "framework/app/input_device.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/widgets.h"
#include "game/ui/windows/game_task.h"

namespace thv {

class CSystemMenuTask : public CGameTask, public CSpriteHolder {
public:
    enum Entry : std::int32_t { kGoTitle = 0, kGoSelect = 1, kQuit = 2, kReturn = 3 };

    CSystemMenuTask();
    ~CSystemMenuTask() override;

    bool Update() override;
    // Escape never reaches the application while the menu is open.
    bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    DWORD Step();
    const std::vector<std::int32_t>& GetEntryIds() const { return entryIds_; }
    const CSpriteHolder& GetButtons() const { return buttons_; }
    std::int32_t GetChosen() const { return chosen_; }
    bool IsTakingInput() const { return state_ == &CSystemMenuTask::UpdateInput; }

private:
    using State = DWORD (CSystemMenuTask::*)();
    DWORD Idle() { return bren::kTaskStop; }
    DWORD UpdateInput();
    DWORD Finish();
    void Decide();
    void Close();
    void OnFaded();

    State state_ = &CSystemMenuTask::Idle;
    State afterFade_ = nullptr;
    bren::ITask* below_;
    bren::CInputDevice input_;
    CSpriteHolder buttons_;
    std::vector<bren::ref_object<CGuiButton>> buttonRefs_;
    std::vector<std::int32_t> entryIds_;
    CGuiPicture dim_;
    CGuiPicture black_;
    std::int32_t chosen_ = kReturn;
};

} // namespace thv
