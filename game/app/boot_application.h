#pragma once
// A minimal stand-in for the game's application until the game's own start-up exists: the
// main window "Thornvast" of the class "brenTHV" with a 640x480 client area, the COM step and a
// start-up step that sizes the window and starts one idle task. It draws nothing.
#include "framework/app/application.h"

namespace thv {

class CBootApplication : public bren::CWindowApplication {
public:
    CBootApplication();
    // Counts the idle frame as presented (the frame limit of headless runs).
    bool OnIdle() override;

private:
    bool LoadResources();
    bool ReleaseResources();
};

} // namespace thv
