/*
 * Turns the body of an online reply into plain fields and its result code into flags, a name and a
 * message. The constructor does the whole parse: start tags go through OnStartElement to one
 * handler per element, and text content arrives in OnTextBeforeEnd. The handlers write straight
 * into the public members, so a member whose element never came keeps its default. A failed parse
 * only resets resultFlags, so callers must look at the flags before they trust the other members.
 */
#include "game/online/net_response.h"

#include <cstring>
#include <ostream>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/base64.h"
#include "game/app/game_data.h"

namespace thv {

namespace {

bool Has(const std::string& code, const char* word) { return code.find(word) != std::string::npos; }

// One rule holds when first and second both occur in the code, and third as well unless it is
// null.
struct CodeRule {
    const char* first;
    const char* second;
    const char* third;
    std::uint32_t flags;
};

// The rules are tried from the top and the first match wins, so a code with the words of two rules
// gets the flag of the earlier one. The words may stand anywhere in the code, which lets a detail
// follow them: "err_http:404" gives 0x4000000.
constexpr CodeRule kContainRules[] = {
    {"vary", "agent", nullptr, 0x400},
    {"vary", "password", nullptr, 0x800},
    {"bad", "name", nullptr, 0x1000},
    {"bad", "pass", nullptr, 0x2000},
    {"bad", "query", nullptr, 0x4000},
    {"bad", "regist", nullptr, 0x8000},
    {"bad", "remote", nullptr, 0x10000},
    {"notfound", "user", nullptr, 0x20000},
    {"notfound", "target", nullptr, 0x40000},
    {"notfound", "data", nullptr, 0x80000},
    {"err", "maintenance", nullptr, 0x100000},
    {"err", "busy", nullptr, 0x200000},
    {"err", "exist", nullptr, 0x400000},
    {"err", "empty", nullptr, 0x800000},
    {"err", "full", nullptr, 0x1000000},
    {"err", "locked", nullptr, 0x2000000},
    {"err", "http", nullptr, 0x4000000},
    {"err", "sameip", nullptr, 0x10000000},
    {"err", "winsock", nullptr, 0x8000000},
    {"err", "runtime", "host", 0x20000000},
    {"err", "runtime", "local", 0x40000000},
};

struct FlagName {
    std::uint32_t flag;
    const char* name;
};

// Each flag here must also be the flag of a rule above. The names end up in string-table keys, so
// renaming one changes which message is looked up.
constexpr FlagName kNameOrder[] = {
    {0x400, "vary_agent"},          {0x800, "vary_password"},     {0x1000, "bad_name"},
    {0x2000, "bad_pass"},           {0x4000, "bad_query"},        {0x8000, "bad_regist"},
    {0x10000, "bad_remote"},        {0x20000, "notfound_user"},   {0x40000, "notfound_target"},
    {0x80000, "notfound_data"},     {0x100000, "err_maintenance"}, {0x200000, "err_busy"},
    {0x400000, "err_exist"},        {0x800000, "err_empty"},      {0x1000000, "err_full"},
    {0x2000000, "err_locked"},      {0x4000000, "err_http"},      {0x10000000, "err_sameip"},
    {0x8000000, "err_winsock"},     {0x20000000, "err_runtime_host"}, {0x40000000, "err_runtime_local"},
};

// A signed integer, decimal or "0x" hexadecimal; the fallback when absent or unreadable.
std::int32_t IntAttribute(bren::CXmlReader& reader, const char** attributes, const char* name,
                          std::int32_t fallback)
{
    std::string text;
    if (!reader.GetAttribute(attributes, name, text))
        return fallback;
    std::int32_t value = 0;
    return bren::ParseInt(text.c_str(), value) ? value : fallback;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    bren::TokenizeString(text, lines, {"\r", "\n"}, {"'", "\""}, false);
    return lines;
}

} // namespace

// The three successes must match whole and are tested before the word rules. "regist" gives 0x3,
// while "bad_regist" falls through to the table and gives 0x8000. A code that fits nothing becomes
// kNetUnknown, which has bit 0 clear and so does not count as a success.
std::uint32_t ParseResultCode(const std::string& code)
{
    if (code == "success")
        return 0x1;
    if (code == "regist")
        return 0x3;
    if (code == "login")
        return 0x5;
    for (const CodeRule& rule : kContainRules)
        if (Has(code, rule.first) && Has(code, rule.second) && (!rule.third || Has(code, rule.third)))
            return rule.flags;
    return kNetUnknown;
}

const char* ResultCodeName(std::uint32_t flags)
{
    // Bit 0 decides first, so a success never reaches the table. Flags without it take the first
    // table entry they share a bit with; kNetUnknown shares none and ends as "unknown".
    if (flags & 1)
        return flags == 0x3 ? "regist" : flags == 0x5 ? "login" : "success";
    for (const FlagName& entry : kNameOrder)
        if (flags & entry.flag)
            return entry.name;
    return "unknown";
}

std::string GetNetMessage(std::uint32_t flags) { return LookupText(std::string("net_") + ResultCodeName(flags)); }

// The item list is made before the parse, so GetItemList has an object to give even when the reply
// holds no list or fails. A zero from Parse and an exception out of a handler end the same way,
// with kNetUnknown; whatever was read before the failure stays in the members.
CNetResponse::CNetResponse(const std::string& body) : itemList_(new CItemList())
{
    try {
        if (Parse(body.data(), static_cast<int>(body.size()), true) == 0)
            resultFlags = kNetUnknown;
    } catch (...) {
        bren::LogCaughtException();
        resultFlags = kNetUnknown;
    }
    // A body that ended inside the list gives the parse back before the response goes.
    itemList_->EndNestedParse();
}

CNetResponse::~CNetResponse() = default;

// Elements with other names are passed over, so the service can add some without failing the
// parse. "ranking" and "bbsmsg" are handled twice: their attributes here, their text in
// OnTextBeforeEnd.
void CNetResponse::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "result") == 0)
        OnResult(attributes);
    else if (std::strcmp(name, "userinfo") == 0)
        OnUserInfo(attributes);
    else if (std::strcmp(name, "rank") == 0)
        OnRank(attributes);
    else if (std::strcmp(name, "ranking") == 0)
        OnRanking(attributes);
    else if (std::strcmp(name, "score") == 0)
        OnScore(name, attributes);
    else if (std::strcmp(name, "itemlist") == 0)
        OnItemList(attributes);
    else if (std::strcmp(name, "bbsmsg") == 0)
        OnBbsMessage(attributes);
}

void CNetResponse::OnResult(const char** attributes)
{
    std::string code;
    // A "result" without a code makes the whole reply unusable: the exception ends in the
    // constructor's catch, which sets kNetUnknown.
    if (!GetAttribute(attributes, "code", code))
        throw bren::Common::CException(
            bren::FormatString("NotFound:%s(%d)", "code", int(GetCurrentLineNumber())));
    resultFlags = ParseResultCode(code);
}

void CNetResponse::OnUserInfo(const char** attributes)
{
    std::string name;
    userName.clear();
    if (GetAttribute(attributes, "name", name))
        userName = bren::Base64DecodeToString(name.data(), static_cast<std::uint32_t>(name.size()));
    // The whole text must be the number (decimal, or hexadecimal after "0x"): "7x" or "1e3" must
    // not pass as 7 or 1.
    std::string id;
    // Set before the tests, so each early return below leaves -1, the value for no usable id.
    onlineId = -1;
    if (!GetAttribute(attributes, "onlineid", id))
        return;
    const bool hex = id.rfind("0x", 0) == 0;
    const std::string digits = hex ? id.substr(2) : id;
    // The length limit keeps stoull from overflowing: ten decimal digits reach at most 9999999999
    // and eight hexadecimal ones 0xFFFFFFFF, both well inside 64 bits. A sign is no digit, so "-1"
    // is refused here as well.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u) ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return;
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    // Ids must fit a non-negative int32: "2147483647" is taken, "2147483648" leaves -1.
    if (value <= 0x7FFFFFFFull)
        onlineId = static_cast<std::int32_t>(value);
}

void CNetResponse::OnRank(const char** attributes)
{
    // A missing or unreadable rank becomes -1, which FinishMissionUpload shows as "rankout" when
    // the result is a success.
    rank = IntAttribute(*this, attributes, "rank", -1);
    total = IntAttribute(*this, attributes, "total", -1);
}

void CNetResponse::OnRanking(const char** attributes) { GetAttribute(attributes, "type", rankingType); }

void CNetResponse::OnScore(const char*, const char** attributes)
{
    // A new record for each element, because the handle is kept in scores; a record still empty
    // after reading its attributes is dropped.
    bren::ref_object<CScoreRecord> score(new CScoreRecord());
    score->Read(*this, attributes);
    if (!score->IsEmpty())
        scores.push_back(score);
}

void CNetResponse::OnItemList(const char** attributes)
{
    GetAttribute(attributes, "name", itemListName);
    // From here the item list takes part in this reader's parse, until EndNestedParse gives it
    // back.
    itemList_->BeginNestedParse(*this);
}

void CNetResponse::OnBbsMessage(const char** attributes)
{
    // A "bbsmsg" without bounds gives old 2147483647 and new 0, unlike a reply with no such
    // element, where both stay 0.
    bbsOld = IntAttribute(*this, attributes, "old", 2147483647);
    bbsNew = IntAttribute(*this, attributes, "new", 0);
}

bool CNetResponse::OnTextBeforeEnd(const char* name, const std::string& text)
{
    if (text.empty())
        return true;
    if (std::strcmp(name, "bbsuserlist") == 0) {
        bbsUserList = text;
    } else if (std::strcmp(name, "bbsmsg") == 0) {
        bbsMessage = text;
    } else if (std::strcmp(name, "userlog") == 0 || std::strcmp(name, "ranking") == 0) {
        // Only "userlog" and "ranking" reach this branch, so the first letter tells them apart.
        bool isLog = name[0] == 'u';
        std::string decoded = bren::Base64DecodeToString(text.data(), static_cast<std::uint32_t>(text.size()));
        if (decoded.empty())
            return true;
        for (const std::string& line : Lines(decoded)) {
            std::vector<std::string> fields;
            bren::TokenizeString(line, fields, {","}, {"'", "\""}, false);
            // Both kinds of line need two fields; a shorter line is skipped and the rest are still
            // read.
            if (fields.size() < 2)
                continue;
            if (isLog) {
                // Fields after the second are appended without their commas: "k,1,2" stores "12"
                // under "k". A later line with the same key replaces the earlier value.
                std::string value = fields[1];
                for (std::size_t i = 2; i < fields.size(); ++i)
                    value += fields[i];
                userLog[fields[0]] = value;
            } else {
                // The line has the score first and the name second, in Base64 of its own inside
                // the decoded text; the pair is stored the other way round. "1200,QWJj" becomes
                // ("Abc", 1200). An unreadable score counts as 0, so the entry keeps its place in
                // the ranking.
                std::int32_t score = 0;
                if (!bren::ParseInt(fields[0].c_str(), score))
                    score = 0;
                ranking.emplace_back(
                    bren::Base64DecodeToString(fields[1].data(), static_cast<std::uint32_t>(fields[1].size())),
                    score);
            }
        }
    }
    return true;
}

bool CNetResponse::MatchUserInfo(const std::string& name, std::int32_t id) const
{
    std::ostream& log = bren::GetLogStream();
    if (!name.empty() && name != userName) {
        log << "Failed UserInfoMatch Name {\n\tresponse:" << userName << "\n\tquery   :" << name << "\n}\n"
            << std::flush;
        return false;
    }
    // A reply without a usable id has onlineId -1, so it fails for every id of 0 or more that is
    // asked for.
    if (id >= 0 && id != onlineId) {
        log << "Failed UserInfoMatch ID {\n\tresponse:" << onlineId << "\n\tquery   :" << id << "\n}\n" << std::flush;
        return false;
    }
    return true;
}

} // namespace thv
