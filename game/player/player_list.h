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
    // The user of the save file read from one of its backups: the player saves to the file.
    bool LoadUserFromBackup(const std::string& backupName, const std::string& fileName);
    // A player read from the stream with the next index; kept only when it loaded.
    bool Add(const bren::StreamRef& stream, const std::string& fileName);
    // A user built in memory (a new user's first save).
    void Append(const bren::ref_object<CPlayer>& player) { players_.push_back(player); }
    // Drops every player but those on seat 0 (the first loaded one), and every further seat.
    void KeepFirstSeat();

    std::size_t Count() const { return players_.size(); }
    bren::ref_object<CPlayer> GetAt(std::size_t i) const { return players_.at(i); }

    // A further seat of a listed user (CPlayer::AddSeat), kept alive while the game plays it.
    // Seats are not counted among the users: each is reached through its user's GetSeats().
    void AppendSeat(const bren::ref_object<CPlayerBase>& seat) { seats_.push_back(seat); }
    std::size_t CountSeats() const { return seats_.size(); }
    bren::ref_object<CPlayerBase> GetSeatAt(std::size_t i) const { return seats_.at(i); }

    // Everyone who plays: the users and the further seats, in seat order (equal seats in list
    // order, users first). What concerns every person at the screen (views, the field's entry,
    // the count of players) walks these; what concerns saved state walks the users.
    std::size_t CountPlaying() const { return players_.size() + seats_.size(); }
    std::vector<bren::ref_object<CPlayerBase>> ListPlaying() const;

private:
    std::string text_;
    std::vector<bren::ref_object<CPlayer>> players_;
    // After the users: a seat leaves its user's list when it goes, so seats go first.
    std::vector<bren::ref_object<CPlayerBase>> seats_;
};

// The active player: entry 0 of the game state's current list.
CPlayer& GetPlayer();

} // namespace thv
