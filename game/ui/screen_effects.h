#pragma once
// Stand-in: the screen-effect and movie-capture layer (render targets, Blur, Bloom, Smash, capture) replaces these.
// Screen effects and movie capture as start-up, frame end and shut-down see them. Until those
// layers exist: no effect is supported by the device, no screen-effect target is ever held, the
// passes hold nothing, and capture never runs (its settings are kept as read).
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "platform/window/window.h"

namespace bren {
class CIni;
}

namespace thv {

bool IsBlurSupported();
bool IsBloomSupported();
bool IsSmashSupported();

// One screen-effect pass; the kinds the resource loading creates.
class CScreenEffectPass {
public:
    enum Kind { Shared, Bloom, Blur, Smash };
    CScreenEffectPass(Kind kind, int index) : kind_(kind), index_(index) {}
    virtual ~CScreenEffectPass() = default;
    virtual void OnRelease() {}
    virtual void OnRestore() { ++restores_; }
    Kind GetKind() const { return kind_; }
    int GetIndex() const { return index_; }
    int GetRestoreCount() const { return restores_; }

private:
    Kind kind_;
    int index_;
    int restores_ = 0;
};

class CScreenEffects {
public:
    bool IsHeld() const { return false; }
};
CScreenEffects& GetScreenEffects();

void ReleaseScreenEffects();
void ReleaseRenderTargets();
void ReleaseEffectPipeline();

class CCaptureSettings {
public:
    explicit CCaptureSettings(const std::string& text) : text_(text) {}
    bool capture = false;
    bool sound = false;
    std::int32_t key = -1;

private:
    std::string text_;
};
// The section "Capture" of the settings file.
void LoadCaptureSettings(CCaptureSettings& settings, const bren::CIni& ini);
void PrepareCaptureSound(const bren::ref_object<CCaptureSettings>& settings);
bool IsMovieCapturing();
void ToggleMovieCapture(HWND window);
void DrawCaptureIndicator();
void CaptureFrame();
void ReleaseMovieCapture();

} // namespace thv
