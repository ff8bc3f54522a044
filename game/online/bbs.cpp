// Board requests, reply lines and the per-board log.
#include "game/online/bbs.h"

#include <ctime>
#include <set>
#include <utility>

#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "game/online/net_response.h"
#include "game/player/player.h"
#include "game/player/player_light.h"

namespace thv {

namespace {

std::string EncodeBase64(const std::string& text, std::uint32_t lineLength)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), lineLength);
}

// Newer and older reads share the mode "r" through the default case; the mode alone does not tell
// them apart.
const char* ModeOf(BbsRequestKind kind)
{
    switch (kind) {
    case BbsRequestKind::kUserList:
        return "u";
    case BbsRequestKind::kWrite:
        return "w";
    case BbsRequestKind::kCommand:
        return "c";
    default:
        return "r";
    }
}

// The level a tag's last character names: its digit, else 0.
std::int32_t TagLevel(const std::string& tag)
{
    const char last = tag.back();
    return last >= '0' && last <= '9' ? last - '0' : 0;
}

// A text shorter than the prefix compares as unequal, so no length check is needed first.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::vector<std::string> SplitFields(const std::string& line) { return bren::Tokenize(line, ",", "'\""); }

} // namespace

std::string DecodeBase64String(const std::string& text)
{
    return bren::Base64DecodeToString(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::string LongToString(long value) { return bren::FormatString("%ld", value); }

OnlineFieldsRef BuildBbsRequest(CPlayerBase& player, BbsRequestKind kind, const CServerEntry* server)
{
    // Copied, so the fields below are built from one board whether it was passed in or is the
    // player's current one.
    const CServerEntry board = server != nullptr ? *server : player.GetCurrentBbs();
    OnlineFieldsRef fields(new OnlineFields);
    (*fields)["HOST"] = board.host;
    (*fields)["URI"] = board.path;
    (*fields)["METHOD"] = "POST";
    (*fields)["mode"] = ModeOf(kind);
    // The user list request carries no identity; the other kinds send the player's id and the name
    // as Base64 without line breaks.
    if (kind != BbsRequestKind::kUserList) {
        (*fields)["key"] = bren::IntToString(player.GetOnlineId());
        (*fields)["name"] = EncodeBase64(player.GetName(), bren::BASE64_NO_BREAKS);
    }
    return fields;
}

std::string BuildBbsCommandParam(const std::string& textKey, const std::string& userName)
{
    // The string table is data: only "%s" takes the name, any other conversion is copied.
    return EncodeBase64(FormatEntry(textKey, userName), 76);
}

OnlineFieldsRef BuildBbsCommand(CPlayerBase& player, bool enter)
{
    OnlineFieldsRef fields = BuildBbsRequest(player, BbsRequestKind::kCommand);
    (*fields)["cmd"] = enter ? "/i" : "/o";
    (*fields)["prm"] = BuildBbsCommandParam(enter ? "_mi" : "_mo", player.GetName());
    return fields;
}

std::vector<std::string> SplitBbsLines(const std::string& text) { return bren::Tokenize(text, "\r\n", "'\""); }

std::vector<std::string> ParseBbsUserList(const std::string& text)
{
    std::vector<std::string> names;
    for (const std::string& line : SplitBbsLines(text)) {
        // A board may answer with any number of users: a log full is listed.
        if (names.size() == kBbsLogLimit)
            break;
        const std::vector<std::string> fields = SplitFields(line);
        // The name is the second field, so a line with fewer than two fields is skipped and does
        // not count towards the limit.
        if (fields.size() >= 2)
            names.push_back(DecodeBase64String(fields[1]));
    }
    return names;
}

std::string FormatBbsDate(std::int32_t time)
{
    const std::time_t value = time;
    std::tm local{};
    if (localtime_r(&value, &local) == nullptr)
        return "--/-- --:--";
    // tm_mon counts from 0, so March, stored as 2, prints as 03.
    return bren::FormatString("%02d/%02d %02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
}

CBbsMessage::CBbsMessage(const std::string& line)
{
    const std::vector<std::string> fields = SplitFields(line);
    // Leaves the time at 0, which makes the message invalid, and Merge then skips it. A time that
    // cannot be read ends the same way.
    if (fields.size() != 3)
        return;
    std::int32_t time = 0;
    if (!bren::ParseInt(fields[0].c_str(), time))
        time = 0;
    time_ = time;
    const std::string& tag = fields[1];
    if (tag.empty() || tag[0] != '/') {
        // A tag without a leading slash is the sender's Base64 name. It is padded to 18 places:
        // "Abe" gets 15 spaces, then the separating one, so short names line up.
        bren::FormatTo(text_, "%-18s %s", DecodeBase64String(tag).c_str(), DecodeBase64String(fields[2]).c_str());
        return;
    }
    // The tag is known to be non-empty here, which TagLevel needs to look at its last character.
    // "/io3" gives level 3, "/io" gives 0.
    level_ = TagLevel(tag);
    if (StartsWith(tag, "/io")) {
        text_ = DecodeBase64String(fields[2]);
        colour_ = kBbsNoticeColour;
    } else if (StartsWith(tag, "/sm")) {
        // Undoes the level taken from the tag, since system messages have none.
        level_ = -1;
        text_ = DecodeBase64String(fields[2]);
        colour_ = kBbsNoticeColour;
    }
}

std::string CBbsMessage::GetDisplayText(bool withDate) const
{
    if (!withDate)
        return text_;
    return bren::FormatString("%-67s %s", text_.c_str(), FormatBbsDate(time_).c_str());
}

bool CBbsLog::Holds(const CBbsMessage& message) const
{
    for (const BbsMessageRef& entry : entries_)
        if (*entry == message)
            return true;
    return false;
}

BbsMessageQueue CBbsLog::Merge(const CNetResponse& reply, bool older)
{
    // The bounds only ever widen, so a reply cannot narrow the known range. The oldest starts at
    // the largest 32-bit value, so any smaller time replaces it.
    oldest_ = std::min(oldest_, reply.bbsOld);
    newest_ = std::max(newest_, reply.bbsNew);
    std::vector<std::string> lines = SplitBbsLines(reply.bbsMessage);
    // The board lists newest first: a log full of the first lines is all a reply can add.
    if (lines.size() > kBbsLogLimit)
        lines.resize(kBbsLogLimit);
    // Time and text, as messages compare: found at once instead of by a walk of the log.
    std::set<std::pair<std::int32_t, std::string>> held;
    for (const BbsMessageRef& entry : entries_)
        held.emplace(entry->GetTime(), entry->GetText());
    BbsMessageQueue added;
    auto take = [&](const std::string& line) {
        BbsMessageRef message(new CBbsMessage(line));
        // The validity test comes first so that an invalid line is not entered in the set. The
        // insertion doubles as the duplicate test, which also catches a line repeated within the
        // same reply.
        if (!message->IsValid() || !held.emplace(message->GetTime(), message->GetText()).second)
            return;
        if (older) {
            entries_.push_front(message);
            added.push_front(message);
        } else {
            entries_.push_back(message);
            added.push_back(message);
        }
    };
    // Both walks keep the log oldest first. With 5, 6 in the log, an older reply 4, 3 is pushed to
    // the front in turn and gives 3, 4, 5, 6; a newer reply 8, 7 is walked backwards and appends
    // 7, then 8.
    if (older)
        for (const std::string& line : lines)
            take(line);
    else
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            take(*it);
    // Trims the oldest entries: 298 held and 5 appended make 303, so the first 3 go. The returned
    // queue is not trimmed.
    while (entries_.size() > kBbsLogLimit)
        entries_.pop_front();
    return added;
}

} // namespace thv
