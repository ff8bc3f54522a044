/*
 * Loads save files into the player list. Both load calls open a stream and pass it to Add, which
 * builds the player and keeps it only when its seat index is not negative. Further seats lie in a
 * second list that is joined with the users only when everyone who plays is asked for.
 */
#include "game/player/player_list.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/io/file_stream.h"
#include "game/app/game_state.h"
#include "game/player/save_file.h"
#include "game/resource/media.h"

namespace thv {

CPlayerList::~CPlayerList() = default;

bool CPlayerList::LoadUser(const std::string& fileName)
{
    bren::StreamRef stream = OpenSaveStream(fileName);
    if (stream.empty()) {
        bren::WriteLog("NotFound:" + fileName);
        return false;
    }
    return Add(stream, fileName);
}

bool CPlayerList::LoadUserFromBackup(const std::string& backupName, const std::string& fileName)
{
    bren::StreamRef stream = OpenSaveStream(backupName);
    if (stream.empty()) {
        bren::WriteLog("NotFound:" + backupName);
        return false;
    }
    return Add(stream, fileName);
}

bool CPlayerList::Add(const bren::StreamRef& stream, const std::string& fileName)
{
    try {
        // The index is the current count, so a failed load leaves no gap: with two users loaded
        // the new one gets 2, and if it fails the next try gets 2 again.
        bren::ref_object<CPlayer> player(new CPlayer(stream, fileName, static_cast<std::int32_t>(players_.size())));
        if (player->GetSeatIndex() < 0)
            return false;
        players_.push_back(player);
        return true;
    } catch (...) {
        bren::LogCaughtException();
    }
    return false;
}

void CPlayerList::KeepFirstSeat()
{
    std::vector<bren::ref_object<CPlayer>> kept;
    for (const auto& player : players_)
        if (!player.empty() && player->GetSeatIndex() == 0)
            kept.push_back(player);
    seats_.clear();
    // The dropped players now sit in the local vector and are released when it ends, after the
    // seats cleared above.
    players_.swap(kept);
}

std::vector<bren::ref_object<CPlayerBase>> CPlayerList::ListPlaying() const
{
    std::vector<bren::ref_object<CPlayerBase>> playing(players_.begin(), players_.end());
    playing.insert(playing.end(), seats_.begin(), seats_.end());
    // Sorted when asked: the players hold their seat indices, not the list.
    std::stable_sort(playing.begin(), playing.end(),
                     [](const bren::ref_object<CPlayerBase>& a, const bren::ref_object<CPlayerBase>& b) {
                         return a->GetSeatIndex() < b->GetSeatIndex();
                     });
    return playing;
}

// GetAt checks its index, so an empty list ends in std::out_of_range here.
CPlayer& GetPlayer() { return *CGameState::GetInstance().currentPlayers->GetAt(0); }

} // namespace thv
