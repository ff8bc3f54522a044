/*
 * Builds, reads and writes items that stand for one enemy with values of their own. A core comes
 * from a seed, an XML element or explicit values, and each way ends in MakeMobCore, whose
 * constructor ties the item to the enemy's record and parses the act list. The random steps share
 * one generator, so their order decides what a seed yields. AI rules wait as text until
 * GetAiDefinition is first called; from then on the item's own CAiml holds them, and WriteXml
 * takes them from there.
 */
#include "game/item/mob_core.h"

#include <algorithm>
#include <charconv>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/checksum.h"
#include "game/app/compressed_text.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/world/ai/aiml.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

constexpr std::size_t kRowCount = 4;
constexpr std::size_t kActsPerRow = 5;

// Acts {0, 3, 7} give "0:3:7" and an empty list gives an empty text. The CMobCore constructor
// splits the same form back into numbers.
std::string JoinActs(const std::vector<std::int32_t>& acts)
{
    std::string text;
    // Sixteen characters hold the longest 32-bit value, "-2147483648" with 11. to_chars adds no
    // terminator, so the end pointer it returns bounds the append.
    char digits[16];
    for (std::int32_t act : acts) {
        if (!text.empty())
            text += ':';
        text.append(digits, std::to_chars(digits, digits + sizeof digits, act).ptr);
    }
    return text;
}

// Step 2 of the generation: six values in -10..10.
std::string PickMobCoreAttributes(bren::CMersenneTwister& random)
{
    std::int32_t v[6];
    // The remainder is made signed before 10 is taken off: a draw of 25 leaves 4 and gives -6.
    for (std::int32_t& value : v)
        value = static_cast<std::int32_t>(random.Next() % 21) - 10;
    return bren::FormatString("%d:%d:%d:%d:%d:%d", v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Step 4: act 0, then each of 1..9 on an even draw.
std::string PickMobCoreActs(bren::CMersenneTwister& random)
{
    std::vector<std::int32_t> acts{0};
    // Each number uses one draw whether it is kept or not, so this step takes nine draws and what
    // follows starts at a fixed place in the sequence.
    for (std::int32_t n = 1; n <= 9; ++n)
        if (random.Next() % 2 == 0)
            acts.push_back(n);
    std::sort(acts.begin(), acts.end());
    return JoinActs(acts);
}

// 10 to 20, both ends included: a draw of 25 leaves 3 and gives 13.
std::int32_t PickMobCoreIp(bren::CMersenneTwister& random) { return static_cast<std::int32_t>(random.Next() % 11) + 10; }

bren::ref_object<CMobCoreRecord> MakeRecord(std::uint32_t baseId)
{
    // The subtraction is unsigned, so a base id below kMobCoreIdBase wraps to a very large enemy
    // id; the record's constructor throws when the table has no such enemy.
    return bren::ref_object<CMobCoreRecord>(new CMobCoreRecord(baseId - kMobCoreIdBase));
}

} // namespace

// ---- the record ----

CMobCoreRecord::CMobCoreRecord(std::uint32_t enemyId) : enemy_(FindEnemyRecord(enemyId))
{
    // The checked access throws "null" for an enemy the table does not hold.
    sortKey_ = enemy_[0].fileWord + kMobCoreIdBase;
}

// Turns the enemy's id back into the base id that WriteXml stores. The sort key is built from
// fileWord instead, so the two need not agree.
std::uint32_t CMobCoreRecord::GetKey() const { return enemy_[0].id + kMobCoreIdBase; }

const CEnemyRecord& CMobCoreRecord::GetEnemy() const { return enemy_[0]; }

std::string CMobCoreRecord::GetName() const { return GetEnemyName(enemy_[0]); }

std::int32_t CMobCoreRecord::GetBaseStat(std::uint32_t flag) const
{
    // The HP flag is bit 1 but reads slot 0, while bits 2 to 13 read the slot of their own number:
    // flag 0x8 is bit 3 and gives stats[3]. No flag reaches stats[1]; GetAiDefinition adds that
    // one to the rule point capacity.
    const auto& stats = enemy_[0].stats;
    if (flag == kMobCoreHpFlag)
        return stats[0];
    for (std::uint32_t bit = 2; bit <= 13; ++bit)
        if (flag == (1u << bit))
            return stats[bit];
    return 0;
}

// ---- the item ----

CMobCore::CMobCore(std::uint32_t baseId, const std::string& key, std::int32_t rank, std::int32_t hp, std::int32_t ip,
                   const std::string& skill, const std::string& ai, const std::string& status,
                   const std::string& attribute)
    : CStatItem(nullptr, status, attribute, std::string()), key_(key), aiRules_(ai)
{
    // The base class was built with a null record because record_, a member, is set up only after
    // it. The base gets its record here, and record_ keeps a reference to it.
    record_ = MakeRecord(baseId);
    SetRecord(record_.get());
    const std::pair<std::uint32_t, std::int32_t> values[] = {
        {kMobCoreRankFlag, rank}, {kMobCoreHpFlag, hp}, {kMobCoreIpFlag, ip}};
    // Only base and total are replaced. A bonus the entry already has stays and counts towards
    // total.
    for (const auto& [flag, value] : values) {
        CItemStatEntry& entry = EntryForFlagBit(GetStats(), flag);
        entry.base = value;
        entry.total = value + entry.bonus;
    }
    // Fields split on ':' as the tokenizer splits them; text without quotes or double-byte
    // characters (what the writer makes) is read in place, as the number stops at the ':'.
    const bool plain = std::all_of(skill.begin(), skill.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\'' && c != '"';
    });
    if (plain)
        acts_.reserve(static_cast<std::size_t>(std::count(skill.begin(), skill.end(), ':')) + 1);
    // In "0::3" the fields start at 0, 2 and 3; the second is empty and skipped, which leaves acts
    // 0 and 3. The last field ends at the size of the text, so the next start lies past it and
    // ends the loop.
    for (std::size_t at = 0; plain && at < skill.size();) {
        const std::size_t end = std::min(skill.find(':', at), skill.size());
        std::int32_t act = 0;
        if (end != at && bren::ParseInt(skill.c_str() + at, act))
            acts_.push_back(act);
        at = end + 1;
    }
    if (!plain)
        for (const std::string& piece : bren::Tokenize(skill, ":", "'\"")) {
            std::int32_t act = 0;
            if (bren::ParseInt(piece.c_str(), act))
                acts_.push_back(act);
        }
    // A core has at least act 0, even when the text is empty or holds no number.
    if (acts_.empty())
        acts_.push_back(0);
}

// Adds base and bonus afresh instead of reading total, so the getters built on it do not depend on
// total being current.
std::int32_t CMobCore::Total(std::uint32_t flag) const
{
    const CItemStatEntry& entry = EntryForFlagBit(GetStats(), flag);
    return entry.base + entry.bonus;
}

std::int32_t CMobCore::GetRank() const { return Total(kMobCoreRankFlag); }

void CMobCore::SetRank(std::int32_t value)
{
    CItemStatEntry& entry = EntryForFlagBit(GetStats(), kMobCoreRankFlag);
    entry.base = value;
    // total must follow each change of base, as in the constructor.
    entry.total = value + entry.bonus;
}

std::int32_t CMobCore::GetHp() const { return Total(kMobCoreHpFlag); }

std::int32_t CMobCore::GetIp() const { return Total(kMobCoreIpFlag); }

void CMobCore::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    out.Attribute("category", "mobcore");
    out.Number("baseid", static_cast<std::int32_t>(record_->GetKey()));
    if (GetSrc() != 0)
        out.Number("src", static_cast<std::int32_t>(GetSrc()));
    // Rank -1 here and HP 0 below are left out because ReadMobCoreXml falls back to those same
    // values.
    if (GetRank() != -1)
        out.Number("rank", GetRank());
    if (!key_.empty())
        out.Attribute("key", key_);
    if (GetHp() != 0)
        out.Number("hp", GetHp());
    if (GetIp() != 0)
        out.Number("ip", GetIp());
    if (!acts_.empty())
        out.Attribute("skill", JoinActs(acts_));
    std::string rules;
    // Once the definition exists, GetAiDefinition has moved the rules into it and emptied
    // aiRules_, so they must be written from ai_. Before that the stored text goes out unchanged.
    if (ai_) {
        bren::XmlNodeRef written;
        ai_->WriteXml(written, &rules);
    } else {
        rules = aiRules_;
    }
    if (!rules.empty())
        out.Attribute("ai", rules);
    WriteStatGroups(out);
    out.Close();
}

std::vector<std::vector<std::string>> CMobCore::GetSkillNameRows() const
{
    std::vector<std::vector<std::string>> rows(kRowCount);
    const bren::ref_object<CAiml> definition = FindMobAiDefinition(record_->GetEnemy());
    // Four rows of five: acts past the twentieth have no place in the panel.
    const std::size_t count = std::min(acts_.size(), kRowCount * kActsPerRow);
    for (std::size_t p = 0; p < count; ++p) {
        std::vector<std::string>& row = rows[p / kActsPerRow];
        // The first act of a row adds the empty text, even when no definition is found. Seven acts
        // do so for rows 0 and 1 and leave rows 2 and 3 without entries.
        if (p % kActsPerRow == 0)
            row.emplace_back();
        if (!definition)
            continue;
        const auto action = definition->FindAction(bren::FormatString("act%d", static_cast<int>(acts_[p])));
        // An act without an action adds nothing, so later names move up and a name's place may
        // differ from its act's index.
        if (action)
            row.push_back(action->GetName());
    }
    return rows;
}

bren::ref_object<CAiml> CMobCore::GetAiDefinition()
{
    if (!ai_) {
        const bren::ref_object<CAiml> enemyDefinition = FindMobAiDefinition(record_->GetEnemy());
        // A new object per core, since pruning and imported rules apply to this core and not to
        // the enemy's definition. An enemy without a definition gets a default one, so callers
        // still receive an object.
        ai_.reset(enemyDefinition ? new CAiml(*enemyDefinition) : new CAiml());
        ai_->PruneNumberedActions(acts_);
        ai_->SetRulePointCapacity(GetIp() + record_->GetEnemy().stats[1]);
    }
    if (!aiRules_.empty()) {
        // Rules come from saves and other users' items: bounded inflate, rules only.
        if (!ai_->ImportRules(aiRules_))
            bren::WriteLog("Failed Import:" + GetName(), std::string());
        // Cleared after a failed import too, so one text is tried and logged once.
        aiRules_.clear();
    }
    ai_->SetupMoveMotions();
    return ai_;
}

ItemRef MakeMobCore(std::uint32_t baseId, const std::string& key, std::int32_t rank, std::int32_t hp, std::int32_t ip,
                    const std::string& skill, const std::string& ai, const std::string& status,
                    const std::string& attribute)
{
    return MakeItem<CMobCore>(baseId, key, rank, hp, ip, skill, ai, status, attribute);
}

ItemRef CreateMobCore(std::uint32_t baseId, std::uint32_t seed)
{
    bren::CMersenneTwister random(seed);
    // Twenty points fall on seven slots, six for status and the last for HP. Slots 3, 2, 4, 1, 5,
    // 2, 3 give status "3:2:4:1:5:2" and HP 3.
    std::int32_t points[7] = {};
    for (int i = 0; i < 20; ++i)
        ++points[random.Next() % 7];
    // The draws must keep this order: 20 for points, 6 for attributes, 9 for acts, 1 for IP.
    // Moving a step or adding a draw would change what an already stored seed produces.
    const std::string attribute = PickMobCoreAttributes(random);
    const std::string status = bren::FormatString("%d:%d:%d:%d:%d:%d", points[0], points[1], points[2], points[3],
                                                  points[4], points[5]);
    const std::string skill = PickMobCoreActs(random);
    const std::int32_t ip = PickMobCoreIp(random);
    return MakeMobCore(baseId, std::string(), -1, points[6], ip, skill, std::string(), status, attribute);
}

ItemRef ReadMobCoreXml(bren::CXmlReader& reader, const char** attributes)
{
    // The slots follow the order of kNames, so a new attribute needs the same place in both.
    enum { kBaseId, kSeed, kSrc, kRank, kKey, kHp, kIp, kSkill, kAi, kStatus, kAttribute, kNameCount };
    static const char* const kNames[kNameCount] = {"baseid", "seed", "src", "rank", "key",      "hp",
                                                   "ip",     "skill", "ai", "status", "attribute"};
    const char* found[kNameCount];
    bren::CXmlReader::FindAttributes(attributes, kNames, kNameCount, found);
    const auto applySrc = [&](CItem& item) {
        std::uint32_t src = 0;
        if (ParseAttributeUInt(reader, found[kSrc], src) && src != 0)
            item.SetSrc(src);
    };
    // A present (and convertible) text replaces the value, as GetAttributeString does.
    std::string scratch;
    const auto readText = [&](int slot, std::string& value) {
        // Copied at once, because scratch is shared by the conversions that follow.
        if (const char* text = reader.ConvertAttributeText(found[slot], scratch))
            value.assign(text);
    };
    std::uint32_t baseId = 0;
    if (!ParseAttributeUInt(reader, found[kBaseId], baseId))
        ThrowAttributeNotFound(reader, "baseid");
    std::uint32_t seed = 0;
    // A seed settles the whole core; of the remaining attributes only src is still applied.
    if (ParseAttributeUInt(reader, found[kSeed], seed)) {
        ItemRef item = CreateMobCore(baseId, seed);
        applySrc(*item);
        return item;
    }
    std::int32_t rank = -1;
    if (!ParseAttributeInt(reader, found[kRank], rank))
        rank = -1;
    std::string key;
    readText(kKey, key);
    std::int32_t hp = 0;
    if (!ParseAttributeInt(reader, found[kHp], hp))
        hp = 0;
    std::int32_t ip = -1;
    const char* ipText = reader.ConvertAttributeText(found[kIp], scratch);
    // A negative or unreadable IP counts as absent and is drawn below.
    const bool ipRead = ipText != nullptr && bren::ParseInt(ipText, ip) && ip >= 0;
    std::string skill;
    readText(kSkill, skill);
    std::string ai;
    readText(kAi, ai);
    std::string status = "0:0:0:0:0:0";
    readText(kStatus, status);
    std::string attribute;
    readText(kAttribute, attribute);
    if (!ipRead || skill.empty() || attribute.empty()) {
        // Missing values come from the element's own values, so a read is always the same core.
        const std::string basis = status + std::to_string(hp) + attribute + std::to_string(rank);
        bren::CMersenneTwister random(bren::CalcCrc32(basis.data(), static_cast<std::uint32_t>(basis.size())));
        // Only absent values draw, in this order: the first draw goes to IP when it is absent,
        // otherwise to the acts or the attributes.
        if (!ipRead)
            ip = PickMobCoreIp(random);
        if (skill.empty())
            skill = PickMobCoreActs(random);
        if (attribute.empty())
            attribute = PickMobCoreAttributes(random);
    }
    ItemRef item = MakeMobCore(baseId, key, rank, hp, ip, skill, ai, status, attribute);
    applySrc(*item);
    return item;
}

} // namespace thv
