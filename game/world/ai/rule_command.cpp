/*
 * Turns a rule record into a runnable command: the constructor splits the param text and builds
 * the inner command, CanStart tests whether the action may begin, and Update passes the frame on.
 * The charge command works through approach, facing and action over many updates and keeps its
 * progress in members, while the charge count already runs during the approach. Its clones start
 * that progress from the beginning but need the action, which is released once performed.
 */
#include "game/world/ai/rule_command.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/world/action/acml.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_character.h"
#include "game/online/countdown.h"
#include "game/world/ai/aiml.h"

namespace thv {

namespace {

// Extra states that keep a basic rule from starting: any action, magic, other actions.
constexpr std::int32_t kExtraNoAction = 204;
constexpr std::int32_t kExtraNoMagic = 300;
constexpr std::int32_t kExtraNoSkill = 301;
constexpr std::uint32_t kChargeEffectMagic = 255;
constexpr std::uint32_t kChargeEffect = 251;
// Updates after arriving during which the charge command turns to its target.
constexpr std::int32_t kFacingFrames = 30;

// The fallback stands in for a missing item only; an item that is present but empty stays empty.
std::string Item(const std::vector<std::string>& items, std::size_t i, const char* fallback = "")
{
    return i < items.size() ? items[i] : std::string(fallback);
}

bool LeadsTarget(const std::string& mode) { return !mode.empty() && mode != "los"; }

} // namespace

// ---- the rule command

CRuleCommand::CRuleCommand(const AiActionSpec& record, const CAiml& definition) : record_(record)
{
    const std::vector<std::string> items = SplitConditionParam(record_.param);
    if (record_.type == RULE_CHASE) {
        const std::string first = Item(items, 0);
        float distance = -1.0f;
        // A leading digit makes the item a distance; other text, "-5" included, is looked up as an
        // action whose range is used. The cast is needed because isdigit is undefined for negative
        // char values.
        if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0]))) {
            if (std::sscanf(first.c_str(), "%f", &distance) != 1)
                distance = -1.0f;
        } else if (const AimlActionRef named = definition.FindAction(first); !named.empty()) {
            distance = named->GetRange();
        }
        if (distance > 0.0f)
            inner_.reset(new CApproachCommand(distance, Item(items, 1, "los")));
        return;
    }
    if (record_.type != RULE_ACTION && record_.type != RULE_BASIC)
        return;
    const AimlActionRef found = definition.FindAction(Item(items, 0));
    if (found.empty())
        return;
    action_ = found;
    labelName_ = found->GetName();
    if (record_.type == RULE_BASIC) {
        inner_.reset(new CChargeActionCommand(found, Item(items, 1, "los")));
        return;
    }
    std::int32_t minHold = 0;
    if (items.size() > 1)
        bren::ParseInt(items[1].c_str(), minHold);
    // With no third item the longest hold equals the shortest, so a single number gives a fixed
    // hold.
    std::int32_t maxHold = minHold;
    if (items.size() > 2)
        bren::ParseInt(items[2].c_str(), maxHold);
    const bool targeted = items.size() > 3 ? bren::ParseBoolString(items[3]) : true;
    inner_.reset(new CActionCommand(targeted, found, minHold, maxHold));
}

SchemeCommandRef CRuleCommand::Clone() const
{
    auto* copy = new CRuleCommand();
    copy->record_ = record_;
    copy->labelName_ = labelName_;
    copy->action_ = action_;
    // The inner command holds the progress of a run, so it is cloned rather than shared.
    if (!inner_.empty())
        copy->inner_ = inner_->Clone();
    return SchemeCommandRef(copy);
}

bool CRuleCommand::CanStart(CAiBrain& brain, const CharacterEntry& target)
{
    // A chase needs no action, so it is let through before the empty test below.
    if (record_.type == RULE_CHASE)
        return true;
    if (action_.empty())
        return false;
    CCharacter& owner = *brain.GetOwner();
    // Only basic rules are held back by extra states; the magic trait picks which second state
    // counts.
    if (record_.type == RULE_BASIC) {
        const bool magic = (action_->GetTraits() & TRAIT_MAGIC) != 0;
        if (owner.HasExtraState(kExtraNoAction) || owner.HasExtraState(magic ? kExtraNoMagic : kExtraNoSkill))
            return false;
    }
    if (!PassesTraitTest(action_->GetTraits(), target))
        return false;
    // A job skill also needs the owner's countdown to be idle.
    if (action_->GetJobSkill())
        return owner.GetCountdown().IsIdle();
    return true;
}

std::uint8_t CRuleCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    return inner_.empty() ? static_cast<std::uint8_t>(SCHEME_DONE) : inner_->Update(brain, motionChanged);
}

std::string CRuleCommand::GetLabel() const
{
    if (!labelName_.empty())
        return labelName_;
    const std::string sentence = DescribeCondition(record_.type, 0, record_.param, nullptr);
    return sentence.empty() ? LookupText("nact") : sentence;
}

bren::XmlNodeRef CRuleCommand::ToXml() const { return WriteRule(record_); }

// ---- the charge command

CChargeActionCommand::CChargeActionCommand(const AimlActionRef& action, const std::string& mode)
    : CChargeActionCommand(action, action.empty() ? 1.0f : action->GetRange(), LeadsTarget(mode) ? 1 : 0)
{
}

// Each command gets an approach state of its own, so clones never share a route or timers.
CChargeActionCommand::CChargeActionCommand(const AimlActionRef& action, float factor, std::int32_t lead)
    : action_(action), approach_(new CApproachState())
{
    approach_->factor = factor;
    approach_->lead = lead;
}

SchemeCommandRef CChargeActionCommand::Clone() const
{
    return SchemeCommandRef(new CChargeActionCommand(action_, approach_->factor, approach_->lead));
}

std::uint8_t CChargeActionCommand::Update(CAiBrain& brain, std::int32_t& motionChanged)
{
    if (!brain.HasTarget())
        return SCHEME_FAILED;
    CCharacter& owner = *brain.GetOwner();
    // Also the waiting place after the action: action_ is empty by then, and the command stays
    // running until the brain can rethink. A job skill whose countdown is still busy ends the same
    // way without acting.
    if (action_.empty() || (action_->GetJobSkill() && !owner.GetCountdown().IsIdle()))
        return brain.CanRethink() ? SCHEME_DONE : SCHEME_RUNNING;
    const bool fixed = (owner.GetKindFlags() & KIND_FIXED) != 0;
    if (!fixed && effect_.empty())
        effect_ = StartCharacterEffect(owner, (action_->GetTraits() & TRAIT_MAGIC) ? kChargeEffectMagic : kChargeEffect,
                                       1.0f, true);
    // -1 means not worked out yet. With traits, time already spent in the current state is taken
    // off: 60 charge frames after 20 leave 40. After 70 the result is -10, so both counters become
    // 1 and the charge is complete at once.
    if (chargeTotal_ < 0) {
        chargeTotal_ = action_->GetChargeFrames();
        if (action_->GetTraits() != 0)
            chargeTotal_ -= brain.GetStateTime();
        if (chargeTotal_ < 1) {
            chargeTotal_ = 1;
            charged_ = 1;
        }
    }
    // Counted before the approach, whose early return would otherwise stop the charge while the
    // character moves.
    if (charged_ < chargeTotal_)
        ++charged_;
    if (!fixed) {
        const std::uint8_t approach = RunApproach(*approach_, brain, motionChanged);
        // Running and failed both go straight back to the caller. The approach runs again in each
        // update, even after facing has begun.
        if (approach != SCHEME_DONE)
            return approach;
        // At most 29 facing steps are made over the whole run; after that the action goes ahead
        // even if the turn is not finished.
        if (++facingFrames_ < kFacingFrames) {
            const std::uint8_t facing = RunFacingStep(brain, *action_, motionChanged);
            if (facing != 0)
                return facing;
        }
    }
    // In reach but not charged yet, so it waits here.
    if (charged_ < chargeTotal_)
        return SCHEME_RUNNING;

    brain.SetCurrentActionKey(action_->GetIdentity());
    // An action with its own definition starts that and its animation. Otherwise a motion is set,
    // unless the action has inheritance and its motion is already playing, which then runs on
    // unbroken.
    if (const bren::ref_object<CAcml>& source = action_->GetSource(); !source.empty()) {
        owner.BeginActionDefinition(source.get(), 0);
        if (!owner.GetVisual().empty())
            owner.GetVisual()->SetAnimationByName(source->GetAnimationName(), 0);
    } else if (!action_->GetInheritance() || owner.GetCurrentMotionName() != action_->GetMotion()) {
        const std::string motion = ResolveActionMotion(brain, action_->GetMotion());
        if (!motion.empty())
            owner.SetMotion(motion, 0);
    }
    brain.SetState(static_cast<std::int32_t>(action_->GetTraits()));
    if (!effect_.empty()) {
        // Releasing only drops this command's reference, so the effect is told to finish first.
        effect_->Finish();
        effect_.release();
    }
    // An empty action_ marks the action as performed, so later updates cannot start it again.
    action_.release();
    motionChanged = kSchemeMotionChanged;
    return SCHEME_RUNNING;
}

} // namespace thv
