#pragma once
// Talk scenes: two 3D portraits over the play screen, left and right, and the talk actions that
// run on them (slides in and out, body motions, lips moving while a message prints, timed talk).
// An action is started once when queued, stepped once a frame by its portrait while alive, and
// finishes by releasing its own handle, on which scripts wait.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/script/handle_object.h"
#include "game/data/equip_mod_tables.h"
#include "game/ui/hud/model_view.h"

namespace thv {

class CInputInterface;
class CPlayerBase;
class CTalkPortrait;

// The face animator of a character visual: the motion source over its face part; empty when the
// visual has none.
using FaceAnimatorRef = bren::ref_object<CInputInterface>;
// Plays the face motion from the frame; an empty name leaves the face alone.
void PlayFaceMotion(const FaceAnimatorRef& face, const std::string& name, std::int32_t frame);
// One frame of the face motion's commands.
void StepFaceMotion(const FaceAnimatorRef& face);

class CBustAction : public bren::CHandleObject {
public:
    virtual bool IsAlive() const { return !IsReleased(); }
    virtual void Start(CTalkPortrait&) {}
    // The portrait drops the finished action.
    virtual void OnRemoved(CTalkPortrait&) {}
    virtual void Step(CTalkPortrait&) {}
};

using BustActionRef = bren::ref_object<CBustAction>;

// A slide of the portrait's character in (shown at once, eases toward the target) or out
// (accelerates, lands exactly on the target and hides the view).
class CBustMoveAction final : public CBustAction {
public:
    CBustMoveAction(bool inward, const D3DXVECTOR3& target) : target_(target), inward_(inward) {}
    void Start(CTalkPortrait& portrait) override;
    void Step(CTalkPortrait& portrait) override;

    static D3DXVECTOR3 InPosition() { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    static D3DXVECTOR3 OutPosition() { return D3DXVECTOR3(2.0f, 0.0f, 0.0f); }

private:
    D3DXVECTOR3 target_;
    bool inward_;
    D3DXVECTOR3 direction_{0.0f, 0.0f, 0.0f};
    float speed_ = 0.0f;
};

// Finishes on the first step at which every watched action has finished.
class CBustClearAction final : public CBustAction {
public:
    explicit CBustClearAction(std::vector<bren::HandleEntry> watched) : watched_(std::move(watched)) {}
    void Step(CTalkPortrait& portrait) override;

private:
    std::vector<bren::HandleEntry> watched_;
};

// A body motion of the portrait's character; finishes when the character went on to the
// follow-up motion, or with the follow-up "!end" when the motion reached its last frame.
class CBustAnimationAction final : public CBustAction {
public:
    CBustAnimationAction(std::string motion, std::int32_t startFrame, std::string followUp)
        : motion_(std::move(motion)), startFrame_(startFrame), followUp_(std::move(followUp))
    {
    }
    void Start(CTalkPortrait& portrait) override;
    void Step(CTalkPortrait& portrait) override;

private:
    bren::ref_entry<CWorldObject> character_;
    std::string motion_;
    std::int32_t startFrame_;
    std::string followUp_;
};

// Moves a character's lips while the player's message window prints, until the followed object
// (a message) finishes.
class CLipSync {
public:
    CLipSync(CPlayerBase* player, const bren::HandleEntry& followed) : player_(player), followed_(followed) {}
    void Start(const FaceAnimatorRef& face, const std::string& speakingMotion);
    // False once the followed object finished or there is no face.
    bool Step(const std::string& speakingMotion, const std::string& stillMotion);
    bool IsSpeaking() const { return speaking_; }

private:
    bool IsPrinting() const;

    CPlayerBase* player_;
    bren::HandleEntry followed_;
    FaceAnimatorRef face_;
    bool speaking_ = false;
};

class CBustSayAction final : public CBustAction {
public:
    CBustSayAction(CPlayerBase* player, const bren::HandleEntry& followed) : lips_(player, followed) {}
    void Start(CTalkPortrait& portrait) override;
    void Step(CTalkPortrait& portrait) override;
    const CLipSync& GetLips() const { return lips_; }

private:
    CLipSync lips_;
};

// Talks for a number of frames (the investment window's merchant).
class CBustTalkAction final : public CBustAction {
public:
    CBustTalkAction(void* owner, std::int32_t frames) : owner_(owner), remaining_(frames) {}
    void Cancel() override;
    void Start(CTalkPortrait& portrait) override;
    void Step(CTalkPortrait& portrait) override;
    std::int32_t GetRemaining() const { return remaining_; }

private:
    void* owner_; // kept for the creator, not used
    std::int32_t remaining_;
    FaceAnimatorRef face_;
    bool speaking_ = false;
};

class CTalkPortrait {
public:
    static constexpr const char* kDefaultEmotion = "em00";

    // The viewport fractions of the model view; the left portrait is mirrored.
    CTalkPortrait(float x, float y, float width, float height, bool mirrored);
    virtual ~CTalkPortrait();
    CTalkPortrait(const CTalkPortrait&) = delete;
    CTalkPortrait& operator=(const CTalkPortrait&) = delete;

    virtual void OnStepActions() {}
    // Steps every live action in order, drops the finished ones, then updates the model view.
    virtual void Update();
    // The model view, while shown; the place is not used.
    virtual void Draw(int x, int y);

    // Shows the visual (its character restarts "stand") with the emotion "em00".
    void Load(const VisualRef& visual);
    // An unknown name takes "em00"; the face shows the emotion's still motion.
    void SetEmotion(const std::string& name);
    bool HasEmotion() const { return hasEmotion_; }
    const std::string& GetEmotionName() const { return emotion_.name; }
    const std::string& GetStillMotion() const { return emotion_.text1; }
    const std::string& GetSpeakingMotion() const { return emotion_.text2; }
    FaceAnimatorRef GetFaceAnimator() const;

    void AddAction(const BustActionRef& action);
    std::size_t GetActionCount() const { return actions_.size(); }
    CGuiModelView& GetModelView() { return *view_; }
    CPreviewActor& GetCharacter() { return *view_->GetActor(); }
    // The character's place in the model view's scene.
    D3DXVECTOR3 GetPosition();
    void SetPosition(const D3DXVECTOR3& position);

private:
    std::list<BustActionRef> actions_;
    bren::ref_object<CGuiModelView> view_;
    CFaceEmotionRecord emotion_;
    bool hasEmotion_ = false;
};

} // namespace thv
