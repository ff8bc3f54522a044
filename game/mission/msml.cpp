/*
 * Reads mission files through XML callbacks and derives from them the mission list, the reward of
 * a score record and the list of rewards. Each reader loads the whole stream into a string and
 * hands it to Parse, which calls the element handlers that fill the members. CMsmlHeader and CMsml
 * run their handlers through RunGuarded and call RethrowFailure once Parse is back, so a handler's
 * exception reaches the caller only after the parser has returned. CMsml also stops its own parse
 * at the deciding reward. Lottery texts are left to the functions of lottery.h, and FormatDataText
 * fills the summary text.
 */
#include "game/mission/msml.h"

#include <algorithm>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/resource/media.h"
#include "game/item/item.h"
#include "game/mission/lottery.h"
#include "game/mission/score_record.h"
#include "game/player/player.h"

namespace thv {

// Set before the program's main code runs; every test for a missing start level compares with it.
const std::uint8_t NoStartLevel = 255;

namespace {

// Expat's code of a parse that a handler stopped.
constexpr std::int32_t kParseAborted = 35;

// Sizes above 0x7fffffff are refused because the callers pass the length to Parse as an int. An
// empty stream counts as read; it is then up to Parse to accept or reject the empty text.
bool ReadStreamText(bren::CStream& stream, std::string& text)
{
    const DWORD size = stream.GetSize();
    text.clear();
    if (size == bren::STREAM_UNKNOWN || size > 0x7fffffffu)
        return false;
    text.resize(size);
    return size == 0 || stream.Read(text.data(), size);
}

[[noreturn]] void ThrowNotFound(const bren::CXmlReader& reader, const char* attribute)
{
    throw bren::Common::CException(
        bren::FormatString("NotFound:%s(%d)", attribute, static_cast<int>(reader.GetCurrentLineNumber())));
}

// For attributes a file may not omit. An attribute that is present but empty is not caught here.
std::string RequireAttribute(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    std::string value;
    if (!reader.GetAttribute(attributes, name, value))
        ThrowNotFound(reader, name);
    return value;
}

// "startlv": an unsigned number of at most 255, else none.
std::uint8_t ReadStartLevel(bren::CXmlReader& reader, const char** attributes)
{
    std::string text;
    std::uint32_t level = 0;
    // A value of 255 is accepted but equals NoStartLevel, so the highest level a file can really
    // set is 254.
    if (reader.GetAttribute(attributes, "startlv", text) && !text.empty() && text[0] != '-' &&
        bren::ParseUInt(text.c_str(), level) && level <= 255)
        return static_cast<std::uint8_t>(level);
    return NoStartLevel;
}

// A signed number, 0 when absent or unreadable; `present` tells whether the attribute stood.
std::int32_t ReadInt(bren::CXmlReader& reader, const char** attributes, const char* name, bool* present = nullptr)
{
    std::string text;
    std::int32_t value = 0;
    const bool found = reader.GetAttribute(attributes, name, text);
    if (present != nullptr)
        *present = found;
    // An unreadable number gives 0 while `present` is still true, so callers can tell absence from
    // a bad value but not a bad value from a written 0.
    return found && bren::ParseInt(text.c_str(), value) ? value : 0;
}

// Absence means true: a "rule" without attributes allows items, equipment and partner, and a
// "herofilter" without "valid" allows its hero.
bool ReadBool(bren::CXmlReader& reader, const char** attributes, const char* name)
{
    std::string text;
    return reader.GetAttribute(attributes, name, text) ? bren::ParseBool(text.c_str()) : true;
}

// One conversion of a data format: flags, a width and precision of up to three digits, then the
// conversion character. Its length, or 0 when it is none of the accepted ones.
std::size_t ConversionLength(const std::string& format, std::size_t at)
{
    // `at` is the position of the percent sign. For "%-10s" at 0 the scan passes the flag and two
    // digits, stops on the s at 4 and returns 5. Length modifiers and "*" are not accepted, so
    // "%ld" gives 0.
    std::size_t i = at + 1;
    while (i < format.size() && std::strchr("-+ 0#", format[i]) != nullptr)
        ++i;
    auto digits = [&] {
        std::size_t n = 0;
        // Up to four digits are taken so that a fourth can be seen and refused by the callers'
        // test for more than 3.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && n < 4) {
            ++i;
            ++n;
        }
        return n;
    };
    if (digits() > 3)
        return 0;
    if (i < format.size() && format[i] == '.') {
        ++i;
        if (digits() > 3)
            return 0;
    }
    if (i < format.size() && std::strchr("sdiu", format[i]) != nullptr)
        return i + 1 - at;
    return 0;
}

} // namespace

std::string FormatDataText(const std::string& format, const std::vector<FormatArgument>& arguments)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const std::size_t length = ConversionLength(format, i);
        // Only the percent sign is copied; the characters after it follow as plain text in the
        // next rounds. No argument is used up, so the next accepted conversion still gets its own.
        if (length == 0 || next >= arguments.size()) {
            out += format[i];
            continue;
        }
        std::string spec = format.substr(i, length);
        const char conversion = spec.back();
        const FormatArgument& argument = arguments[next++];
        if (conversion == 's') {
            // A number under "%s" is turned into text first, since the specification handed to
            // FormatString must match the type of its argument.
            const std::string text = argument.isNumber ? bren::FormatString("%d", argument.number) : argument.text;
            out += bren::FormatString(spec.c_str(), text.c_str());
        } else if (argument.isNumber) {
            out += conversion == 'u' ? bren::FormatString(spec.c_str(), static_cast<unsigned>(argument.number))
                                     : bren::FormatString(spec.c_str(), argument.number);
        } else {
            // A text where a number stands: the text in the number's place and width.
            spec.back() = 's';
            spec.erase(std::remove(spec.begin(), spec.end(), '0'), spec.end()); // no zero flag for text
            out += bren::FormatString(spec.size() > 1 ? spec.c_str() : "%s", argument.text.c_str());
        }
        // The loop's own increment adds the last step: "%-10s" at 0 moves i to 4 here and to 5 for
        // the next round.
        i += length - 1;
    }
    return out;
}

// Number 7 gives "ms007" in game mode 3 and "mm007" in the others. FormatInfo looks up the best
// score under this name and CMsml::Read builds a file name from a record's key, so a new pattern
// would have to suit stored scores as well as files.
std::string MissionName(std::uint8_t gameMode, std::int32_t number)
{
    return bren::FormatString("m%c%03d", gameMode == 3 ? 's' : 'm', number);
}

std::string MissionName(const CPlayerBase& player, std::int32_t number)
{
    return MissionName(player.GetGameMode(), number);
}

std::string MissionFileName(std::uint8_t gameMode, std::int32_t number) { return MissionName(gameMode, number) + ".msml"; }

std::string MissionFileName(const CPlayerBase& player, std::int32_t number)
{
    return MissionFileName(player.GetGameMode(), number);
}

// ---- CMsmlHeader ----

CMsmlHeader::CMsmlHeader(const bren::StreamRef& stream, const std::string& fileName, std::int32_t number)
    : number_(number), startLevel_(NoStartLevel)
{
    // Parse calls back into this object while it is still being constructed, so the handlers that
    // run are this class's own; overrides in a derived class would not be reached.
    std::string text;
    bool loaded = !stream.empty() && ReadStreamText(*stream, text);
    if (loaded) {
        loaded = Parse(text.data(), static_cast<int>(text.size()), true) != 0;
        // Must follow Parse directly: a missing required attribute has to leave as an exception,
        // not be logged as a failed load.
        RethrowFailure();
    }
    if (!loaded) {
        // The parse may have read a sortid before it failed; resetting it to -1 is what makes
        // IsAvailable turn the mission down.
        sortId_ = -1;
        bren::WriteLog("Failed Load:" + fileName, std::string());
    }
}

CMsmlHeader::~CMsmlHeader() = default;

void CMsmlHeader::OnStartElement(const char* name, const char** attributes)
{
    RunGuarded([&] { StartElement(name, attributes); }, true);
}

void CMsmlHeader::StartElement(const char* name, const char** attributes)
{
    // Elements are matched by name alone, wherever they stand in the document, and a repeated
    // "time" or "rule" replaces the values of the one before.
    if (std::strcmp(name, "msml") == 0) {
        name_ = RequireAttribute(*this, attributes, "name");
        const std::string sortId = RequireAttribute(*this, attributes, "sortid");
        // An unreadable sortid becomes 0, which still lists the mission; only a negative one hides
        // it.
        if (!bren::ParseInt(sortId.c_str(), sortId_))
            sortId_ = 0;
    } else if (std::strcmp(name, "time") == 0) {
        min_ = ReadInt(*this, attributes, "min");
        sec_ = ReadInt(*this, attributes, "sec");
    } else if (std::strcmp(name, "rule") == 0) {
        startLevel_ = ReadStartLevel(*this, attributes);
        item_ = ReadBool(*this, attributes, "item");
        equip_ = ReadBool(*this, attributes, "equip");
        partner_ = ReadBool(*this, attributes, "partner");
    } else if (std::strcmp(name, "herofilter") == 0) {
        const std::string id = RequireAttribute(*this, attributes, "id");
        std::int32_t hero = 0;
        if (!bren::ParseInt(id.c_str(), hero))
            return; // no hero to name: the entry filters nothing
        (ReadBool(*this, attributes, "valid") ? allowed_ : excluded_).push_back(hero);
    } else if (std::strcmp(name, "hero") == 0) {
        ownHero_ = true;
    }
}

bool CMsmlHeader::OnTextBeforeEnd(const char* name, const std::string& text)
{
    // The tag must be spelled exactly as it is here for its text to be kept. The three scripts are
    // only stored at this point; IsAvailable runs the precondition later.
    if (std::strcmp(name, "infomation") == 0)
        information_ = text;
    else if (std::strcmp(name, "precondition") == 0)
        precondition_.SetText(text);
    else if (std::strcmp(name, "start") == 0)
        start_.SetText(text);
    else if (std::strcmp(name, "end") == 0)
        end_.SetText(text);
    return true;
}

// Runs the precondition script anew on each call, so the answer can change with the player's
// state. The sortid test comes first, which keeps the script of a failed load from running.
bool CMsmlHeader::IsAvailable(CPlayer& player)
{
    if (sortId_ < 0)
        return false;
    if (precondition_.IsEmpty())
        return true;
    return player.RunScript(precondition_);
}

// Exclusion wins over permission, and an empty allowed list admits everyone not excluded. With 1
// and 2 allowed and 2 excluded, only 1 passes.
bool CMsmlHeader::IsHeroAllowed(std::int32_t heroId) const
{
    if (std::find(excluded_.begin(), excluded_.end(), heroId) != excluded_.end())
        return false;
    return allowed_.empty() || std::find(allowed_.begin(), allowed_.end(), heroId) != allowed_.end();
}

std::string CMsmlHeader::FormatInfo(const CPlayerBase& player) const
{
    const bren::ref_object<CScoreRecord> best = player.FindScore(MissionName(player, number_));
    const std::string score = best.empty() ? std::string(10, '-') : bren::FormatString("%d", best->GetTotal());
    const std::string level = startLevel_ == NoStartLevel ? std::string("--") : FormatUInt(startLevel_);
    auto flag = [](bool allowed) { return LookupText(allowed ? "mis_o" : "mis_x"); };
    // The arguments are taken by position, so "_mis_info" has to use them in this order: score,
    // minutes, seconds, equipment, start level, partner, items. The information text is added
    // after the formatting, so percent signs in it stay as written.
    return FormatDataText(LookupText("_mis_info"),
                          {score, min_, sec_, flag(equip_), level, flag(partner_), flag(item_)}) +
           information_;
}

std::vector<bren::ref_object<CMsmlHeader>> ListMissions(CPlayer& player)
{
    std::vector<bren::ref_object<CMsmlHeader>> list;
    for (std::int32_t number = 0; number <= 999; ++number) {
        const std::string file = MissionFileName(player, number);
        const bren::StreamRef stream = OpenResource(file);
        if (stream.empty())
            continue;
        // The guard is set per file, so one bad mission does not cost the whole list. It also
        // covers a CException thrown while the precondition runs.
        try {
            bren::ref_object<CMsmlHeader> header(new CMsmlHeader(stream, file, number));
            if (header->IsAvailable(player))
                list.push_back(header);
        } catch (const bren::Common::CException&) {
            bren::LogCaughtException();
        }
    }
    // The loop fills the list in number order and the stable sort keeps it for ties: missions 4
    // and 9 with the same sortid stay in that order.
    std::stable_sort(list.begin(), list.end(), [](const bren::ref_object<CMsmlHeader>& a,
                                                  const bren::ref_object<CMsmlHeader>& b) {
        return a->GetSortId() < b->GetSortId();
    });
    return list;
}

// ---- CMsml ----

CMsml::CMsml() : startLevel_(NoStartLevel) {}

CMsml::~CMsml() = default;

// Resets every result of an earlier reading before anything can throw, so one CMsml can serve
// several records and a missing file leaves no old reward behind.
void CMsml::Read(const CScoreRecord& record, bool pickItems)
{
    pickItems_ = pickItems;
    rank_ = record.GetRank();
    seed_ = record.GetSeed();
    timeLimit_ = -1;
    startLevel_ = NoStartLevel;
    reward_.release();
    stopAtEnd_ = false;
    const std::string file = record.GetKey() + ".msml";
    const bren::StreamRef stream = OpenResource(file);
    bren::ThrowIfNotFound(stream, file);
    std::string text;
    if (!ReadStreamText(*stream, text)) {
        bren::WriteLog(bren::FormatString("Failed Load:%s(%d)", file.c_str(), 219), std::string());
        return;
    }
    const int parsed = Parse(text.data(), static_cast<int>(text.size()), true);
    // Comes before the error code is looked at, so an exception kept from a handler is thrown and
    // not reduced to a log line.
    RethrowFailure();
    // A parse the reward stopped ends with Expat's "aborted", which is no failure.
    if (parsed == 0 && GetErrorCode() != kParseAborted)
        bren::WriteLog(bren::FormatString("Failed Load:%s(%d)", file.c_str(), 215), std::string());
}

bren::ref_object<CItem> CMsml::Load(const CScoreRecord& record)
{
    Read(record, true);
    // Covers a rank without a reward, a file that could not be read and a reward whose item came
    // out empty.
    if (reward_.empty())
        reward_ = CreateMoneyItem(100);
    return reward_;
}

std::int32_t CMsml::GetMoneyReward(const CScoreRecord& record)
{
    // The same reading, stopped by the same reward, but without making its item: the amount
    // needs none, and an item the tables cannot make must not cost the money.
    Read(record, false);
    // Reading ends with the rank's first reward, so a "time" or "rule" placed after it is not seen
    // and counts as missing.
    if (timeLimit_ == -1 || startLevel_ == NoStartLevel)
        return 1;
    const double base = static_cast<double>(startLevel_) + 5.0;
    // Start level 5 and 180 seconds give 10 x 10 x 10 x 180 / 600 = 300. The float factor lies
    // slightly above 1/600, so a whole result like this one survives the truncation below.
    const double money = base * base * base * static_cast<double>(timeLimit_) * static_cast<double>(0.0016666667f);
    // A time limit of years would pass the 32 bits: the amount stops at their ends.
    if (money >= 2147483647.0)
        return INT32_MAX;
    if (money <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(money);
}

void CMsml::OnStartElement(const char* name, const char** attributes)
{
    RunGuarded([&] { StartElement(name, attributes); }, true);
}

void CMsml::StartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "time") == 0) {
        bool hasMin = false;
        bool hasSec = false;
        const std::int64_t min = ReadInt(*this, attributes, "min", &hasMin);
        const std::int64_t sec = ReadInt(*this, attributes, "sec", &hasSec);
        // Two minutes and 30 seconds give 150. A time of 0:00 leaves -1, which means no limit. The
        // sum is formed in 64 bits, as minutes x 60 can pass 32 bits before the clamp.
        if ((hasMin || hasSec) && (min != 0 || sec != 0))
            timeLimit_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(min * 60 + sec, INT32_MIN, INT32_MAX));
    } else if (std::strcmp(name, "rule") == 0) {
        startLevel_ = ReadStartLevel(*this, attributes);
    } else if (std::strcmp(name, "reward") == 0) {
        std::string rank;
        // The rank must match as exact text. If the reward made here comes out empty, the parse
        // goes on and a later reward of the same rank gets its turn.
        if (GetAttribute(attributes, "rank", rank) && rank == rank_)
            PickReward(attributes);
    }
}

void CMsml::PickReward(const char** attributes)
{
    // For the money amount only the stopping point matters: no item is made and no random number
    // is drawn, but OnEndElement still has to stop at this reward.
    if (!pickItems_) {
        stopAtEnd_ = true;
        return;
    }
    std::string text;
    std::uint32_t money = 0;
    if (!GetAttribute(attributes, "money", text) || !bren::ParseUInt(text.c_str(), money))
        money = 0;
    std::string source;
    GetAttribute(attributes, "src", source);
    if (source.empty()) {
        reward_ = CreateMoneyItem(money == 0 ? 100 : money);
        return;
    }
    // The rate lies far outside 0..1 on purpose, so Draw makes the item from its generator's next
    // number. The record's seed makes the same source pick the same id each time.
    reward_ = CLotteryTable(source).Draw(static_cast<std::uint32_t>(seed_), 3.4028235e38f);
    if (!reward_.empty())
        return;
    if (money > 0) {
        // The fallback uses the shared generator, not the record's seed, so the amount can differ
        // between loads: 1000 pays about 900 to 1100.
        const double factor = bren::GetRandom().RangeFloat(0.9f, 1.1f);
        double amount = static_cast<double>(money) * factor;
        // Capped before the cast, since 1.1 times a large amount can pass the 32 bits.
        amount = std::min(amount, 4294967295.0);
        const auto paid = static_cast<std::uint32_t>(amount);
        // An amount of 1 with a factor below 1 truncates to 0 and is raised back to 1.
        reward_ = CreateMoneyItem(paid == 0 ? 1 : paid);
    } else {
        CreateItem(reward_, 1, bren::GetRandom().Next());
    }
}

void CMsml::OnEndElement(const char* name)
{
    // The first reward of the rank decides: nothing after it is read.
    if (std::strcmp(name, "reward") != 0 || (reward_.empty() && !stopAtEnd_))
        return;
    // A refused stop becomes an exception that Read throws again after Parse, so reading past the
    // deciding reward does not go unnoticed.
    RunGuarded([&] {
        if (!StopParser())
            throw bren::Common::CException("Failed StopParser");
    });
}

// ---- CMsmlRewardList ----

CMsmlRewardList::CMsmlRewardList(const std::string& fileName)
{
    const bren::StreamRef stream = OpenResource(fileName);
    bren::ThrowIfNotFound(stream, fileName);
    std::string text;
    if (!ReadStreamText(*stream, text)) {
        bren::WriteLog(bren::FormatString("Failed Load:%s(%d)", fileName.c_str(), 348), std::string());
        return;
    }
    // A document that breaks off is only logged: the ids collected up to that point stay in ids_
    // and are still listed.
    if (Parse(text.data(), static_cast<int>(text.size()), true) == 0)
        bren::WriteLog(bren::FormatString("Failed Load:%s(%d)", fileName.c_str(), 344), std::string());
}

CMsmlRewardList::~CMsmlRewardList() = default;

void CMsmlRewardList::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "reward") != 0)
        return;
    std::string source;
    GetAttribute(attributes, "src", source);
    // Rewards of every rank are collected, and weights are stepped over unread.
    // "1011:3,20,0x7E8,10" adds 1011 and 2024. Unlike in CLotteryTable, a last id without a weight
    // counts too.
    const std::vector<std::string> tokens = TokenizeLottery(source);
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        std::int32_t first = 0;
        std::int32_t count = 0;
        bool ranged = false;
        if (ParseLotteryId(tokens[i], first, count, ranged))
            ids_.push_back(static_cast<std::uint32_t>(first));
    }
}

std::string MissionRewardListText(const std::string& missionName, const std::vector<std::uint32_t>& obtained)
{
    // The temporary reader lives until the whole expression is done, so the reference from GetIds
    // stays valid while the list is formatted.
    return FormatRewardList(CMsmlRewardList(missionName + ".msml").GetIds(), obtained);
}

} // namespace thv
