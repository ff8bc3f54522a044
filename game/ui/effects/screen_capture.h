#pragma once
// The screen capture: a still copy of the picture in a 256 x 256 target, held process-wide and
// entered in the texture cache so the Smash transition can hand it out like any texture.
#include <optional>

#include "framework/gfx/texture_cache.h"
#include "game/ui/effects/screen_effects.h"

namespace thv {

class CScreenCapture : public CEffectTarget {
public:
    // With enable, the target and its cache entry "!PcCaPtUrE%x" (a process-wide count).
    explicit CScreenCapture(bool enable);
    ~CScreenCapture() override;

    // Throws CNullPointerException without a target.
    const bren::CTextureHandle& GetTextureHandle() const;
    // Copies the scene target (or draws the scene again) into the capture target.
    HRESULT Capture(CScene* scene, CSceneLayer& layer, IDirect3DTexture8* sceneTexture);

    // The number the next service made with a target takes.
    static unsigned PeekNameCounter();

private:
    std::optional<bren::CTextureHandle> texture_;
};

// The holder starts empty: Get throws CNullPointerException before Create and after Release.
void CreateScreenCapture(bool enable);
CScreenCapture& GetScreenCapture();
void ReleaseScreenCapture();

} // namespace thv
