#pragma once
// The least bodies of what the player object holds but later issues build: each keeps its save
// element as read and writes it back unchanged, so that no save loses data meanwhile.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/player/player_records.h"
#include "game/player/raw_element.h"
#include "game/player/variable_store.h"
#include "game/ui/sprite_monitor.h"

namespace thv {

class CItem;
class CPlayerBase;
class CPlayer;

// Stand-in: the option settings of the pause menu's option page (issue 71) replace this. It keeps
// the "option" element as read and derives the volumes and the tree switch from its "opt" values.
class COptionSettings : public CRawElement {
public:
    COptionSettings();
    COptionSettings(const COptionSettings& other);
    COptionSettings& operator=(const COptionSettings& other);

    // The "option" element of the set: as read, or the defaults of a new user.
    bren::XmlNodeRef WriteXml(std::int32_t index) const;

    std::int32_t bgmVolume = 0;
    std::int32_t voiceVolume = 0;
    std::int32_t seVolume = 0;
    bool treeRendering = true;

protected:
    void OnElementRead() override;

private:
    void Derive();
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
};

// Stand-in: the mission score record (issue 88) replaces this; a "score" element kept as read,
// with what the player's score table compares: key, total, version, play count and rewards.
class CScoreRecord : public CRawElement {
public:
    static constexpr std::int32_t kMaxCount = 9999;

    CScoreRecord() : CRawElement("score") {}
    // A new record of the running program's version.
    CScoreRecord(const std::string& key, std::int32_t total);

    const std::string& GetKey() const { return key_; }
    std::int32_t GetTotal() const { return total_; }
    std::pair<std::int32_t, std::int32_t> GetVersion() const { return version_; }
    void SetVersion(std::int32_t major, std::int32_t minor) { version_ = {major, minor}; }
    std::int32_t GetCount() const { return count_; }
    // Kept within 0 to 9999.
    void SetCount(std::int32_t count);
    const std::vector<std::uint32_t>& GetRewards() const { return rewards_; }
    bool AddReward(const bren::ref_object<CItem>& item) { return AddObtainedReward(item, rewards_); }
    // The older record's rewards and count.
    void InheritFrom(const CScoreRecord& older);
    // Same version: this total is at least the other's; another version: the fallback.
    bool IsAtLeast(const CScoreRecord& other, bool fallback) const;
    // Takes the compared values from the attributes of the element being read.
    void TakeAttributes();
    // The element as read, its compared values as they are now.
    bren::XmlNodeRef WriteXml() const;

private:
    std::string key_;
    std::int32_t total_ = 0;
    std::pair<std::int32_t, std::int32_t> version_{-1, -1};
    std::int32_t count_ = 0;
    std::vector<std::uint32_t> rewards_;
};

// Stand-in: the explored-map record (issue 59) replaces this; a "maptrod" element kept as read,
// with the least value of its cells standing for the cells.
class CMaptrod : public CRawElement {
public:
    CMaptrod() : CRawElement("maptrod") {}
    // A new record of the map, every cell unexplored.
    CMaptrod(std::uint8_t area, std::uint8_t floor, std::uint8_t inner);
    // Every cell below the value becomes the value (the cells read, one digit each, included).
    void RaiseCells(std::uint8_t value);
    // The lowest cell value.
    std::uint8_t GetLeastCell() const;

private:
    std::uint8_t leastCell_ = 0;
};

// Stand-in: the bulletin-board cache record (issue 97).
class CBbsBoard {
public:
    explicit CBbsBoard(const std::string& name) : name_(name) {}
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

// Stand-in: the head-up display of a seat (issue 69); it holds the seat's sprite monitor.
class CHud {
public:
    CSpriteMonitor& GetSpriteMonitor() { return sprites_; }

private:
    CSpriteMonitor sprites_;
};

// Stand-in: the gauge panels of a seat (issue 68): which of the two kinds it is.
class CHudGauge {
public:
    explicit CHudGauge(bool second) : second_(second) {}
    bool IsSecondKind() const { return second_; }

private:
    bool second_;
};

// Stand-in: the side menu of a seat (issue 70).
class CActiveMenu {};

// Stand-in: the minimap of the current map (issue 59), made from the explored-map record.
class CMinimap {
public:
    explicit CMinimap(const bren::ref_object<CMaptrod>& record) : record_(record) {}
    const bren::ref_object<CMaptrod>& GetRecord() const { return record_; }

private:
    bren::ref_object<CMaptrod> record_;
};

// Stand-in: the drawing of one floor (issue 59): the floor's explored records in inner order.
class CFloorMap {
public:
    explicit CFloorMap(const bren::ref_object<CMaptrod>& first) { records_.push_back(first); }
    void Add(const bren::ref_object<CMaptrod>& record) { records_.push_back(record); }
    const std::vector<bren::ref_object<CMaptrod>>& GetRecords() const { return records_; }

private:
    std::vector<bren::ref_object<CMaptrod>> records_;
};

} // namespace thv
