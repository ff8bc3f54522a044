#include "game/world/ai/ai_scheme.h"

#include "framework/core/exception.h"
#include <lua.hpp>
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/script/script_state.h"
#include "game/script/script_hosts.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/world/ai/aiml.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

void OpenHostAiLibraries(bren::CLuaState& state) { OpenHostLibraries(state, ScriptHost::AiScheme); }

CAiScheme::LibraryOpener& Opener()
{
    static CAiScheme::LibraryOpener opener = &OpenHostAiLibraries;
    return opener;
}

bool MatchesWho(CCharacter& c, CCharacter& owner, std::uint32_t who, CCharacter* leader)
{
    if (who & TARGET_SELF)
        return c.GetId() == owner.GetId();
    if (who & TARGET_PARTNER)
        return c.GetSide() == owner.GetSide();
    if (who & TARGET_ENEMY)
        return IsHostileTarget(c, owner);
    if (who & TARGET_LEADER)
        return leader && c.GetId() == leader->GetId();
    return true;
}

bool MatchesSize(CCharacter& c, std::uint32_t target)
{
    if (target & TARGET_LARGE)
        return (c.GetKindFlags() & KIND_LARGE) != 0;
    if (target & TARGET_SMALL)
        return (c.GetKindFlags() & KIND_LARGE) == 0;
    return true;
}

} // namespace

void CAiScheme::SetLibraryOpener(LibraryOpener opener) { Opener() = opener ? opener : &OpenHostAiLibraries; }

CAiScheme::CAiScheme(std::int32_t rate) : rate_(rate), reachable_(MakeReachableNode()) {}

CAiScheme::~CAiScheme() = default;

void CAiScheme::SetScript(const std::string& text, bool gameData)
{
    if (gameData)
        script_.SetText(text);
    else
        script_.SetSourceText(text);
}

void CAiScheme::AddDoRow(const std::string& script, std::int32_t rate, bool gameData)
{
    DoRow row{bren::CScriptChunk(), rate};
    if (gameData)
        row.script.SetText(script);
    else
        row.script.SetSourceText(script);
    doRows_.push_back(row);
}

void CAiScheme::AddCommand(const SchemeCommandRef& command)
{
    if (buildList_)
        buildList_->push_back(command);
    else
        commands_.push_back(command);
}

void CAiScheme::RunScript(CAiml& definition, bren::CScriptChunk& script)
{
    bren::CScriptState state;
    Opener()(state);
    bren::SetContextGlobal(state.GetState(), "g_aiml", &definition);
    bren::SetContextGlobal(state.GetState(), "g_scheme", this);
    // A failing script ends its own build; the definition keeps what the others built.
    try {
        state.Run(script);
    } catch (const bren::Common::CException& e) {
        bren::WriteLog(e.Text(), "exception CatchHandler");
    }
}

void CAiScheme::Build(CAiml& definition)
{
    if (!script_.IsEmpty())
        RunScript(definition, script_);
    for (DoRow& row : doRows_) {
        bren::ref_object<SchemeCommandList> list(new SchemeCommandList());
        if (doTable_.empty())
            doTable_.reset(new CDoTable());
        const std::uint32_t weight = row.rate > 0 ? static_cast<std::uint32_t>(row.rate) : 0u;
        if (doTable_->weights.Add(weight))
            doTable_->lists.push_back(list);
        buildList_ = list.get();
        try {
            RunScript(definition, row.script);
        } catch (...) {
            buildList_ = nullptr;
            throw;
        }
        buildList_ = nullptr;
    }
    script_.Clear();
    doRows_.clear();
}

bool CAiScheme::CanStartAll(CAiBrain& brain, const CharacterEntry& target)
{
    if (!doTable_.empty()) {
        // A table without any list would throw on adoption at every think.
        if (!doTable_->lists.empty())
            return true;
        if (!reportedEmptyTable_) {
            reportedEmptyTable_ = true;
            bren::WriteLog("Failed Scheme:dotable", "");
        }
        return false;
    }
    for (const SchemeCommandRef& command : commands_)
        if (!command->CanStart(brain, target))
            return false;
    return true;
}

bool CAiScheme::Evaluate(CAiBrain& brain, CharacterEntry& result, bool stepwise)
{
    CCharacter* owner = brain.GetOwner();
    if (!owner || !owner->GetScene() || conditions_.empty())
        return false;
    CScene& scene = *owner->GetScene();
    const std::uint32_t target = conditions_.front()->GetRecord().target;
    if (brain.IsCalm() && (target & TARGET_ENEMY))
        return false;
    if (!CanStartAll(brain, result))
        return false;
    // On a battle map the pick must pass the reach node. The earliest reachable candidate that can
    // start is the pick, so the route search (most of a think's cost) is asked only until it is
    // found.
    const bool mustReach = scene.GetMapType() == 1 && !(owner->GetKindFlags() & KIND_FIXED);
    CharacterEntry assignedEntry;
    const auto picks = [&](CCharacter* candidate) {
        if (!candidate || (mustReach && !reachable_->Keeps(*owner, *candidate)))
            return false;
        const CharacterEntry entry = candidate == assignedEntry.get() ? assignedEntry : candidate->GetCharacterSelf();
        if (!CanStartAll(brain, entry))
            return false;
        result = entry;
        return true;
    };
    // When every node can be asked one candidate at a time, each candidate of the gathering goes
    // through the nodes and the pick at once, and the walk stops at the pick: the answer, and the
    // random draws of the rate conditions, are those of filtering the whole list node by node.
    CSchemeNode::Step steps[kStepwiseNodes] = {};
    stepwise = stepwise && conditions_.size() <= kStepwiseNodes;
    for (std::size_t k = 0; stepwise && k < conditions_.size(); ++k) {
        steps[k] = conditions_[k]->GetStep();
        stepwise = steps[k] != CSchemeNode::Step::Whole;
    }
    std::uint32_t opened = 0;
    enum class Walk { On, Picked, Closed } walk = Walk::On;
    // Candidates are filtered as plain pointers (nothing in a filter changes the scene); a
    // reference is made only for one that is tried as the pick.
    CandidatePointers candidates;
    // Takes a gathered candidate; false once the stepwise walk has its answer.
    const auto take = [&](CCharacter* c) {
        if (!stepwise) {
            candidates.push_back(c);
            return true;
        }
        for (std::size_t k = 0; k < conditions_.size(); ++k) {
            if (steps[k] == CSchemeNode::Step::Each) {
                if (!conditions_[k]->Keeps(*owner, *c))
                    return true;
            } else if (!(opened & (1u << k))) {
                if (!conditions_[k]->Opens(*owner)) {
                    walk = Walk::Closed;
                    return false;
                }
                opened |= 1u << k;
            }
        }
        if (!picks(c))
            return true;
        walk = Walk::Picked;
        return false;
    };
    CCharacter* best = nullptr;
    const AiTargetRef& assigned = brain.GetAssignedTarget();
    if (target != 0 && !assigned.empty() && !assigned->GetCharacter().empty()) {
        assignedEntry = assigned->GetCharacter();
        take(assignedEntry.get());
    } else {
        CCharacter* leader = nullptr;
        if (target & TARGET_LEADER) {
            WorldObjectEntry link = owner->GetLeader();
            leader = dynamic_cast<CCharacter*>(link.get());
        }
        // A first condition with a range drops everyone past it: they are passed over here for
        // the price of a distance, before the costlier who and size tests.
        const float range = conditions_.front()->GetCandidateRange();
        // One that keeps only the nearest or the farthest keeps the first of the most extreme:
        // found here, and the who and size tests are asked only of one that would take the lead.
        const AiConditionSpec& first = conditions_.front()->GetRecord();
        const bool extreme = dynamic_cast<const CConditionNode*>(conditions_.front().get()) &&
                             first.type == COND_DISTANCE && (first.op & (OP_TOP | OP_WORST)) != 0;
        const bool greatest = (first.op & OP_TOP) != 0;
        float bestValue = 0.0f;
        // Partners are of the owner's side and foes of another: the walk takes only those.
        const std::uint32_t who = target & TARGET_WHO_MASK;
        const bool bySide = !(who & TARGET_SELF) && (who & (TARGET_PARTNER | TARGET_ENEMY));
        const std::vector<CCharacter*>& characters =
            bySide ? scene.SideView(owner->GetSide(), !(who & TARGET_PARTNER)) : scene.CharacterView();
        const D3DXVECTOR3 from = GetAiPosition(*owner);
        const auto passes = [&](CCharacter& c) {
            if (target != 0 && (!MatchesWho(c, *owner, target & TARGET_WHO_MASK, leader) || !MatchesSize(c, target)))
                return false;
            return !((target & TARGET_LEADER) && !leader);
        };
        // A side's cells narrow the walk to the asker's neighbourhood; what they hand back is
        // measured as the whole walk would, and ties go to the earlier in the view as there.
        const CCharacterGrid* grid = bySide && (extreme || range >= 0.0f) && CCharacterGrid::CanAsk(from)
                                         ? scene.SideGrid(owner->GetSide(), !(who & TARGET_PARTNER))
                                         : nullptr;
        if (grid && extreme) {
            std::uint32_t bestIndex = 0;
            const auto offer = [&](std::uint32_t i) {
                CCharacter& c = *characters[i];
                const float value = GetAiDistanceSq(from, c);
                if (best && !(greatest ? value > bestValue : value < bestValue) &&
                    !(value == bestValue && i < bestIndex))
                    return;
                if (!passes(c))
                    return;
                best = &c;
                bestValue = value;
                bestIndex = i;
            };
            const auto kept = [&](float& value) {
                value = bestValue;
                return best != nullptr;
            };
            if (greatest)
                grid->OfferFarthest(from, offer, kept);
            else
                grid->OfferNearest(from, offer, kept);
        } else if (grid) {
            std::vector<std::uint32_t>& near = scene.GridScratch();
            grid->CollectWithin(from, range, near);
            if (!stepwise)
                candidates.reserve(near.size());
            for (std::uint32_t i : near) {
                CCharacter* c = characters[i];
                if (!(GetAiDistanceSq(from, *c) <= range) || !passes(*c))
                    continue;
                if (!take(c))
                    break;
            }
        } else {
            if (!stepwise)
                candidates.reserve(extreme ? 1 : characters.size());
            for (CCharacter* c : characters) {
                if (range >= 0.0f && !(GetAiDistanceSq(from, *c) <= range))
                    continue;
                float value = 0.0f;
                if (extreme) {
                    value = GetAiDistanceSq(from, *c);
                    if (best && !(greatest ? value > bestValue : value < bestValue))
                        continue;
                }
                if (!passes(*c))
                    continue;
                if (extreme) {
                    best = c;
                    bestValue = value;
                    continue;
                }
                if (!take(c))
                    break;
            }
        }
        if (best)
            take(best);
    }
    if (stepwise)
        return walk == Walk::Picked;
    if (candidates.empty())
        return false;
    for (const SchemeNodeRef& node : conditions_) {
        node->FilterPointers(*owner, candidates);
        if (candidates.empty())
            return false;
    }
    for (CCharacter* candidate : candidates)
        if (picks(candidate))
            return true;
    return false;
}

bool CAiScheme::Adopt(CAiBrain& brain, const CharacterEntry& target)
{
    brain.SetCurrentTarget(MakeCharacterTarget(target));
    if (doTable_.empty()) {
        brain.AppendCommands(commands_);
        return true;
    }
    const int pick = doTable_->weights.Pick(bren::GetRandom().Next());
    if (pick < 0 || static_cast<std::size_t>(pick) >= doTable_->lists.size())
        throw bren::Common::CNullPointerException("null");
    brain.AppendCommands(*doTable_->lists[static_cast<std::size_t>(pick)]);
    return true;
}

bren::XmlNodeRef CAiScheme::ToXml() const
{
    bren::XmlNodeRef element(new bren::CXmlElement("scheme"));
    for (const SchemeNodeRef& node : conditions_)
        if (bren::XmlNodeRef child = node->ToXml())
            element->AddChild(child);
    for (const SchemeCommandRef& command : commands_)
        if (bren::XmlNodeRef child = command->ToXml())
            element->AddChild(child);
    return element;
}

std::int32_t CAiScheme::CountEntries() const { return GetConditionCount() + GetCommandCount(); }

std::uint32_t CAiScheme::GetFirstTarget() const
{
    return conditions_.empty() ? 0u : conditions_.front()->GetRecord().target;
}

void CAiScheme::ReplaceCondition(std::int32_t index, const SchemeNodeRef& node)
{
    conditions_.at(static_cast<std::size_t>(index)) = node;
}

void CAiScheme::ReplaceCommand(std::int32_t index, const SchemeCommandRef& command)
{
    commands_.at(static_cast<std::size_t>(index)) = command;
}

void CAiScheme::EraseCondition(std::int32_t index)
{
    if (index >= 0 && index < GetConditionCount())
        conditions_.erase(conditions_.begin() + index);
}

void CAiScheme::EraseCommand(std::int32_t index)
{
    if (index >= 0 && index < GetCommandCount())
        commands_.erase(commands_.begin() + index);
}

bren::ref_object<CAiScheme> CAiScheme::Copy() const
{
    bren::ref_object<CAiScheme> copy(new CAiScheme(rate_));
    copy->conditions_ = conditions_;
    copy->doTable_ = doTable_;
    copy->commands_ = commands_;
    copy->script_ = script_;
    copy->doRows_ = doRows_;
    return copy;
}

void CAiScheme::Retarget(std::uint32_t target)
{
    if (conditions_.empty())
        return;
    AiConditionSpec record = conditions_.front()->GetRecord();
    record.target = target;
    conditions_.front() = MakeConditionNode(record);
}

} // namespace thv
