/*
 * Runs an action built from a definition on a character, in one of two ways. Without a target
 * filter the node starts and steps its own sequence; with one it looks for characters in an area
 * each step and adds clones of its child to their action lists. A set-up script fills the sequence
 * during construction. Clones have their own sequence and counters but share the child, which must
 * therefore stay unchanged once built. Sub-actions start in the first step after the delay, not in
 * Start.
 */
#include "game/world/action/act_node.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/script/script_state.h"
#include "game/script/act_library.h"
#include "game/script/script_hosts.h"
#include "game/world/action/acml.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

constexpr std::int32_t kNoLevelLimit = 2147483647;
constexpr std::int32_t kRejectedEffect = 2215;

// A signal holds when the first byte of its value is not 0 (a bool's value, an integer's low
// byte, a text's first character).
bool IsSignalSet(const bren::CTypedValue* value)
{
    if (!value || value->GetType() == bren::TYPE_NIL)
        return false;
    // A string's data is a std::string object, so its characters are reached through it. The text
    // "0" counts as set, while an integer of 256 does not, because its low byte is 0.
    if (value->GetType() == bren::TYPE_STRING) {
        const auto* text = static_cast<const std::string*>(value->GetData());
        return !text->empty() && (*text)[0] != 0;
    }
    return *static_cast<const std::uint8_t*>(value->GetData()) != 0;
}

} // namespace

ActTargetFilter ActTargetFilterFromText(const std::string& text)
{
    if (text == "self")
        return ActTargetFilter::Self;
    if (text == "partner")
        return ActTargetFilter::Partner;
    if (text == "enemy")
        return ActTargetFilter::Enemy;
    if (text == "all")
        return ActTargetFilter::All;
    return ActTargetFilter::None;
}

bool PassesTargetFilter(ActTargetFilter filter, const CCharacter& owner, const CCharacter& candidate)
{
    switch (filter) {
    case ActTargetFilter::Self:
        return candidate.GetId() == owner.GetId();
    case ActTargetFilter::Partner:
        return candidate.GetSide() == owner.GetSide();
    case ActTargetFilter::Enemy:
        return candidate.GetSide() != owner.GetSide();
    case ActTargetFilter::All:
        return true;
    case ActTargetFilter::None:
        break;
    }
    return false;
}

// With odds 0.8, source level 10 and target level 13 the gap is 3 and the chance 0.8 * (1 - 0.3) =
// 0.56. A target at or below the source's level leaves the odds as they are.
float ActNodeChance(float odds, std::int32_t sourceLevel, std::int32_t targetLevel)
{
    const std::int32_t above = (targetLevel & 0xFF) - (sourceLevel & 0xFF);
    if (above <= 0)
        return odds;
    return odds * (1.0f - 0.1f * static_cast<float>(std::min(above, 10)));
}

CActNodeBase::~CActNodeBase() = default;

bool CActNodeBase::KeepsOnDamage(CCharacter*) { return !dependency_; }

CActNode::CActNode(const CActionDef& definition, bool runSetupScript, const luaL_Reg* extraActs)
    : CActNodeBase(definition.id, definition.dependency), delay_(definition.delay),
      position_(definition.anchor, definition.positionText, definition.projectToLand), signal_(definition.signal),
      odds_(definition.odds), levelLimit_(definition.levelLimit), typeFlags_(definition.typeFlags),
      filter_(ActTargetFilterFromText(definition.target)), areaSquared_(definition.area * definition.area),
      cycle_(definition.cycle), time_(definition.time), icons_(definition.icons)
{
    outsideText_ = definition.outsideText;
    // The child has to exist before the script runs, because Append walks down through child_. The
    // child's own script has run by then, so its acts come before those of the outer script.
    if (filter_ != ActTargetFilter::None)
        child_.reset(new CActNode(*definition.nested, runSetupScript, extraActs));
    if (runSetupScript && !definition.script.IsEmpty())
        RunSetupScript(definition, extraActs);
}

// The base copy carries over the kind but neither source nor variables, so the user of a clone has
// to supply them. Delay and time are copied as they stand, so a node already stepped passes on
// only what is left.
CActNode::CActNode(const CActNode& other)
    : CActNodeBase(other), delay_(other.delay_), position_(other.position_), signal_(other.signal_),
      child_(other.child_), odds_(other.odds_), levelLimit_(other.levelLimit_), typeFlags_(other.typeFlags_),
      filter_(other.filter_), areaSquared_(other.areaSquared_), cycle_(other.cycle_), time_(other.time_),
      icons_(other.icons_)
{
    for (const ActionRef& action : other.sequence_)
        sequence_.push_back(ActionRef(action->Clone()));
}

CActNode::~CActNode() = default;

void CActNode::RunSetupScript(const CActionDef& definition, const luaL_Reg* extraActs)
{
    bren::CScriptState state;
    OpenHostLibraries(state, ScriptHost::ActionTask);
    AddActBindings(state, extraActs);
    bren::SetContextGlobal(state.GetState(), "g_act", this);
    bren::CScriptChunk script = definition.script;
    // A yield counts as success; other failures are logged and construction goes on.
    const int status = state.Run(script);
    // The sequence keeps what the script appended before it failed.
    if (status != 0 && status != LUA_YIELD) {
        std::string text = bren::FormatString("Failed Setup:%s(%u)", definition.source.c_str(), definition.line);
        if (!script.GetCompileError().empty())
            text += " " + script.GetCompileError();
        bren::WriteLog(text);
    }
}

void CActNode::Append(CActNode* node, const ActionRef& action)
{
    // Area nodes are passed over until a plain one is reached, so an area node's own sequence
    // stays empty and the loops over it do nothing.
    while (node->filter_ != ActTargetFilter::None)
        node = node->child_.operator->();
    node->sequence_.push_back(action);
}

CAction* CActNode::Clone() const { return new CActNode(*this); }

const IconNamesRef& CActNode::GetIcons() const { return icons_; }

std::int32_t CActNode::GetId() const
{
    // The id is that of the first live sub-action that has one, so it can change as sub-actions
    // finish. An area node answers 0.
    for (const ActionRef& action : sequence_)
        if (action->IsAlive() && action->GetId() != 0)
            return action->GetId();
    return 0;
}

bool CActNode::IsAlive() const
{
    if (delay_ > 0)
        return true;
    if (filter_ == ActTargetFilter::None)
        return !sequence_.empty();
    return time_ > 0;
}

void CActNode::Cancel(CCharacter* owner)
{
    const std::list<ActionRef> sequence = sequence_;
    for (const ActionRef& action : sequence)
        action->Cancel(owner);
    // Cleared here, so an End after a Cancel, as in CActionList::CancelById, finds nothing left:
    // sub-actions are cancelled, not ended as well.
    sequence_.clear();
    if (filter_ != ActTargetFilter::None)
        time_ = -1;
}

// StepArea asks this of the clone, so the child's limit, odds and type flags decide, not those of
// the area node.
bool CActNode::AcceptsTarget(CCharacter* target)
{
    if (GetSource().empty())
        return false;
    const std::int32_t a = GetSourceLevel() & 0xFF;
    const std::int32_t b = GetEffectiveLevel(*target);
    // The limit is the least lead the source needs: with limit -3, source level 20 passes target
    // level 23 and refuses 24.
    if (levelLimit_ != kNoLevelLimit && a - b < levelLimit_)
        return false;
    if (odds_ < 0.0f)
        return true;
    float chance = ActNodeChance(odds_, a, b);
    if (typeFlags_ != 0)
        chance = GetSource()->FilterEffectChance(typeFlags_, chance);
    const float r = static_cast<float>(bren::GetRandom().Next()) * (1.0f / 4294967296.0f);
    return r < chance;
}

void CActNode::Start(CCharacter* owner) { position_.Capture(*owner); }

void CActNode::OnEnterScene(CCharacter* owner)
{
    // A sequence still waiting to start has nothing in the old scene to renew: its nodes start
    // once, when the wait ends (renewing them here started a stat lift twice).
    if (!started_)
        return;
    for (auto it = sequence_.begin(); it != sequence_.end();) {
        const ActionRef action = *it;
        action->OnEnterScene(owner);
        if (action->IsAlive()) {
            ++it;
        } else {
            action->End(owner);
            it = sequence_.erase(it);
        }
    }
}

void CActNode::EndSequence(CCharacter* owner)
{
    const std::list<ActionRef> sequence = sequence_;
    for (const ActionRef& action : sequence)
        action->End(owner);
}

void CActNode::End(CCharacter* owner)
{
    if (filter_ == ActTargetFilter::None)
        EndSequence(owner);
    sequence_.clear();
}

void CActNode::OnLeaveScene(CCharacter* owner)
{
    if (filter_ == ActTargetFilter::None)
        return;
    // Cancel sets time_ to -1, so once no delay is left the node reads as dead and the list drops
    // it.
    End(owner);
    Cancel(owner);
}

// This is more than a question: answering false ends the sub-actions on the spot.
bool CActNode::SurvivesKind(std::int32_t kind, CCharacter* owner)
{
    if (kind != GetKind())
        return true;
    // Ended sub-actions leave the sequence, so the node's own End (or its next step) does not
    // end them a second time.
    EndSequence(owner);
    sequence_.clear();
    return false;
}

// Every sub-action gets the hit, even after one has refused it by answering false. The node's own
// answer runs the other way: true means that one refused and the sequence was ended.
bool CActNode::OnHit(CCharacter* owner, std::int32_t amount, CHit* hit, bool guarded)
{
    if (sequence_.empty())
        return false;
    bool refused = false;
    const std::list<ActionRef> sequence = sequence_;
    for (const ActionRef& action : sequence)
        if (!action->OnHit(owner, amount, hit, guarded))
            refused = true;
    if (!refused)
        return false;
    SurvivesKind(GetKind(), owner);
    return true;
}

void CActNode::Step(CCharacter* owner, const CActionPosition*)
{
    if (delay_ >= 1) {
        --delay_;
        return;
    }
    if (!started_) {
        // The signal is read when the delay is over and not again after the start. An area node
        // that finds it unset returns before StepArea, so its time_ does not run down while it
        // waits.
        if (!signal_.empty()) {
            if (!IsSignalSet(GetVariable(signal_))) {
                // A plain node dies here; an area node keeps asking.
                delay_ = -1;
                sequence_.clear();
                return;
            }
        }
        // Sub-actions get their first step below in this same call; one no longer alive after its
        // Start is ended there instead.
        if (filter_ == ActTargetFilter::None) {
            const std::list<ActionRef> sequence = sequence_;
            for (const ActionRef& action : sequence)
                action->Start(owner);
        }
        started_ = true;
    }
    if (filter_ != ActTargetFilter::None) {
        StepArea(owner);
        return;
    }
    for (auto it = sequence_.begin(); it != sequence_.end();) {
        const ActionRef action = *it;
        if (action->IsAlive()) {
            action->Step(owner, &position_);
            ++it;
        } else {
            action->End(owner);
            it = sequence_.erase(it);
        }
    }
}

void CActNode::StepArea(CCharacter* owner)
{
    const D3DXVECTOR3 centre = position_.Resolve(*owner, this);
    // With cycle 3, a character served now is counted down to 2, 1 and 0 over the next three steps
    // and served again in the third. A cycle of 1 or less serves it every step.
    for (auto it = hits_.begin(); it != hits_.end();) {
        if (it->character.empty() || --it->countdown <= 0)
            it = hits_.erase(it);
        else
            ++it;
    }
    const float threshold = owner->GetVisual()->GetScale().x * areaSquared_;
    const CharacterEntry source = owner->GetCharacterSelf();
    for (CCharacter* candidate : owner->GetSceneCharacters()) {
        if (!PassesTargetFilter(filter_, *owner, *candidate))
            continue;
        const D3DXVECTOR3 d = centre - candidate->GetNextFeet();
        if (!(D3DXVec3LengthSq(&d) < threshold))
            continue;
        const bool served = std::any_of(hits_.begin(), hits_.end(),
                                        [candidate](const HitEntry& h) { return h.character.get() == candidate; });
        if (served)
            continue;
        ActionRef clone(child_->Clone());
        // The source comes first, since AcceptsTarget refuses a clone without one. It is this
        // node's owner, not the node's own source.
        clone->SetSource(source);
        if (clone->AcceptsTarget(candidate)) {
            clone->SetPosition(centre);
            // An earlier clone still running on the candidate has the same kind, so Add ends it
            // first. When the candidate is the owner, whose list is being stepped, the new clone
            // waits in the pending list.
            candidate->GetActionList().Add(clone);
        } else {
            candidate->StartEffectAlt(kRejectedEffect, 1.0f, 0);
        }
        // Refused candidates are entered too, so no new draw is made for them until the cycle is
        // over.
        hits_.push_back({candidate->GetCharacterSelf(), cycle_});
    }
    --time_;
}

void CActNode::SetSource(const CharacterEntry& source)
{
    CAction::SetSource(source);
    for (const ActionRef& action : sequence_)
        action->SetSource(source);
}

void CActNode::SetPosition(const D3DXVECTOR3& position)
{
    CAction::SetPosition(position);
    for (const ActionRef& action : sequence_)
        action->SetPosition(position);
}

void CActNode::Setup(const WorldObjectEntry& target, const ActionVariablesRef& variables,
                     const WorldObjectEntry& victim)
{
    CAction::Setup(target, variables, victim);
    for (const ActionRef& action : sequence_)
        action->Setup(target, variables, victim);
}

} // namespace thv
