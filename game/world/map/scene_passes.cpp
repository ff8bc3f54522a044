// The scene's passes over pairs of objects: hits against characters and breakables, root
// motion, and the horizontal push-apart of the characters' push spheres.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "game/world/characters/character.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

// Bit of the damage handler's flags: characters that both carry it pass through each other.
constexpr std::uint32_t kPassThrough = 0x8000000u;
constexpr float kCoincident = 1.1920929e-7f;

// The characters of a registry in ascending id, held for the pass (a settle step may run
// scripts that change the registry).
std::vector<bren::ref_object<CActor>> HeldCharacters(const std::map<std::uint32_t, ActorRef>& registry)
{
    std::vector<ActorRef> out;
    out.reserve(registry.size());
    for (const auto& [id, actor] : registry)
        if (dynamic_cast<CCharacter*>(actor.get()))
            out.push_back(actor);
    return out;
}

CCharacter& AsCharacter(const ActorRef& actor) { return static_cast<CCharacter&>(*actor); }

// The part of a push that A takes against B.
float PushShare(std::uint8_t a, std::uint8_t b)
{
    if (a == b)
        return 0.5f;
    if (b == 255)
        return 1.0f;
    const int gap = std::clamp(int(b) - int(a), -10, 10);
    return float(gap + 10) * 0.05f;
}

// What push-apart reads of a character; false when it takes no part.
bool Pushable(CCharacter& character)
{
    if (character.GetPushWeight() == 0)
        return false;
    const VisualRef& visual = character.GetVisual();
    return visual && !visual->GetPushSpheres().empty();
}

// How far a character's push spheres reach from its feet sphere's centre (a sphere of parent -2
// without offset); infinite when a sphere hangs on a node of the visual, whose place the feet do
// not bound.
float PushReach(CCharacter& character)
{
    float reach = 0.0f;
    for (const CSphere& sphere : character.GetVisual()->GetPushSpheres()) {
        if (sphere.GetParent() != -2)
            return FLT_MAX;
        const D3DXVECTOR3& p = sphere.pos;
        reach = std::max(reach, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) + sphere.GetRadius(&character));
    }
    return reach;
}

// The centre a foot push sphere without offset has now (the pending move included as the
// spheres read it).
D3DXVECTOR3 PushBase(CCharacter& character)
{
    return CSphere(-2, 0.0f, D3DXVECTOR3(0, 0, 0)).GetWorldPosition(character);
}

} // namespace

void CScene::ResolveHits()
{
    if (GetMapType() != 1) {
        for (const HitRef& hit : hits_)
            hit->Finish();
        hits_.clear();
        return;
    }
    const std::vector<ActorRef> characters = HeldCharacters(entities_);
    for (auto it = hits_.begin(); it != hits_.end();) {
        HitRef hit = *it;
        if (!hit->Step()) {
            it = hits_.erase(it);
            continue;
        }
        for (const ActorRef& character : characters)
            AsCharacter(character).GetDamageHandler().QueueHit(hit);
        ++it;
    }
    for (const ActorRef& character : characters)
        AsCharacter(character).GetDamageHandler().ProcessHits();
    for (const ActorRef& character : characters)
        AsCharacter(character).GetDamageHandler().ProcessLandedHits();

    const std::vector<ActorRef> breakables = HeldCharacters(breakables_);
    const std::vector<HitRef> live = hits_;
    for (const HitRef& hit : live)
        for (const ActorRef& breakable : breakables)
            AsCharacter(breakable).GetDamageHandler().QueueHit(hit);
    for (const ActorRef& breakable : breakables)
        AsCharacter(breakable).GetDamageHandler().ProcessHits();
    for (const ActorRef& breakable : breakables)
        AsCharacter(breakable).GetDamageHandler().ProcessLandedHits();
}

void CScene::ApplyRootMotion()
{
    // The animation step itself is the characters' own frame step; this pass moves them by what
    // it produced, turned by the node's orientation.
    for (const auto& [id, entity] : entities_) {
        const VisualRef& visual = entity->GetVisual();
        if (!visual)
            continue;
        const D3DXVECTOR3 motion = visual->GetRootMotion();
        if (motion.x != 0.0f || motion.y != 0.0f || motion.z != 0.0f)
            entity->AddLocalMove(motion);
    }
}

void CScene::PushApart()
{
    const std::vector<ActorRef> characters = HeldCharacters(entities_);
    // Pairs too far apart for any of their spheres to touch are passed over: they would move
    // nothing.
    std::vector<float> reach;
    reach.reserve(characters.size());
    for (const ActorRef& held : characters)
        reach.push_back(Pushable(AsCharacter(held)) ? PushReach(AsCharacter(held)) : 0.0f);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        CCharacter& a = AsCharacter(characters[i]);
        if (!Pushable(a))
            continue;
        const bool flagA = (a.GetDamageHandler().behaviorFlags & kPassThrough) != 0;
        for (std::size_t j = 0; j < characters.size(); ++j) {
            CCharacter& b = AsCharacter(characters[j]);
            if (&b == &a || !Pushable(b))
                continue;
            if (flagA && (b.GetDamageHandler().behaviorFlags & kPassThrough) != 0)
                continue;
            const float within = reach[i] + reach[j];
            if (within < FLT_MAX) {
                const D3DXVECTOR3 apart = PushBase(a) - PushBase(b);
                if (apart.x * apart.x + apart.y * apart.y + apart.z * apart.z > within * within)
                    continue;
            }
            const float w = PushShare(a.GetPushWeight(), b.GetPushWeight());
            const std::vector<CSphere>& spheresA = a.GetVisual()->GetPushSpheres();
            const std::vector<CSphere>& spheresB = b.GetVisual()->GetPushSpheres();
            D3DXVECTOR3 origin(0, 0, 0);
            D3DXVECTOR3 cur(0, 0, 0);
            for (const CSphere& sa : spheresA) {
                const float rA = sa.GetRadius(&a);
                origin = sa.GetWorldPosition(a);
                cur = origin;
                for (const CSphere& sb : spheresB) {
                    const float rB = sb.GetRadius(&b);
                    const D3DXVECTOR3 pB = sb.GetWorldPosition(b);
                    const D3DXVECTOR3 d = cur - pB;
                    const float reach = rA + rB;
                    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
                    if (squared > reach * reach)
                        continue;
                    const float dist = std::sqrt(squared);
                    D3DXVECTOR3 n;
                    if (dist < kCoincident) {
                        // No direction between the centres: A backs off the whole reach.
                        n = -a.GetDirection();
                    } else {
                        n = d / dist;
                    }
                    const float overlap = reach - dist;
                    const D3DXVECTOR3 push(overlap * n.x, 0.0f, overlap * n.z);
                    cur += w * push;
                    b.AddMove(-(1.0f - w) * push);
                }
            }
            a.AddMove(cur - origin);
        }
    }
}

void CScene::CollideEntities()
{
    // Held for the pass: a late step may run scripts that change the registry.
    std::vector<ActorRef> held;
    held.reserve(entities_.size());
    for (const auto& [id, entity] : entities_)
        held.push_back(entity);
    // The visuals hang below their entities' nodes and so follow them; what remains is the map.
    if (HasGeography())
        for (const ActorRef& entity : held) {
            if (const bren::ref_object<CMotionPhysics>& physics = entity->GetPhysics(); !physics.empty())
                physics->SetLastMove(entity->GetMotionState(true).movement);
            GetGeography().MoveMover(*entity);
        }
    for (const ActorRef& entity : held)
        entity->LateStep(*this);
}

void CScene::NotifyEntities()
{
    std::vector<ActorRef> held;
    for (const auto& [id, entity] : entities_)
        held.push_back(entity);
    for (const ActorRef& entity : held)
        entity->OnSceneNotice(*this);
}

} // namespace thv
