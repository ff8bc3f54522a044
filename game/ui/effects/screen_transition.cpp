/*
 * Turns the transition text of a map change into an overlay object and runs that overlay. The
 * holder calls Update to advance it, Render to draw it and IsFinished to learn when to drop it. A
 * fade steps its ramp in Update but marks itself finished in Render, so it needs both calls. The
 * Smash transition hands all three to a visual built from the screen capture, and counts as
 * finished at once if it could not build one.
 */
#include "game/ui/effects/screen_transition.h"

#include <vector>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/virtual_screen.h"
#include "game/ui/effects/screen_capture.h"
#include "game/ui/effects/smash_visual.h"

namespace thv {

namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFFu;
// White with zero alpha, not zero in all channels: a fade from opaque white then changes alpha
// only and does not darken on its way out.
constexpr D3DCOLOR kClearWhite = 0x00FFFFFFu;
constexpr std::int32_t kDefaultFrames = 60;

// Clamps to 0..255 and rounds to nearest: 0.5 becomes 127.5 + 0.5, which is 128.
std::uint32_t Channel(float c)
{
    if (c >= 1.0f)
        return 255u;
    if (c > 0.0f)
        return static_cast<std::uint32_t>(255.0f * c + 0.5f);
    return 0u;
}

D3DVIEWPORT8 BackBufferViewport()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    return D3DVIEWPORT8{0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
}

bool SmashOn() { return CGameState::GetInstance().smash; }

TransitionRef WhiteFade() { return TransitionRef(new CFadeTransition(kOpaqueWhite, kClearWhite, kDefaultFrames)); }

} // namespace

// Handles the four bytes separately, so alpha fades like the colours. From 0xFF000000 to 0 at t =
// 0.5, only the top byte differs: 1.0 falls to 0.5, giving 0x80000000. Channel keeps a t outside
// 0..1 from spilling into the neighbouring byte.
D3DCOLOR FadeColour(D3DCOLOR from, D3DCOLOR to, float t)
{
    D3DCOLOR out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xFFu) / 255.0f;
        const float b = static_cast<float>((to >> shift) & 0xFFu) / 255.0f;
        out |= Channel(a + t * (b - a)) << shift;
    }
    return out;
}

CFadeTransition::CFadeTransition(D3DCOLOR from, D3DCOLOR to, std::int32_t frames) : from_(from), to_(to)
{
    // The ramp runs from 0 to 1, so its current value serves directly as the t of FadeColour.
    ramp_.Init(0.0f, 1.0f, frames, 0);
}

CFadeTransition::CFadeTransition(const bren::CTextureHandle& texture, std::int32_t frames)
    : CFadeTransition(kOpaqueWhite, kClearWhite, frames)
{
    texture_ = texture;
}

// Moves the ramp only; a fade that is stepped but not drawn does not become finished.
void CFadeTransition::Update() { ramp_.Step(); }

D3DCOLOR CFadeTransition::GetColour() const { return FadeColour(from_, to_, ramp_.current); }

void CFadeTransition::Render()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (d3d.device.empty())
        return;
    CVirtualScreenScope screen(nullptr);
    if (!screen.Succeeded())
        return;
    bren::CViewportScope viewport(BackBufferViewport());
    if (!viewport.Succeeded())
        return;
    const D3DCOLOR colour = GetColour();
    // The frame that shows the end colour is drawn; the holder drops the fade at its next update.
    if (!finished_ && ramp_.step >= ramp_.count)
        finished_ = true;
    bren::CScreenQuad quad;
    quad.SetRect(0.0f, 0.0f, static_cast<float>(d3d.GetBackBufferWidth()),
                 static_cast<float>(d3d.GetBackBufferHeight()));
    quad.SetColor(colour);
    // The tests run left to right and stop at the first failure, so the quad is drawn only with
    // all of its states and its texture set.
    if (FAILED(bren::CRenderStateBlock().Apply()) || FAILED(bren::SetRenderMode(1)) ||
        FAILED(d3d.GetDevice()->SetTexture(0, texture_.GetTexture())))
        return;
    quad.Draw();
}

CSmashTransition::CSmashTransition()
{
    camera_.SetPerspectiveFovX(0.1f, 10.0f, 60.0f, 4.0f / 3.0f);
    bren::CTextureHandle image;
    // A missing capture is tolerated: the handle stays as constructed, and the description below
    // decides whether there is anything to shatter.
    try {
        CScreenCapture& capture = GetScreenCapture();
        if (capture.HasTarget())
            image = capture.GetTextureHandle();
    } catch (const bren::Common::CNullPointerException&) {
    }
    D3DSURFACE_DESC desc{};
    // Leaves visual_ null, which IsFinished reports as finished and Update and Render skip.
    if (FAILED(image.GetLevelDesc(0, &desc)))
        return;
    SmashSetup setup;
    setup.image = image;
    // The sounds go in as callbacks, so the visual decides when they play. They capture nothing
    // and do not depend on this object's lifetime.
    setup.onStart = [] { PlaySe(kSeSmash); };
    setup.onBreak = [] { PlaySe(kSeShatter); };
    visual_ = std::make_unique<CSmashVisual>(std::move(setup));
}

// Defined here because the header only forward-declares CSmashVisualBase, and destroying the
// unique_ptr needs the complete type.
CSmashTransition::~CSmashTransition() = default;

bool CSmashTransition::IsFinished() { return !visual_ || visual_->IsFinished(); }

void CSmashTransition::Update()
{
    if (visual_)
        visual_->Update(camera_);
}

void CSmashTransition::Render()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (!visual_ || d3d.device.empty())
        return;
    CVirtualScreenScope screen(nullptr);
    if (!screen.Succeeded())
        return;
    // Clears depth but not colour: the map already drawn stays visible behind the shards, while
    // its depth values cannot hide them.
    if (const HRESULT hr = d3d.Clear(0, D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr); FAILED(hr)) {
        bren::ReportDxError(hr);
        return;
    }
    bren::CViewportScope viewport(BackBufferViewport());
    if (viewport.Succeeded())
        visual_->Render(camera_);
}

TransitionRef CreateScreenTransition(const std::string& text)
{
    std::vector<std::string> pieces;
    // Brackets and commas separate the pieces, so "white(30)" yields "white" and "30", a white
    // fade of 30 frames.
    bren::TokenizeString(text, pieces, bren::SplitChars("(,)"), bren::SplitChars("'\""), false);
    // Guarantees that pieces[0] exists for the lines below.
    if (pieces.empty())
        pieces.emplace_back("black");
    const std::string& kind = pieces[0];
    if (kind == "black" || kind == "white") {
        std::int32_t frames = kDefaultFrames;
        // The default is assigned again on failure, so the result does not depend on what a failed
        // ParseInt leaves in frames.
        if (pieces.size() >= 2 && !bren::ParseInt(pieces[1].c_str(), frames))
            frames = kDefaultFrames;
        return kind == "black" ? TransitionRef(new CFadeTransition(0xFF000000u, 0x00000000u, frames))
                               : TransitionRef(new CFadeTransition(kOpaqueWhite, kClearWhite, frames));
    }
    if (kind == "simple") {
        // Missing or unreadable parameters take the black fade's values.
        std::uint32_t from = 0xFF000000u, to = 0x00000000u;
        std::int32_t frames = kDefaultFrames;
        // All or nothing: if the first colour reads well but the second does not, both colours and
        // the frame count go back to the defaults.
        if (pieces.size() < 4 || !bren::ParseUInt(pieces[1].c_str(), from) ||
            !bren::ParseUInt(pieces[2].c_str(), to) || !bren::ParseInt(pieces[3].c_str(), frames)) {
            from = 0xFF000000u, to = 0x00000000u, frames = kDefaultFrames;
        }
        return TransitionRef(new CFadeTransition(from, to, frames));
    }
    // The setting is also off when SetUpScreenEffects found the device unable to do Smash, so the
    // white fade covers that case too.
    if (kind == "smash")
        return SmashOn() ? TransitionRef(new CSmashTransition()) : WhiteFade();
    // The kind is matched in exactly this spelling; any other falls through to the empty reference
    // at the end.
    if (kind == "disolve") {
        // The dissolve is a plain textured fade, yet it follows the Smash setting as well.
        if (!SmashOn())
            return WhiteFade();
        try {
            CScreenCapture& capture = GetScreenCapture();
            // Without a capture target the dissolve has nothing to show: the white fade stands in.
            if (capture.HasTarget())
                return TransitionRef(new CFadeTransition(capture.GetTextureHandle(), kDefaultFrames));
        } catch (const bren::Common::CNullPointerException&) {
        }
        // Reached both when the capture has no target and when fetching it threw.
        return WhiteFade();
    }
    // An unknown kind yields an empty reference, which the caller has to test before use.
    return {};
}

} // namespace thv
