#pragma once
// Screen transitions: an overlay over a freshly entered map while it starts (a colour fade, a
// dissolve of the last screen, or the Smash shatter of it). Its holder steps it each frame, drops
// it once it reports finished, and draws it last, over everything else.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/camera.h"
#include "game/ui/widgets/widget.h"

namespace thv {

class CSmashVisualBase;

class CScreenTransition {
public:
    virtual ~CScreenTransition() = default;
    virtual bool IsFinished() { return true; }
    virtual void Update() {}
    virtual void Render() {}
};
using TransitionRef = bren::ref_object<CScreenTransition>;

// A colour panel over the whole screen from one colour to another, optionally textured.
class CFadeTransition : public CScreenTransition {
public:
    CFadeTransition(D3DCOLOR from, D3DCOLOR to, std::int32_t frames);
    // The dissolve: the texture from opaque to transparent white.
    CFadeTransition(const bren::CTextureHandle& texture, std::int32_t frames);

    bool IsFinished() override { return finished_; }
    void Update() override;
    void Render() override;

    // The colour of the current ramp value, rounded per channel.
    D3DCOLOR GetColour() const;
    D3DCOLOR GetFrom() const { return from_; }
    D3DCOLOR GetTo() const { return to_; }
    std::int32_t GetFrames() const { return ramp_.count; }
    std::int32_t GetStep() const { return ramp_.step; }
    const bren::CTextureHandle& GetTexture() const { return texture_; }

private:
    D3DCOLOR from_;
    D3DCOLOR to_;
    CGuiRange<float> ramp_;
    bren::CTextureHandle texture_;
    bool finished_ = false;
};

// The shatter of the screen capture, seen through a camera of its own.
class CSmashTransition : public CScreenTransition {
public:
    CSmashTransition();
    ~CSmashTransition() override;

    bool IsFinished() override;
    void Update() override;
    void Render() override;

    // Null when the capture could not be described.
    CSmashVisualBase* GetVisual() const { return visual_.get(); }
    bren::CCamera& GetCamera() { return camera_; }

private:
    bren::CCamera camera_;
    std::unique_ptr<CSmashVisualBase> visual_;
};

// The colour of a fade at ramp value t: each channel interpolated as byte / 255.
D3DCOLOR FadeColour(D3DCOLOR from, D3DCOLOR to, float t);

// The transition a map change names ("black", "white", "simple", "smash", "disolve" with their
// parameters; empty is "black"); null for any other kind.
TransitionRef CreateScreenTransition(const std::string& text);

} // namespace thv
