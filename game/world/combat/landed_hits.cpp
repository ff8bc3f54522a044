// What an attacker does after its hits landed (facing, element effect, action set or hit script),
// the absorb orbs and the front effect.
#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/effect/billboard_commands.h"
#include "framework/effect/effect.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/scene/maths.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/script/script_hosts.h"
#include "game/world/action/acml.h"
#include "game/world/action/action_position.h"
#include "game/world/characters/character.h"
#include "game/world/combat/absorb_orbs.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

struct OrbResources {
    // Counts AcquireOrbModel calls not yet matched by ReleaseOrbModel; the model is dropped when
    // this returns to 0.
    int users = 0;
    bren::ref_object<bren::CModel> model;
};

OrbResources& Orbs()
{
    static OrbResources resources;
    return resources;
}

// Turns every orb to the drawing camera, keeping its place.
const bren::ref_object<bren::CTransformHook>& BillboardHook()
{
    // One modifier object is shared by the orbs of every CAbsorbOrbs and is created on first use.
    static const bren::ref_object<bren::CTransformHook> hook(new bren::CBillboardModifier());
    return hook;
}

D3DXVECTOR3 WorldPosition(bren::CTransformNode& node)
{
    D3DXVECTOR3 out;
    node.GetWorldPosition(&out);
    return out;
}

void SetGlobalPointer(bren::CLuaState& state, const char* name, void* pointer)
{
    bren::SetContextGlobal(state.GetState(), name, pointer);
}

// The attacker turns to face the victim's body centre (level, not tilting).
void FaceVictim(CCharacter& attacker, CCharacter& victim)
{
    D3DXVECTOR3 centre;
    victim.GetSecondSphereCentre(centre);
    attacker.TurnToTarget(centre);
}

void RunHitScript(CCharacter& attacker, CHit& hit, const bren::CScriptChunk& script)
{
    // A fresh state per hit keeps globals set by one script from reaching the next.
    bren::CScriptState state;
    SetGlobalPointer(state, "g_hit", &hit);
    SetGlobalPointer(state, "g_map", attacker.GetScene());
    SetGlobalPointer(state, "g_owner", &attacker);
    state.PushNumber(static_cast<double>(attacker.GetId()));
    // lua_setfield pops the number pushed just above, so these two calls must stay together and in
    // this order.
    lua_setfield(state.GetState(), LUA_GLOBALSINDEX, "g_ownerid");
    OpenHostLibraries(state, ScriptHost::HitReaction);
    attacker.SetScriptGlobals(state);
    bren::CScriptChunk chunk = script;
    state.Run(chunk);
}

} // namespace

std::uint32_t ElementHitEffect(std::uint32_t element)
{
    // The whole value is compared, not single bits. 0x500 (0x100 and 0x400 together) has its own
    // effect, while a combination without a case, such as 0x300, gets 1344, as does 0.
    switch (element) {
    case 0x100: return 349;
    case 0x200: return 770;
    case 0x400: return 356;
    case 0x800: return 359;
    case 0x1000: return 362;
    case 0x2000: return 365;
    case 0x500: return 1333;
    case 0xa00: return 354;
    case 0x600: return 1337;
    case 0x900: return 1341;
    default: return 1344;
    }
}

void CDamageHandler::ProcessLandedHits()
{
    // Taken out first: whatever a record throws, the frame's landed hits are gone. The emptied
    // vector comes back afterwards to keep its room for the next frame.
    std::vector<LandedHit> landed;
    // Hits that land while the loop runs are appended to landed_, not to the vector being walked,
    // so they wait for the next call and cannot invalidate the iteration.
    landed.swap(landed_);
    struct GiveBack {
        std::vector<LandedHit>& from;
        std::vector<LandedHit>& to;
        ~GiveBack()
        {
            from.clear();
            // Runs on normal exit and on a throw alike. If new hits arrived meanwhile, landed_ is
            // kept as it is and the old buffer is given up.
            if (to.empty())
                to.swap(from);
        }
    } giveBack{landed, landed_};
    CCharacter* attacker = owner_;
    for (const LandedHit& record : landed) {
        if (record.hit.empty())
            continue;
        CHit& hit = *record.hit;
        const CAttackDefinition& def = *hit.definition;
        const std::uint32_t flags = def.GetFlags();
        auto* victim = dynamic_cast<CCharacter*>(record.victim.get());

        // Turns only when flags 0x4 and 0x8000000 are both set or both clear: 0x8000004 turns the
        // attacker, 0x4 alone does not.
        if (victim && victim->GetDamageHandler().AcceptsFacing() && ((flags & 0x4) != 0) == ((flags & 0x8000000) != 0))
            FaceVictim(*attacker, *victim);

        if (flags & 0x20000000) {
            // Mended: an attacker without node 1 shows no element effect instead of throwing.
            bren::TransformNodeRef node;
            try {
                node = attacker->GetAttachNode(1);
            } catch (const bren::Common::CException&) {
            }
            if (!node.empty())
                attacker->AddScaledEffect(ElementHitEffect(hit.element), node, 0, D3DXVECTOR3(0, 0, 0),
                                          attacker->GetDirection(), 1.0f, attacker);
        }

        // An action takes precedence: the script runs only when the definition has no action. If
        // the victim is not a character, the attacker itself supplies the position and the subject
        // of the action.
        if (!def.action.empty()) {
            CWorldObject* subject = victim ? static_cast<CWorldObject*>(victim) : attacker;
            D3DXVECTOR3 centre;
            subject->GetSecondSphereCentre(centre);
            ActionVariablesRef variables(new CActionVariables());
            (*variables)["_victim"].SetString(MakePositionValue(centre, subject->GetNode()->GetWorldMatrix()));
            def.action->Apply(attacker, variables, subject->GetWorldSelf());
        } else if (!def.script.IsEmpty()) {
            RunHitScript(*attacker, hit, def.script);
        }
    }
}

// ---- absorb orbs

void AcquireOrbModel()
{
    OrbResources& orbs = Orbs();
    // The count rises before anything can fail, so a failed load is not retried by later users;
    // the next attempt comes after the count has dropped to 0.
    if (orbs.users++ > 0)
        return;
    if (!bren::CD3D8::GetInstance().IsInitialized())
        return;
    try {
        bren::ref_object<bren::CModel> model(new bren::CModel());
        model->Create("dark0012.msh", std::string(), true, D3DPOOL_MANAGED);
        model->SetMaterialCode(4000, -1);
        model->Scale(D3DXVECTOR3(0.1f, 0.1f, 0.1f));
        // Stored only after every step has succeeded. A throw above leaves the shared model empty,
        // and GetOrbModel then answers null.
        orbs.model = model;
    } catch (const bren::Common::CException& e) {
        bren::WriteLog(std::string("combat: no absorb orb model: ") + e.what());
    }
}

void ReleaseOrbModel()
{
    OrbResources& orbs = Orbs();
    // The check for a positive count keeps a surplus release from driving it below 0, which would
    // make a later acquire skip or mistime the load.
    if (orbs.users > 0 && --orbs.users == 0)
        orbs.model.release();
}

const bren::CModel* GetOrbModel() { return Orbs().model.empty() ? nullptr : Orbs().model.get(); }

CAbsorbOrbs::CAbsorbOrbs(CCharacter& target, const D3DXVECTOR3& start)
    : target_(target.GetCharacterSelf()), start_(start)
{
}

CAbsorbOrbs::~CAbsorbOrbs() = default;

bool CAbsorbOrbs::IsAlive()
{
    // Update caps the speed at 0.95, just above this limit, so the growing speed also ends the
    // effect when some orbs have not arrived. Before OnPosted fills the list the answer is false
    // as well.
    if (speed_ >= 0.94f || target_.empty())
        return false;
    return !orbs_.empty();
}

void CAbsorbOrbs::OnPosted(CScene& scene)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (int i = 0; i < kOrbCount; ++i) {
        bren::TransformNodeRef node = bren::CreateTransformNode("ptc", identity);
        // Without a model the node still flies and still triggers its arrival effect.
        if (const bren::CModel* model = GetOrbModel())
            node->AttachModel(*model);
        D3DXVECTOR3 offset;
        bren::RandomUnitVector(&offset, &bren::GetRandom());
        // The offset has length 1, so the orbs start scattered over a sphere of radius 1 around
        // the start point.
        node->SetPosition(start_ + offset);
        node->SetHook(BillboardHook());
        scene.GetRoot()->AddChild(node);
        orbs_.push_back(node);
    }
}

void CAbsorbOrbs::Update(CScene& scene)
{
    // Raised before the move, so this step already uses the new value: 0.5 becomes 0.6, and an orb
    // 10 units away covers 6 of them.
    speed_ = std::min(speed_ * 1.2f, 0.95f);
    if (target_.empty())
        return;
    bren::TransformNodeRef anchor = target_->GetAttachNode(7);
    if (anchor.empty())
        throw bren::Common::CNullPointerException("null");
    const D3DXVECTOR3 target = WorldPosition(*anchor);
    for (auto it = orbs_.begin(); it != orbs_.end();) {
        bren::CTransformNode& orb = **it;
        const D3DXVECTOR3 at = WorldPosition(orb);
        const D3DXVECTOR3 d = target - at;
        // Compares the squared distance: an orb counts as arrived within about 0.22 units of the
        // anchor.
        if (D3DXVec3LengthSq(&d) >= 0.05f) {
            orb.SetPosition(at + d * speed_);
            ++it;
        } else {
            scene.AddEffect(kArrivalEffect, at, D3DXVECTOR3(0, 0, 1), 1.0f);
            orb.Detach();
            // erase returns the following element, so the iterator is not advanced here. The node
            // is detached first, because dropping it from the list does not take it out of the
            // scene graph.
            it = orbs_.erase(it);
        }
    }
}

void CAbsorbOrbs::OnRemoved(CScene&)
{
    // Only orbs still in flight are left in the list; arrived ones were detached in Update.
    for (bren::TransformNodeRef& orb : orbs_)
        orb->Detach();
}

// ---- front effect

void PlayFrontEffect(CCharacter& character, const D3DXVECTOR3& direction, std::int32_t sound, std::uint32_t effect)
{
    const float r = character.GetSecondSphereRadius();
    D3DXVECTOR3 centre;
    character.GetSecondSphereCentre(centre);
    // With a unit direction the effect sits on the surface of the body sphere, sized to its
    // diameter: radius 0.6 puts it 0.6 ahead at size 1.2. Without a scene only the sound plays.
    if (CScene* scene = character.GetScene())
        scene->AddEffect(effect, {}, centre + direction * r, direction, 2.0f * r, nullptr);
    PlaySe(sound);
}

} // namespace thv
