/*
 * Carries out the action nodes that work on the world or on the performer's own state. Some act
 * once in Start; most others act in Step and then spend the field their IsAlive reads, so a step
 * that has done its work also ends the node. The trap is the long-lived one: its first Step makes
 * a hit, and later steps watch that hit until it touches something or runs out. Nodes that need a
 * point resolve it through the placement with the performer as reference. Demise and invincibility
 * do not finish the job themselves but queue a further action on the performer's list.
 */
#include "game/script/act_nodes_world.h"

#include <algorithm>
#include <cmath>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/data/enumerations.h"
#include "game/script/act_nodes.h"
#include "game/script/script_chunk_cache.h"
#include "game/script/script_hosts.h"
#include "game/world/action/action_position.h"
#include "game/world/characters/npc_fighter.h"
#include "game/world/characters/partner.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/treasure.h"

namespace thv {

namespace {

// A hit definition whose first byte is this leaves the hit's placement to its creator.
constexpr std::uint8_t kHitPlacedByCreator = 0xFD;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr std::int32_t kRaiseEffect = 290;
constexpr std::int32_t kNegotiateEffect = 580;
// Damage-handler flag words: the first blocks "demise"; the second allows it and negotiation.
constexpr std::uint32_t kDemiseBlocked = 0x400;
// Tested in the handler's effectMask, whereas kDemiseBlocked is tested in its behaviour flags;
// demise needs this bit set and the blocking one clear.
constexpr std::uint32_t kDemiseAllowed = 0x80;
constexpr std::uint32_t kNegotiable = 0x80000000u;

// Only the x scale is read, so a model scaled unevenly is treated as if x held for every axis. A
// character without a visual counts as 1, which leaves the caller's own scale unchanged.
float ModelScale(CCharacter& character)
{
    const VisualRef& visual = character.GetVisual();
    return visual.empty() ? 1.0f : visual->GetScale().x;
}

// A hit of the performer's table; placed by the placement when its definition leaves that to the
// creator.
HitRef MakePlacedHit(CCharacter& performer, const std::string& name, std::uint8_t set, CActionPosition& placement,
                     CPositionContext* node)
{
    // An unknown name or set gives an empty reference, and StartHit may give one too, so callers
    // that keep the hit must test it.
    const CAttackHitRecord* record = FindNamedHit(performer, name, set);
    if (!record)
        return {};
    HitRef made = performer.StartHit(*record);
    if (!made.empty() && static_cast<std::uint8_t>(record->originNode) == kHitPlacedByCreator)
        made->SetTransform(placement.ResolveMatrix(performer, node));
    return made;
}

// Only a character that carries a mob core may be finished (an enemy whose drops list its core).
bool CanFinish(CCharacter& performer) { return performer.GetDamageHandler().HasMobCoreDrop(); }

// The performer's drop for a negotiator of the given level; enemies roll it (restricted entries
// included) and, when an item comes of it, may not be negotiated with again. Others give nothing.
std::int32_t Negotiate(CCharacter& performer, std::int32_t targetLevel, float value)
{
    // The second entry starts at 0 and is what comes back, so 0 means that no item was obtained;
    // the caller relies on that.
    std::int32_t result[2] = {-1, 0};
    performer.GetDamageHandler().StealItem(result, targetLevel, value, true);
    return result[1];
}

// From its first step the owner dies: its hit points go and it leaves play through its end
// operation (the death script, an enemy's drop for its killer).
class CDieAction : public CAction {
public:
    CDieAction() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CDieAction(); }
    bool IsAlive() const override { return !done_; }
    void Step(CCharacter* owner, const CActionPosition*) override
    {
        // Set before the owner is deactivated, so IsAlive is already false when the end operation
        // runs and the death is carried out once.
        done_ = true;
        owner->GetParamBlock().GetSlot(kStatHp).current = 0;
        owner->Deactivate();
    }

private:
    bool done_ = false;
};

// lua_setfield pops the pushed value, so the Lua stack is as deep afterwards as before and calls
// can follow each other freely.
void SetNumberGlobal(lua_State* L, const char* name, float value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

} // namespace

void PlaceTeleportPortal(CCharacter& performer, const D3DXVECTOR3& point)
{
    if (auto* player = dynamic_cast<CPlayerChar*>(&performer))
        player->PlaceTeleportGate(point);
}

// An empty result is an ordinary answer here: CActSummon then stops without placing anything.
bren::ref_object<CCharacter> MakeSummon(CCharacter& performer, const std::vector<std::string>& specs)
{
    if (auto* player = dynamic_cast<CPlayerChar*>(&performer))
        return player->CreateDecoy(specs);
    if (auto* partner = dynamic_cast<CPartner*>(&performer))
        return partner->CreateDecoy(specs);
    return {};
}

// Both casts give null on failure, so a character of another kind, a fighter without a leader and
// a leader that is no character all end in the same null.
CCharacter* GetLinkedCharacter(CCharacter& character)
{
    auto* fighter = dynamic_cast<CNpcFighter*>(&character);
    return fighter ? dynamic_cast<CCharacter*>(fighter->GetLeader().get()) : nullptr;
}

// With y at 10 and a radius of 1.5 the result has y 8.5; x and z stay as they are. CActEtcMove and
// CActSummon measure their directions from this point.
D3DXVECTOR3 GetBasePosition(CCharacter& character)
{
    D3DXVECTOR3 p = character.GetPosition();
    p.y -= character.GetRadius();
    return p;
}

// ---- portal and warp

void CActTp::Step(CCharacter* owner, const CActionPosition* position)
{
    PlaceTeleportPortal(*owner, PlacementOf(position).Resolve(*owner, this));
    // Spent even when the performer is not the player's character and no portal was placed, so the
    // node never lingers.
    pending = 0;
}

void CActWarp::Step(CCharacter* owner, const CActionPosition* position)
{
    const D3DXVECTOR3 point = PlacementOf(position).Resolve(*owner, this);
    // AddMove takes a displacement, not a destination: from (1, 0, 0) to a placement at (4, 0, 2)
    // it is given (3, 0, 2).
    owner->AddMove(point - owner->GetPosition());
    pending = 0;
}

// ---- trap

CActTrap::CActTrap(bool fireOnContact_, std::int32_t idleEffect_, std::int32_t endEffect_, std::int32_t fireEffect_,
                   std::string hitName_, std::uint8_t hitSet_, std::uint8_t fireHitSet_, std::int32_t group_,
                   std::int32_t groupLimit_, float scale_)
    : CAction(kNoActionKind), fireOnContact(fireOnContact_), idleEffect(idleEffect_), endEffect(endEffect_),
      fireEffect(fireEffect_), hitName(std::move(hitName_)), hitSet(hitSet_), fireHitSet(fireHitSet_), group(group_),
      groupLimit(groupLimit_), scale(scale_)
{
}

// Leaves hit, idle and self empty on purpose. A clone sharing them would finish the hit and effect
// of another trap, or appear in its group entry.
CActTrap::CActTrap(const CActTrap& other)
    : CAction(other), fireOnContact(other.fireOnContact), idleEffect(other.idleEffect), endEffect(other.endEffect),
      fireEffect(other.fireEffect), hitName(other.hitName), hitSet(other.hitSet), fireHitSet(other.fireHitSet),
      group(other.group), groupLimit(other.groupLimit), scale(other.scale)
{
}

// Only registers the trap with its group; the hit and idle effect wait for the first Step, which
// has a placement. Group -1 means no group and therefore no limit.
void CActTrap::Start(CCharacter* owner)
{
    if (group == -1)
        return;
    self = ActionRef(this, false);
    // The limit is raised to at least 1 before the cast, since a negative value would turn into a
    // huge unsigned one and lift the limit altogether.
    owner->GetActionList().AddTagged(self, group, static_cast<std::uint32_t>(std::max(groupLimit, 1)));
}

// Finishes the hit but leaves the node alive. The next Step sees the finished hit and goes through
// Finish, so a cancelled trap still plays its end effect.
void CActTrap::Cancel(CCharacter*)
{
    if (!hit.empty())
        hit->Finish();
}

// The idle effect is still held here when the trap ended without Finish, as on entering a new
// scene, which only sets idleEffect to -1. After Finish it is already empty and nothing is
// finished twice.
void CActTrap::End(CCharacter*)
{
    if (!idle.empty()) {
        idle->Finish();
        idle.release();
    }
    self.release();
}

void CActTrap::Step(CCharacter* owner, const CActionPosition* position)
{
    // An empty hit marks the first step. The idle effect is made before the hit, so a failed hit
    // still has to pass through Finish to take that effect away again.
    if (hit.empty()) {
        CActionPosition& placement = PlacementOf(position);
        const float s = scale * ModelScale(*owner);
        idle = owner->AddScaledEffect(static_cast<std::uint32_t>(idleEffect), {}, 0,
                                      placement.Resolve(*owner, this), owner->GetDirection(), s, owner);
        hit = MakePlacedHit(*owner, hitName, hitSet, placement, this);
        if (hit.empty()) {
            // A hit that cannot be made (an unknown name, a performer without hits) ends the
            // trap as if it had run out.
            bren::WriteLog(bren::FormatString("Failed Trap:%s %u", hitName.c_str(), static_cast<unsigned>(hitSet)));
            Finish(*owner, position, false);
            return;
        }
    }
    // Contact is looked at before expiry: a hit that has victims and has also run out counts as
    // fired, not as expired. Without fireOnContact the victims are ignored and only the end of the
    // hit matters.
    const bool fired = fireOnContact && !hit->victims.empty();
    if (!fired && !hit->IsFinished())
        return;
    Finish(*owner, position, fired);
}

void CActTrap::Finish(CCharacter& owner, const CActionPosition* position, bool fired)
{
    if (!hit.empty()) {
        hit->Finish();
        hit.release();
    }
    // The performer's direction is the fallback. While the idle effect has a node, its forward
    // axis (third matrix row) is used instead, so the closing effects face as the idle one did
    // even if the performer has turned. It must be read before the effect is released below.
    D3DXVECTOR3 forward = owner.GetDirection();
    if (!idle.empty()) {
        if (!idle->node.empty()) {
            const D3DXMATRIX& m = idle->node->GetWorldMatrix();
            forward = D3DXVECTOR3(m._31, m._32, m._33);
        }
        idle->Finish();
        idle.release();
    }
    CActionPosition& placement = PlacementOf(position);
    const D3DXVECTOR3 at = placement.Resolve(owner, this);
    const float s = scale * ModelScale(owner);
    if (endEffect != 0)
        owner.AddScaledEffect(static_cast<std::uint32_t>(endEffect), {}, 0, at, forward, s, &owner);
    if (fired) {
        if (fireEffect != 0)
            owner.AddScaledEffect(static_cast<std::uint32_t>(fireEffect), {}, 0, at, forward, s, &owner);
        // The fire hit is not kept in the node: the trap ends now and the new hit runs on by
        // itself. The value 255 stands for no fire hit.
        if (fireHitSet != kNoFireHit)
            MakePlacedHit(owner, hitName, fireHitSet, placement, this);
    }
    // Makes IsAlive false. All the ways in which a trap ends meet in this one value.
    idleEffect = -1;
}

// ---- map items

void CActExtraMapItem::Step(CCharacter* owner, const CActionPosition* position)
{
    const float r = radius;
    // Spent before the checks, so the node ends after this step even when there is no scene or no
    // item is near.
    radius = -1.0f;
    CScene* scene = owner->GetScene();
    if (!scene || r < 0.0f)
        return;
    const D3DXVECTOR3 at = PlacementOf(position).Resolve(*owner, this);
    // Compared with squared distances to save the root. The reach is half a unit more than the
    // radius: for radius 2 the limit is 6.25, so an item 2.4 away (5.76) is taken and one exactly
    // 2.5 away is not.
    const float reach = (r + 0.5f) * (r + 0.5f);
    std::vector<ActorRef> near;
    for (const auto& [id, item] : scene->GetTreasures()) {
        const D3DXVECTOR3 d = item->GetPosition() - at;
        if (d.x * d.x + d.y * d.y + d.z * d.z < reach)
            near.push_back(item);
    }
    // An operation may change the scene's items; the ones found stay alive meanwhile.
    for (const ActorRef& item : near)
        if (auto* mapItem = dynamic_cast<CMapItem*>(item.get()))
            mapItem->Transform(operation, owner);
}

// ---- token

void CActHoldToken::Start(CCharacter* owner) { token = owner->GetDamageHandler().TakeInvincibility(); }

// ---- etc

void CActEtcMove::Step(CCharacter* owner, const CActionPosition*)
{
    const std::uint8_t push = owner->GetPushWeight();
    // Leaves pending set, so the push is tried again on the next step.
    if (push == 0 || push == 255)
        return;
    D3DXVECTOR3 d = GetBasePosition(*owner) - GetPosition();
    // The height is dropped after normalizing, so a steep offset pushes less: (3, 4, 0) becomes
    // (0.6, 0.8, 0), then (0.6, 0, 0), and a power of 10 adds 6 along x. The fallback direction is
    // used when there is no offset to normalize.
    if (std::sqrt(D3DXVec3Length(&d)) > kEpsilon) {
        D3DXVec3Normalize(&d, &d);
        d.y = 0.0f;
    } else {
        d = -owner->GetDirection();
    }
    if (const bren::ref_object<CMotionPhysics>& physics = owner->GetPhysics(); !physics.empty())
        physics->SetVelocity(physics->GetVelocity() + power * d);
    pending = 0;
}

void CActEtcRaise::Start(CCharacter* owner)
{
    CParamSlot& hp = owner->GetParamBlock().GetSlot(kStatHp);
    // A performer with any hit points left is not touched, and neither effect nor sound plays.
    if (hp.current >= 1)
        return;
    const std::int32_t max = hp.GetEffective();
    // A maximum of 1234 gives 123. A maximum of 5 would give 0 and is raised to 1, as the
    // performer would otherwise stay fallen. The clamp comes last, so a maximum of 0 still gives
    // 0.
    hp.current = std::clamp(std::max(max / 10, 1), 0, std::max(max, 0));
    StartCharacterEffect(*owner, kRaiseEffect, 1.0f, false);
    PlaySe(kSeRaise);
}

// The token is held by a separate action with a life of one frame, because this node acts only in
// Start and has nothing of its own to give back later.
void CActEtcInvin::Start(CCharacter* owner) { owner->GetActionList().Add(ActionRef(new CActHoldToken(1))); }

void CActEtcDemise::Start(CCharacter* owner)
{
    CDamageHandler& h = owner->GetDamageHandler();
    if ((flags & kNeedsFinish) && !CanFinish(*owner))
        return;
    if ((h.GetBehaviorFlags() & kDemiseBlocked) || !(h.effectMask & kDemiseAllowed))
        return;
    // The flags and the attacker are set before the death action is queued, so they are in place
    // when its step deactivates the performer.
    h.effectMask |= flags;
    h.SetAttacker(GetTarget());
    owner->GetActionList().Add(ActionRef(new CDieAction()));
}

void CActEtcNegotiation::Start(CCharacter* owner)
{
    auto* target = dynamic_cast<CCharacter*>(GetTarget().get());
    // A missing target, a target that is no character and a performer whose effectMask lacks the
    // bit all end the node quietly.
    if (!target || !(owner->GetDamageHandler().effectMask & kNegotiable))
        return;
    const std::int32_t item = Negotiate(*owner, GetEffectiveLevel(*target), value);
    if (item == 0)
        return;
    // The negotiator's reaction: the player's handler drops the item with its "_negotiate" notice.
    target->GetDamageHandler().ReceiveStolen(*owner, static_cast<std::uint32_t>(item), 1);
    StartCharacterEffectAlt(*owner, kNegotiateEffect, 1.0f, false);
    PlaySe(kSeNegotiate);
}

// ---- script call

void CActCallLua::Step(CCharacter* owner, const CActionPosition* position)
{
    // Emptying the script makes IsAlive false, so the node runs once whatever happens below. The
    // text moves to a local because the cache lookup and the error check still need it.
    const std::string text = std::exchange(script, std::string());
    CScene* scene = owner->GetScene();
    if (!scene)
        return;
    CCharacter* runner = owner;
    // Falls back to the performer when it has no leader. Only the script's globals come from the
    // runner; the placement is still resolved for the performer.
    if (useLinked)
        if (CCharacter* linked = GetLinkedCharacter(*owner))
            runner = linked;
    CActionPosition& placement = PlacementOf(position);
    const D3DXVECTOR3 at = placement.Resolve(*owner, this);
    const D3DXMATRIX m = placement.ResolveMatrix(*owner, this);
    D3DXVECTOR3 forward(m._31, m._32, m._33);
    D3DXVec3Normalize(&forward, &forward);

    bren::ref_object<bren::CScriptChunk> code = chunk;
    if (code.empty()) {
        code = CScriptChunkCache::Instance().Get(text);
        // A script file that is missing is the definition's fault, not the frame's: logged once
        // per run and nothing runs. Errors thrown by the script's own bindings still pass out.
        try {
            // A chunk that already has bytecode is not compiled again, so nodes sharing it pay for
            // compilation once. A compile result other than 0 skips the run.
            if (!code->GetBytecode() && code->Compile() != 0)
                return;
        } catch (const bren::Common::CException& error) {
            if (std::string(error.what()).find("NotFound:" + text) == std::string::npos)
                throw;
            bren::WriteLog("NotFound:" + text);
            return;
        }
    }
    bren::CScriptState state;
    OpenHostLibraries(state, ScriptHost::ActionLua);
    runner->SetScriptGlobals(state);
    SetLightGlobal(state, "g_map", scene);
    lua_State* L = state.GetState();
    // Set after the runner's globals, so these names hold the placement's values when the script
    // starts.
    SetNumberGlobal(L, "px", at.x);
    SetNumberGlobal(L, "py", at.y);
    SetNumberGlobal(L, "pz", at.z);
    SetNumberGlobal(L, "dx", forward.x);
    SetNumberGlobal(L, "dy", forward.y);
    SetNumberGlobal(L, "dz", forward.z);
    // A yielded script is never resumed: the state goes with this step.
    state.Run(*code);
}

// ---- summon

void CActSummon::Step(CCharacter* owner, const CActionPosition* position)
{
    // Taking the specs ends the node even if no character comes of it. They must be set on entry,
    // since they are dereferenced below; IsAlive is false once they are gone.
    const Specs held = std::exchange(specs, Specs());
    CScene* scene = owner->GetScene();
    if (!scene)
        return;
    const bren::ref_object<CCharacter> summoned = MakeSummon(*owner, *held);
    if (summoned.empty())
        return;
    const D3DXVECTOR3 p = PlacementOf(position).Resolve(*owner, this);
    const D3DXVECTOR3 base = GetBasePosition(*owner);
    D3DXVECTOR3 d(p.x - base.x, 0.0f, p.z - base.z);
    // The limit is on the squared length, so it applies below roughly 0.03 units. So short an
    // offset gives no usable direction, and the performer's own is taken instead.
    if (D3DXVec3LengthSq(&d) < 0.001f)
        d = owner->GetDirection();
    D3DXVec3Normalize(&d, &d);
    summoned->Place(p, d);
    summoned->SetLeader(owner->GetWorldSelf());
    // The roster entry holds the summoned character; the scene shares that handle (a second
    // handle made from the bare pointer would delete it twice).
    if (!summoned->GetScene())
        scene->AddEntity(summoned);
}

// ---- hit points

void CActDistributeHp::Step(CCharacter* owner, const CActionPosition*)
{
    // The rate is spent first, so the node ends even with nobody to share with.
    const float r = std::exchange(rate, -1.0f);
    CScene* scene = owner->GetScene();
    if (!scene)
        return;
    std::vector<CCharacter*> receivers;
    for (const auto& [id, entity] : scene->GetEntities()) {
        auto* mate = dynamic_cast<CCharacter*>(entity.get());
        // The performer is left out and fallen mates are skipped, so sharing revives nobody.
        if (mate && mate != owner && mate->GetSide() == owner->GetSide() &&
            mate->GetParamBlock().GetSlot(kStatHp).current > 0)
            receivers.push_back(mate);
    }
    if (receivers.empty())
        return;
    CParamSlot& own = owner->GetParamBlock().GetSlot(kStatHp);
    const auto give = static_cast<std::int32_t>(static_cast<float>(own.current) * r);
    // Whole division: 1000 hit points at rate 0.5 give 500, and three mates get 166 each. The
    // performer still pays the full 500. If the share comes to 0, as with 3 points for 4 mates,
    // nothing changes for anyone.
    const std::int32_t share = give / static_cast<std::int32_t>(receivers.size());
    if (give <= 0 || share <= 0)
        return;
    for (CCharacter* mate : receivers) {
        CParamSlot& hp = mate->GetParamBlock().GetSlot(kStatHp);
        // Capped at the mate's maximum; what exceeds it is neither passed to another mate nor
        // returned to the performer.
        hp.current = std::clamp(hp.current + share, 0, std::max(0, hp.GetEffective()));
    }
    own.current = std::clamp(own.current - give, 0, std::max(0, own.GetEffective()));
}

// ---- motion and quake

void CActAnimation::Start(CCharacter* owner) { owner->GetDamageHandler().SetMotion(motion, frame); }

void CActShake::Step(CCharacter* owner, const CActionPosition* position)
{
    // The old strength goes into the quake, while the -1 left behind makes IsAlive false, so one
    // node starts at most one quake.
    const std::int32_t s = std::exchange(strength, -1);
    CScene* scene = owner->GetScene();
    if (!scene)
        return;
    const D3DXVECTOR3 at = PlacementOf(position).Resolve(*owner, this);
    scene->AddSceneObject(DeferredCommandRef(new CQuake(s, duration, radius, at)));
}

} // namespace thv
