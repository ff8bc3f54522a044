/*
 * Narrows lists of candidate characters, one condition per node. A condition node reads its
 * parameter once in the constructor; later calls sort it by GetStep into a gate on the observer, a
 * test of one candidate or a pass over the whole list, and send it to Opens, KeepsOne or the
 * second switch of FilterList. The same templates serve reference lists and pointer lists, so both
 * forms keep the same candidates in the same order. The perception node works the other way round
 * and appends the first character it senses.
 */
#include "game/world/ai/scheme_node.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/scene/maths.h"
#include "game/data/enumerations.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

constexpr float kDegree = 0.0174533f;
constexpr float kTwoPi = 6.28318548f;

// The two overloads let the templates below treat reference entries and plain pointers alike.
bool IsGone(const CharacterEntry& candidate) { return candidate.empty(); }
bool IsGone(const CCharacter* candidate) { return candidate == nullptr; }

// Keeps only the candidate with the greatest (top) or smallest value; the earlier wins ties.
template <class List, class Value>
void KeepExtreme(List& candidates, bool greatest, Value value)
{
    auto best = candidates.end();
    // decltype does not evaluate its operand, so front() is not called here even when the list is
    // empty.
    decltype(value(*candidates.front())) bestValue{};
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
        if (IsGone(*it))
            continue;
        const auto v = value(**it);
        // The end() check admits the first live candidate whatever its value; without it negative
        // values could never beat the zero that bestValue starts with when the greatest is sought.
        if (best == candidates.end() || (greatest ? v > bestValue : v < bestValue)) {
            best = it;
            bestValue = v;
        }
    }
    if (best == candidates.end()) {
        candidates.clear();
        return;
    }
    // Copied out before the clear, because best points into the list and is invalid afterwards.
    typename List::value_type kept = *best;
    candidates.clear();
    candidates.push_back(kept);
}

// Keeps the candidates that pass, in their order.
template <class List, class Keep>
void KeepIf(List& candidates, Keep keep)
{
    // Compacts in place: kept is the next slot to write and never runs ahead of i. With pass,
    // fail, pass the third candidate moves to slot 1 and the erase cuts the list to two.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (IsGone(candidates[i]) || !keep(*candidates[i]))
            continue;
        if (kept != i)
            candidates[kept] = std::move(candidates[i]);
        ++kept;
    }
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end());
}

// The bound a distance condition kept below compares against (its whole metres squared).
float SquaredBound(std::int32_t number)
{
    // Multiplying as unsigned lets a square that is too large wrap instead of being undefined
    // signed overflow. The sign drops out: -5 and 5 both give 25.
    return static_cast<float>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(number) * static_cast<std::uint32_t>(number)));
}

// 0 .. 2 pi from the facing, counted the way the relation sectors are.
float RelationAngle(CCharacter& observer, CCharacter& candidate)
{
    const D3DXVECTOR3 facing = GetForward(observer);
    const D3DXVECTOR3 offset = GetGroundPoint(candidate) - GetGroundPoint(observer);
    D3DXVECTOR3 d;
    D3DXVec3Normalize(&d, &offset);
    const float angle = bren::Vec3Angle(&d, &facing, false);
    // Under the rounding mode (the arena) a target dead ahead can come back as a full turn
    // rounded past 2 pi, which no sector holds: that is straight ahead.
    return angle >= kTwoPi ? angle - kTwoPi : angle;
}

} // namespace

bool CSchemeNode::Test(CCharacter&, CCharacter&) { return true; }

bool CSchemeNode::Keeps(CCharacter&, CCharacter&) { return true; }

bool CSchemeNode::Opens(CCharacter&) { return true; }

const AiConditionSpec& CSchemeNode::GetRecord() const
{
    static const AiConditionSpec none;
    return none;
}

std::string CSchemeNode::GetLabel(const CAiml*) const { return std::string(); }

std::string CSchemeNode::GetTargetLabel() const { return std::string(); }

bren::XmlNodeRef CSchemeNode::ToXml() const { return bren::XmlNodeRef(); }

void CSchemeNode::FilterPointers(CCharacter& character, CandidatePointers& candidates)
{
    // Null pointers are dropped here. The result is rebuilt from whatever Filter leaves, so a
    // candidate that a node appends comes back as a pointer too.
    CandidateList entries;
    entries.reserve(candidates.size());
    for (CCharacter* c : candidates)
        if (c)
            entries.push_back(c->GetCharacterSelf());
    Filter(character, entries);
    candidates.clear();
    for (const CharacterEntry& entry : entries)
        if (!entry.empty())
            candidates.push_back(entry.get());
}

CConditionNode::CConditionNode(const AiConditionSpec& record) : record_(record)
{
    const std::uint32_t op = record.op;
    // With OP_AND the whole parameter is read as the flag, which otherwise stays 1. A COND_HITTED
    // record with a second token overwrites it below.
    if (op & OP_AND)
        flag_ = bren::ParseBoolString(record.param) ? 1 : 0;
    const std::vector<std::string> tokens = SplitConditionParam(record.param);
    switch (record.type) {
    case COND_DISTANCE:
        // The top and worst forms compare candidates with each other and need no number, so
        // number_ stays 0 unless a comparison is asked for.
        if (op & (OP_LESS | OP_GREATER))
            bren::ParseInt(record.param.c_str(), number_);
        break;
    case COND_STATUS:
        ParseStatusParam(record.param, op, statKey_, number_);
        break;
    case COND_ABNSTATE:
        stateMask_ = AilmentMaskFromText(record.param);
        break;
    case COND_RATE:
        // Without OP_AND the number stays 0, and Opens then turns every list away.
        if (op & OP_AND)
            bren::ParseInt(record.param.c_str(), number_);
        break;
    case COND_HITTED:
        if (!tokens.empty())
            actionName_ = tokens[0];
        if (tokens.size() >= 2)
            flag_ = bren::ParseBoolString(tokens[1]) ? 1 : 0;
        break;
    case COND_RELATION: {
        float start = 0.0f;
        float end = 360.0f;
        int a = 0;
        int b = 0;
        const std::string& p = record.param;
        // Sectors are given in degrees, and a start above the end means that the sector runs
        // through straight ahead: 295 to 65 covers 130 degrees around the facing, 110 to 250
        // covers 140 degrees behind.
        if (op & OP_ON) {
            start = 295.0f;
            end = 65.0f;
        } else if (op & OP_OFF) {
            start = 110.0f;
            end = 250.0f;
        } else if (p.size() == 1) {
            // Four quarters that share their borders, which count as inside, so a candidate
            // exactly on a border passes both neighbours. Another single character keeps the full
            // circle.
            switch (p[0]) {
            case 'f': start = 315.0f; end = 45.0f; break;
            case 'l': start = 45.0f; end = 135.0f; break;
            case 'b': start = 135.0f; end = 225.0f; break;
            case 'r': start = 225.0f; end = 315.0f; break;
            default: break;
            }
        } else if (std::sscanf(p.c_str(), "%d,%d", &a, &b) == 2) {
            start = static_cast<float>(a);
            end = static_cast<float>(b);
        }
        sectorStart_ = start * kDegree;
        sectorEnd_ = end * kDegree;
        break;
    }
    default:
        break;
    }
    // KeepsOne reads the sector for relation records alone; here the getters simply report a full
    // circle.
    if (record.type != COND_RELATION)
        sectorEnd_ = 360.0f * kDegree;
}

void CConditionNode::Filter(CCharacter& observer, CandidateList& candidates) { FilterList(observer, candidates); }

void CConditionNode::FilterPointers(CCharacter& observer, CandidatePointers& candidates)
{
    FilterList(observer, candidates);
}

template <class List>
void CConditionNode::FilterList(CCharacter& observer, List& candidates)
{
    // Leaving before the gate matters for COND_RATE: an empty list must not use up a random draw.
    if (candidates.empty())
        return;
    const std::uint32_t op = record_.op;
    switch (GetStep()) {
    case Step::Gate:
        if (!Opens(observer))
            candidates.clear();
        return;
    case Step::Each: {
        // Read once for the whole list. KeepsOne uses the position for distance records alone, so
        // other types pass a zero vector.
        const D3DXVECTOR3 from = record_.type == COND_DISTANCE ? GetAiPosition(observer) : D3DXVECTOR3(0, 0, 0);
        KeepIf(candidates, [&](CCharacter& c) { return KeepsOne(observer, c, from); });
        return;
    }
    case Step::Whole:
        break;
    }
    switch (record_.type) {
    case COND_DISTANCE: {
        const D3DXVECTOR3 from = GetAiPosition(observer);
        // Squared distances sort the same way as distances. If a record carries both flags, OP_TOP
        // decides.
        KeepExtreme(candidates, (op & OP_TOP) != 0, [&](CCharacter& c) { return GetAiDistanceSq(from, c); });
        return;
    }
    case COND_STATUS: {
        const std::uint32_t key = statKey_;
        KeepExtreme(candidates, (op & OP_TOP) != 0, [&](CCharacter& c) {
            CParamSlot& slot = c.GetParamBlock().GetSlot(key);
            // OP_TOTAL ranks by the full amount, base plus total; otherwise the current value
            // counts.
            return (op & OP_TOTAL) ? slot.base + slot.GetTotal() : slot.current;
        });
        return;
    }
    case COND_HITTED: {
        const std::int32_t key = observer.GetBrain().GetActionKey(actionName_);
        const std::uint8_t taken = flag_ ? 1 : 0;
        KeepIf(candidates, [&](CCharacter& c) { return observer.GetDamageHandler().HasHitTarget(key, c, taken); });
        return;
    }
    default:
        return;
    }
}

// Must agree with where a type is handled: Whole in the second switch of FilterList, Each in
// KeepsOne, Gate in Opens. Their default branches let candidates through, so a type sorted into
// the wrong step stops filtering without any error.
CSchemeNode::Step CConditionNode::GetStep() const
{
    switch (record_.type) {
    case COND_DISTANCE:
    case COND_STATUS:
        return (record_.op & (OP_TOP | OP_WORST)) ? Step::Whole : Step::Each;
    // The brain's action key is asked once per list.
    case COND_HITTED:
        return Step::Whole;
    case COND_RATE:
    case COND_SELFINVIN:
    case COND_STEPED:
        return Step::Gate;
    default:
        return Step::Each;
    }
}

// Answers as the Each pass of FilterList does, but reads the observer's position on each call.
// Gate and COND_HITTED records fall to the default of KeepsOne and answer true.
bool CConditionNode::Keeps(CCharacter& observer, CCharacter& candidate)
{
    const D3DXVECTOR3 from = record_.type == COND_DISTANCE ? GetAiPosition(observer) : D3DXVECTOR3(0, 0, 0);
    return KeepsOne(observer, candidate, from);
}

bool CConditionNode::KeepsOne(CCharacter& observer, CCharacter& c, const D3DXVECTOR3& from) const
{
    const std::uint32_t op = record_.op;
    switch (record_.type) {
    case COND_DISTANCE: {
        // The bound itself passes either way: with 5, a squared distance of 25 satisfies both
        // comparisons. A record without OP_LESS compares as greater, so with number 0 it turns
        // nobody away.
        const float bound = SquaredBound(number_);
        return (op & OP_LESS) ? GetAiDistanceSq(from, c) <= bound : GetAiDistanceSq(from, c) >= bound;
    }
    case COND_STATUS: {
        const std::uint32_t key = statKey_;
        // The on and off forms compare the candidate's attribute with the key instead of reading a
        // slot: on keeps those that match, off keeps the rest.
        if (op & (OP_ON | OP_OFF))
            return (c.GetAttributeKey() == key) == ((op & OP_ON) != 0);
        const bool less = (op & OP_LESS) != 0;
        if (op & OP_RANK) {
            const std::int32_t v = c.GetStatRank(key);
            return less ? v <= number_ : v >= number_;
        }
        CParamSlot& slot = c.GetParamBlock().GetSlot(key);
        if (op & OP_RATE) {
            const std::int32_t full = slot.base + slot.GetTotal();
            // The share is in percent: 30 of 120 gives 25, which passes a bound of 25 in both
            // directions. A full amount of zero or less counts as 0 percent and avoids the
            // division.
            const float v = full > 0 ? 100.0f * static_cast<float>(slot.current) / static_cast<float>(full) : 0.0f;
            const float n = static_cast<float>(number_);
            return less ? v <= n : v >= n;
        }
        // Slot 2 is judged by its current value, the other slots by their full amount.
        const std::int32_t v = key == 0x2 ? slot.current : slot.base + slot.GetTotal();
        return less ? v <= number_ : v >= number_;
    }
    case COND_ABNSTATE:
        // One shared bit is enough to count as afflicted. A mask of 0 matches nothing, so the on
        // form then keeps nobody and the off form everybody.
        return ((c.GetDamageHandler().GetAbnormalKind() & stateMask_) != 0) == ((op & OP_ON) != 0);
    case COND_TARGETED: {
        const AiTargetRef& target = c.GetBrain().GetCurrentTarget();
        // The empty check must come before the dereference. A candidate without a target counts as
        // not aiming at the observer, so it passes when the flag is 0.
        const bool aimsAtObserver = !target.empty() && target->GetCharacter().get() == &observer;
        return aimsAtObserver == (flag_ != 0);
    }
    case COND_ATTACKER:
        return observer.GetDamageHandler().WasHitBy(c);
    case COND_INVINSIBLE:
        return c.GetDamageHandler().IsInvincible() == ((op & OP_ON) != 0);
    case COND_RELATION: {
        const float start = sectorStart_;
        const float end = sectorEnd_;
        const float a = RelationAngle(observer, c);
        // A start that is not below the end wraps past straight ahead. For 315 to 45 degrees, 350
        // passes the first half, 10 the second, and 180 neither.
        if (start < end)
            return start <= a && a <= end;
        return (start <= a && a <= kTwoPi) || (0.0f <= a && a <= end);
    }
    default:
        return true;
    }
}

bool CConditionNode::Opens(CCharacter& observer)
{
    switch (record_.type) {
    case COND_RATE: {
        // The draw lies in 0 to 99, so 30 opens on 30 of the 100 values and 100 opens each time.
        // It is taken before number_ is checked, so the random sequence advances whatever the
        // number is. The check also stops a negative number from turning into a huge unsigned one.
        const std::uint32_t draw = bren::GetRandom().Next() % 100u;
        return number_ > 0 && draw < static_cast<std::uint32_t>(number_);
    }
    case COND_SELFINVIN:
        return observer.GetDamageHandler().IsInvincible() == ((record_.op & OP_ON) != 0);
    case COND_STEPED:
        return (observer.GetBrain().GetEventFlags() & 1u) != 0;
    default:
        return true;
    }
}

float CConditionNode::GetCandidateRange() const
{
    const std::uint32_t op = record_.op;
    // Only a "less" distance record has an outer limit. It comes from the same SquaredBound that
    // KeepsOne uses, so leaving out candidates beyond it in advance cannot change the result.
    if (record_.type != COND_DISTANCE || (op & (OP_TOP | OP_WORST)) || !(op & OP_LESS))
        return -1.0f;
    return SquaredBound(number_);
}

std::string CConditionNode::GetLabel(const CAiml* context) const
{
    return DescribeCondition(record_.type, record_.op, record_.param, context);
}

std::string CConditionNode::GetTargetLabel() const { return DescribeConditionTarget(record_.target); }

bren::XmlNodeRef CConditionNode::ToXml() const { return WriteCondition(record_); }

// Test takes the candidate first and the observer second, the reverse of Filter and Keeps. Both
// are CCharacter references, so swapped arguments would still compile.
bool CMotionNode::Test(CCharacter& candidate, CCharacter&) { return candidate.GetCurrentMotionName() == motion_; }

void CMotionNode::Filter(CCharacter& character, CandidateList& candidates)
{
    KeepIf(candidates, [&](CCharacter& c) { return Test(c, character); });
}

void CMotionNode::FilterPointers(CCharacter& character, CandidatePointers& candidates)
{
    KeepIf(candidates, [&](CCharacter& c) { return Test(c, character); });
}

void CReachableNode::Filter(CCharacter& character, CandidateList& candidates)
{
    CScene* scene = character.GetScene();
    // Without a scene there is no route to ask for, and the candidates stay as they are; Keeps
    // answers true in the same case.
    if (!scene)
        return;
    KeepIf(candidates, [&](CCharacter& c) { return Reaches(*scene, character, c); });
}

void CReachableNode::FilterPointers(CCharacter& character, CandidatePointers& candidates)
{
    CScene* scene = character.GetScene();
    if (!scene)
        return;
    KeepIf(candidates, [&](CCharacter& c) { return Reaches(*scene, character, c); });
}

bool CReachableNode::Keeps(CCharacter& character, CCharacter& candidate)
{
    CScene* scene = character.GetScene();
    return !scene || Reaches(*scene, character, candidate);
}

bool CReachableNode::Reaches(CScene& scene, CCharacter& character, CCharacter& candidate)
{
    return scene.HasRouteBetween(GetAiPosition(character), character.GetRouteLevel(), GetAiPosition(candidate),
                                 candidate.GetRouteLevel());
}

bool CPerceptionNode::Test(CCharacter& candidate, CCharacter& perceiver)
{
    // The senses' ranges first: they turn away most of a crowd for a few multiplications.
    CAiBrain& brain = perceiver.GetBrain();
    const D3DXVECTOR3 from = GetAiPosition(perceiver);
    const D3DXVECTOR3 to = GetAiPosition(candidate);
    const D3DXVECTOR3 offset = to - from;
    const float d2 = D3DXVec3LengthSq(&offset);
    bool sensed = false;
    // The near sense replaces the touch check and works in all directions. Without it, a node that
    // is not alert still senses contact: radii of 0.5 and 0.5 give a reach of 1.2. An alert node
    // without it relies on sight.
    if (mode_ & 0x40u) {
        const float near = brain.GetNearSense();
        sensed = d2 < near * near;
    } else if (!alert_) {
        const float touch = 1.2f * (GetScaledRadius(candidate) + GetScaledRadius(perceiver));
        sensed = d2 < touch * touch;
    }
    if (!sensed && (mode_ & 0x20u)) {
        const float range = brain.GetSightRange();
        if (d2 < range * range) {
            D3DXVECTOR3 direction;
            D3DXVec3Normalize(&direction, &offset);
            const D3DXVECTOR3 forward = GetForward(perceiver);
            // A larger cosine means a smaller angle: with a limit of 0.5 and a unit facing, a
            // candidate less than 60 degrees off the facing is seen.
            sensed = brain.GetSightCos() < D3DXVec3Dot(&direction, &forward);
        }
    }
    if (!sensed)
        return false;
    // An alert node looks for a character of its own side that is already alert, the other kind
    // for a foe.
    if (alert_) {
        if (candidate.GetSide() != perceiver.GetSide() || !candidate.GetBrain().IsAlert())
            return false;
    } else if (!IsHostileTarget(candidate, perceiver)) {
        return false;
    }
    CScene* scene = perceiver.GetScene();
    // The line test runs last, for candidates that passed everything else. It takes the start and
    // the offset, not the end point.
    return !scene || !scene->IsLineBlocked(from, offset);
}

void CPerceptionNode::Filter(CCharacter& character, CandidateList& candidates)
{
    CScene* scene = character.GetScene();
    if (!scene)
        return;
    // Scene order decides, not distance: the search ends at the first character sensed, even if a
    // nearer one follows. Entries already in the list are left alone.
    for (CCharacter* c : scene->CharacterView()) {
        if (Test(*c, character)) {
            candidates.push_back(c->GetCharacterSelf());
            return;
        }
    }
}

SchemeNodeRef MakeConditionNode(const AiConditionSpec& record) { return SchemeNodeRef(new CConditionNode(record)); }
SchemeNodeRef MakeMessageNode(const std::string& text) { return SchemeNodeRef(new CMessageNode(text)); }
SchemeNodeRef MakeMotionNode(const std::string& motion) { return SchemeNodeRef(new CMotionNode(motion)); }
SchemeNodeRef MakeReachableNode() { return SchemeNodeRef(new CReachableNode()); }
SchemeNodeRef MakePerceptionNode(std::uint32_t senseMode, bool alert)
{
    return SchemeNodeRef(new CPerceptionNode(senseMode, alert));
}

bool IsHostileTarget(CCharacter& candidate, CCharacter& perceiver)
{
    if (candidate.GetSide() == perceiver.GetSide())
        return false;
    // A calm character is no foe to a partner, and to others only if their kind flags include
    // KIND_SEARCHES_CALM.
    if (candidate.GetBrain().IsCalm()) {
        if (perceiver.GetBrain().IsPartner())
            return false;
        if (!(perceiver.GetKindFlags() & KIND_SEARCHES_CALM))
            return false;
    }
    if (GetCurrentHp(candidate) < 1)
        return false;
    // Extra state 102 takes a character out of consideration, except a boss, which stays a foe in
    // that state.
    if (!(candidate.GetKindFlags() & KIND_BOSS) && candidate.HasExtraState(102))
        return false;
    return true;
}

} // namespace thv
