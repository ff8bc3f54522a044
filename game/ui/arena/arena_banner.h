#pragma once
// The round intro of a shown arena battle: the camera flies over each side's formation with a
// black fade between the two flights, an optional caption names the round, READY and GO slide
// across the screen, and a transition hands over to the fight. While the intro flag lives the
// battle does not run; the banner drops it when the fight begins.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "framework/scene/maths.h"
#include "framework/script/handle_object.h"
#include "game/ui/effects/screen_transition.h"
#include "game/ui/widgets/widget.h"

namespace thv {

class CArenaScene;
class CGameCamera;
class CGuiPicture;
class CGuiLabel;

class CArenaReadyBanner : public bren::CHandleObject {
public:
    enum class State { WaitFadeIn, FlyPath, WaitFadeOut, ShowReady, ShowGo, WaitTransition };
    using Paths = std::array<std::vector<D3DXVECTOR3>, 2>;

    static constexpr std::int32_t kGlideSteps = 30;
    static constexpr std::int32_t kRestFrames = 10;
    static constexpr std::int32_t kFadeFrames = 15;
    static constexpr std::int32_t kReadySlideSteps = 10;
    static constexpr std::int32_t kReadyLeaveSteps = 5;
    static constexpr std::int32_t kStartFadeFrames = 30;
    static constexpr std::uint32_t kStepAngleBits = 0x3DD67750u; // pi / 30

    // Paths shorter than three points are treated as three copies of their first point (or the
    // origin), so the glides never read points that do not exist.
    CArenaReadyBanner(CArenaScene* scene, CGameCamera* camera, const Paths& paths, const std::string& caption);
    ~CArenaReadyBanner() override;

    // The flag the scene watches: it expires when the fight is handed over.
    std::weak_ptr<std::uint8_t> GetIntroFlag() const { return introFlag_; }
    // One frame: the fader and the caption, then the current state.
    void Update();
    void Render();

    State GetState() const { return state_; }
    std::int32_t GetPathIndex() const { return pathIndex_; }
    std::int32_t GetSegment() const { return segment_; }
    std::int32_t GetStep() const { return step_; }
    const CGuiRange<std::int32_t>& GetReadySlide() const { return readySlide_; }
    const CGuiRange<std::int32_t>& GetGoSlide() const { return goSlide_; }
    bool HasCaption() const { return caption_ != nullptr; }
    const TransitionRef& GetTransition() const { return transition_; }
    const bren::CSprite2D& GetReadyImage() const { return ready_; }
    // The weight of step s of a glide: 0 at 0, 1 at 30, easing in and out.
    static float Ease(std::int32_t step);

private:
    void SetPath(std::int32_t index);
    void StartFade(bool in);
    void OnFadeDone() { fadeDone_ = true; }
    void BeginReady();
    void BeginGo();
    void HandOver();
    // step := step + 1, capped; the weight of the new step.
    float Glide();
    void MoveNode(bool eye, const D3DXVECTOR3& point);
    D3DXVECTOR3 NodePosition(bool eye) const;
    std::int32_t ImageWidth(const bren::CSprite2D& image) const;
    std::int32_t ImageHeight(const bren::CSprite2D& image) const;

    CArenaScene* scene_;
    CGameCamera* camera_;
    std::int32_t pathIndex_ = -1;
    std::int32_t segment_ = 0;
    std::int32_t hold_ = 0;
    std::int32_t step_ = 0;
    Paths paths_;
    bool fadeDone_ = false;
    D3DXVECTOR3 savedEye_{0, 0, 0};
    D3DXVECTOR3 savedTarget_{0, 0, 0};
    State state_ = State::WaitFadeIn;
    std::unique_ptr<CGuiPicture> fader_;
    std::unique_ptr<CGuiLabel> caption_;
    bren::CSprite2D ready_;
    bren::CSprite2D go_;
    CGuiRange<std::int32_t> readySlide_;
    CGuiRange<std::int32_t> goSlide_;
    TransitionRef transition_;
    std::shared_ptr<std::uint8_t> introFlag_;
};
using ArenaBannerRef = bren::ref_object<CArenaReadyBanner>;

} // namespace thv
