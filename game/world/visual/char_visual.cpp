/*
 * Builds and drives the visible body of a character from its definition: a root node, parts with a
 * model each, a shadow and attached effects. The main part's model holds the animation state; the
 * animation setters and StepFrame change it, then SyncParts brings the other parts and the
 * extension frame nodes into step. Extension frames are made before the parts because parts hang
 * on their nodes, and sync links are made once all the parts exist. OnAttach puts the root node
 * under an owner and starts the effects, and OnDetach undoes both.
 */
#include "game/world/visual/char_visual.h"

#include <cfloat>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/effect/effect_manager.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/maths.h"
#include "framework/scene/model.h"
#include "game/world/characters/input_interface.h"
#include "game/world/combat/world_object.h"
#include "game/world/effects.h"
#include "game/world/motion/visual_motion_source.h"
#include "game/world/visual/visual_caches.h"

namespace thv {

namespace {

// The game's float tolerance: a part scale this close to 1 needs no node of its own.
constexpr float kScaleTolerance = 1.1920929e-06f;
constexpr std::uint32_t kMainPartId = 0;
constexpr std::uint32_t kEmotionPartId = 11;
// Definition distances at or beyond this mean "never".
constexpr float kUnlimitedDistance = 100000.0f;

// True only for a model with a list that has entries. It does not check the model's current
// animation number, so callers that index the list test the range themselves.
bool HasAnimations(const bren::CModel* model)
{
    return model && !model->animationList.empty() && !model->animationList->entries.empty();
}

using bren::Common::ThrowNull;

// Limits are kept squared so that they can be compared with squared distances: 30 becomes 900,
// while 100000 or more becomes FLT_MAX, which no ordinary distance exceeds.
float SquaredLimit(float distance)
{
    return distance >= kUnlimitedDistance ? FLT_MAX : distance * distance;
}

// Animated models get the flagged variants, which take the colour and UV interpolation switches;
// still models get the plain ones. A kind other than 0, 1 or 2 gives an empty handle.
bren::ref_object<bren::CMaterialLighting> MakeLighting(std::int32_t kind, bool animated, bool lerpColor, bool lerpUv)
{
    using Lighting = bren::ref_object<bren::CMaterialLighting>;
    switch (kind) {
    case 0:
        return animated ? Lighting(new bren::CFlaggedUnlitLighting(lerpColor, lerpUv)) : Lighting(new bren::CUnlitLighting());
    case 1:
        return animated ? Lighting(new bren::CFlaggedEmissiveLighting(lerpColor, lerpUv))
                        : Lighting(new bren::CEmissiveLighting());
    case 2:
        return animated ? Lighting(new bren::CFlaggedAmbientLighting(lerpColor, lerpUv, false))
                        : Lighting(new bren::CAmbientLighting(false));
    default:
        return Lighting();
    }
}

} // namespace

// Codes outside the table pass through unchanged, and that includes the results themselves, so a
// second application changes nothing: 1100 gives 2500, and 2500 stays 2500.
WORD TranslucentRenderCode(WORD code)
{
    switch (code) {
    case 1100:
    case 1200:
    case 2000:
        return 2500;
    case 1300:
    case 1400:
    case 2100:
        return 2600;
    case 1350:
        return 2650;
    default:
        return code;
    }
}

// ---- CVimlVisual

CVimlVisual::CVimlVisual(const CViml& definition)
    : block_(definition.block),
      mainAnimationName_(definition.GetMainAnimationName()),
      voiceboxName_(definition.GetVoiceBoxTableName()),
      voiceName_(definition.voiceName),
      node_(bren::CreateTransformNode("", bren::IdentityMatrix())),
      shadow_(new CNoShadow(this))
{
}

// The copy gets a root node of its own and a shadow cloned for it, so neither is shared with the
// source. The scale is not copied here; CCharVisual::Clone sets it afterwards. Extension frames
// are left to the derived copy constructor.
CVimlVisual::CVimlVisual(CVimlVisual& source)
    : block_(source.block_),
      mainAnimationName_(source.mainAnimationName_),
      voiceboxName_(source.voiceboxName_),
      voiceName_(source.voiceName_),
      node_(bren::CreateTransformNode("", bren::IdentityMatrix())),
      shadow_(source.shadow_->Clone(this))
{
}

// The shadow was made for this visual, and another holder may keep it alive longer, so it is
// switched off before the handle is dropped.
CVimlVisual::~CVimlVisual()
{
    if (shadow_)
        shadow_->enabled = 0;
    shadow_.release();
    extensionFrames_.release();
    node_.release();
}

bren::TransformNodeRef CVimlVisual::GetExtensionFrameNode(DWORD key)
{
    if (extensionFrames_.empty())
        return bren::TransformNodeRef();
    const auto it = extensionFrames_->nodes.find(key);
    return it == extensionFrames_->nodes.end() ? bren::TransformNodeRef() : it->second;
}

// Always falls back to the root node: for -1, for a visual without extension frames and for an
// index they lack. GetExtensionFrameNode answers an empty handle in the latter two cases instead.
bren::TransformNodeRef CVimlVisual::GetAttachNode(std::int32_t index)
{
    if (index != -1 && !extensionFrames_.empty()) {
        const auto it = extensionFrames_->nodes.find(static_cast<DWORD>(index));
        if (it != extensionFrames_->nodes.end())
            return it->second;
    }
    return node_;
}

void CVimlVisual::SetScale(const D3DXVECTOR3& scale)
{
    node_->SetScale(scale.x, scale.y, scale.z);
    shadow_->SetScaleFactor(scale);
}

D3DXVECTOR3 CVimlVisual::GetScale()
{
    const float* s = node_->GetScale();
    return D3DXVECTOR3(s[0], s[1], s[2]);
}

// Only entries with a negative index scale the whole visual. Each SetScale replaces the one
// before, so with several such entries the last one counts.
void CVimlVisual::ApplyDefaultScale()
{
    for (const CScaleEntry& entry : block_.GetScaleEntries()) {
        if (entry.index < 0)
            SetScale(D3DXVECTOR3(entry.scale, entry.scale, entry.scale));
    }
}

void CVimlVisual::SetShadowNode(const ShadowNodeRef& shadow)
{
    if (shadow_)
        shadow_->enabled = 0;
    shadow_ = shadow;
}

// ---- CCharPart

CCharPart::CCharPart(const CVimlObject& object, bren::CTransformNode* parent, CTextureReplacer& textures)
    : id(object.id), parentIndex(object.parent), syncId(object.syncId), parentNode(parent)
{
    // A part without a visual name stays in the part map with no model, which is why the loops
    // over parts test the model pointer.
    if (object.visual.empty())
        return;
    if (std::fabs(object.scale - 1.0f) > kScaleTolerance) {
        ownNode = bren::CreateTransformNode("vp", bren::IdentityMatrix());
        ownNode->SetScale(object.scale, object.scale, object.scale);
        parentNode->AddChild(ownNode);
    }
    model = GetModelNode()->AttachModel(GetCachedModel(object.visual, object.ani));
    // The first material's code is remembered as the part's own, so that RestoreMaterialCode can
    // put it back after SetMaterialCode or MakeTranslucent has changed it.
    if (!model->materials.empty())
        ownRenderCode = static_cast<std::int16_t>(model->materials.Get()[0].code);
    textures.ReplaceModelTextures(*model, object.texture);
}

CCharPart::CCharPart(const CCharPart& source, bren::CTransformNode* parent)
    : id(source.id),
      parentIndex(source.parentIndex),
      syncId(source.syncId),
      parentNode(parent),
      ownRenderCode(source.ownRenderCode)
{
    if (!source.model)
        return;
    if (!source.ownNode.empty()) {
        // The source node's local matrix already carries the part scale, so the copy needs no
        // definition to rebuild it.
        ownNode = bren::CreateTransformNode("vp", source.ownNode->GetLocalMatrix());
        parentNode->AddChild(ownNode);
    }
    model = GetModelNode()->AttachModel(*source.model);
}

CCharPart::~CCharPart()
{
    ownNode.release();
    followed.release();
}

// A part with a leader copies the leader's animation and frame. A part without one steps its own
// animation, looping unless it is the emotion part. The main part does neither, because the visual
// moves it directly. Since SyncParts calls this, a free part advances one frame on every SetFrame
// of the visual as well as on every StepFrame.
void CCharPart::Sync()
{
    if (!followed.empty()) {
        if (HasAnimations(model) && HasAnimations(followed->model)) {
            // An animation of the followed part that this part's own list lacks leaves it as it is.
            const std::int32_t number = followed->model->animation;
            if (number < 0 || static_cast<std::size_t>(number) >= model->animationList->entries.size())
                return;
            model->animation = number;
            model->SetFrame(0);
            model->SetFrame(followed->model->frame);
        }
        return;
    }
    if (id != kMainPartId && HasAnimations(model))
        model->NextFrame(id != kEmotionPartId);
}

void CCharPart::RestoreMaterialCode()
{
    if (model && ownRenderCode != -1)
        model->SetMaterialCode(static_cast<WORD>(ownRenderCode), -1);
}

// Swaps the animated model for a snapshot of its current pose. The snapshot has no animation list,
// so HasAnimations is false for it and Sync no longer moves the part. The model pointer changes
// here, so a pointer taken earlier must not be used afterwards.
void CCharPart::Freeze()
{
    if (!HasAnimations(model))
        return;
    bren::CModel still;
    model->Snapshot(still, false, false, model->animation, model->frame, false);
    still.animationList.release();
    still.animation = 0;
    still.frame = 0;
    bren::CTransformNode* node = GetModelNode();
    // The old model comes off the node before the still one goes on, otherwise both would hang
    // there.
    node->DetachModel(model);
    model = node->AttachModel(still);
}

// ---- CCharVisual

CCharVisual::CCharVisual(const CViml& definition, CTextureReplacer& textures)
    : CVimlVisual(definition),
      lightingKind_(definition.shaderKind),
      renderCodeOverride_(static_cast<std::int16_t>(definition.renderCode)),
      lerpColor_(definition.lerpColor),
      lerpUv_(definition.lerpUv)
{
    interruptFadeSquared = SquaredLimit(definition.interruptFade);
    farHideSquared = SquaredLimit(definition.farHide);
    // A near limit of zero or less becomes -FLT_MAX, which no squared distance can fall below; a
    // limit of 5 becomes 25.
    nearHideSquared = definition.nearHide > 0 ? definition.nearHide * definition.nearHide : -FLT_MAX;
    if (!definition.extensionFrameName.empty()) {
        // Before any part, so that parts can hang on frame nodes.
        extensionFrames_ = GetCachedExtensionFrames(definition.extensionFrameName);
        extensionFrames_->AttachNodes(node_.get());
    }
    for (const CVimlObject& object : definition.objects) {
        // A repeated id would hang a model that no part owns; the first part stays.
        if (parts_.count(object.id)) {
            bren::WriteLog("Skipped repeated part id " + std::to_string(object.id));
            continue;
        }
        CharPartRef part(new CCharPart(object, GetAttachNode(object.parent).get(), textures));
        parts_[object.id] = part;
        // The value 0xFFFF means that the definition sets no render order, so the materials keep
        // theirs.
        if (definition.renderOrder != 0xFFFF && part->model)
            part->model->SetMaterialParam(definition.renderOrder, -1);
        if (object.id == kMainPartId) {
            mainPart_ = part;
            if (HasAnimations(part->model))
                animationList_ = part->model->animationList;
        }
        if (object.id == kEmotionPartId)
            emotionAnimationName_ = object.ani;
    }
    // Replaces the CNoShadow that the base constructor put in place, so shadow_ is set in either
    // case.
    if (!definition.shadowTexture.empty())
        SetShadowNode(ShadowNodeRef(
            new CModelShadow(this, definition.shadowVisual, definition.shadowTexture, definition.shadowScale)));
    RestoreMaterialCodes();
    ApplyDefaultLighting();
    LinkSyncParts();
}

CCharVisual::CCharVisual(CCharVisual& source)
    : CVimlVisual(source),
      interruptFadeSquared(source.interruptFadeSquared),
      farHideSquared(source.farHideSquared),
      nearHideSquared(source.nearHideSquared),
      animationList_(source.animationList_),
      lightingKind_(source.lightingKind_),
      renderCodeOverride_(source.renderCodeOverride_),
      lerpColor_(source.lerpColor_),
      lerpUv_(source.lerpUv_),
      emotionAnimationName_(source.emotionAnimationName_)
{
    if (!source.extensionFrames_.empty()) {
        // The copy gets its own instance of the frame nodes, and the parts below look up their
        // parents in it by index. Reusing the source's nodes would make the copied parts move with
        // the source.
        extensionFrames_ = source.extensionFrames_->CreateInstance();
        extensionFrames_->AttachNodes(node_.get());
    }
    for (const auto& [id, sourcePart] : source.parts_)
        parts_[id] = CharPartRef(new CCharPart(*sourcePart, GetAttachNode(sourcePart->parentIndex).get()));
    const auto main = parts_.find(kMainPartId);
    if (main != parts_.end())
        mainPart_ = main->second;
    RestoreMaterialCodes();
    ApplyDefaultLighting();
    LinkSyncParts();
    // Comes after the sync links are made, because setting the frame runs SyncParts and so carries
    // the followers to the source's pose too.
    if (HasAnimations(FindMainModel()))
        SetAnimationAndFrame(source.GetAnimationIndex(), source.GetFrame());
}

// Effects are finished and parts dropped while the root node and the extension frames still exist;
// the base destructor, which runs after this one, releases those.
CCharVisual::~CCharVisual()
{
    StopVisualEffects();
    emotionAnimationName_.clear();
    parts_.clear();
    mainPart_.release();
    animationList_.release();
}

VisualRef CCharVisual::Clone(bool freeze)
{
    auto* copy = new CCharVisual(*this);
    VisualRef ref(copy);
    if (freeze) {
        for (auto& entry : copy->parts_)
            entry.second->Freeze();
    }
    // The copy constructor starts from an identity node, so the scale is set here, and through
    // SetScale it reaches the cloned shadow as well. Running effects are not copied; the clone
    // starts its own when it is attached.
    copy->SetScale(GetScale());
    return ref;
}

void CCharVisual::OnAttach(CWorldObject& owner)
{
    if (bren::CTransformNode* base = owner.GetBaseNode()) {
        // The node leaves any earlier parent first, so that it never hangs under two owners.
        node_->Detach();
        base->AddChild(node_);
    }
    shadow_->enabled = 1;
    // The x scale stands for all three axes, which fits the uniform scale that ApplyDefaultScale
    // sets.
    const float scaleFactor = GetScale().x;
    CEffectManager* manager = owner.GetEffectManager();
    for (const CEffectAttachment& attachment : block_.GetEffects()) {
        D3DXMATRIX placement = bren::IdentityMatrix();
        if (attachment.dir) {
            const D3DXVECTOR3 up(0, 1, 0);
            bren::MatrixFromDirection(&placement, attachment.dir.get(), &up);
        }
        if (attachment.pos) {
            placement._41 = attachment.pos->x;
            placement._42 = attachment.pos->y;
            placement._43 = attachment.pos->z;
        }
        bren::TransformNodeRef follow;
        if (attachment.parent) {
            // With a parent index the effect follows that node, and the placement stays relative
            // to it.
            follow = GetAttachNode(*attachment.parent);
        } else if (bren::CTransformNode* base = owner.GetBaseNode()) {
            // Placed where the owner stands now; it does not follow the owner.
            D3DXMatrixMultiply(&placement, &placement, &base->GetWorldMatrix());
        }
        // The ids are data: one the effect table lacks is logged once and skipped.
        if (manager && !manager->Knows(attachment.id))
            continue;
        // The attachment's scale is multiplied by the visual's: 0.5 on a visual scaled by 2 gives
        // 1, and an attachment without a scale gives 2.
        const float scale = (attachment.scale ? *attachment.scale : 1.0f) * scaleFactor;
        bren::EffectRef effect = SpawnEffect(attachment.id, follow, nullptr, placement, scale, nullptr);
        if (effect.empty())
            continue;
        // Kept here even when there is no manager, so that StopVisualEffects can finish the effect
        // on detach.
        effects_.push_back(effect);
        if (manager)
            manager->Add(effect);
        if (attachment.timelag)
            StaggerEffect(*effect);
    }
}

void CCharVisual::OnDetach(CWorldObject&)
{
    shadow_->enabled = 0;
    node_->Detach();
    StopVisualEffects();
}

void CCharVisual::StopVisualEffects()
{
    // The manager may hold the effects too, so dropping these handles alone need not end them;
    // each one is finished first.
    for (bren::EffectRef& effect : effects_)
        effect->Finish();
    effects_.clear();
}

// The new source borrows the emotion part's model without owning it, so it must be dropped before
// this visual goes. The answer is empty if the part, its model or its animation name is missing.
bren::ref_object<CInputInterface> CCharVisual::CreateEmotionSource()
{
    const auto it = parts_.find(kEmotionPartId);
    if (emotionAnimationName_.empty() || it == parts_.end() || !it->second->model)
        return {};
    return bren::ref_object<CInputInterface>(new CVisualMotionSource(it->second->model, emotionAnimationName_));
}

bren::CModel* CCharVisual::FindMainModel() { return mainPart_.empty() ? nullptr : mainPart_->model; }
const bren::CModel* CCharVisual::FindMainModelConst() const { return mainPart_.empty() ? nullptr : mainPart_->model; }

// Throws without a main part, where FindMainModel answers null. A main part that has no model
// still gives null here, so the result needs a test in both cases.
bren::CModel* CCharVisual::GetMainModel()
{
    if (mainPart_.empty())
        ThrowNull();
    return mainPart_->model;
}

const bren::CModel* CCharVisual::GetMainModelConst() const
{
    if (mainPart_.empty())
        ThrowNull();
    return mainPart_->model;
}

void CCharVisual::LinkSyncParts()
{
    // All links are cleared before any is made, so the loop check below walks only links from this
    // pass.
    for (auto& [id, part] : parts_)
        part->followed.release();
    for (auto& [id, part] : parts_) {
        // A part that names itself has no leader and steps its own animation; so does one that
        // names an id not present.
        if (part->syncId == id)
            continue;
        const auto it = parts_.find(part->syncId);
        if (it == parts_.end())
            continue;
        // Parts naming each other round a loop would hold each other for ever: the link that
        // closes the loop is left out, and that part steps its own animation.
        bool loops = false;
        // Follows the chain from the wanted leader and looks for this part. If 1 names 2 and 2
        // names 1, part 1 is linked to 2 first; for part 2 the walk goes from 1 to 2 and finds the
        // loop. The walk ends because the links made so far contain no loop.
        for (const CCharPart* p = it->second.get(); p != nullptr; p = p->followed.get())
            if (p == part.get()) {
                loops = true;
                break;
            }
        if (loops) {
            bren::WriteLog("Skipped sync loop of part " + std::to_string(id));
            continue;
        }
        part->followed = it->second;
    }
}

// ---- animation

const bren::CAnimationList& CCharVisual::RequireAnimationList() const
{
    const bren::CModel* model = FindMainModelConst();
    if (!model || model->animationList.empty())
        ThrowNull();
    return *model->animationList;
}

std::int32_t CCharVisual::GetAnimationIndex() const
{
    const bren::CModel* model = FindMainModelConst();
    return model ? model->animation : 0;
}

std::int32_t CCharVisual::GetFrame() const
{
    const bren::CModel* model = FindMainModelConst();
    return model ? model->frame : 0;
}

// Throws when there is no list or the number is outside it, so callers need a loaded animation;
// FindAnimation answers null instead.
const bren::CAnimationEntry& CCharVisual::GetCurrentAnimation() const
{
    const bren::CAnimationList& list = RequireAnimationList();
    const std::int32_t number = GetAnimationIndex();
    if (number < 0 || static_cast<std::size_t>(number) >= list.entries.size())
        throw bren::Common::CIndexOutOfBoundsException("out of Index");
    return list.entries[static_cast<std::size_t>(number)];
}

const AnimationNameMap& CCharVisual::GetAnimationNameMap() const
{
    // Without a motion list (see FindAnimation) no name is known.
    static const AnimationNameMap none;
    const bren::CModel* model = FindMainModelConst();
    return model && !model->animationList.empty() ? model->animationList->numbersByName : none;
}

const bren::CAnimationEntry* CCharVisual::FindAnimation(const std::string& name) const
{
    // A model whose motion list did not load (its keys name poses the model lacks: logged as
    // it loaded) has no motion of any name, as a list without that name has none.
    const bren::CModel* model = FindMainModelConst();
    if (!model || model->animationList.empty())
        return nullptr;
    const bren::CAnimationList& list = *model->animationList;
    const auto it = list.numbersByName.find(name);
    if (it == list.numbersByName.end() || it->second >= list.entries.size())
        return nullptr;
    return &list.entries[it->second];
}

void CCharVisual::SetAnimation(std::int32_t number) { SetAnimationAndFrame(number, 0); }

// A bad number is dropped before anything changes, so motion, frame and toggle stay as they were.
// On a model without animations the number is ignored, and SetFrame only syncs the parts.
void CCharVisual::SetAnimationAndFrame(std::int32_t number, std::int32_t frame)
{
    bren::CModel* model = FindMainModel();
    if (!model)
        return;
    const bool animated = HasAnimations(model);
    if (animated && (number < 0 || static_cast<std::size_t>(number) >= model->animationList->entries.size())) {
        // Reading past the list would pose from garbage: the request is dropped, said once.
        if (!badAnimationLogged_) {
            badAnimationLogged_ = true;
            bren::WriteLog("Unknown animation " + std::to_string(number) + " ignored (" + mainAnimationName_ + ")");
        }
        return;
    }
    // Only the side effect matters here: starting an animation uses up a toggle that is still
    // armed.
    TakeAnimationToggle();
    if (animated) {
        model->animation = number;
        model->SetFrame(0);
    }
    SetFrame(frame);
}

void CCharVisual::SetAnimationByName(const std::string& name, std::int32_t frame)
{
    if (!FindMainModel())
        return;
    const AnimationNameMap& names = GetAnimationNameMap();
    const auto it = names.find(name);
    // An unknown name becomes -1, which SetAnimationAndFrame rejects on an animated model, so the
    // current motion goes on.
    SetAnimationAndFrame(it == names.end() ? -1 : static_cast<std::int32_t>(it->second), frame);
}

void CCharVisual::SetFrame(std::int32_t frame)
{
    bren::CModel* model = FindMainModel();
    if (!model)
        return;
    if (HasAnimations(model))
        model->SetFrame(frame);
    SyncParts();
}

bool CCharVisual::StepFrame(bool loop)
{
    bren::CModel* model = FindMainModel();
    if (!model)
        return false;
    const bool running = HasAnimations(model) && model->NextFrame(loop);
    // Runs even when the main animation has ended or does not exist, so that free parts keep
    // moving. The answer speaks for the main model only.
    SyncParts();
    return running;
}

// A visual with nothing to play counts as finished, so code that waits for the end of a motion
// does not wait for ever.
bool CCharVisual::IsAnimationFinished() const
{
    const bren::CModel* model = FindMainModelConst();
    if (!model)
        return true;
    if (!HasAnimations(model))
        return true;
    return model->IsLastFrame();
}

// Answers for an armed toggle once, then stays false until it is armed again. The bit flips each
// time one is taken, so the answers alternate: with the bit at 0 the first taken toggle gives
// true, the next false.
bool CCharVisual::TakeAnimationToggle()
{
    if (!toggleArmed_)
        return false;
    toggleArmed_ = 0;
    toggleBit_ = toggleBit_ ? 0 : 1;
    return toggleBit_ != 0;
}

void CCharVisual::SyncParts()
{
    for (auto& entry : parts_)
        entry.second->Sync();
    bren::CModel* model = FindMainModel();
    if (!extensionFrames_.empty() && model) {
        // Node updates need the main model's animation list, so a visual with extension frames and
        // a main model but no list throws here.
        if (model->animationList.empty())
            ThrowNull();
        extensionFrames_->UpdateNodes(*model->animationList, static_cast<DWORD>(model->animation),
                                      static_cast<DWORD>(model->frame));
    }
}

// ---- materials and lighting

void CCharVisual::SetAlpha(float alpha)
{
    for (auto& entry : parts_) {
        if (entry.second->model)
            entry.second->model->SetMaterialAlpha(alpha, -1);
    }
}

void CCharVisual::SetColor(float r, float g, float b, float a)
{
    for (auto& entry : parts_) {
        if (entry.second->model)
            entry.second->model->SetMaterialColor(r, g, b, a, -1);
    }
}

void CCharVisual::SetMaterialCode(WORD code)
{
    for (auto& entry : parts_) {
        if (entry.second->model)
            entry.second->model->SetMaterialCode(code, -1);
    }
}

void CCharVisual::RestoreMaterialCodes()
{
    // An override other than -1 goes to every part that has a model and wins over the parts' own
    // codes.
    if (renderCodeOverride_ != -1) {
        SetMaterialCode(static_cast<WORD>(renderCodeOverride_));
        return;
    }
    for (auto& entry : parts_)
        entry.second->RestoreMaterialCode();
}

// The kind is not stored: lightingKind_ stays as it was, and MakeTranslucent decides by that
// field, not by the kind set here.
void CCharVisual::SetLightingKind(std::int32_t kind)
{
    for (auto& entry : parts_) {
        bren::CModel* model = entry.second->model;
        if (model)
            model->SetLightingMode(MakeLighting(kind, HasAnimations(model), lerpColor_, lerpUv_));
    }
}

void CCharVisual::MakeTranslucent()
{
    for (auto& entry : parts_) {
        bren::CModel* model = entry.second->model;
        if (!model)
            continue;
        if (lightingKind_ == 0)
            model->SetLightingMode(MakeLighting(2, HasAnimations(model), lerpColor_, lerpUv_));
        // Starts from the override or the part's own code, not from the code now on the model, so
        // repeated calls give the same result: an own code of 1300 gives 2600 each time.
        const std::int16_t code = renderCodeOverride_ != -1 ? renderCodeOverride_ : entry.second->ownRenderCode;
        model->SetMaterialCode(TranslucentRenderCode(static_cast<WORD>(code)), -1);
    }
}

VisualRef CreateCharacterVisual(const CViml& definition, CTextureReplaceSet* textures)
{
    // One empty set serves all calls that bring no textures, because the constructor takes a
    // reference and needs a real object.
    static CTextureReplaceSet empty;
    VisualRef visual(new CCharVisual(definition, textures ? *textures : empty));
    // Applied once the constructor is done, so the scale reaches the shadow that the constructor
    // may have swapped in.
    visual->ApplyDefaultScale();
    return visual;
}

} // namespace thv
