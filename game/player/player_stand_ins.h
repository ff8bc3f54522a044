#pragma once
// The least bodies of what the player object holds but later issues build: each keeps its save
// element as read and writes it back unchanged, so that no save loses data meanwhile.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"
#include "game/online/countdown.h"
#include "game/player/player_records.h"
#include "game/player/raw_element.h"
#include "game/player/variable_store.h"
#include "game/ui/hud.h"
#include "game/world/map/maptrod.h"
#include "game/world/map/minimap.h"

namespace thv {

class CCharacter;
class CItem;
class CMapStateStore;
class CPlayerBase;
class CPlayer;
struct CHeroRecord;
class CAcml;

// Stand-in: the option settings of the pause menu's option page (issue 71) replace this. It keeps
// the "option" element as read and derives the volumes, the tree switch, the radar mode and the
// look-at cosine from its "opt" values.
class COptionSettings : public CRawElement {
public:
    COptionSettings();
    COptionSettings(const COptionSettings& other);
    COptionSettings& operator=(const COptionSettings& other);

    // The "option" element of the set: as read, or the defaults of a new user.
    bren::XmlNodeRef WriteXml(std::int32_t index) const;

    // The camera's four settings (0..100, not range-checked), stored into the element so a
    // copy and the save keep them.
    void SetCameraRotationInverse(std::int32_t value) { SetValue("CameraRotationInverse", value); }
    void SetCameraDistance(std::int32_t value) { SetValue("CameraDistance", value); }
    void SetCameraElevation(std::int32_t value) { SetValue("CameraElevation", value); }
    void SetCameraRotationAngle(std::int32_t value) { SetValue("CameraRotationAngle", value); }

    std::int32_t bgmVolume = 0;
    std::int32_t voiceVolume = 0;
    std::int32_t seVolume = 0;
    bool treeRendering = true;
    // The radar: 0 none, 1 north-up, any other value turning with the camera.
    std::int32_t miniMapMode = 1;
    bool cameraRotationInverse = false;
    float cameraDistance = 6.0f;       // world units
    float cameraElevation = 0.0f;      // radians
    float cameraRotationAngle = 0.0f;  // radians per frame
    // The player character's look-at cosine: cos(LookAtLimit x 0.03141593), LookAtLimit 0..100.
    float lookAtLimit = 0.0f;
    bool actionButtonJump = true;

protected:
    void OnElementRead() override;

private:
    void Derive();
    void SetValue(const char* name, std::int32_t value);
};

// Stand-in: the hero object and its save element (issue 63) replaces this. It reads its
// id and its three variable scopes and keeps the rest of its "hero" element as read.
class CHero : public CRawElement {
public:
    // Made at a "hero" element of the owner's running parse.
    CHero(CPlayer& owner, const char** attributes);
    // A new hero of the id.
    CHero(CPlayer& owner, std::int32_t id);

    std::int32_t GetId() const { return id_; }
    // The seat that plays the hero: a sub-player seat whose active hero it is, else the owner.
    CPlayerBase& GetHolder();
    // The store of a variable name: "sc", "fr", "hr" and "hero" here, "rg", "g_" and "l_" at
    // the seat that plays the hero, any other name the throwaway store.
    CVariableStore& GetVariableStore(const std::string& name);
    bren::CTypedValue& GetVariable(const std::string& name) { return GetVariableStore(name).Get(name); }
    CVariableStore& GetScenarioStore() { return scenarioVars_; }
    CVariableStore& GetFreeStore() { return freeVars_; }
    CVariableStore& GetHeroStore() { return heroVars_; }
    bren::XmlNodeRef WriteElement() const;
    void EndRead() override;

    // Stand-in: the hero's passives (issue 63). The sum of the amounts of the passives with ids
    // low to high that are set; the real hero takes them from its learned passives.
    float GetPassiveTotal(std::uint32_t low, std::uint32_t high) const;
    std::map<std::uint32_t, float> setPassives;

    // Stand-in: the character of the hero (issue 63); only whether there is one.
    std::int32_t CreateCharacter(bool create);
    bool HasCharacter() const { return hasCharacter_; }

    // Stand-in: what the player character asks of its hero (issue 63): the equipment of slots 80
    // and 90, single passive values, the hero record and job, the recharge countdown, the
    // registered teleport point, job experience, kill callbacks, level-up and the partner list.
    // The answers come from the members below, which tests and the sample user set.
    struct TeleportPoint {
        std::int32_t id = 0;
        std::string mapName;
        D3DXVECTOR3 position{0, 0, 0};
    };
    struct PartnerEntry {
        std::uint8_t flags = 0;
        std::string id;
        CCharacter* character = nullptr;
    };
    struct JobExpGain {
        std::int32_t rate = 0;
        std::int32_t value = 0;
    };
    ItemRef GetEquipped(std::uint8_t slot) const;
    float GetPassiveValue(std::uint32_t number) const;
    bool FindEquippedPassive(std::uint32_t number) const { return setPassives.count(number) != 0; }
    const CHeroRecord* GetRecord() const { return record; }
    std::uint8_t GetJob() const { return job; }
    std::uint8_t GetEffectiveJobLevel() const { return jobLevel; }
    CCountdown& GetRechargeCountdown() { return rechargeCountdown; }
    bool GetTeleportPoint(TeleportPoint& out) const;
    std::int32_t SetTeleportPoint(const std::string& mapName, const D3DXVECTOR3& position);
    void GainJobExp(std::int32_t rate, std::int32_t value, std::int32_t, std::int32_t)
    {
        jobExp.push_back({rate, value});
    }
    void OnEnemyKilled(std::uint32_t enemyKey, std::int32_t dropIndex) { kills.push_back({enemyKey, dropIndex}); }
    // Gains the item into its container; 0 or more on success.
    std::int32_t GainItem(const ItemRef& item, std::int32_t source, std::int32_t flags);
    void SetMapType(std::uint8_t type) { mapType = type; }

    std::map<std::uint8_t, ItemRef> equipped;
    const CHeroRecord* record = nullptr;
    std::uint8_t job = 0;
    std::uint8_t jobLevel = 1;
    CCountdown rechargeCountdown;
    bool hasTeleportPoint = false;
    TeleportPoint teleportPoint;
    std::int32_t nextTeleportId = 9000;
    std::vector<JobExpGain> jobExp;
    std::vector<std::pair<std::uint32_t, std::int32_t>> kills;
    std::vector<ItemRef> gainedItems;
    std::vector<PartnerEntry> partners;
    std::uint8_t mapType = 255;
    // Stand-in: the combat answers of the hero (issue 63): frames per charge level of slots 80
    // and 90 (the record's byte less the passives), the usable skill levels of each side, the
    // special attacks by level, the shortcut container and its entries, the selected combo.
    struct SpecialAttack {
        std::uint32_t id = 0;
        std::uint16_t costP = 0;
        std::uint16_t costZ = 0;
        const CAcml* action = nullptr; // owned by the special table
    };
    std::int32_t GetChargeFrames(std::uint8_t slot) const { return chargeFrames[slot == 80 ? 0 : 1]; }
    std::int32_t GetSkillCount(std::uint8_t slot) const { return skillCounts[slot == 80 ? 0 : 1]; }
    // The skill item at index i of the side's item; empty when there is none.
    ItemRef GetSkillAt(std::uint8_t slot, std::int32_t i) const;
    const SpecialAttack* GetSpecialAttack(std::int32_t i) const
    {
        return i >= 0 && i < static_cast<std::int32_t>(specials.size()) && specials[std::size_t(i)].id != 0
                   ? &specials[std::size_t(i)]
                   : nullptr;
    }
    // Equips (or uses) entry k of the shortcut container; false for an empty entry or no container.
    bool UseShortcut(std::int32_t k);
    std::array<std::int32_t, 2> chargeFrames{10, 10};
    std::array<std::int32_t, 2> skillCounts{5, 5};
    std::vector<SpecialAttack> specials;
    std::vector<std::int32_t> shortcutsUsed;
    std::int32_t shortcutEntries = 0;
    bool hasSelectedCombo = false;
    // Stand-in: the hero's partner entries (issue 64) are made from the texts of a summon list:
    // the entry's character comes from partnerFactory (none without it), every entry has flag
    // 0x10 and the oldest beyond three such entries is dropped.
    PartnerEntry& AddPartnerEntry(const std::vector<std::string>& texts);
    // Removes the entries of the id ("all": every entry).
    void RemovePartner(const std::string& id);
    std::function<CCharacter*(const std::vector<std::string>&)> partnerFactory;

    // Stand-in: the hero's table of saved map states (issue 63), by game mode and map; made on
    // first use and kept as long as the hero, never written to the save file yet.
    CMapStateStore& GetMapStates();

protected:
    bool OnOwnChild(const char* name, const char** attributes, Node& parent) override;

private:
    CVariableStore* StoreOfScope(const std::string& scope);

    CPlayer* owner_;
    std::int32_t id_ = 0;
    CVariableStore scenarioVars_;
    CVariableStore freeVars_;
    CVariableStore heroVars_;
    bool hasCharacter_ = false;
    std::shared_ptr<CMapStateStore> mapStates_;
};

// Stand-in: the bulletin-board cache record (issue 97).
class CBbsBoard {
public:
    explicit CBbsBoard(const std::string& name) : name_(name) {}
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

// Stand-in: the gauge panels of a seat (issue 71, with the player views): which of the two kinds it is.
class CHudGauge {
public:
    explicit CHudGauge(bool second) : second_(second) {}
    bool IsSecondKind() const { return second_; }

private:
    bool second_;
};

// Stand-in: the side menu of a seat (issue 70): ready, idle until opened; the panel started
// and the frames stepped are kept for checks.
class CActiveMenu {
public:
    bool IsReady() const { return ready; }
    bool IsIdle() const { return !open; }
    bool Open()
    {
        if (open || !ready)
            return false;
        open = true;
        return true;
    }
    void StartPanel(std::int32_t value) { panel = value; }
    void Step() { ++steps; }
    void Reset()
    {
        open = false;
        panel = 0;
    }
    bool ready = true;
    bool open = false;
    std::int32_t panel = 0;
    std::int32_t steps = 0;
};

} // namespace thv
