#include "game/app/boot_application.h"

#include "framework/app/dialog.h"
#include "framework/app/frame_timer.h"
#include "framework/app/task.h"
#include "platform/fpu.h"

namespace thv {

namespace {

// Each pass starts with the x87 control word the game runs on: 24-bit precision, round to
// nearest, every exception masked. Only x87 code obeys it; SSE float code already rounds each
// operation to single precision.
class CBootTaskManager : public bren::CTaskManager {
public:
    DWORD Step() override
    {
        SetFpuControlWord(0x3F);
        return bren::CTaskManager::Step();
    }
};

} // namespace

CBootApplication::CBootApplication()
    : CWindowApplication("Thornvast", "brenTHV", WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX), 0,
                         CW_USEDEFAULT, CW_USEDEFAULT, 640, 480)
{
    SetTaskManager(bren::ref_object<bren::ITaskManager>(static_cast<bren::ITaskManager*>(new CBootTaskManager())));
    AddInitializer(bren::COMInitializer(0));
    AddInitializer(bren::ref_object<bren::CInitializer>(new bren::CInitializer(true, "SpecificInitializer",
        bren::ref_object<bren::CInitializer::Action>(bren::make_result_delegate(this, &CBootApplication::LoadResources)),
        bren::ref_object<bren::CInitializer::Action>(
            bren::make_result_delegate(this, &CBootApplication::ReleaseResources)))));
}

bool CBootApplication::LoadResources()
{
    bren::ResizeWindowForClient(GetHwnd(), 640, 480, false, true);
    ShowWindow(GetHwnd(), SW_SHOWNORMAL);
    bren::ref_object<bren::CFrameTimer> timer(static_cast<bren::CFrameTimer*>(new bren::CGameFrameTimer(30)));
    GetTaskManager().Push(bren::MakeTaskHandle(new bren::CTask(timer)));
    SetRunning(true);
    return true;
}

bool CBootApplication::ReleaseResources()
{
    GetTaskManager().Clear();
    return true;
}

bool CBootApplication::OnIdle()
{
    bool go = CWindowApplication::OnIdle();
    platform::NoteFramePresented(GetHwnd());
    return go;
}

} // namespace thv
