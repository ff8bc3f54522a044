/*
 * Keeps one arena group in memory, writes it as text, checks or rewrites its items' stats, and
 * turns item lists into handle text and back. ToXml builds the plain element, and Export
 * compresses that element's text inside an outer element of its own, so a change to ToXml also
 * changes what Export carries. Validate and SetItemsValue pass over empty references and items of
 * other kinds without an error.
 */
#include "game/world/arena/arena_group.h"

#include <sstream>

#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "game/app/compressed_text.h"
#include "game/app/version.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/item/item_stats.h"
#include "game/item/mob_core.h"

namespace thv {

namespace {

// Flags of the entry check.
constexpr std::uint32_t kIpFlag = 0x80000000u;
constexpr std::uint32_t kRankFlag = 0x40000000u;

// Adds base and bonus afresh instead of reading the entry's stored total, so the entry check does
// not depend on that total being up to date.
std::int32_t Value(const CItemStatBlock& stats, std::uint32_t flag)
{
    const CItemStatEntry& entry = EntryForFlagBit(stats, flag);
    return entry.base + entry.bonus;
}

} // namespace

CArenaGroup::CArenaGroup(std::int32_t id, const std::string& owner, const std::string& version,
                         const std::string& comment, std::int32_t date, std::int32_t win, std::int32_t los,
                         std::int32_t key, const std::string& pass, std::uint8_t lv)
    : version_(version), id_(id), owner_(owner), comment_(comment), date_(date), win_(win), los_(los), key_(key),
      pass_(pass), lv_(lv)
{
}

// The answered reference points into items_; a later AddItem may move the elements and leave it
// dangling.
ItemRef& CArenaGroup::AddItem(const ItemRef& item)
{
    items_.push_back(item);
    return items_.back();
}

const std::string& CArenaGroup::GetVersion() const { return version_.empty() ? GetVersionString() : version_; }

std::string CArenaGroup::GetDateText() const { return FormatDateTime(static_cast<std::time_t>(date_)); }

bren::XmlNodeRef CArenaGroup::ToXml() const
{
    bren::XmlNodeRef group(new bren::CXmlElement("group"));
    group->AddAttribute("id", bren::IntToString(id_));
    group->AddAttribute("owner", owner_);
    // Empty references and items that give no node are left out, so the element can have fewer
    // children than items_ has entries.
    for (const ItemRef& item : items_)
        if (item)
            if (bren::XmlNodeRef node = item->CreateXml())
                group->AddChild(node);
    if (!comment_.empty()) {
        bren::XmlNodeRef comment(new bren::CXmlElement("comment"));
        comment->AddChild(bren::XmlNodeRef(new bren::CXmlText(comment_)));
        group->AddChild(comment);
    }
    return group;
}

std::string CArenaGroup::Export() const
{
    std::ostringstream plain;
    if (!ToXml()->Write(plain, std::string()))
        return std::string();
    const std::string text = plain.str();
    std::string out = std::string("<") + "group";
    // Tests version_ itself, not GetVersion(), so a group without a version exports no version
    // attribute instead of the running program's.
    if (!version_.empty())
        out += bren::FormatString(" version=\"%s\"", version_.c_str());
    if (lv_ != kNoLevel)
        out += bren::FormatString(" lv=\"%u\"", static_cast<unsigned>(lv_));
    // These are fixed texts: the group's own win, los, date, key and pass do not go into the
    // export.
    out += " win=\"0\" los=\"0\" date=\"_DATE_\" key=\"_KEY_\" pass=\"_PASS_\" encoded=\"yes\">";
    out += EncodeCompressedText(text.data(), static_cast<std::int32_t>(text.size()), -1);
    out += std::string("</") + "group" + ">";
    return out;
}

std::int32_t CArenaGroup::Validate(std::uint8_t cap) const
{
    for (const ItemRef& item : items_) {
        if (!item)
            continue;
        const CMobCoreRecord* core = item->AsMobCore();
        const auto* statItem = dynamic_cast<const CStatItem*>(item.get());
        if (core == nullptr || statItem == nullptr)
            continue;
        if (core->GetEnemy().requiredVersion > cap)
            return -1;
        const CItemStatBlock& stats = statItem->GetStats();
        const std::int32_t ip = Value(stats, kIpFlag);
        if (ip < 10 || ip > 20)
            return -2;
        std::int32_t total = Value(stats, kStatHp);
        // Shifting the first flag by i walks six neighbouring bits, for the statuses and the
        // attributes alike. HP 8 with six statuses of 2 makes 20 and passes; one point more
        // answers -4. An attribute out of range returns first, so a core failing both answers -3.
        for (std::uint32_t i = 0; i < 6; ++i) {
            total += Value(stats, kStatStr << i);
            const std::int32_t attribute = Value(stats, kElementFire << i);
            if (attribute < -10 || attribute > 10)
                return -3;
        }
        if (total > 20)
            return -4;
    }
    return 0;
}

void CArenaGroup::SetItemsValue(std::int32_t value)
{
    for (const ItemRef& item : items_)
        if (auto* statItem = dynamic_cast<CStatItem*>(item.get())) {
            // The stored total is renewed with the base: a bonus of 2 and a value of 5 leave base
            // 5 and total 7.
            CItemStatEntry& entry = EntryForFlagBit(statItem->GetStats(), kRankFlag);
            entry.base = value;
            entry.total = entry.bonus + value;
        }
}

std::string FormatDateTime(std::time_t time)
{
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6)
        return "----/--/--(---) --:--";
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024/01.
    return bren::FormatString("%04d/%02d/%02d(%s) %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              kWeekdays[local.tm_wday], local.tm_hour, local.tm_min);
}

ArenaItems ParseHandleList(const std::string& text)
{
    ArenaItems items;
    for (const std::string& token : bren::Tokenize(text, ",", "'\"")) {
        ItemRef* found = bren::ParseTextHandle<CItem>(token, std::string());
        // An unknown handle still takes its place, so later items keep the index of their token.
        items.push_back(found ? *found : ItemRef());
    }
    return items;
}

// An empty list gives an empty text. ParseHandleList splits at commas, so a text joined with
// another separator does not read back through it.
std::string JoinHandleList(const ArenaItems& items, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        out += bren::CTextHandleRegistry::Instance().Add(items[i]);
    }
    return out;
}

} // namespace thv
