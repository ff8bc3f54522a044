#pragma once
// The loaded users of the running game, in load order; the first is the active player.
#include <cstddef>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "game/player/player.h"

namespace thv {

class CPlayerList {
public:
    CPlayerList() = default;
    virtual ~CPlayerList();

    // The save folder's file, else the media's; "NotFound:" + name and false when neither, and
    // false for a name that is not one plain file name.
    bool LoadUser(const std::string& fileName);
    // A player read from the stream with the next index; kept only when it loaded.
    bool Add(const bren::StreamRef& stream, const std::string& fileName);
    // A user built in memory (a new user's first save).
    void Append(const bren::ref_object<CPlayer>& player) { players_.push_back(player); }
    // Drops every player but those on seat 0 (the first loaded one).
    void KeepFirstSeat();

    std::size_t Count() const { return players_.size(); }
    bren::ref_object<CPlayer> GetAt(std::size_t i) const { return players_.at(i); }

private:
    std::string text_;
    std::vector<bren::ref_object<CPlayer>> players_;
};

// The active player: entry 0 of the game state's current list.
CPlayer& GetPlayer();

} // namespace thv
