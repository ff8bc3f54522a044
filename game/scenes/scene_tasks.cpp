#include "game/scenes/scene_tasks.h"

#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_application.h"
#include "game/app/virtual_screen.h"
#include "platform/keyboard.h"
#include "platform/messages.h"

namespace thv {

namespace {
bren::ref_object<bren::CFrameTimer> NewTimer()
{
    return bren::ref_object<bren::CFrameTimer>(static_cast<bren::CFrameTimer*>(new bren::CGameFrameTimer(30)));
}
} // namespace

CPlaceholderScene::CPlaceholderScene(std::uint32_t colour) : bren::CTask(NewTimer()), colour_(colour) {}

void CPlaceholderScene::RunFrame()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty())
        return;
    {
        CVirtualScreenScope scope(nullptr);
        if (scope.Succeeded())
            d3d.Clear(colour_, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr);
    }
    PresentWithScreenEffects();
}

CTaskChange::CTaskChange(std::int32_t taskId) : CPlaceholderScene(0xFF000000u), taskId_(taskId) {}

CSystemMenuTask::CSystemMenuTask() : CPlaceholderScene(0xFF203040u)
{
    bren::WriteLog("CSystemMenuTask");
}

DWORD CSystemMenuTask::GetFlags()
{
    if (!closing_)
        return 0;
    ReleaseSystemMenuTask();
    return bren::kTaskRemove;
}

bool CSystemMenuTask::OnMessage(LRESULT& result, HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        closing_ = true;
        result = 0;
        return true;
    }
    return false;
}

} // namespace thv
