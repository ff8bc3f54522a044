/*
 * Answers queries about effects and movie capture with a fixed no, and lets the release, toggle
 * and draw calls return without doing anything. The settings loader is the exception: it reads
 * three entries of the ini section into the object it is given.
 */
#include "game/ui/screen_effects.h"

#include "framework/io/ini.h"

namespace thv {

bool IsBlurSupported() { return false; }
bool IsBloomSupported() { return false; }
bool IsSmashSupported() { return false; }

CScreenEffects& GetScreenEffects()
{
    static CScreenEffects effects;
    return effects;
}

void ReleaseScreenEffects() {}
void ReleaseRenderTargets() {}
void ReleaseEffectPipeline() {}

void LoadCaptureSettings(CCaptureSettings& settings, const bren::CIni& ini)
{
    ini.GetBool("Capture", "Capture", settings.capture);
    ini.GetBool("Capture", "Sound", settings.sound);
    ini.GetInt("Capture", "Key", settings.key);
}

void PrepareCaptureSound(const bren::ref_object<CCaptureSettings>&) {}
bool IsMovieCapturing() { return false; }
void ToggleMovieCapture(HWND) {}
void DrawCaptureIndicator() {}
void CaptureFrame() {}
void ReleaseMovieCapture() {}

} // namespace thv
