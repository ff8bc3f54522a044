/*
 * Supplies the default behaviour of actions, the context variables they read, and the list that
 * runs them for one character. An action is cloned, bound by Setup and passed to Add, which ends
 * what it displaces and starts it; Update then steps it until it reads as dead and ends it one
 * update later. Actions added during an update go through the pending list. Icons and tags hold
 * handles of their own, so an action can outlive its place in the running list, and both are
 * cleaned up separately.
 */
#include "game/world/action/action.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "framework/gfx/texture_cache.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

const IconNamesRef& NoIcons()
{
    // Static, because GetIcons returns a reference that has to outlive the call.
    static const IconNamesRef empty;
    return empty;
}

// The position value of a target: its next feet raised by half a unit and its node's world matrix.
void StorePosition(bren::CTypedValue& cell, CWorldObject& object)
{
    D3DXVECTOR3 feet = static_cast<const CWorldObject&>(object).GetNextFeet();
    feet.y += 0.5f;
    cell.SetString(MakePositionValue(feet, object.GetNode()->GetWorldMatrix()));
}

} // namespace

CAction::CAction(std::int32_t kind) : kind_(kind) {}

// The context members are handles, so copying them would let a clone write into the cells of its
// original.
CAction::CAction(const CAction& other) : kind_(other.kind_) {}

CAction::~CAction() = default;

CAction* CAction::Clone() const { return nullptr; }
std::int32_t CAction::GetKind() const { return kind_; }
void CAction::SetKind(std::int32_t kind) { kind_ = kind; }
const IconNamesRef& CAction::GetIcons() const { return NoIcons(); }
std::int32_t CAction::GetId() const { return 0; }
// With this default Add ends an action right after its Start; a subclass that runs over several
// frames has to override it.
bool CAction::IsAlive() const { return false; }
void CAction::Cancel(CCharacter*) {}
bool CAction::AcceptsTarget(CCharacter*) { return true; }
bool CAction::KeepsOnDamage(CCharacter*) { return true; }
void CAction::Start(CCharacter*) {}
void CAction::OnEnterScene(CCharacter*) {}
void CAction::End(CCharacter*) {}
void CAction::OnLeaveScene(CCharacter*) {}
bool CAction::SurvivesKind(std::int32_t kind, CCharacter*) { return GetKind() != kind; }
bool CAction::OnHit(CCharacter*, std::int32_t, CHit*, bool) { return true; }
bool CAction::QueryReserved() const { return false; }
void CAction::Step(CCharacter*, const CActionPosition*) {}
void CAction::SetSource(const CharacterEntry& source) { source_ = source; }
const CharacterEntry& CAction::GetSource() const { return source_; }

std::int32_t CAction::GetSourceLevel() const
{
    if (source_.empty())
        return 0;
    return GetEffectiveLevel(*source_);
}

std::int32_t CAction::GetLevel() const { return -1; }
void CAction::SetPosition(const D3DXVECTOR3& position) { position_ = position; }
D3DXVECTOR3 CAction::GetPosition() const { return position_; }

void CAction::OnOwnerMotion(CCharacter*, const std::string&) {}

void CAction::Setup(const WorldObjectEntry& target, const ActionVariablesRef& variables, const WorldObjectEntry& victim)
{
    // Skips assigning the action's own handle to itself when a caller passes in GetVariables().
    if (&variables != &variables_)
        variables_ = variables;
    if (!target.empty()) {
        target_ = target;
        // New cells replace the old ones, so a value obtained for an earlier target is not
        // overwritten. Their presence also records that a target was bound, which GetVariable
        // relies on after the target has gone.
        targetPosition_.reset(new bren::CTypedValue());
        targetExists_.reset(new bren::CTypedValue());
    }
    if (!victim.empty()) {
        victim_ = victim;
        victimPosition_.reset(new bren::CTypedValue());
        victimExists_.reset(new bren::CTypedValue());
    }
}

bren::CTypedValue* CAction::GetVariable(const std::string& name)
{
    // Without a variable table even the target and victim names give null, so Setup needs a table
    // for them to work.
    if (variables_.empty())
        return nullptr;
    if (!targetPosition_.empty()) {
        if (name == "_tPos") {
            // The position is worked out anew on each read and so follows a moving target: feet at
            // height 2.0 are stored as 2.5. Once the target has gone the cell keeps its last
            // value, and "_tExist" tells the difference.
            if (!target_.empty())
                StorePosition(*targetPosition_, *target_);
            return targetPosition_.get();
        }
        if (name == "_tExist") {
            targetExists_->SetBool(!target_.empty());
            return targetExists_.get();
        }
    }
    if (!victimPosition_.empty()) {
        if (name == "_vPos") {
            if (!victim_.empty())
                StorePosition(*victimPosition_, *victim_);
            return victimPosition_.get();
        }
        if (name == "_vExist") {
            victimExists_->SetBool(!victim_.empty());
            return victimExists_.get();
        }
    }
    auto found = variables_->find(name);
    // This points into the shared table, so writing through it changes what the other clones of
    // the same call read.
    return found == variables_->end() ? nullptr : &found->second;
}

bool CAction::GetVariable(const std::string& name, bren::CTypedValue& out)
{
    const bren::CTypedValue* value = GetVariable(name);
    if (!value)
        return false;
    out = *value;
    return true;
}

CActionList::CActionList(CCharacter* owner) : owner_(owner), currentIcon_(icons_.end()) {}

CActionList::~CActionList() = default;

template <class Keeps>
void CActionList::EndUnless(Keeps keeps)
{
    for (auto it = running_.begin(); it != running_.end();) {
        const ActionRef action = *it; // kept while it is asked, even when something erases it
        if (keeps(*action)) {
            ++it;
        } else {
            action->End(owner_);
            it = running_.erase(it);
        }
    }
}

void CActionList::Add(const ActionRef& handle)
{
    CAction& action = *handle;
    const std::int32_t kind = action.GetKind();
    // An action without a kind skips the whole block, so its icons are not shown either.
    if (kind != kNoActionKind) {
        EndUnless([this, kind](CAction& running) { return running.SurvivesKind(kind, owner_); });
        const IconNamesRef& icons = action.GetIcons();
        if (!icons.empty())
            for (const std::string& name : *icons)
                AddIcon(handle, name);
    }
    // Start runs before the action is listed. During an update pending_ holds at least the
    // sentinel, so the test below sends the action there.
    action.Start(owner_);
    if (!action.IsAlive()) {
        action.End(owner_);
        return;
    }
    (pending_.empty() ? running_ : pending_).push_back(handle);
}

void CActionList::Update()
{
    if (ramp_ < 90)
        ++ramp_;
    {
        // Actions added while the list is stepped land behind this sentinel; whatever a step does
        // (throws included), they join the list behind the others and the sentinel goes. A nested
        // walk leaves that to the outer one.
        const bool outer = pending_.empty();
        if (outer)
            pending_.push_back(ActionRef());
        struct JoinPending {
            CActionList* list;
            ~JoinPending()
            {
                if (!list)
                    return;
                // Starts at the second element, so the sentinel stays out of the running list.
                // Clearing pending_ then lets Add list actions directly again.
                list->running_.splice(list->running_.end(), list->pending_, std::next(list->pending_.begin()),
                                      list->pending_.end());
                list->pending_.clear();
            }
        } join{outer ? this : nullptr};
        // A step may end and erase any running action, the stepped one too (adding one of its own
        // kind): walk a copy and pass over what has left the list meanwhile.
        const std::vector<ActionRef> walk(running_.begin(), running_.end());
        for (const ActionRef& action : walk) {
            const auto it = std::find_if(running_.begin(), running_.end(),
                                         [&action](const ActionRef& listed) { return listed.get() == action.get(); });
            if (it == running_.end())
                continue;
            if (action->IsAlive()) {
                action->Step(owner_, nullptr);
            } else {
                action->End(owner_);
                running_.erase(it);
            }
        }
    }
    // The count has to pass 30, so the icon changes at every 31st update.
    if (++iconTimer_ > 30) {
        iconTimer_ = 0;
        RotateIcon();
    }
}

void CActionList::RotateIcon()
{
    auto it = currentIcon_;
    if (it == icons_.end() || std::next(it) == icons_.end())
        it = icons_.begin();
    else
        ++it;
    // Reset first, because the loop may erase the icon shown. The search runs to the end without
    // wrapping: with icons A, B, C, B shown and C dead, C is erased and none is shown until the
    // next turn begins at A.
    currentIcon_ = icons_.end();
    while (it != icons_.end()) {
        // An icon goes with its action: ended, or held by nobody but the icon.
        if (!it->action->IsAlive() || it->action.use_count() == 1) {
            it = icons_.erase(it);
            continue;
        }
        currentIcon_ = it;
        return;
    }
}

void CActionList::OnEnterScene()
{
    ramp_ = 0;
    iconTimer_ = 0;
    EndUnless([this](CAction& action) {
        // A dead action is dropped without being told of the new scene.
        if (!action.IsAlive())
            return false;
        action.OnEnterScene(owner_);
        return action.IsAlive();
    });
}

void CActionList::OnLeaveScene()
{
    EndUnless([this](CAction& action) {
        action.OnLeaveScene(owner_);
        return action.IsAlive();
    });
}

void CActionList::OnDamage()
{
    EndUnless([this](CAction& action) { return action.KeepsOnDamage(owner_); });
}

void CActionList::NotifyMotion(const std::string& name)
{
    // A copy: the hook may add actions, which wait in the pending list.
    const std::list<ActionRef> running = running_;
    for (const ActionRef& action : running)
        action->OnOwnerMotion(owner_, name);
}

void CActionList::EndAll()
{
    // The actions stay listed, so the next Update ends the dead ones a second time; End has to
    // bear that. CActNode does, having emptied its sequence the first time.
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        const ActionRef action = *it;
        action->End(owner_);
    }
    tags_.clear();
}

CAction* CActionList::FindById(std::int32_t id) const
{
    // Only the running list is searched, and an id of 0 matches the first action that has none.
    // The pointer is not owning.
    for (const ActionRef& action : running_)
        if (action->GetId() == id)
            return action.get();
    return nullptr;
}

CAction* CActionList::FindAnyId(const std::int32_t* ids, std::int32_t count) const
{
    if (!ids || count <= 0)
        return nullptr;
    // Array order wins over list order: for ids 7 and 3, an action 7 is returned even if a 3
    // stands before it.
    for (std::int32_t i = 0; i < count; ++i)
        if (CAction* found = FindById(ids[i]))
            return found;
    return nullptr;
}

bool CActionList::CancelById(std::int32_t id, std::int32_t level)
{
    bool any = false;
    for (std::list<ActionRef>* list : {&running_, &pending_}) {
        for (auto it = list->begin(); it != list->end();) {
            const ActionRef action = *it;
            // The empty test passes over the sentinel, which Update still needs in pending_. Level
            // 2 leaves an action of level 3 running and removes one of level 2; actions with the
            // default level of -1 go for any level from -1 up.
            if (action.empty() || !action->IsAlive() || action->GetId() != id || level < action->GetLevel()) {
                ++it;
                continue;
            }
            action->Cancel(owner_);
            action->End(owner_);
            it = list->erase(it);
            any = true;
        }
    }
    return any;
}

void CActionList::AddClones(const std::list<ActionRef>& actions, const WorldObjectEntry& target,
                            const ActionVariablesRef& variables, const WorldObjectEntry& victim)
{
    ActionVariablesRef shared = variables;
    if (shared.empty())
        shared.reset(new CActionVariables());
    for (const ActionRef& action : actions) {
        ActionRef clone(action->Clone());
        // Setup comes before Add, because Add calls Start, which may already read the context. The
        // action's class must override Clone, as the base returns null.
        clone->Setup(target, shared, victim);
        Add(clone);
    }
}

void CActionList::AddIcon(const ActionRef& action, const std::string& name)
{
    const bool wasEmpty = icons_.empty();
    icons_.push_back({action, bren::CSprite2D::Load(name, 1, 1, 0, static_cast<D3DPOOL>(1), 1)});
    // The first icon shows at once; later ones wait for RotateIcon to reach them.
    if (wasEmpty)
        currentIcon_ = icons_.begin();
}

void CActionList::AddTagged(const ActionRef& action, std::int32_t tag, std::uint32_t limit)
{
    // The limit comes from scripts: below 1 it would cancel the oldest of an empty list.
    if (limit < 1)
        limit = 1;
    std::list<ActionRef>& list = tags_[tag];
    // Actions that are dead or held only by this tag are dropped first, so they do not count
    // towards the limit. The tag does not run an action: it has to be added to the list as well.
    for (auto it = list.begin(); it != list.end();) {
        if (it->use_count() == 1 || !(*it)->IsAlive())
            it = list.erase(it);
        else
            ++it;
    }
    if (list.size() >= limit) {
        // With limit 2 and A and B alive, adding C cancels A and leaves B and C. A is only
        // cancelled here; the handle keeps it alive after the pop, and ending it is left to the
        // list that runs it.
        const ActionRef oldest = list.front();
        list.pop_front();
        oldest->Cancel(owner_);
    }
    list.push_back(action);
}

std::int32_t CActionList::KillByKind(std::int32_t kind)
{
    std::int32_t removed = 0;
    for (auto it = running_.begin(); it != running_.end();) {
        if ((*it)->GetKind() == kind) {
            // End is not called, so whatever the action would undo there stays. Its icon goes at a
            // later rotation, when only the icon still holds the action.
            it = running_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// 45 updates after the reset this gives 0.5.
float CActionList::GetRamp() const { return static_cast<float>(ramp_) * (1.0f / 90.0f); }

void CActionList::PlaceCurrentIcon(float x, float y)
{
    if (currentIcon_ == icons_.end())
        return;
    bren::CSprite2D& sprite = currentIcon_->sprite;
    const bren::CTextureRecord* record = sprite.texture.GetRecord();
    // Without a texture record the sprite is drawn with size 0.
    const float w = record ? static_cast<float>(record->width) : 0.0f;
    const float h = record ? static_cast<float>(record->height) : 0.0f;
    sprite.Draw(x, y, w, h, nullptr, true);
}

const CActionIcon* CActionList::GetCurrentIcon() const
{
    // The pointer holds until RotateIcon erases that icon; adding others does not move list
    // elements.
    return currentIcon_ == icons_.end() ? nullptr : &*currentIcon_;
}

} // namespace thv
