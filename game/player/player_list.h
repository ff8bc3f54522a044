#pragma once
// The player list as the game state uses it. Until save files are read a player is known by
// its save file's name only and has the default options.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"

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

private:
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
