#pragma once
// The bulletin board: its request kinds and fields, its message lines and user lines, and the
// per-board log of messages that the board window and the HUD ticker share.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/online/network_config.h"
#include "game/online/online_request.h"

namespace thv {

class CPlayerBase;
class CNetResponse;

// Also the board window's pending request.
enum class BbsRequestKind : std::int32_t {
    kNone = 0,
    kUserList = 1,
    kReadNewer = 10,
    kReadOlder = 11,
    kWrite = 20,
    kCommand = 30,
};

inline constexpr std::size_t kBbsLogLimit = 300;
inline constexpr std::uint32_t kBbsPollIntervalMs = 10000;
inline constexpr std::uint32_t kBbsNoticeColour = 0xFFFFC040u;

std::string DecodeBase64String(const std::string& text);
std::string LongToString(long value);

// The common fields of a board request: "HOST", "URI", "METHOD", "mode" and, except for the user
// list, "key" and "name". Without a server the player's current board is used.
OnlineFieldsRef BuildBbsRequest(CPlayerBase& player, BbsRequestKind kind, const CServerEntry* server = nullptr);
// The "prm" of an enter ("_mi") or exit ("_mo") command: the text formatted with the user name,
// Base64 with CR LF after every 76 characters.
std::string BuildBbsCommandParam(const std::string& textKey, const std::string& userName);
// A command request ("/i" or "/o") for the player's current board.
OnlineFieldsRef BuildBbsCommand(CPlayerBase& player, bool enter);

// The lines of a reply text: split at CR and LF, empty lines dropped.
std::vector<std::string> SplitBbsLines(const std::string& text);
// The decoded names of a "bbsuserlist" text, lines without a name skipped.
std::vector<std::string> ParseBbsUserList(const std::string& text);

// "%02d/%02d %02d:%02d" in local time; "--/-- --:--" when the time cannot be converted.
std::string FormatBbsDate(std::int32_t time);

class CBbsMessage {
public:
    CBbsMessage() = default;
    explicit CBbsMessage(const std::string& line);

    bool IsValid() const { return time_ != 0; }
    std::int32_t GetTime() const { return time_; }
    const std::string& GetText() const { return text_; }
    // -1 for posted and system messages, 0 to 9 for notices.
    std::int32_t GetLevel() const { return level_; }
    std::uint32_t GetColour() const { return colour_; }
    // The text, or with the date: "%-67s %s".
    std::string GetDisplayText(bool withDate) const;
    // Time and text; level and colour are not compared.
    bool operator==(const CBbsMessage& other) const { return time_ == other.time_ && text_ == other.text_; }

private:
    std::int32_t time_ = 0;
    std::string text_;
    std::int32_t level_ = -1;
    std::uint32_t colour_ = 0xFFFFFFFFu;
};

using BbsMessageRef = bren::ref_object<CBbsMessage>;
using BbsMessageQueue = std::deque<BbsMessageRef>;

class CBbsLog {
public:
    explicit CBbsLog(const std::string& name) : name_(name) {}

    const std::string& GetName() const { return name_; }
    std::int32_t GetNewestTime() const { return newest_; }
    // 0 while no reply named an oldest time.
    std::int32_t GetOldestTime() const { return oldest_ == kNoOldest ? 0 : oldest_; }
    std::size_t GetFreeSlots() const { return entries_.size() < kBbsLogLimit ? kBbsLogLimit - entries_.size() : 0; }
    std::size_t GetCount() const { return entries_.size(); }
    BbsMessageQueue Copy() const { return entries_; }
    // Merges a read reply; the entries it added, in log order (some may have been trimmed off the
    // log again when an older read overfilled it).
    BbsMessageQueue Merge(const CNetResponse& reply, bool older);

private:
    static constexpr std::int32_t kNoOldest = 2147483647;
    bool Holds(const CBbsMessage& message) const;

    std::string name_;
    BbsMessageQueue entries_; // front oldest, back newest
    std::int32_t newest_ = 0;
    std::int32_t oldest_ = kNoOldest;
};

using BbsLogRef = bren::ref_object<CBbsLog>;

} // namespace thv
