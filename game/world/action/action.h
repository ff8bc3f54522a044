#pragma once
// Actions: everything a character does over time that is not an animation event (definition
// nodes, act-library nodes, extra states, ailment and death sequences), and the list of them
// that every character steps once a frame.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "framework/scene/typed_value.h"
#include "game/world/action/action_position.h"
#include "game/world/combat/world_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CAction;
class CCharacter;
class CHit;

// The kind of an action that displaces nothing and is displaced by nothing.
inline constexpr std::int32_t kNoActionKind = static_cast<std::int32_t>(0x80000000u);

// Context variables shared by the clones of one AddClones call.
using CActionVariables = std::map<std::string, bren::CTypedValue>;
using ActionVariablesRef = bren::ref_object<CActionVariables>;
using ActionRef = bren::ref_object<CAction>;
// A registered handle: it reads empty once the character has gone.
using CharacterEntry = bren::ref_entry<CCharacter>;
using IconNamesRef = bren::ref_object<std::vector<std::string>>;

// The base of every action. The defaults of the operations are part of the contract: most
// subclasses keep most of them. Actions live in handles and are copied only by Clone, whose
// copy keeps the kind and starts with an empty context.
class CAction : public CPositionContext {
public:
    explicit CAction(std::int32_t kind);
    CAction(const CAction& other);
    CAction& operator=(const CAction&) = delete;
    ~CAction() override;

    // A new action of the same class (the caller wraps it in a handle); null here.
    virtual CAction* Clone() const;
    virtual std::int32_t GetKind() const;
    virtual void SetKind(std::int32_t kind);
    // Status icon names; a shared empty handle here.
    virtual const IconNamesRef& GetIcons() const;
    // The number by which lists find the action; 0 here.
    virtual std::int32_t GetId() const;
    // False right after Start makes an instant action: ended at once, never listed. False here.
    virtual bool IsAlive() const;
    virtual void Cancel(CCharacter* owner);
    // Whether an area clone may be applied to that target; true here.
    virtual bool AcceptsTarget(CCharacter* target);
    // Whether the action survives a hit on its owner; true here.
    virtual bool KeepsOnDamage(CCharacter* owner);
    virtual void Start(CCharacter* owner);
    virtual void OnEnterScene(CCharacter* owner);
    virtual void End(CCharacter* owner);
    virtual void OnLeaveScene(CCharacter* owner);
    // Whether the action keeps running when one of the given kind is added: own kind differs.
    virtual bool SurvivesKind(std::int32_t kind, CCharacter* owner);
    // A hit on the owner, sent by the damage handler to the actions it finds by number; true here.
    virtual bool OnHit(CCharacter* owner, std::int32_t amount, CHit* hit, bool guarded);
    // No action class answers true.
    virtual bool QueryReserved() const;
    // One frame; the list passes no position, a definition node its own.
    virtual void Step(CCharacter* owner, const CActionPosition* position);
    virtual void SetSource(const CharacterEntry& source);
    virtual const CharacterEntry& GetSource() const;
    // The source character's effective level; 0 without a source.
    virtual std::int32_t GetSourceLevel() const;
    // The strength CancelById compares; -1 here.
    virtual std::int32_t GetLevel() const;
    virtual void SetPosition(const D3DXVECTOR3& position);
    virtual D3DXVECTOR3 GetPosition() const;
    // The owner's visual changed to the named motion; nothing here.
    virtual void OnOwnerMotion(CCharacter* owner, const std::string& name);
    // Binds the context: the variables always; a non-empty target (victim) with fresh "_tPos" and
    // "_tExist" ("_vPos", "_vExist") cells, an empty one leaving the earlier binding.
    virtual void Setup(const WorldObjectEntry& target, const ActionVariablesRef& variables,
                       const WorldObjectEntry& victim);

    // "_tPos" (the target's next feet raised by 0.5 and its node's world matrix, as a position
    // value), "_tExist", "_vPos" and "_vExist" once a target or victim was set up, else the
    // variable table's entry; null without variables or without the name.
    bren::CTypedValue* GetVariable(const std::string& name);
    // The same for positions: a copy sharing the variable's value.
    bool GetVariable(const std::string& name, bren::CTypedValue& out) override;

    const WorldObjectEntry& GetTarget() const { return target_; }
    const WorldObjectEntry& GetVictim() const { return victim_; }
    const ActionVariablesRef& GetVariables() const { return variables_; }

private:
    std::int32_t kind_;
    ActionVariablesRef variables_;
    WorldObjectEntry target_;
    bren::ref_object<bren::CTypedValue> targetPosition_;
    bren::ref_object<bren::CTypedValue> targetExists_;
    WorldObjectEntry victim_;
    bren::ref_object<bren::CTypedValue> victimPosition_;
    bren::ref_object<bren::CTypedValue> victimExists_;
    CharacterEntry source_;
    D3DXVECTOR3 position_{0.0f, 0.0f, 0.0f};
};

// The status icon of a running action.
struct CActionIcon {
    ActionRef action;
    bren::CSprite2D sprite;
};

// One character's running actions, stepped once a frame by the character. Actions added while
// the list is stepped wait in a pending list and join behind the others for the next frame.
class CActionList {
public:
    explicit CActionList(CCharacter* owner);
    ~CActionList();
    CActionList(const CActionList&) = delete;
    CActionList& operator=(const CActionList&) = delete;

    // Ends the running actions that do not survive the new one's kind, shows its icons, starts
    // it and lists it when it is alive (ends it at once otherwise). An empty handle throws "null".
    void Add(const ActionRef& action);
    void Update();
    void OnEnterScene();
    void OnLeaveScene();
    void OnDamage();
    // Tells every running action that the owner changed to the named motion.
    void NotifyMotion(const std::string& name);
    // Ends every running action without removing any, and drops the tags.
    void EndAll();
    // The first running action of that id, alive or not; null when none.
    CAction* FindById(std::int32_t id) const;
    // The first action found for the ids in array order.
    CAction* FindAnyId(const std::int32_t* ids, std::int32_t count) const;
    // Cancels and ends every live action of that id whose level is not above the given one.
    bool CancelById(std::int32_t id, std::int32_t level);
    // A clone of every action, set up with the target, the variables (a fresh table when empty)
    // and the victim, added in order.
    void AddClones(const std::list<ActionRef>& actions, const WorldObjectEntry& target,
                   const ActionVariablesRef& variables, const WorldObjectEntry& victim);
    void AddIcon(const ActionRef& action, const std::string& name);
    // Keeps at most limit live actions under the tag: the oldest is cancelled to make room.
    void AddTagged(const ActionRef& action, std::int32_t tag, std::uint32_t limit);
    // Removes every running action of the kind without ending it; answers how many.
    std::int32_t KillByKind(std::int32_t kind);
    // Frames since the last scene entry over 90, reaching 1.0 at 90.
    float GetRamp() const;
    void ResetRamp() { ramp_ = 0; }
    // Puts the current icon's sprite at (x, y) in its texture's size and queues it.
    void PlaceCurrentIcon(float x, float y);

    CCharacter* GetOwner() const { return owner_; }
    const std::list<ActionRef>& GetRunning() const { return running_; }
    // The icon shown; null when none.
    const CActionIcon* GetCurrentIcon() const;
    std::size_t GetIconCount() const { return icons_.size(); }

private:
    // Ends and erases the running actions for which keeps answers false.
    template <class Keeps>
    void EndUnless(Keeps keeps);
    void RotateIcon();

    CCharacter* owner_;
    std::list<ActionRef> running_;
    std::list<ActionRef> pending_;
    std::map<std::int32_t, std::list<ActionRef>> tags_;
    std::int32_t ramp_ = 0;
    std::int32_t iconTimer_ = 0;
    std::list<CActionIcon> icons_;
    std::list<CActionIcon>::iterator currentIcon_;
};

} // namespace thv
