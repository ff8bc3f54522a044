#pragma once
// The screen capture: a still copy of the picture in a 256 x 256 target, held process-wide.
#include "game/ui/screen_effects.h"

namespace thv {

// Stand-in: the screen-capture issue (73) adds the texture-cache entry and Capture; until then the
// service only holds its target.
class CScreenCapture : public CEffectTarget {
public:
    explicit CScreenCapture(bool enable) : CEffectTarget(enable, 256) {}
};

// The holder starts empty: Get throws CNullPointerException before Create and after Release.
void CreateScreenCapture(bool enable);
CScreenCapture& GetScreenCapture();
void ReleaseScreenCapture();

} // namespace thv
