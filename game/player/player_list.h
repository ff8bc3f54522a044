#pragma once
// The player list as the game state uses it. Until save files are read a player is known by
// its save file's name only and has the default options.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/typed_value.h"

namespace thv {

struct COptionSettings {
    std::int32_t bgmVolume = 0;
    std::int32_t voiceVolume = 0;
    std::int32_t seVolume = 0;
    bool treeRendering = true;
};

class CPlayer {
public:
    explicit CPlayer(const std::string& name) : name_(name) {}
    const std::string& GetName() const { return name_; }
    bool SelectHero(std::int32_t heroId);
    std::int32_t GetHeroId() const { return heroId_; }
    COptionSettings& GetOptions() { return options_; }

    // The current hero, for variables that take the hero reference below.
    static constexpr std::int32_t kCurrentHero = static_cast<std::int32_t>(0x80000000u);

    // Stand-in: the player's variable stores come with the save files (issue 23). Until then the
    // stores live in memory only: chosen by the name's prefix ("rg"/"register", "g_"/"global",
    // "l_"/"local", "hr"/"hero", "sc", "fr"), every other name in the store of the referenced hero.
    // The variable of that name, made as nil when missing; null (logged "Invalid Variable:") for
    // a name of two characters or fewer.
    bren::CTypedValue* GetVariable(const std::string& name, std::int32_t hero = kCurrentHero);
    void DeleteVariable(const std::string& name, std::int32_t hero = kCurrentHero);
    void DeleteMatchingVariables(const std::string& prefix, std::int32_t hero = kCurrentHero);
    void ClearVariables(const std::string& name, std::int32_t hero = kCurrentHero);
    // Stand-in: the game mode is kept with the player's state (issue 23).
    std::uint8_t GetGameMode() const { return gameMode_; }
    void SetGameMode(std::uint8_t mode) { gameMode_ = mode; }

private:
    using VariableStore = std::map<std::string, bren::CTypedValue>;
    VariableStore& StoreOf(const std::string& name, std::int32_t hero);

    std::map<std::string, VariableStore> stores_;
    std::map<std::int32_t, VariableStore> heroStores_;
    std::uint8_t gameMode_ = 0;
    std::string name_;
    std::int32_t heroId_ = 0;
    COptionSettings options_;
};

class CPlayerList {
public:
    CPlayerList() = default;
    // The save folder's file, else the mount list's; "NotFound:" + name and false when neither.
    bool LoadUser(const std::string& fileName);
    std::size_t Count() const { return players_.size(); }
    bren::ref_object<CPlayer> GetAt(std::size_t i) const { return players_.at(i); }
    void Add(const bren::ref_object<CPlayer>& player) { players_.push_back(player); }

private:
    std::vector<bren::ref_object<CPlayer>> players_;
};

} // namespace thv
