#pragma once
// A hero of a user: its record, jobs with levels and experience, passives and job skills, money,
// equipment, bags and depot, named lists, three variable scopes, partners per game mode and the
// character that plays it. The hero reads and writes its own "hero" element of the save.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/online/countdown.h"
#include "game/player/roster_entry.h"
#include "game/player/variable_store.h"
#include "game/world/visual/visual.h"
#include "game/world/visual/vmod.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;
class CMapState;
class CMapStateStore;
class CScene;
class CSeatDisplay;
class CPlayer;
class CPlayerBase;
class CAcml;
class CAiml;
struct CCombatSetup;
struct CHeroRecord;
struct CJobRecord;
struct CJobSkillRecord;
struct CPassiveRecord;

// One learned job.
struct JobRecord {
    std::uint8_t jobId = 0;
    std::uint8_t reserved0 = 0;
    std::uint8_t level = 0;
    std::uint8_t reserved1 = 1;
    std::int32_t exp = 0;
};
using JobRef = bren::ref_object<JobRecord>;

struct PassiveEntry {
    const CPassiveRecord* record = nullptr;
    std::uint8_t equipped = 0;
};
using PassiveRef = bren::ref_object<PassiveEntry>;

// The hero's jobs kept aside while a special setup replaces them.
struct CJobSnapshot {
    std::string expTableName;
    std::vector<JobRef> jobs;
};

// A hero's teleport point; id 2147483647 is none.
struct CTeleportPoint {
    static constexpr std::int32_t kNone = 0x7FFFFFFF;
    std::int32_t id = kNone;
    std::string mapName;
    D3DXVECTOR3 position{0, 0, 0};
    void Reset() { *this = CTeleportPoint(); }
};

// The teleport points of the heroes whose characters were made in this run, by id: they only
// serve to hand out fresh ids.
// The largest id from 2147483646 down to 21 the registry does not hold; kNone when none is free.
std::int32_t FreeTeleportPointId();
void RegisterTeleportPoint(const CTeleportPoint& point);
void UnregisterTeleportPoint(const CTeleportPoint& point);

using RosterRef = bren::ref_object<CRosterEntry>;
using PartnerSet = std::vector<RosterRef>;

class CHero : public bren::CXmlReader {
public:
    static constexpr std::int32_t kNoHeroId = static_cast<std::int32_t>(0x80000000u);
    static constexpr std::size_t kJobSkillSlots = 5;

    // Made at a "hero" element of the owner's running parse: reads its attributes now and the
    // children through the hand-over until the element ends.
    CHero(CPlayer& owner, const char** attributes);
    // A hero from a standalone definition: a ".sav" file name (any case) through the mount list,
    // otherwise the XML text itself; the id (kNoHeroId: the first hero element) picks the hero.
    // Throws "NotFound:" for a missing file and "Failed Load:" for an unreadable definition.
    CHero(CPlayer& owner, const std::string& text, std::int32_t heroId);
    // A new hero of the id, without jobs or items.
    CHero(CPlayer& owner, std::int32_t heroId);
    ~CHero() override;

    // The id as read (kept for a hero whose id has no record).
    std::int32_t GetId() const { return id_; }
    const CHeroRecord* GetRecord() const { return record_; }
    CPlayer& GetOwner() const { return *owner_; }
    CPlayerBase& GetHolder();
    std::string GetName();
    void AttachToReader(bren::CXmlReader& reader);

    // ---- character ----
    std::int32_t CreateCharacter(bool create);
    bool HasCharacter() const { return !character_.empty(); }
    CCharacter* GetCharacter() const { return character_.empty() ? nullptr : character_.get(0); }
    const bren::ref_object<CCharacter>& GetCharacterRef() const { return character_; }
    // Hands over a character someone else made (tests, the field task's placement).
    void SetCharacter(const bren::ref_object<CCharacter>& character) { character_ = character; }
    void Heal();
    CCountdown& GetCountdown() { return *countdown_; }
    // The hero's visual from its record and equipment, built with the visual modification (none:
    // the record's own); empty when the record describes no model.
    VisualRef& BuildVisual(VisualRef& out, const VmodRef& modification);
    void SetVisualForm(std::uint8_t form);
    std::uint8_t GetVisualForm() const { return visualForm_; }

    // ---- variables and named lists ----
    CVariableStore& GetVariableStore(const std::string& name);
    bren::CTypedValue& GetVariable(const std::string& name) { return GetVariableStore(name).Get(name); }
    bren::CTypedValue* FindVariable(const std::string& name);
    void DeleteVariable(const std::string& name) { GetVariableStore(name).Erase(name); }
    CVariableStore& GetScenarioStore() { return scenarioVars_; }
    CVariableStore& GetFreeStore() { return freeVars_; }
    CVariableStore& GetHeroStore() { return heroVars_; }
    bool AddNamedList(const std::string& name, const ItemListRef& list);
    ItemListRef GetNamedList(const std::string& name) const;
    void RemoveNamedList(const std::string& name);
    const std::map<std::string, ItemListRef>& GetNamedLists() const { return namedLists_; }

    // ---- money, items and equipment ----
    std::uint32_t GetMoney() const { return money_; }
    void SetMoney(std::uint32_t money) { money_ = money; }
    void AddMoney(std::int32_t amount, bool notify);
    void SubtractMoney(std::uint32_t amount);
    std::uint32_t GetMoneyLimit();
    std::uint32_t ClampMoney(std::uint32_t value) { return std::min(value, GetMoneyLimit()); }
    CItemListBase& GetContainer(std::uint8_t flags);
    CItemList& GetBag(std::uint8_t flag);
    CItemDepot& GetDepot() { return *depot_; }
    const bren::ref_object<CItemDepot>& GetDepotRef() const { return depot_; }
    std::int32_t GetBagCapacity() const;
    // -1 not stored, 0 in a bag (or money), 1 depot (or a new important item), 2 known important.
    std::int32_t GainItem(const ItemRef& item, bool notify, std::uint8_t destination);
    std::int32_t CountItem(std::uint32_t id, std::uint8_t destination);
    bool DeleteItem(std::uint32_t id, std::uint8_t destination);
    std::int32_t CountItems(const std::vector<std::uint32_t>& ids, std::uint8_t destination);
    bool DeleteOneOf(const std::set<std::uint32_t>& ids, std::uint8_t destination);
    ItemRef GetEquipped(std::uint8_t slot) const;
    ItemRef Equip(const ItemRef& item, std::uint8_t slot);
    ItemRef Unequip(std::uint8_t slot) { return Equip(ItemRef(), slot); }
    std::map<std::uint8_t, ItemRef> CopyEquipment() const;
    bool ValidateEquipment(bool showWeapons);
    void ShowWeapons();
    bool UseContainerItem(std::int32_t index);
    ItemRef GetActiveCombo() const;
    void SetActiveCombo(const ItemRef& item);
    std::uint8_t GetSkillLevelCount(std::uint8_t slot) const;
    std::int32_t GetChargePerLevel(std::uint8_t slot) const;
    ItemRef GetEquippedSkill(std::uint8_t slot, std::int32_t index) const;
    bool GetCombatSetup(CCombatSetup& setup) const;

    // ---- jobs, experience and level-up ----
    JobRef FindJob(std::uint8_t jobId) const;
    std::uint8_t GetJob() const;
    std::uint8_t GetEffectiveJobLevel();
    std::uint8_t GetJobLevel(std::uint8_t jobId) const;
    std::int32_t GetJobExp() const { return currentJob_.empty() ? 0 : currentJob_->exp; }
    std::int32_t GetExpToNext();
    std::uint8_t GetLevelCap();
    std::string FormatJobExp();
    std::vector<const CJobRecord*> GetJobRecords() const;
    std::vector<std::uint8_t> FilterLearnedJobs(const std::set<std::uint8_t>& jobIds) const;
    const std::vector<JobRef>& GetJobs() const { return jobs_; }
    bool LearnJob(std::uint8_t jobId, std::uint8_t level, std::int32_t exp, bool notify);
    bool ChangeJob(std::uint8_t jobId, bool resetSkills);
    void SetExpTable(const std::string& name);
    const std::string& GetExpTableName() const { return expTableName_; }
    const std::vector<std::int32_t>& GetExpTable() const { return expTable_; }
    void TakeJobSnapshot(CJobSnapshot& snapshot) const;
    void RestoreJobSnapshot(const CJobSnapshot& snapshot);
    std::int32_t AddExp(std::int32_t exp, std::int32_t skillExp, bool notify, CCharacter* character);
    void OnLevelUp(CCharacter& character);

    // ---- passives and job skills ----
    bool LearnPassive(std::uint32_t id);
    std::int32_t GetPassiveCapacity();
    std::int32_t GetPassiveCostUsed() const;
    bool EquipPassive(std::uint32_t id);
    // kNoPassive unsets every passive.
    static constexpr std::uint32_t kNoPassive = 0xFFFFFFFFu;
    bool UnequipPassive(std::uint32_t id);
    PassiveRef GetPassive(std::uint32_t id) const;
    PassiveRef GetEquippedPassive(std::uint32_t id) const;
    bool FindEquippedPassive(std::uint32_t id) const { return equippedPassives_.count(id) != 0; }
    float GetPassiveValue(std::uint32_t id) const;
    float GetPassiveValueSum(std::uint32_t first, std::uint32_t last) const;
    std::vector<PassiveRef> GetLearnedPassives() const;
    std::vector<PassiveRef> GetEquippedPassives() const;
    bool LearnJobSkill(std::uint32_t id);
    bool SetJobSkillSlot(std::int32_t slot, std::uint32_t id);
    bool ClearJobSkillSlot(std::int32_t slot);
    const CJobSkillRecord* GetJobSkillSlot(std::int32_t slot) const;
    std::vector<const CJobSkillRecord*> GetLearnedJobSkills() const;
    const std::set<std::uint32_t>& GetLearnedJobSkillIds() const { return learnedJobSkills_; }

    // ---- special setups ----
    // A scripted setup: every job drops to level 1 but the current one, which takes the level;
    // the jobs are kept aside for EndExdMode. Answers (no equipment was removed, the passive
    // budget held).
    std::pair<bool, bool> BeginExdMode(std::uint8_t level);
    // Gives the kept jobs back (throws "null" without a setup) and forgets the maps of area 255.
    void EndExdMode();
    bool IsInExdMode() const { return !exdSnapshot_.empty(); }
    // The practice setup from the checkpoint data: jobs at level 1, fresh skill copies and the
    // practice stock in the depot, the checkpoint's job, slots, passives and bags.
    void RestoreCheckpoint();
    // The mission setup: the template hero's experience table, money, job level cap and its
    // prepared item lists.
    void InheritFrom(CHero& templateHero);

    // ---- learning and refresh ----
    void ReconcileSkills();
    void ReequipItems();
    void Refresh();
    void ApplyBagCapacity();
    void RebuildVisual(std::uint8_t form);
    std::array<std::vector<std::string>, 3> GetSkillInfoText();

    // ---- partners ----
    // The partner set of the mode (the mission mode shares the free mode's), made when absent.
    PartnerSet& GetPartnerSet(std::uint8_t mode);
    // The set of the holder's current mode.
    PartnerSet& GetPartnerList();
    // A new entry at the end of the current set: "self" as a hero source becomes the hero's own
    // id, a hero the player lacks is added from its definition, and beyond three "mobcore"
    // entries the oldest goes.
    RosterRef AddPartner(const std::string& kinds, const std::string& source, const std::string& check,
                         const std::string& dead, const ItemRef& mobCore);
    // "all" every entry; otherwise the entries whose kinds are exactly those of the text and
    // whose source is the given one (any source when empty). Each is released, then removed.
    void RemovePartner(const std::string& kinds, const std::string& source);
    void RemovePartnerEntry(const CRosterEntry* entry);
    void RemovePartnersByNote(const std::string& note);
    void FindPartners(const std::string& kinds, const std::string& source, std::vector<CRosterEntry*>& out);
    // The partner characters of the current mode's own set take their entries' levels.
    void UpdatePartnerLevels();
    // Entering a map: runs the roster's check scripts, the dead scripts of fallen partners (who
    // leave), and on a battle map puts the live partners fanned out behind the hero's character.
    void PlacePartners(CScene& scene);
    // The AI the hero fights with as a partner: made once from the base actions, the equipment
    // and job skills, then the rules the save brought (imported once), else "partner.aiml".
    bren::ref_object<CAiml> BuildPartnerAi();
    const std::map<std::uint8_t, PartnerSet>& GetPartnerSets() const { return partnerSets_; }

    // ---- save element ----
    bren::XmlNodeRef WriteElement();
    bren::XmlNodeRef WriteModeElement(std::uint8_t mode);
    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    // Gives back every hand-over a stopped parse left open.
    void EndRead();
    bool IsSkipping() const { return skipElement_; }
    const std::string& GetAiSource() const { return aiSource_; }

    // The teleport point, kept in the hero's variables of the current mode's scope.
    using TeleportPoint = CTeleportPoint;
    bool GetTeleportPoint(CTeleportPoint& out);
    // Keeps the id of the present point, else takes a free one; the registry is not changed.
    std::int32_t SetTeleportPoint(const std::string& mapName, const D3DXVECTOR3& position);
    void DeleteTeleportPoint();
    // Runs the enemy's kill callback ("hrKillCB" + id: a script of the mount list; a false or
    // missing result drops it) and records the kill for the enemy log.
    void OnEnemyKilled(std::uint32_t enemyId, std::int32_t dropIndex);

    // The start point a resumed game begins from: the register scope's text first, then the
    // current mode's; without either the hero record's default.
    std::string GetBeginMpml();
    std::string GetBeginState();
    // Stores the start point in the current mode's scope: an empty map name takes the map the
    // character is in, an empty state the character's position and direction.
    void SaveStartPoint(const std::string& mapName, const std::string& state);

    // The saved state of the scene's map in the current mode, made on first use; the states live
    // as long as the hero and are not written to the save.
    bren::ref_object<CMapState> GetMapState(CScene& scene);
    void AdvanceMapStates(std::int32_t amount);
    void ClearMapStates();
    void CancelMapQuests();
    CMapStateStore& GetMapStates();

    // The type of the map the character is in (255 none), set by the character.
    void SetMapType(std::uint8_t type) { mapType_ = type; }
    std::uint8_t GetMapType() const { return mapType_; }

private:
    void Construct();
    void ReadHeroAttributes(const char** attributes);
    void ReadJobElement(const char** attributes);
    void ReadPassiveElement(const char** attributes);
    void ReadJobSkillElement(const char** attributes);
    void ReadItemListElement(const char** attributes);
    void ReadVariableElement(const char** attributes);
    void ReadPartnerElement(const char** attributes);
    void FinishHeroElement();
    std::string GetBeginText(const std::string& name, bool state);
    // The holder's display, where notices go; null without one.
    CSeatDisplay* Notices();
    void Notify(const std::string& text, std::int32_t flags);
    void LearnGrants(bool jobSkills, std::uint8_t jobId, std::uint8_t level, bool notify);
    // The steps of RestoreCheckpoint.
    void CollectOwnedSkills(std::set<std::uint32_t>& weaponSkills, std::set<std::uint32_t>& ringSkills);
    void EmptyBagsAndDepot();
    void StockPracticeDepot(const std::set<std::uint32_t>& weaponSkills, const std::set<std::uint32_t>& ringSkills);
    void ResetJobsAndPassives();
    void ApplyCheckpointSummary();
    void RestoreCheckpointBags();
    void RestoreCheckpointBag(std::int32_t p, CItemList& copy);

    CPlayer* owner_;
    const CHeroRecord* record_ = nullptr;
    std::int32_t id_ = kNoHeroId;
    std::string expTableName_;
    std::vector<std::int32_t> expTable_;
    std::vector<JobRef> jobs_;
    JobRef currentJob_;
    std::map<std::uint32_t, PassiveRef> learnedPassives_;
    std::map<std::uint32_t, PassiveRef> equippedPassives_;
    std::set<std::uint32_t> learnedJobSkills_;
    std::array<const CJobSkillRecord*, kJobSkillSlots> jobSkillSlots_{};
    bren::ref_object<CCountdown> countdown_;
    std::map<std::uint8_t, ItemRef> equipment_;
    std::array<ItemListRef, 5> bags_;
    bren::ref_object<CItemDepot> depot_;
    std::map<std::string, ItemListRef> namedLists_;
    std::uint32_t money_ = 0;
    CVariableStore scenarioVars_;
    CVariableStore freeVars_;
    CVariableStore heroVars_;
    std::string aiSource_;
    bren::ref_object<CAiml> aiDefinition_;
    bren::ref_object<CJobSnapshot> exdSnapshot_;
    std::map<std::uint8_t, PartnerSet> partnerSets_;
    VisualRef characterAux_;
    bren::ref_object<CCharacter> character_;
    std::uint8_t visualForm_ = 255;
    bren::ref_object<bren::CXmlDelegation> readerLink_;
    bool skipElement_ = false;
    std::uint8_t readingMode_ = 0;
    // Depth of "hero" elements read: children outside one are not the hero's.
    std::int32_t heroDepth_ = 0;
    std::uint8_t mapType_ = 255;
    std::shared_ptr<CMapStateStore> mapStates_;
};

using HeroRef = bren::ref_object<CHero>;

// The "g_hid" global of the holder set to the hero id for the scope's life.
class HeroIdScope {
public:
    HeroIdScope(CPlayerBase& holder, std::int32_t heroId);
    ~HeroIdScope();
    HeroIdScope(const HeroIdScope&) = delete;
    HeroIdScope& operator=(const HeroIdScope&) = delete;

private:
    CPlayerBase& holder_;
};

// "%ff:%ff:%ff".
std::string Vec3ToText(const D3DXVECTOR3& v);

// Learns the job skills ("JS") or passives ("PS") the job grants at exactly that level; with a
// display each is announced ("learned" appended when it was known already).
void LearnGrantedJobSkills(CHero& hero, std::uint8_t jobId, std::uint8_t level,
                           const std::function<bool(std::uint32_t)>& learn, CSeatDisplay* notices);
void LearnGrantedPassives(CHero& hero, std::uint8_t jobId, std::uint8_t level,
                          const std::function<bool(std::uint32_t)>& learn, CSeatDisplay* notices);

// Fires the hero's level-up on the character once it stands or runs.
class CLevelUpTrigger;

} // namespace thv
