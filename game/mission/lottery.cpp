/*
 * Reads weighted reward text into a table, draws items from it and prints the reward list. The
 * constructor cuts the text into tokens, reads them in pairs of id and weight, and fills weights_
 * and entries_ in step, so the index Pick returns selects the matching entry. Draw runs a
 * generator of its own, so the id it picks depends on the text and the seed alone. The id parser
 * and the list formatter stand outside the class, because the mission files' reward list needs
 * them without any weights.
 */
#include "game/mission/lottery.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/item/item.h"

namespace thv {

namespace {

// A whole number with nothing after it but blanks: decimal, or hexadecimal after a leading "0x".
// Leading blanks are allowed, as the text readers allow them.
bool ParseWhole(const char* text, long long& out, bool allowSign)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // The prefix counts only at the very start: "0x1F" reads as 31, while " 0x1F" is read as
    // decimal, stops at the x and is refused.
    const bool hex = p == text && p[0] == '0' && p[1] == 'x';
    if (!hex && !allowSign && *p == '-')
        return false;
    if (hex && (p[2] == '-' || p[2] == '+'))
        return false;
    // strtoll reports overflow through errno and does not clear it on success, so an earlier
    // ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(hex ? p + 2 : p, &end, hex ? 16 : 10);
    if (end == (hex ? p + 2 : p) || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    out = value;
    return true;
}

bool ParseWholeInt(const std::string& text, std::int32_t& out)
{
    long long value = 0;
    if (!ParseWhole(text.c_str(), value, true) || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// The reward families whose members all share one string-table label ("rwd" + digit).
constexpr std::uint32_t kFamilies[4][2] = {{1011, 1016}, {1021, 1026}, {1171, 1176}, {1181, 1186}};

// The index also becomes the digit of the "rwd" label, so reordering kFamilies changes the text
// each family shows. Both bounds belong to a family: 1016 is in family 0, 1017 in none.
int FamilyOf(std::uint32_t id)
{
    for (int i = 0; i < 4; ++i)
        if (id >= kFamilies[i][0] && id <= kFamilies[i][1])
            return i;
    return -1;
}

} // namespace

std::vector<std::string> TokenizeLottery(const std::string& text) { return bren::Tokenize(text, ",", "'\""); }

// "1011:3" gives first 1011 and count 3. A negative count passes here and is left to the caller,
// and a false return may leave the outputs partly set.
bool ParseLotteryId(const std::string& token, std::int32_t& first, std::int32_t& count, bool& ranged)
{
    const std::size_t colon = token.find(':');
    if (colon != std::string::npos) {
        ranged = true;
        return ParseWholeInt(token.substr(0, colon), first) && ParseWholeInt(token.substr(colon + 1), count);
    }
    long long value = 0;
    if (!ParseWhole(token.c_str(), value, false) || value > UINT32_MAX)
        return false;
    ranged = false;
    // Ids above INT32_MAX keep their bits in the signed output: 4294967295 becomes -1 and turns
    // back when the caller casts to unsigned.
    first = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    count = 1;
    return true;
}

CLotteryTable::CLotteryTable(const std::string& text)
{
    const std::vector<std::string> tokens = TokenizeLottery(text);
    std::uint64_t sum = 0;
    // Pairs only: a last id without its weight is left alone.
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        std::int32_t first = 0;
        std::int32_t count = 0;
        bool ranged = false;
        std::int32_t weight = 0;
        if (!ParseLotteryId(tokens[i], first, count, ranged) || !ParseWholeInt(tokens[i + 1], weight))
            continue;
        // A negative count lists no ids and a weight of 0 or below wins nothing: both drop the
        // pair. A count of 0 keeps an entry without ids, which draws nothing.
        if (weight <= 0 || count < 0)
            continue;
        // The running totals are 32 bits: a weight that would carry them past is dropped.
        if (!weights_.Add(static_cast<std::uint32_t>(weight)))
            continue;
        // Reached only for a weight the table took, which keeps the indices of entries_ and
        // weights_ equal.
        sum += static_cast<std::uint32_t>(weight);
        entries_.push_back(Entry{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count), false});
    }
    // "1011,30,1021:2,50" sums to 80, so a nothing entry of weight 20 follows; an empty text gets
    // one of weight 100.
    if (sum < 100) {
        weights_.Add(static_cast<std::uint32_t>(100 - sum));
        entries_.push_back(Entry{0, 0, true});
    }
}

bren::ref_object<CItem> CLotteryTable::Draw(std::uint32_t seed, float rate) const
{
    ItemRef out;
    if (weights_.Total() == 0)
        return out;
    bren::CMersenneTwister random(seed);
    const int picked = weights_.Pick(random.Next());
    if (picked < 0 || static_cast<std::size_t>(picked) >= entries_.size())
        return out;
    const Entry& entry = entries_[static_cast<std::size_t>(picked)];
    const std::uint32_t size = entry.Size();
    if (size == 0)
        return out;
    // A single id uses no number for the choice, so its item is made from the second draw and a
    // range's from the third. Changing this order changes what a given seed yields.
    const std::uint32_t id = entry.IdAt(size == 1 ? 0u : random.Next() % size);
    if (id == 0)
        return out;
    if (rate >= 0.0f && rate <= 1.0f)
        return CreateItemWithRate(out, id, rate);
    return CreateItem(out, id, random.Next());
}

std::string CLotteryTable::FormatList(const std::vector<std::uint32_t>& obtained) const
{
    std::vector<std::uint32_t> listed;
    listed.reserve(entries_.size());
    for (const Entry& entry : entries_)
        listed.push_back(entry.Size() == 0 ? 0u : entry.IdAt(0));
    return FormatRewardList(listed, obtained);
}

// Not symmetric: obtaining 4010 reveals 4005 to 4010, but obtaining 4005 does not reveal 4010.
bool IsSameRewardFamily(std::uint32_t obtained, std::uint32_t listed)
{
    const int family = FamilyOf(obtained);
    if (family >= 0)
        return FamilyOf(listed) == family;
    if (obtained >= 4000 && obtained <= 5000)
        return listed <= obtained && static_cast<std::uint64_t>(obtained) <= static_cast<std::uint64_t>(listed) + 5;
    return obtained == listed;
}

std::string FormatRewardList(const std::vector<std::uint32_t>& listed, const std::vector<std::uint32_t>& obtained)
{
    std::string text;
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const std::uint32_t id = listed[index];
        if (id == 0)
            continue;
        const bool revealed = std::any_of(obtained.begin(), obtained.end(),
                                          [id](std::uint32_t got) { return IsSameRewardFamily(got, id); });
        if (!revealed) {
            text += std::string(18, '?');
        } else {
            const int family = FamilyOf(id);
            const std::string label =
                family >= 0 ? LookupText("rwd" + std::to_string(family)) : GetItemName(id);
            text += bren::FormatString("%-18s", label.c_str());
        }
        text += (index % 2 == 1) ? "\n" : "  ";
    }
    // After an odd last cell the text ends in two blanks, so the line is closed here; an empty
    // list stays an empty string.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text;
}

} // namespace thv
