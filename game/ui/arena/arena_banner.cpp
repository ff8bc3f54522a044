/*
 * Plays the camera flight and the READY and GO sequence that come before an arena fight, as a
 * state machine moved on by one Update call per frame. The first path is flown, the screen fades
 * to black and back, the second path is flown, then READY and GO slide past and HandOver starts a
 * transition and drops the intro flag. step_ times the glides and hold_ the rests; several states
 * share them, so a change of state must leave both ready for the next one. Once the transition has
 * ended the banner releases itself and must not be updated again.
 */
#include "game/ui/arena/arena_banner.h"

#include <bit>

#include "framework/core/utility.h"
#include "framework/gfx/glyph_cache.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/ui/arena/arena_bar.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/widgets.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/map/camera.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;
constexpr std::int32_t kCaptionWidth = 128;
constexpr std::int32_t kCaptionHeight = 32;
constexpr std::int32_t kCaptionFadeFrames = 4;
// Where the eye ends its last glide before the fight: high over one corner of the ring.
const D3DXVECTOR3 kFinalEye(11.36f, 7.82f, 13.37f);

bren::CSprite2D LoadIntroImage(const std::string& name)
{
    return bren::CSprite2D::Load(name, 2, 1, 0, static_cast<D3DPOOL>(1), 1);
}

} // namespace

// ---- the banner

CArenaReadyBanner::CArenaReadyBanner(CArenaScene* scene, CGameCamera* camera, const Paths& paths,
                                     const std::string& caption)
    : scene_(scene), camera_(camera), paths_(paths), fader_(new CGuiPicture("")),
      ready_(LoadIntroImage("ar_ready.tml")), go_(LoadIntroImage("ar_go.tml")),
      introFlag_(std::make_shared<std::uint8_t>(1))
{
    // Padding guarantees at least three points, which SetPath and FlyPath index without a check. A
    // path of two points A, B becomes A, B, A, so its single glide takes the target from B to A.
    for (std::vector<D3DXVECTOR3>& path : paths_) {
        // A side without fighters: its flight stays on its first point.
        const D3DXVECTOR3 p = path.empty() ? D3DXVECTOR3(0, 0, 0) : path.front();
        while (path.size() < 3)
            path.push_back(p);
    }
    // The handler is attached before the first fade starts, so the end of that fade reaches
    // fadeDone_.
    fader_->AddHandler(CGuiImage::EVENT_FADE_DONE, this, &CArenaReadyBanner::OnFadeDone);
    SetPath(0);
    StartFade(true);
    // Without the large font (a display that never started it) the round goes unnamed.
    if (!caption.empty() && bren::IsFontRegistered(GetLargeFont())) {
        caption_.reset(new CGuiLabel((kScreenWidth - kCaptionWidth) / 2, (kScreenHeight - kCaptionHeight) / 2,
                                     kCaptionWidth, kCaptionHeight, caption, "large", GetDefaultWindowSkin()));
        caption_->SetActive(true);
    }
}

CArenaReadyBanner::~CArenaReadyBanner() = default;

float CArenaReadyBanner::Ease(std::int32_t step)
{
    // Half a cosine wave turned into a weight: step 10 is 60 degrees, cosine 0.5, so 1 - 1.5 * 0.5
    // = 0.25, and step 15 gives 0.5. The volatile float rounds the angle to single precision
    // before the cosine is taken.
    const float angle = std::bit_cast<float>(kStepAngleBits);
    const volatile float turned = static_cast<float>(step) * angle;
    return 1.0f - (bren::Cos(turned) + 1.0f) * 0.5f;
}

float CArenaReadyBanner::Glide()
{
    // The step stops at kGlideSteps, so a state can go on calling this during its rest and keeps
    // getting the end weight.
    if (step_ < kGlideSteps)
        ++step_;
    return Ease(step_);
}

void CArenaReadyBanner::MoveNode(bool eye, const D3DXVECTOR3& point)
{
    // With no camera the move is dropped and NodePosition answers with the origin; the sequence
    // still runs, since its timing rests on the counters alone.
    if (!camera_)
        return;
    const bren::TransformNodeRef& node = eye ? camera_->GetEyeNode() : camera_->GetTargetNode();
    if (node)
        SetNodeWorldPosition(*node, point);
}

D3DXVECTOR3 CArenaReadyBanner::NodePosition(bool eye) const
{
    if (!camera_)
        return D3DXVECTOR3(0, 0, 0);
    const bren::TransformNodeRef& node = eye ? camera_->GetEyeNode() : camera_->GetTargetNode();
    return node ? GetNodeWorldPosition(*node) : D3DXVECTOR3(0, 0, 0);
}

std::int32_t CArenaReadyBanner::ImageWidth(const bren::CSprite2D& image) const
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    ArenaTextureSize(image.texture, width, height);
    return width;
}

std::int32_t CArenaReadyBanner::ImageHeight(const bren::CSprite2D& image) const
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    ArenaTextureSize(image.texture, width, height);
    return height;
}

void CArenaReadyBanner::SetPath(std::int32_t index)
{
    pathIndex_ = index;
    segment_ = 0;
    const std::vector<D3DXVECTOR3>& path = paths_[static_cast<std::size_t>(index)];
    // The eye stays on the first point for the whole flight; FlyPath moves only the target, which
    // starts on the second point.
    MoveNode(true, path[0]);
    MoveNode(false, path[1]);
}

void CArenaReadyBanner::StartFade(bool in)
{
    // Cleared before the new fade begins, so the end of the previous one cannot be taken for it.
    // Fading in runs the black from 255 down to 0, fading out the other way.
    fadeDone_ = false;
    state_ = in ? State::WaitFadeIn : State::WaitFadeOut;
    fader_->FadeColor(0xFF000000u, in ? 255 : 0, in ? 0 : 255, kFadeFrames);
}

void CArenaReadyBanner::BeginReady()
{
    if (caption_)
        caption_->FadeTo(0, kCaptionFadeFrames);
    // Where the flight ended is where the ShowReady glide begins, so both places are kept before
    // anything moves again.
    savedEye_ = NodePosition(true);
    savedTarget_ = NodePosition(false);
    step_ = 0;
    readySlide_.Init(kScreenWidth, (kScreenWidth - ImageWidth(ready_)) / 2, kReadySlideSteps, 0);
    // From here hold_ counts down from kRestFrames, whereas FlyPath counts it up from 0.
    hold_ = kRestFrames;
    state_ = State::ShowReady;
}

void CArenaReadyBanner::BeginGo()
{
    step_ = 0;
    // GO takes over READY's start and target, so it must be set up before the next line overwrites
    // them. READY then leaves to the left until it is its own width past the edge.
    goSlide_.Init(readySlide_.start, readySlide_.target, kReadySlideSteps, 0);
    readySlide_.Init(readySlide_.target, -ImageWidth(ready_), kReadyLeaveSteps, 0);
    hold_ = kRestFrames;
    state_ = State::ShowGo;
}

void CArenaReadyBanner::HandOver()
{
    // With Smash on the fight starts behind the shatter of the screen as it stands now.
    if (CGameState::GetInstance().smash && scene_ && scene_->GetHud()) {
        scene_->GetHud()->CaptureScreen(*scene_);
        transition_ = TransitionRef(new CSmashTransition());
    } else {
        transition_ = TransitionRef(new CFadeTransition(0xFFFFFFFFu, 0x00FFFFFFu, kStartFadeFrames));
    }
    if (scene_) {
        scene_->SetOverlay(transition_);
        scene_->MoveFocusTo(NodePosition(false));
    }
    if (camera_)
        camera_->SetAuto(true);
    // Only the flag's lifetime matters, not its value: this is the owning pointer, and the weak
    // ones from GetIntroFlag expire with it.
    introFlag_.reset();
    state_ = State::WaitTransition;
}

void CArenaReadyBanner::Update()
{
    // Raised before the switch, so a fade that reports its end during this event is seen by the
    // waiting state in the same frame.
    fader_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    if (caption_)
        caption_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    switch (state_) {
    case State::WaitFadeIn:
        if (fadeDone_)
            state_ = State::FlyPath;
        break;
    case State::FlyPath: {
        const std::vector<D3DXVECTOR3>& path = paths_[static_cast<std::size_t>(pathIndex_)];
        const std::size_t g = static_cast<std::size_t>(segment_);
        const float t = Glide();
        // Segment 0 leads from point 1 to point 2, so a path of n points has n - 2 glides.
        MoveNode(false, path[g + 1] + (path[g + 2] - path[g + 1]) * t);
        if (step_ < kGlideSteps)
            break;
        // The update that reaches step 30 already counts as the first of the rest, so a glide with
        // its rest takes 30 + 9 = 39 updates.
        if (++hold_ < kRestFrames)
            break;
        hold_ = 0;
        step_ = 0;
        if (++segment_ != static_cast<std::int32_t>(path.size()) - 2)
            break;
        if (pathIndex_ == 0)
            StartFade(false);
        else
            BeginReady();
        break;
    }
    case State::WaitFadeOut:
        if (fadeDone_) {
            // The camera jumps to the second path while the screen is black, then the picture
            // fades in again.
            SetPath(1);
            StartFade(true);
        }
        break;
    case State::ShowReady: {
        readySlide_.Step();
        const float t = Glide();
        MoveNode(false, savedTarget_ + (D3DXVECTOR3(0, 0, 0) - savedTarget_) * t);
        MoveNode(true, savedEye_ + (kFinalEye - savedEye_) * t);
        // The order of the tests matters: hold_ drops only when both the glide and the slide are
        // finished.
        if (step_ == kGlideSteps && readySlide_.IsDone() && --hold_ <= 0)
            BeginGo();
        break;
    }
    case State::ShowGo:
        readySlide_.Step();
        goSlide_.Step();
        // The weight is not used and the camera stands still; the call only advances step_, which
        // the test below waits for.
        Glide();
        if (step_ == kGlideSteps && readySlide_.IsDone() && goSlide_.IsDone() && --hold_ <= 0)
            HandOver();
        break;
    case State::WaitTransition:
        if (transition_ && transition_->IsFinished()) {
            transition_.release();
            fader_.reset();
            ReleaseHandle();
        }
        break;
    }
}

void CArenaReadyBanner::Render()
{
    // The fader is null once the banner has released itself. The caption is drawn after it and so
    // stays visible over the black.
    if (fader_)
        fader_->RaiseEvent(CGuiWidget::EVENT_DRAW);
    if (caption_)
        caption_->RaiseEvent(CGuiWidget::EVENT_DRAW);
    if (state_ == State::ShowReady || state_ == State::ShowGo) {
        const float h = float(ImageHeight(ready_));
        ready_.Draw(float(readySlide_.current), float(bren::CenterOffset(kScreenHeight, ImageHeight(ready_))),
                    float(ImageWidth(ready_)), h, nullptr, true);
    }
    if (state_ == State::ShowGo)
        go_.Draw(float(goSlide_.current), float(bren::CenterOffset(kScreenHeight, ImageHeight(go_))),
                 float(ImageWidth(go_)), float(ImageHeight(go_)), nullptr, true);
    bren::FlushSprites();
}

} // namespace thv
