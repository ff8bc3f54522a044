#pragma once
// The summary of a save for the user list of the user select: only the head of the document
// ("version", "userinfo", "playtime") is read, and the parse stops once "hiscores" has ended.
#include <string>

#include "game/player/player.h"

namespace thv {

class CPlayerLight : public CPlayer {
public:
    // Opens the save (the save folder, else the media). A save that is missing ("NotFound:"),
    // does not load or was written by a newer program gets seat -1.
    CPlayerLight(const std::string& savePath, std::int32_t seatIndex);

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

private:
    std::int32_t endCount_ = 0;
};

// The message-table text of the key used as a format whose arguments are all texts: only "%s"
// (up to four) and "%%" are honoured, anything else is copied, since the table is data.
std::string FormatEntry(const std::string& key, const std::string& a, const std::string& b = std::string(),
                        const std::string& c = std::string(), const std::string& d = std::string());

// The play time of the seat's user as the pause menu and the user list show it: "_dateB" with
// days, hours, minutes and seconds, or "_dateA" without days. A further seat shows its user's.
std::string FormatPlayTimeOf(CPlayerBase& seat, bool continuePlay);

// "_usrerr_0" without a player; else "_usrerr_2" (newer save) or "_usrerr_1" with the user's
// name, or the "invusr" text for an empty one.
std::string FormatUserError(CPlayer* player);

} // namespace thv
