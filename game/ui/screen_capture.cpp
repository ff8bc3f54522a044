/*
 * Keeps one capture object for the process in a function-local static holder.
 */
#include "game/ui/screen_capture.h"

namespace thv {

namespace {

bren::ref_object<CScreenCapture>& CaptureHolder()
{
    static bren::ref_object<CScreenCapture> holder;
    return holder;
}

} // namespace

void CreateScreenCapture(bool enable)
{
    auto& holder = CaptureHolder();
    // The holder drops the old capture before the new one is built.
    holder.release();
    holder = bren::ref_object<CScreenCapture>(new CScreenCapture(enable));
}

CScreenCapture& GetScreenCapture() { return *CaptureHolder(); }

void ReleaseScreenCapture() { CaptureHolder().release(); }

} // namespace thv
