/*
 * Gives deferred commands their do-nothing defaults and runs the effect of a stone body breaking
 * up. OnPosted starts that effect and Update ends it when few pieces remain. The held effect
 * reference is also the sign of life: once it is empty, IsAlive is false and the scene drops the
 * object.
 */
#include "game/world/combat/deferred_command.h"

#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/world/map/scene.h"

namespace thv {

void CDeferredCommand::OnPosted(CScene&) {}
void CDeferredCommand::OnRemoved(CScene&) {}
void CDeferredCommand::SaveState(CScene&, CMapState&) {}
void CDeferredCommand::Unused(CScene&, std::int32_t) {}
bool CDeferredCommand::StopsPass() { return false; }
std::int32_t CDeferredCommand::GetOrder() { return 0; }

CStoneShatter::CStoneShatter(CWorldObject& character) : character_(character.GetWorldSelf()) {}

CStoneShatter::~CStoneShatter()
{
    effect_.release();
    character_.Unregister();
}

bool CStoneShatter::IsAlive() { return !effect_.empty(); }

void CStoneShatter::Update(CScene&)
{
    if (effect_ && effect_->children.GetCount() < 3) {
        effect_->Finish();
        // Releasing makes IsAlive false, and the OnRemoved that follows then finds no effect to
        // finish a second time.
        effect_.release();
    }
}

void CStoneShatter::OnPosted(CScene& scene)
{
    // effect_ stays empty here, so the object counts as dead at its first check.
    if (character_.empty())
        return;
    CWorldObject& character = *character_;
    const VisualRef& visual = character.GetVisual();
    effect_ = scene.AddEffect(kEffectNumber, {}, character.GetNextFeet(), character.GetDirection(),
                              visual->GetScale().x, nullptr);
    // The effect carries the stone body as it breaks.
    if (effect_ && effect_->node) {
        if (bren::CModel* model = visual->FindMainModel())
            effect_->node->AttachModel(*model);
    }
    PlaySe(kSeStoneShatter);
}

void CStoneShatter::OnRemoved(CScene&)
{
    if (effect_) {
        effect_->Finish();
        effect_.release();
    }
}

} // namespace thv
