/*
 * Registers a constant yes as the framework's answer to whether frames may be skipped.
 */
#include "game/ui/capture_skip.h"

#include "framework/app/frame_timer.h"

bool IsCaptureSkipAllowed() { return true; }

void InstallCaptureSkipQuery() { bren::SetCaptureSkipQuery(&IsCaptureSkipAllowed); }
