#pragma once
// The least bodies of what the player object holds but later issues build: each keeps its save
// element as read and writes it back unchanged, so that no save loses data meanwhile.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "game/player/raw_element.h"
#include "game/player/variable_store.h"
#include "game/ui/sprite_monitor.h"

namespace thv {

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

// Stand-in: the item list (issue 62) replaces this; an "itemlist" element kept as read.
class CItemList : public CRawElement {
public:
    explicit CItemList(const std::string& name);
    bool IsEmpty() const { return Root().children.empty(); }
};

// Stand-in: the mission score record (issue 88) replaces this; a "score" element kept as read.
class CMissionScore : public CRawElement {
public:
    CMissionScore() : CRawElement("score") {}
    std::string GetKey() const { return Attribute("key"); }
};

// Stand-in: the enemy log entry of the player records (issue 58) replaces this; an "enemylog" element kept as read.
class CEnemyLogEntry : public CRawElement {
public:
    CEnemyLogEntry() : CRawElement("enemylog") {}
    explicit CEnemyLogEntry(std::uint32_t id) : CRawElement("enemylog") { SetAttribute("id", std::to_string(id)); }
    // Stand-in: the kill and drop counts of the entry (issue 58); only the number of kills.
    void CountKill(std::int32_t) { ++kills_; }
    std::uint32_t GetKillsCounted() const { return kills_; }

private:
    std::uint32_t kills_ = 0;
};

// Stand-in: the quest log entry of the player records (issue 58) replaces this; a "questlog" element kept as read.
class CQuestLogEntry : public CRawElement {
public:
    CQuestLogEntry() : CRawElement("questlog") {}
    explicit CQuestLogEntry(std::uint32_t id) : CRawElement("questlog") { SetAttribute("id", std::to_string(id)); }
};

// Stand-in: the explored-map record (issue 59) replaces this; a "maptrod" element kept as read.
class CMaptrod : public CRawElement {
public:
    CMaptrod() : CRawElement("maptrod") {}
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

// Stand-in: the minimap of the current map (issue 51), made from the explored-map record.
class CMinimap {};

} // namespace thv
