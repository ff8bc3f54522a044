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

// One evaluation's walk over the candidates. The rule: the gathered candidates (those the who and
// size tests pass, in the order of the scene's view) go through the condition nodes in turn, and
// the first one left that the reach node keeps (on a battle map) and whose commands can start is
// the pick. The stepwise walk, the side grid's nearest or farthest walk and its walk within a
// range are faster ways to the same pick and the same random draws.
class CAiScheme::CandidateWalk {
public:
    CandidateWalk(CAiScheme& scheme, CAiBrain& brain, CCharacter& owner, CharacterEntry& result, bool stepwise)
        : scheme_(scheme), brain_(brain), owner_(owner), result_(result),
          mustReach_(owner.GetScene()->GetMapType() == 1 && !(owner.GetKindFlags() & KIND_FIXED))
    {
        const std::vector<SchemeNodeRef>& conditions = scheme_.conditions_;
        // When every node can be asked one candidate at a time, each candidate of the gathering
        // goes through the nodes and the pick at once, and the walk stops at the pick: the answer,
        // and the random draws of the rate conditions, are those of filtering the whole list node
        // by node.
        stepwise_ = stepwise && conditions.size() <= kStepwiseNodes;
        for (std::size_t k = 0; stepwise_ && k < conditions.size(); ++k) {
            steps_[k] = conditions[k]->GetStep();
            stepwise_ = steps_[k] != CSchemeNode::Step::Whole;
        }
    }

    void TakeAssigned(const CharacterEntry& assigned)
    {
        assignedEntry_ = assigned;
        Take(assignedEntry_.get());
    }

    void Gather(CScene& scene, std::uint32_t target);

    bool Finish()
    {
        if (stepwise_)
            return walk_ == Walk::Picked;
        if (candidates_.empty())
            return false;
        for (const SchemeNodeRef& node : scheme_.conditions_) {
            node->FilterPointers(owner_, candidates_);
            if (candidates_.empty())
                return false;
        }
        for (CCharacter* candidate : candidates_)
            if (Picks(candidate))
                return true;
        return false;
    }

private:
    enum class Walk { On, Picked, Closed };

    bool Picks(CCharacter* candidate)
    {
        if (!candidate || (mustReach_ && !scheme_.reachable_->Keeps(owner_, *candidate)))
            return false;
        const CharacterEntry entry =
            candidate == assignedEntry_.get() ? assignedEntry_ : candidate->GetCharacterSelf();
        if (!scheme_.CanStartAll(brain_, entry))
            return false;
        result_ = entry;
        return true;
    }

    // Takes a gathered candidate (a plain pointer: nothing in a filter changes the scene, and a
    // reference is made only for one tried as the pick); false once the stepwise walk has its
    // answer.
    bool Take(CCharacter* c)
    {
        if (!stepwise_) {
            candidates_.push_back(c);
            return true;
        }
        const std::vector<SchemeNodeRef>& conditions = scheme_.conditions_;
        for (std::size_t k = 0; k < conditions.size(); ++k) {
            if (steps_[k] == CSchemeNode::Step::Each) {
                if (!conditions[k]->Keeps(owner_, *c))
                    return true;
            } else if (!(opened_ & (1u << k))) {
                if (!conditions[k]->Opens(owner_)) {
                    walk_ = Walk::Closed;
                    return false;
                }
                opened_ |= 1u << k;
            }
        }
        if (!Picks(c))
            return true;
        walk_ = Walk::Picked;
        return false;
    }

    bool Passes(CCharacter& c) const
    {
        if (target_ != 0 &&
            (!MatchesWho(c, owner_, target_ & TARGET_WHO_MASK, leader_) || !MatchesSize(c, target_)))
            return false;
        return !((target_ & TARGET_LEADER) && !leader_);
    }

    void WalkGridExtreme(const CCharacterGrid& grid);
    void WalkGridWithin(CScene& scene, const CCharacterGrid& grid);
    void WalkView();

    CAiScheme& scheme_;
    CAiBrain& brain_;
    CCharacter& owner_;
    CharacterEntry& result_;
    // On a battle map the pick must pass the reach node. The earliest reachable candidate that can
    // start is the pick, so the route search (most of a think's cost) is asked only until it is
    // found.
    const bool mustReach_;
    bool stepwise_ = false;
    CSchemeNode::Step steps_[kStepwiseNodes] = {};
    std::uint32_t opened_ = 0;
    Walk walk_ = Walk::On;
    CandidatePointers candidates_;
    CharacterEntry assignedEntry_;

    // What the gathering of the scene's characters reads.
    std::uint32_t target_ = 0;
    CCharacter* leader_ = nullptr;
    const std::vector<CCharacter*>* characters_ = nullptr;
    D3DXVECTOR3 from_{0, 0, 0};
    float range_ = 0.0f;
    bool extreme_ = false;
    bool greatest_ = false;
    CCharacter* best_ = nullptr;
    float bestValue_ = 0.0f;
};

void CAiScheme::CandidateWalk::Gather(CScene& scene, std::uint32_t target)
{
    target_ = target;
    if (target & TARGET_LEADER) {
        WorldObjectEntry link = owner_.GetLeader();
        leader_ = dynamic_cast<CCharacter*>(link.get());
    }
    const SchemeNodeRef& front = scheme_.conditions_.front();
    // A first condition with a range drops everyone past it: they are passed over here for the
    // price of a distance, before the costlier who and size tests.
    range_ = front->GetCandidateRange();
    // One that keeps only the nearest or the farthest keeps the first of the most extreme: found
    // here, and the who and size tests are asked only of one that would take the lead.
    const AiConditionSpec& first = front->GetRecord();
    extreme_ = dynamic_cast<const CConditionNode*>(front.get()) && first.type == COND_DISTANCE &&
               (first.op & (OP_TOP | OP_WORST)) != 0;
    greatest_ = (first.op & OP_TOP) != 0;
    // Partners are of the owner's side and foes of another: the walk takes only those.
    const std::uint32_t who = target & TARGET_WHO_MASK;
    const bool bySide = !(who & TARGET_SELF) && (who & (TARGET_PARTNER | TARGET_ENEMY));
    characters_ = &(bySide ? scene.SideView(owner_.GetSide(), !(who & TARGET_PARTNER)) : scene.CharacterView());
    from_ = GetAiPosition(owner_);
    // A side's cells narrow the walk to the asker's neighbourhood; what they hand back is measured
    // as the whole walk would, and ties go to the earlier in the view as there.
    const CCharacterGrid* grid = bySide && (extreme_ || range_ >= 0.0f) && CCharacterGrid::CanAsk(from_)
                                     ? scene.SideGrid(owner_.GetSide(), !(who & TARGET_PARTNER))
                                     : nullptr;
    if (grid && extreme_)
        WalkGridExtreme(*grid);
    else if (grid)
        WalkGridWithin(scene, *grid);
    else
        WalkView();
    if (best_)
        Take(best_);
}

void CAiScheme::CandidateWalk::WalkGridExtreme(const CCharacterGrid& grid)
{
    std::uint32_t bestIndex = 0;
    const auto offer = [&](std::uint32_t i) {
        CCharacter& c = *(*characters_)[i];
        const float value = GetAiDistanceSq(from_, c);
        if (best_ && !(greatest_ ? value > bestValue_ : value < bestValue_) && !(value == bestValue_ && i < bestIndex))
            return;
        if (!Passes(c))
            return;
        best_ = &c;
        bestValue_ = value;
        bestIndex = i;
    };
    const auto kept = [&](float& value) {
        value = bestValue_;
        return best_ != nullptr;
    };
    if (greatest_)
        grid.OfferFarthest(from_, offer, kept);
    else
        grid.OfferNearest(from_, offer, kept);
}

void CAiScheme::CandidateWalk::WalkGridWithin(CScene& scene, const CCharacterGrid& grid)
{
    std::vector<std::uint32_t>& near = scene.GridScratch();
    grid.CollectWithin(from_, range_, near);
    if (!stepwise_)
        candidates_.reserve(near.size());
    for (std::uint32_t i : near) {
        CCharacter* c = (*characters_)[i];
        if (!(GetAiDistanceSq(from_, *c) <= range_) || !Passes(*c))
            continue;
        if (!Take(c))
            break;
    }
}

void CAiScheme::CandidateWalk::WalkView()
{
    if (!stepwise_)
        candidates_.reserve(extreme_ ? 1 : characters_->size());
    for (CCharacter* c : *characters_) {
        if (range_ >= 0.0f && !(GetAiDistanceSq(from_, *c) <= range_))
            continue;
        float value = 0.0f;
        if (extreme_) {
            value = GetAiDistanceSq(from_, *c);
            if (best_ && !(greatest_ ? value > bestValue_ : value < bestValue_))
                continue;
        }
        if (!Passes(*c))
            continue;
        if (extreme_) {
            best_ = c;
            bestValue_ = value;
            continue;
        }
        if (!Take(c))
            break;
    }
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
    CandidateWalk walk(*this, brain, *owner, result, stepwise);
    const AiTargetRef& assigned = brain.GetAssignedTarget();
    if (target != 0 && !assigned.empty() && !assigned->GetCharacter().empty())
        walk.TakeAssigned(assigned->GetCharacter());
    else
        walk.Gather(scene, target);
    return walk.Finish();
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
