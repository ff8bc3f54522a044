/*
 * Keeps a still of the scene in a render target that is also entered in the texture cache under a
 * numbered name. The constructor leaves either both target and cache handle or neither, so an
 * empty target_ means the capture is off. Capture fills the target through the shared effect copy,
 * and one instance is held process-wide.
 */
#include "game/ui/effects/screen_capture.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/render_target.h"
#include "game/ui/effects/screen_effect_blocks.h"

namespace thv {

namespace {

unsigned g_nameCounter = 0;

bren::ref_object<CScreenCapture>& CaptureHolder()
{
    static bren::ref_object<CScreenCapture> holder;
    return holder;
}

} // namespace

CScreenCapture::CScreenCapture(bool enable) : CEffectTarget(enable, 256)
{
    if (target_.empty())
        return;
    try {
        const std::string name = bren::FormatString("!PcCaPtUrE%x", g_nameCounter++);
        texture_ = bren::RegisterTexture(name, target_->GetTexture());
        // An entry without a record, or under another name, could not be found by this name, so it
        // is given up and the target with it.
        if (!texture_->GetRecord() || texture_->GetRecord()->name != name)
            texture_.reset();
    } catch (...) {
        // Without its texture the capture is off; the log says why, no message box stops play.
        bren::LogCaughtException();
        texture_.reset();
    }
    if (!texture_)
        target_.release();
}

CScreenCapture::~CScreenCapture()
{
    // The capture's own hold on the target goes first, then the cache entry.
    target_.release();
    if (texture_)
        bren::DropTexture(*texture_);
}

const bren::CTextureHandle& CScreenCapture::GetTextureHandle() const
{
    if (!texture_)
        throw bren::Common::CNullPointerException("null");
    return *texture_;
}

HRESULT CScreenCapture::Capture(CScene* scene, CSceneLayer& layer, IDirect3DTexture8* sceneTexture)
{
    CCopyBlock copy;
    return RenderIntoEffectTarget(*this, copy, scene, layer, sceneTexture, nullptr);
}

unsigned CScreenCapture::PeekNameCounter() { return g_nameCounter; }

void CreateScreenCapture(bool enable)
{
    auto& holder = CaptureHolder();
    holder.release();
    holder = bren::ref_object<CScreenCapture>(new CScreenCapture(enable));
}

CScreenCapture& GetScreenCapture() { return *CaptureHolder(); }

void ReleaseScreenCapture() { CaptureHolder().release(); }

} // namespace thv
