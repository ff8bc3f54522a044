/*
 * Reads just enough of a save to list it, and formats the texts that describe it. The CPlayerLight
 * constructor runs the load, whose element callbacks pass on a few header elements and then stop
 * the parser. The outcome is left in the seat index: -1 marks an unusable save, and FormatUserInfo
 * then gives an error text instead of name and play time.
 */
#include "game/player/player_light.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/player/save_file.h"

namespace thv {

// With the format "%s: %s%%", a "x" and b "5", the result is "x: 5%". A "%d" or a lone trailing
// percent sign is copied as it stands.
std::string FormatEntry(const std::string& key, const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d)
{
    // The entry is data: only "%s" conversions are honoured, anything else is copied.
    const std::string& format = LookupText(key);
    const std::string* args[] = {&a, &b, &c, &d};
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                // A fifth "%s" has no argument left and vanishes from the output.
                if (next < 4)
                    out += *args[next++];
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

CPlayerLight::CPlayerLight(const std::string& savePath, std::int32_t seatIndex)
{
    // A save that cannot be opened or read is listed as unusable instead of stopping the list.
    bren::StreamRef stream = OpenSaveStream(savePath);
    bool loaded = false;
    if (stream.empty()) {
        BeginLoad(savePath, seatIndex);
        bren::WriteLog("NotFound:" + savePath);
    } else {
        try {
            loaded = Load(stream, savePath, seatIndex);
        } catch (...) {
            bren::LogCaughtException();
        }
    }
    if (!loaded) {
        bren::WriteLog("Failed CPlayerLight::Load:" + savePath);
        seatIndex_ = -1;
    }
    // A save that loaded but fails the version check is unusable too.
    if (CheckVersion() != 0)
        seatIndex_ = -1;
}

void CPlayerLight::OnStartElement(const char* name, const char** attributes)
{
    const std::string element = name;
    if (element == "version" || element == "userinfo" || element == "playtime")
        CPlayer::OnStartElement(name, attributes);
}

void CPlayerLight::OnEndElement(const char* name)
{
    // The end of hiscores counts although its start is not forwarded to CPlayer.
    const std::string element = name;
    if (element != "version" && element != "hiscores" && element != "userinfo" && element != "playtime")
        return;
    // The count is of end tags, not distinct names. At the fourth, parsing stops, so the rest of
    // the save is not read.
    if (++endCount_ == 4 && !StopParser())
        throw bren::Common::CException("Failed StopParser");
}

std::string CPlayer::FormatPlayTime(bool continuePlay) { return FormatPlayTimeOf(*this, continuePlay); }

// 90061000 ms is 90061 s, giving 1 day, 1 hour, 1 minute and 1 second through "_dateB". Below one
// day "_dateA" takes three values. Numbers are not zero-padded.
std::string FormatPlayTimeOf(CPlayerBase& seat, bool continuePlay)
{
    const std::int64_t ms = seat.GetPlayTime(continuePlay);
    const std::int64_t s = ms / 1000, m = s / 60, h = m / 60, d = h / 24;
    const std::string seconds = bren::FormatString("%lld", static_cast<long long>(s % 60));
    const std::string minutes = bren::FormatString("%lld", static_cast<long long>(m % 60));
    const std::string hours = bren::FormatString("%lld", static_cast<long long>(h % 24));
    if (d > 0)
        return FormatEntry("_dateB", bren::FormatString("%lld", static_cast<long long>(d)), hours, minutes, seconds);
    return FormatEntry("_dateA", hours, minutes, seconds);
}

// Picks the message by number: 0 without a player, 2 when CheckVersion gives -2, and 1 for any
// other result.
std::string FormatUserError(CPlayer* player)
{
    if (!player)
        return LookupText(bren::FormatString("_usrerr_%d", 0));
    std::string name = player->GetName();
    // A load that failed early may have left no name, so a placeholder text stands in.
    if (name.empty())
        name = LookupText("invusr");
    return FormatEntry(bren::FormatString("_usrerr_%d", player->CheckVersion() == -2 ? 2 : 1), name);
}

std::string CPlayer::FormatUserInfo()
{
    if (GetSeatIndex() >= 0)
        return FormatEntry("_userinfo", GetName(), FormatPlayTime(false));
    return FormatUserError(this);
}

} // namespace thv
