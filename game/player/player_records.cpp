/*
 * Turns the kill and reward logs of a user into save elements and back. Each entry is built from
 * the attributes of its element, changed during play by a counted kill or an added reward, and
 * written in the layout its constructor reads. The number list helpers serve the reward ids.
 */
#include "game/player/player_records.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/core/text.h"
#include "game/item/equipment_item.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// A reward is kept by its record id; money is never kept.
std::uint32_t ItemBaseId(const CItem& item) { return item.GetBaseId(); }
bool IsPricedItem(const CItem& item) { return item.AsMoney() != nullptr; }

std::vector<std::uint32_t> ReadNumberList(const std::string& text)
{
    std::vector<std::uint32_t> numbers;
    if (text.empty())
        return numbers;
    for (const std::string& token : bren::Tokenize(text, ":", "'\"")) {
        std::uint32_t value = 0;
        // The text "12:ab:30" gives 12 and 30.
        if (bren::ParseUInt(token.c_str(), value))
            numbers.push_back(value);
    }
    return numbers;
}

} // namespace

std::string JoinNumbers(const std::vector<std::uint32_t>& numbers, const std::string& separator)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The separator stands only between numbers: 5 and 7 with ":" give "5:7", the form
        // ReadNumberList splits again.
        if (i != 0)
            text += separator;
        text += bren::FormatString("%lu", static_cast<unsigned long>(numbers[i]));
    }
    return text;
}

bool AddObtainedReward(const bren::ref_object<CItem>& item, std::vector<std::uint32_t>& rewards)
{
    if (item.empty() || IsPricedItem(*item))
        return false;
    const std::uint32_t id = ItemBaseId(*item);
    // The id is compared, not the item object, so a second item with the same base id is refused
    // as well.
    if (std::find(rewards.begin(), rewards.end(), id) != rewards.end())
        return false;
    rewards.push_back(id);
    return true;
}

// ---- CEnemyLogEntry ----

CEnemyLogEntry::CEnemyLogEntry(std::uint32_t id) : id_(id) {}

CEnemyLogEntry::CEnemyLogEntry(bren::CXmlReader& reader, const char** attributes)
{
    GetAttributeUInt(reader, attributes, "id", id_);
    GetAttributeInt(reader, attributes, "kill", kills_);
    std::string text;
    if (!GetAttributeString(reader, attributes, "drop", text) || text.empty())
        return;
    // Read into a local array and copied only when all six numbers were found: "1:2:3" yields
    // three, so every drop count stays 0 instead of half of them being set.
    std::array<int, 6> read{};
    if (std::sscanf(text.c_str(), "%d:%d:%d:%d:%d:%d", &read[0], &read[1], &read[2], &read[3], &read[4], &read[5]) ==
        6)
        std::copy(read.begin(), read.end(), drops_.begin());
}

void CEnemyLogEntry::CountKill(std::int32_t dropIndex)
{
    // Written so that a count read from a save at the largest integer cannot overflow.
    kills_ = kills_ < kMaxCount ? kills_ + 1 : kMaxCount;
    // Slot 5 is the last one counted; -1 and 6 both leave the drops alone.
    if (dropIndex >= 0 && dropIndex < static_cast<std::int32_t>(drops_.size())) {
        std::int32_t& count = drops_[static_cast<std::size_t>(dropIndex)];
        count = count < kMaxCount ? count + 1 : kMaxCount;
    }
}

bren::XmlNodeRef CEnemyLogEntry::Write() const
{
    bren::XmlNodeRef element(new bren::CXmlElement("enemylog"));
    element->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(id_)));
    element->AddAttribute("kill", bren::FormatString("%d", kills_));
    // The order and the colons must match the sscanf format in the constructor, which discards the
    // counts otherwise.
    element->AddAttribute("drop", bren::FormatString("%d:%d:%d:%d:%d:%d", drops_[0], drops_[1], drops_[2], drops_[3],
                                                     drops_[4], drops_[5]));
    return element;
}

// ---- CQuestLogEntry ----

CQuestLogEntry::CQuestLogEntry(bren::CXmlReader& reader, const char** attributes)
{
    // Overrides the default of true, so that the loading player can refuse an entry without an id.
    hasId_ = GetAttributeUInt(reader, attributes, "id", id_);
    std::string text;
    if (GetAttributeString(reader, attributes, "rewards", text))
        rewards_ = ReadNumberList(text);
}

bren::XmlNodeRef CQuestLogEntry::Write() const
{
    // A quest without rewards writes no element; the caller must test the reference before adding
    // it.
    if (rewards_.empty())
        return bren::XmlNodeRef();
    bren::XmlNodeRef element(new bren::CXmlElement("questlog"));
    element->AddAttribute("id", bren::FormatString("%lu", static_cast<unsigned long>(id_)));
    element->AddAttribute("rewards", JoinNumbers(rewards_, ":"));
    return element;
}

} // namespace thv
