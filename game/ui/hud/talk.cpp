/*
 * Runs the talk actions of a portrait and the face motions they share. AddAction queues an action
 * and starts it at once; Update then steps the live ones in list order, removes the dead ones and
 * passes the update on to the model view. Slides move the character's place and body motions set
 * its motion, while the speaking actions take a face animator at Start and step it themselves
 * until they finish.
 */
#include "game/ui/hud/talk.h"

#include <algorithm>
#include <cmath>

#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/messages/message_window.h"
#include "game/world/motion/visual_motion_source.h"

namespace thv {

namespace {

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

void PlayFaceMotion(const FaceAnimatorRef& face, const std::string& name, std::int32_t frame)
{
    if (face.empty() || name.empty())
        return;
    // A face animator of another class is skipped without an error.
    if (auto* source = dynamic_cast<CVisualMotionSource*>(face.get()))
        SetModelMotionByName(*source, name, frame);
}

void StepFaceMotion(const FaceAnimatorRef& face)
{
    if (auto* source = face.empty() ? nullptr : dynamic_cast<CVisualMotionSource*>(face.get()))
        source->RunTracks();
}

// ---- slides

void CBustMoveAction::Start(CTalkPortrait& portrait)
{
    if (inward_) {
        portrait.GetModelView().SetShown(true);
        return;
    }
    const D3DXVECTOR3 d = target_ - portrait.GetPosition();
    const float length = std::sqrt(Dot(d, d));
    // A portrait already on its target has no direction; the zero vector avoids a division by
    // zero, and the first Step then finishes the slide.
    direction_ = length > 0.0f ? d / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    speed_ = 0.05f;
}

void CBustMoveAction::Step(CTalkPortrait& portrait)
{
    const D3DXVECTOR3 position = portrait.GetPosition();
    if (inward_) {
        // Each step covers 18% of the way left, so a slide from 2.0 to 0 slows down and finishes
        // on step 17, when the squared distance falls under 0.005 (about 0.07 units).
        const D3DXVECTOR3 next = position + (target_ - position) * 0.18f;
        portrait.SetPosition(next);
        const D3DXVECTOR3 rest = target_ - next;
        if (Dot(rest, rest) < 0.005f)
            Finish();
        return;
    }
    // The speed grows by a fifth before it is used: steps of 0.06, 0.072, 0.0864 and so on, which
    // carry a portrait over 2 units in 12 steps.
    speed_ *= 1.2f;
    const D3DXVECTOR3 before = target_ - position;
    const D3DXVECTOR3 next = position + direction_ * speed_;
    portrait.SetPosition(next);
    // Once the target is passed, the ways left before and after the step point in opposite
    // directions and the product turns negative. Snapping to the target then undoes the overshoot.
    if (Dot(target_ - next, before) <= 0.005f) {
        portrait.SetPosition(target_);
        portrait.GetModelView().SetShown(false);
        Finish();
    }
}

void CBustClearAction::Step(CTalkPortrait&)
{
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                  [](const bren::HandleEntry& h) { return bren::GetHandleTarget(h) == nullptr; }),
                   watched_.end());
    if (watched_.empty())
        Finish();
}

// ---- body motion

void CBustAnimationAction::Start(CTalkPortrait& portrait)
{
    CPreviewActor& character = portrait.GetCharacter();
    character_ = character.GetWorldSelf();
    const VisualRef& visual = character.GetVisual();
    // The start frame is held inside the motion: 30 in a motion of 20 frames becomes 19, and a
    // negative one becomes 0. For a motion the visual does not have, only the lower bound applies.
    std::int32_t frame = std::max(startFrame_, 0);
    if (!visual.empty()) {
        if (const bren::CAnimationEntry* entry = visual->FindAnimation(motion_))
            frame = std::min<std::int32_t>(frame, std::max<std::int32_t>(std::int32_t(entry->GetFrameCount()) - 1, 0));
    }
    character.SetMotion(motion_, frame);
}

void CBustAnimationAction::Step(CTalkPortrait&)
{
    auto* character = character_.empty() ? nullptr : dynamic_cast<CCharacter*>(character_.get());
    // The character may be gone before its motion ends; finishing here keeps a waiting script from
    // hanging.
    if (!character) {
        Finish();
        return;
    }
    if (followUp_ == "!end") {
        if (!character->GetVisual().empty() && character->GetVisual()->IsAnimationFinished())
            Finish();
    } else if (character->GetCurrentMotionName() == followUp_) {
        Finish();
    }
}

// ---- lips

void CLipSync::Start(const FaceAnimatorRef& face, const std::string& speakingMotion)
{
    face_ = face;
    if (face_.empty())
        return;
    PlayFaceMotion(face_, speakingMotion, 0);
    speaking_ = true;
}

bool CLipSync::IsPrinting() const
{
    if (!player_)
        return false;
    bren::ref_object<CHud> hud = player_->GetHud();
    return !hud.empty() && hud->GetMessageWindow().IsPrinting();
}

bool CLipSync::Step(const std::string& speakingMotion, const std::string& stillMotion)
{
    if (bren::GetHandleTarget(followed_) == nullptr || face_.empty()) {
        face_.release();
        return false;
    }
    StepFaceMotion(face_);
    if (IsPrinting()) {
        // The motion is started only when printing begins or stops. Starting it at frame 0 on
        // every step would hold the lips at the beginning of the motion. Start sets speaking_ for
        // the same reason.
        if (!speaking_)
            PlayFaceMotion(face_, speakingMotion, 0);
        speaking_ = true;
    } else {
        if (speaking_)
            PlayFaceMotion(face_, stillMotion, 0);
        speaking_ = false;
    }
    return true;
}

void CBustSayAction::Start(CTalkPortrait& portrait)
{
    lips_.Start(portrait.GetFaceAnimator(), portrait.GetSpeakingMotion());
}

void CBustSayAction::Step(CTalkPortrait& portrait)
{
    if (!lips_.Step(portrait.GetSpeakingMotion(), portrait.GetStillMotion()))
        Finish();
}

void CBustTalkAction::Cancel()
{
    CBustAction::Cancel();
    remaining_ = 0;
}

void CBustTalkAction::Start(CTalkPortrait& portrait)
{
    face_ = portrait.GetFaceAnimator();
    if (face_.empty())
        return;
    PlayFaceMotion(face_, portrait.GetSpeakingMotion(), 0);
    speaking_ = true;
}

void CBustTalkAction::Step(CTalkPortrait&)
{
    // Counted down before the test, so 3 frames step the face twice and finish on the third call.
    --remaining_;
    if (remaining_ > 0 && !face_.empty()) {
        StepFaceMotion(face_);
        return;
    }
    face_.release();
    Finish();
}

// ---- portrait

CTalkPortrait::CTalkPortrait(float x, float y, float width, float height, bool mirrored)
    : view_(new CGuiModelView(x, y, width, height))
{
    SetEmotion(kDefaultEmotion);
    view_->SetMirrored(mirrored);
    bren::CTransformNode& vis = view_->GetVisualNode();
    // Turns the character 10 degrees (0.17453292 radians) about the y axis.
    vis.Rotate(D3DXVECTOR3(0.0f, 1.0f, 0.0f), 0.17453292f, true);
    SetPosition(CBustMoveAction::OutPosition());
    view_->SetShown(false);
}

CTalkPortrait::~CTalkPortrait()
{
    actions_.clear();
    view_.release();
}

void CTalkPortrait::Update()
{
    if (!actions_.empty())
        OnStepActions();
    // An action that finishes inside its Step stays in the list until the next update, where
    // OnRemoved is called.
    for (auto it = actions_.begin(); it != actions_.end();) {
        // A copy keeps the action alive while it runs.
        BustActionRef action = *it;
        if (action->IsAlive()) {
            action->Step(*this);
            ++it;
        } else {
            action->OnRemoved(*this);
            it = actions_.erase(it);
        }
    }
    view_->RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

void CTalkPortrait::Draw(int, int) { view_->RaiseEvent(CGuiWidget::EVENT_DRAW); }

void CTalkPortrait::Load(const VisualRef& visual)
{
    view_->SetVisual(visual);
    // This follows SetVisual because the still motion is played on the face of the visual the
    // actor holds now.
    SetEmotion(kDefaultEmotion);
}

void CTalkPortrait::SetEmotion(const std::string& name)
{
    CFaceEmotionTable& table = GetFaceEmotionTable();
    const CFaceEmotionRecord* record = table.Find(name);
    if (!record)
        record = table.Find(kDefaultEmotion);
    // Without "em00" in the table there is no emotion: the motion names are empty and the face
    // is left alone.
    hasEmotion_ = record != nullptr;
    emotion_ = record ? *record : CFaceEmotionRecord();
    PlayFaceMotion(GetFaceAnimator(), GetStillMotion(), 0);
}

FaceAnimatorRef CTalkPortrait::GetFaceAnimator() const
{
    const VisualRef& visual = view_->GetActor()->GetVisual();
    return visual.empty() ? FaceAnimatorRef() : visual->CreateEmotionSource();
}

void CTalkPortrait::AddAction(const BustActionRef& action)
{
    actions_.push_back(action);
    action->Start(*this);
}

D3DXVECTOR3 CTalkPortrait::GetPosition()
{
    D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
    bren::CTransformNode& vis = view_->GetVisualNode();
    vis.GetPositionRelativeTo(vis.GetParent(), &position);
    return position;
}

void CTalkPortrait::SetPosition(const D3DXVECTOR3& position)
{
    bren::CTransformNode& vis = view_->GetVisualNode();
    vis.SetPositionIn(vis.GetParent(), position);
}

} // namespace thv
