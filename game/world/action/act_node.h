#pragma once
// The runtime form of one "action" element of an action definition: built once when the
// definition loads (its set-up script fills the sequence through the act library), afterwards
// only cloned into characters' action lists.
#include <cstdint>
#include <list>
#include <string>

#include "game/world/action/action.h"

struct luaL_Reg;

namespace thv {

struct CActionDef;

// Whom an area node serves, by the definition's target word.
enum class ActTargetFilter : std::uint8_t {
    None,    // no area: the node runs its own sequence
    Self,    // "self": the owner itself
    Partner, // "partner": the owner's side
    Enemy,   // "enemy": the other sides
    All,     // "all"
};

ActTargetFilter ActTargetFilterFromText(const std::string& text);
bool PassesTargetFilter(ActTargetFilter filter, const CCharacter& owner, const CCharacter& candidate);

// The chance that an area clone takes on a target: the odds, lowered by a tenth for every level
// the target stands above the source (the source's level in its low 8 bits), down to 0 at ten.
float ActNodeChance(float odds, std::int32_t sourceLevel, std::int32_t targetLevel);

// A node's kind is its definition's id, so two nodes of one id displace each other.
class CActNodeBase : public CAction {
public:
    CActNodeBase(std::int32_t kind, bool dependency) : CAction(kind), dependency_(dependency) {}
    CActNodeBase(const CActNodeBase& other) = default;
    ~CActNodeBase() override;

    // A dependent node does not survive a hit on its owner.
    bool KeepsOnDamage(CCharacter* owner) override;

private:
    bool dependency_;
};

class CActNode : public CActNodeBase {
public:
    // Runs the definition's set-up script unless told not to, with the act library and the
    // further bindings when given (null-terminated). A target filter without a nested definition
    // throws "null".
    explicit CActNode(const CActionDef& definition, bool runSetupScript = true, const luaL_Reg* extraActs = nullptr);
    // Copies the parameters, shares the child and icons, clones every sub-action; the run state
    // (started, hit list) starts afresh.
    CActNode(const CActNode& other);
    ~CActNode() override;

    // The act library's way in: appends to the sequence of the node, or of its innermost child
    // when it works on an area.
    static void Append(CActNode* node, const ActionRef& action);

    CAction* Clone() const override;
    const IconNamesRef& GetIcons() const override;
    std::int32_t GetId() const override;
    bool IsAlive() const override;
    void Cancel(CCharacter* owner) override;
    bool AcceptsTarget(CCharacter* target) override;
    void Start(CCharacter* owner) override;
    void OnEnterScene(CCharacter* owner) override;
    void End(CCharacter* owner) override;
    void OnLeaveScene(CCharacter* owner) override;
    bool SurvivesKind(std::int32_t kind, CCharacter* owner) override;
    bool OnHit(CCharacter* owner, std::int32_t amount, CHit* hit, bool guarded) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;
    void SetSource(const CharacterEntry& source) override;
    void SetPosition(const D3DXVECTOR3& position) override;
    void Setup(const WorldObjectEntry& target, const ActionVariablesRef& variables,
               const WorldObjectEntry& victim) override;

    std::int32_t GetDelay() const { return delay_; }
    const std::list<ActionRef>& GetSequence() const { return sequence_; }
    bool IsStarted() const { return started_; }
    const CActionPosition& GetActionPosition() const { return position_; }
    const std::string& GetSignal() const { return signal_; }
    const bren::ref_object<CActNode>& GetChild() const { return child_; }
    float GetOdds() const { return odds_; }
    std::int32_t GetLevelLimit() const { return levelLimit_; }
    std::uint32_t GetTypeFlags() const { return typeFlags_; }
    ActTargetFilter GetFilter() const { return filter_; }
    float GetAreaSquared() const { return areaSquared_; }
    std::int32_t GetCycle() const { return cycle_; }
    std::int32_t GetTime() const { return time_; }
    std::size_t GetHitCount() const { return hits_.size(); }
    // The definition came from outside the media (see kAcmlOutsideText).
    bool IsOutsideText() const { return outsideText_; }

private:
    struct HitEntry {
        CharacterEntry character;
        std::int32_t countdown;
    };

    void RunSetupScript(const CActionDef& definition, const luaL_Reg* extraActs);
    void StepArea(CCharacter* owner);
    void EndSequence(CCharacter* owner);

    std::int32_t delay_;
    std::list<ActionRef> sequence_;
    bool started_ = false;
    CActionPosition position_;
    std::string signal_;
    bren::ref_object<CActNode> child_;
    float odds_;
    std::int32_t levelLimit_;
    std::uint32_t typeFlags_;
    ActTargetFilter filter_;
    float areaSquared_;
    std::int32_t cycle_;
    std::int32_t time_;
    std::list<HitEntry> hits_;
    IconNamesRef icons_;
    bool outsideText_ = false;
};

} // namespace thv
