/*
 * Decides for a computer-steered humanoid whether a request of its running motion is taken.
 * Behaviour tracks call the Try commands and the table callbacks; each one checks the brain, the
 * extra states, the damage handler or the map, then either answers 0 or starts a motion. The
 * partner-mode flag of the damage handler splits the attack decisions: with it, queued keys and
 * landed hits count, without it a random roll on an AI variable. The callback table and the step
 * camera are shared by all fighters, and the table must be filled before a callback can be found
 * by name.
 */
#include "game/world/characters/npc_fighter.h"

#include <cfloat>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "framework/scene/transform_node.h"
#include "framework/script/script_state.h"
#include "game/data/enumerations.h"
#include "game/item/item_tables.h"
#include "game/world/ai/ai_target.h"
#include "game/world/ai/ai_character.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/characters/player_char.h"
#include "game/world/characters/player_combat.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/combat/extra_state.h"
#include "game/world/combat/hit.h"
#include "game/world/map/scene.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/hmml.h"
#include "game/world/visual/viml.h"

namespace thv {

namespace {

// The motions under whose names "CursorDown" is carried out.
const char* const kCursorDownPrefixes[] = {"guard", "rc", "GA", "ft", "SA", "CS", "knf", "swd", "axe", "rod", "set"};

// The search may start at index 0 at the latest, so a match further inside the text does not
// count: "guard" and "guard_x" match "guard", "xguard" does not.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Returned by reference because DoStep fills the handle and ReleaseStepCamera empties it. A step
// after the release makes a new node.
bren::TransformNodeRef& StepCamera()
{
    static bren::TransformNodeRef camera;
    return camera;
}

// Equipment-part codes of a model description.
constexpr std::uint8_t kWeaponPart = 80;
constexpr std::uint8_t kRingPart = 90;

} // namespace

// A rate of 0 still counts as a given rate; just a negative one takes the random branch.
// LoadVisual passes -1, a partner's default ring 0.5.
void TryCreateItem(ItemRef& out, std::uint32_t id, float rate)
{
    try {
        if (rate < 0.0f)
            CreateItem(out, id, bren::GetRandom().Next());
        else
            CreateItemWithRate(out, id, rate);
    } catch (const bren::Common::CException&) {
        // An id whose table has no record leaves the item empty.
        out.release();
    }
}

CNpcFighter::CallbackMap& CNpcFighter::GetMotionCallbacks()
{
    // Built on the first call, so its use does not depend on the order in which static objects are
    // set up.
    static CallbackMap table("cb_npc");
    return table;
}

void CNpcFighter::RegisterMotionCallbacks()
{
    CallbackMap& table = GetMotionCallbacks();
    // Clear, the humanoid's entries, then the fighter's own: Add overwrites an equal name, so this
    // order lets a fighter's callback replace the humanoid's.
    table.Clear();
    RegisterHumanoidMotionCallbacks(table);
    // The battle-map rule of "LandRun" and "MagicFinish" is their own; "Step" tests it itself.
    table.Add("LandRun", &CNpcFighter::OnLandRun, true);
    table.Add("MagicFinish", &CNpcFighter::OnMagicFinish, true);
    // Neither this entry nor StartCounter asks for a battle map.
    table.Add("Counter", &CNpcFighter::OnCounter, false);
    table.Add("CounterB", &CNpcFighter::OnCounterB, false);
    table.Add("Step", &CNpcFighter::OnStep, false);
}

void CNpcFighter::ReleaseStepCamera() { StepCamera().release(); }

// The base takes the id first and the side second, the reverse of this constructor. Both are
// integers, so a swap could compile unnoticed.
CNpcFighter::CNpcFighter(std::int32_t side, std::uint32_t explicitId)
    : CHumanoid(explicitId, side), countdown_(new CCountdown())
{
}

CNpcFighter::~CNpcFighter() = default;

VisualRef CNpcFighter::LoadVisual(const std::string& name)
{
    // This branch returns before the equipment lookup, so weapon_ and ring_ keep what they held.
    if (bren::HasSuffixNoCase(name, ".viml")) {
        CViml definition{VmodRef()};
        definition.Load(name, 0, 0);
        return CreateCharacterVisual(definition, nullptr);
    }
    const CHmml description(name);
    VisualRef visual = description.CreateVisual(VmodRef());
    visual->ApplyDefaultScale();
    auto weapon = description.equip.find(kWeaponPart);
    if (weapon != description.equip.end())
        weapon_ = GetEquipTable().Find(weapon->second);
    auto ring = description.equip.find(kRingPart);
    // -1 draws a random number for the ring. An id without a record empties ring_ but does not
    // stop the visual from being returned.
    if (ring != description.equip.end())
        TryCreateItem(ring_, ring->second, -1.0f);
    return visual;
}

void CNpcFighter::Step()
{
    // The countdown runs even while the fighter is inactive. IsActive is asked after the
    // humanoid's step, so a fighter switched off during that step gets no motion in the same pass.
    countdown_->Tick();
    CHumanoid::Step();
    if (IsActive())
        StepMotion();
}

void CNpcFighter::StepMotion()
{
    // The base runs first, so the track test sees the motion it leaves behind. With tracks
    // present, a call here as well would step the brain a second time.
    CHumanoid::StepMotion();
    // Without tracks no "rethink" came from the motion: the brain steps here.
    if (GetBehaviorTracks().empty())
        ApplyRethink();
}

void CNpcFighter::EnterScene(CScene* scene)
{
    if (scene && scene->GetMapType() == 0)
        ClearExtraStates(*this);
    CHumanoid::EnterScene(scene);
    // A link to something that is not a character counts as no leader, and the fighter's own
    // ground point becomes the follow target.
    CCharacter* leader = leader_.empty() ? nullptr : dynamic_cast<CCharacter*>(leader_.get());
    GetBrain().SetFollowTarget(leader ? MakeCharacterTarget(leader->GetCharacterSelf())
                                      : MakePointTarget(GetGroundPoint(*this), scene));
    SetVisual(GetVisual());
}

void CNpcFighter::PlaySound(std::uint32_t number)
{
    // Both ends are silent: 999 and 1200 still reach the humanoid.
    if (number >= 1000 && number <= 1199)
        return;
    CHumanoid::PlaySound(number);
}

std::string CNpcFighter::GetWeaponMotionName(std::int32_t buttonA)
{
    // A fighter without a weapon record takes its motion name from the unarmed kind.
    return WeaponMotionName(weapon_ ? weapon_->GetEquipType() : kUnarmedWeaponKind, buttonA != 0);
}

std::string CNpcFighter::GetFirstComboMotion(const std::string& keys, bool)
{
    // The first letter alone decides: "AB" and an empty text give the A motion, "BA" the B motion.
    // Any letter other than A counts as B.
    return GetWeaponMotionName(keys.empty() || keys.front() == 'A' ? 1 : 0);
}

void CNpcFighter::SetScriptGlobals(bren::CScriptState& state)
{
    CHumanoid::SetScriptGlobals(state);
    // The push puts the name on the Lua stack and lua_setfield pops it again, so the stack ends as
    // it began.
    state.PushString(GetName().c_str());
    lua_setfield(state.GetState(), LUA_GLOBALSINDEX, "g_partnername");
}

CFighterDamageHandler* CNpcFighter::GetFighterHandler()
{
    return dynamic_cast<CFighterDamageHandler*>(&GetDamageHandler());
}

void CNpcFighter::AdjustHit(CHit& hit)
{
    // AllowAttack and AllowKeyToggle pass this same motion index to HasHitInMotion.
    if (GetDamageHandler().GetBehaviorFlags() & kFighterPartnerMode)
        hit.tag = GetMotionIndex();
}

void CNpcFighter::LookAtAttacker(std::uint8_t mode)
{
    if (!StartsWith(GetCurrentMotionName(), "dodge") || mode != 1)
        return;
    // The last hit's attacker: the killer is known only once a hit was lethal.
    const HitRef& last = GetDamageHandler().GetLastHit();
    if (last.empty() || last->attacker.empty())
        return;
    TurnTo(*this, last->attacker->GetPosition());
}

void CNpcFighter::SetVisualAF(std::uint8_t style)
{
    // Without the flag the command is dropped. CPartner::MakeDamageHandler strips it, so a
    // partner's request ends here.
    if (GetDamageHandler().GetBehaviorFlags() & kFighterVisualAf)
        CHumanoid::SetVisualAF(style);
}

void CNpcFighter::SkillSignalOn()
{
    if (!IsOnBattleMap())
        return;
    std::uint32_t ring = 0;
    std::uint32_t area = 0;
    ChooseNpcCursorEffects(GetSide(), ring, area);
    // A reference to the held slot, so the assignment below replaces the cursor held before.
    // Without a scene the new cursor is held but not entered.
    bren::ref_object<CCursorActor>& held = *GetHeldObject();
    held = CreateAiSkillCursor(this, GetActionDefinitionState().GetDefinition(), ring, area, true, 0);
    if (!held.empty() && GetScene())
        held->EnterScene(GetScene());
}

bren::ref_object<CHit> CNpcFighter::StartHit(const CAttackHitRecord& record)
{
    bren::ref_object<CHit> hit = CHumanoid::StartHit(record);
    // The humanoid may answer an empty handle. Without a weapon record the element gets a null
    // region.
    if (!hit.empty())
        ApplyHitElement(*this, *hit, weapon_ ? weapon_->region : nullptr, 0, ring_);
    return hit;
}

std::int32_t CNpcFighter::InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                               CMotionCondition* condition)
{
    // One lookup is enough for the humanoid's callbacks too, since registration put them into this
    // table.
    return InvokeFromTable(GetMotionCallbacks(), *this, flags, entry, condition);
}

std::int32_t CNpcFighter::CursorDown(std::uint8_t flags, const CNameListKeyValue& key)
{
    const std::string motion = GetCurrentMotionName();
    for (const char* prefix : kCursorDownPrefixes)
        if (StartsWith(motion, prefix))
            return GotoListedMotion(key, flags, *this);
    return 0;
}

std::int32_t CNpcFighter::TryAttack(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t buttons,
                                    std::uint8_t charge, std::uint8_t air)
{
    // Both buttons together (3) are refused, and so are air attacks below.
    if (buttons != 1 && buttons != 2)
        return 0;
    if (air || GetBrain().IsBusy())
        return 0;
    // Each state blocks one button: kExtraDnAction A, kExtraDnMagic B.
    if ((buttons == 1 && HasExtraState(kExtraDnAction)) || (buttons == 2 && HasExtraState(kExtraDnMagic)))
        return 0;
    if (charge) {
        const WorldObjectEntry target = GetBrainTarget();
        if (GetPhysics()->GetVelocity().y < kStillVelocity && !target.empty()) {
            D3DXVECTOR3 feet;
            const D3DXVECTOR3 d = GetNextFeet() - target->GetNextFeet(feet);
            // Squared distance against 0.5 squared. With vertical velocity below the limit, an
            // offset of (0.3, 0, 0.3) gives 0.18 and refuses the charge; (0.4, 0, 0.4) gives 0.32
            // and goes on.
            if (d.x * d.x + d.y * d.y + d.z * d.z < 0.25f)
                return 0;
        }
    }
    // Asked last because it can take a key from the brain's queue or draw a random number; a
    // refusal above must cost neither.
    if (!AllowAttack(buttons, 0, charge))
        return 0;
    return GotoListedMotion(key, flags, *this);
}

std::int32_t CNpcFighter::TryKeyToggle(std::uint8_t flags, const CNameListKeyValue& key, std::uint8_t bit,
                                       std::uint16_t mask)
{
    if (GetBrain().IsBusy())
        return 0;
    // With no flag the list is followed without a toggle test. With one, just the A mask (0x10)
    // can pass.
    if (!flags)
        return GotoListedMotion(key, 0, *this);
    if (mask != 0x10 || !AllowKeyToggle(bit, mask))
        return 0;
    return GotoListedMotion(key, flags, *this);
}

std::int32_t CNpcFighter::TryLiberation(std::uint8_t flags, float threshold, const std::string& motion)
{
    // A ramp equal to the threshold is not enough. The negated comparison also refuses a value
    // that is not a number.
    if (!flags || !IsOnBattleMap() || !(GetActionList().GetRamp() > threshold))
        return 0;
    SetMotion(motion, 0);
    return kMotionChanged;
}

bool CNpcFighter::AllowAttack(std::uint8_t buttons, std::int32_t, std::uint8_t)
{
    if (!(GetDamageHandler().GetBehaviorFlags() & kFighterPartnerMode))
        return RollMobVariable(buttons == 1 ? "_v_mobA" : "_v_mobB");
    CAiBrain& brain = GetBrain();
    // A queued key must match the button before it is taken: with 'A' at the back, button 2 is
    // refused and the queue stays. An empty queue leaves the decision to the hit test alone.
    if (!brain.GetInputKeys().empty()) {
        const bool a = brain.GetInputKeys().back() == 'A';
        if (a != (buttons == 1))
            return false;
        brain.PopInputKey();
    }
    CFighterDamageHandler* handler = GetFighterHandler();
    return handler && handler->HasHitInMotion(GetMotionIndex());
}

bool CNpcFighter::AllowKeyToggle(std::uint8_t, std::uint16_t)
{
    if (GetCurrentMotionName() == "guard")
        return true;
    if (GetDamageHandler().GetBehaviorFlags() & kFighterPartnerMode) {
        CFighterDamageHandler* handler = GetFighterHandler();
        return handler && handler->HasHitInMotion(GetMotionIndex());
    }
    // The A variable serves here because TryKeyToggle lets no other button's mask through.
    return RollMobVariable("_v_mobA");
}

bool CNpcFighter::RollMobVariable(const std::string& name)
{
    const bren::CTypedValue& value = GetBrain().GetVariable(name);
    std::int32_t n = 2;
    // The type is tested before the data is read as an int.
    if (value.GetType() == bren::TYPE_INT)
        n = *static_cast<const std::int32_t*>(value.GetData());
    if (n <= 0)
        return false;
    if (n == 1)
        return true;
    // With n = 4 a draw of 8 passes and 9 does not. The returns above keep zero out of the modulo
    // and spare a draw when the answer is certain.
    return bren::GetRandom().Next() % static_cast<std::uint32_t>(n) == 0;
}

void CNpcFighter::DoStep(std::uint16_t code)
{
    GetBrain().SetEventFlags(GetBrain().GetEventFlags() | 1);
    bren::TransformNodeRef& camera = StepCamera();
    if (!camera) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        camera = bren::CreateTransformNode("cam_npc", identity);
    }
    // The node may still hold another fighter's matrix, so it is set before each dodge. The low
    // four bits of the code are read against it.
    camera->SetMatrix(GetNode()->GetWorldMatrix());
    StartDirectionalDodge(code & 0xF, camera.get(), *this, kFighterStepLookLimit);
}

// ---- callbacks

std::int32_t CNpcFighter::OnLandRun(std::uint8_t flag)
{
    if (!flag || !IsOnBattleMap())
        return 0;
    SetMotion("land", 0);
    return kMotionChanged;
}

std::int32_t CNpcFighter::OnMagicFinish(std::uint8_t flag)
{
    if (!flag || !IsOnBattleMap())
        return 0;
    // The player character's finish routine runs with this fighter and its ring, and its answer is
    // passed on.
    return CPlayerChar::StartFinishAction(*this, ring_);
}

std::int32_t CNpcFighter::StartCounter(std::uint8_t flag, const char* motion)
{
    // The frame must match exactly: with the default of 10, frames 9 and 11 answer 0. TryCounter
    // stands last, so it is asked on that guard frame alone.
    if (!flag || GetCurrentMotionName() != "guard" || GetMotionFrame() != GetCounterFrame() || !TryCounter())
        return 0;
    bren::WriteLog("combat: " + GetName() + " counters from its guard");
    GetVisual()->SetAnimationByName(motion, 0);
    CAiBrain& brain = GetBrain();
    // The animation was set directly on the visual, so the brain's current action is moved to the
    // counter here; otherwise it would still name the earlier one.
    brain.SetCurrentActionKey(brain.GetActionKey("act_gc"));
    return kMotionChanged;
}

// The motion starts with "GA", so CursorDown is honoured while it plays.
std::int32_t CNpcFighter::OnCounter(std::uint8_t flag) { return StartCounter(flag, "GA0_0"); }

std::int32_t CNpcFighter::OnCounterB(std::uint8_t flag) { return StartCounter(flag, "GA1_0"); }

std::int32_t CNpcFighter::OnStep(std::uint8_t flag)
{
    if (!flag || !IsOnBattleMap() || GetParamBlock().GetSlot(kStatHp).current <= 0 || (GetBrain().GetEventFlags() & 2))
        return 0;
    const std::uint16_t code = TryStep();
    // Just the low four bits carry a direction: 0x13 steps with 3, 0x10 does not step.
    if ((code & 0xF) == 0)
        return 0;
    const std::string motion = GetCurrentMotionName();
    const std::int32_t frame = GetMotionFrame();
    bool due = false;
    if (StartsWith(motion, "rc"))
        due = frame == GetStepFrame();
    else if (StartsWith(motion, "ft"))
        due = frame == GetStepFrame() && !GetDamageHandler().HasNoHitTargets();
    else if (motion == "guard")
        due = frame == GetGuardStepFrame();
    if (!due)
        return 0;
    DoStep(code);
    return kMotionChanged;
}

} // namespace thv
