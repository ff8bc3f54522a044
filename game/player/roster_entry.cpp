/*
 * Turns a party member, given as kind flags and a source text, into a name, a level, a save
 * element and, on demand, a live character. GetCharacter asks the replaceable maker for the
 * character and keeps it until Release. Until then hp_ holds the member's HP; once the character
 * exists its HP slot is the current value, and Write copies it back to hp_ before building the
 * element.
 */
#include "game/player/roster_entry.h"

#include "game/world/characters/partner.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/xml_attributes.h"
#include "game/world/characters/character.h"
#include "game/world/characters/partner.h"
#include "game/world/combat/param_block.h"

namespace thv {

namespace {

// Parsing and writing share this table, and its order is the order of the words written:
// "lvfree,mob" is read as 0x20 | 0x02 = 0x22 and written as "mob|lvfree".
const struct {
    const char* word;
    std::uint8_t bit;
} kKindWords[] = {{"hero", kRosterHero},         {"mob", kRosterMob},       {"mobcore", kRosterMobCore},
                  {"lvfree", kRosterLevelFree}, {"summon", kRosterSummon}, {"event", kRosterEvent}};

constexpr std::uint32_t kSummonLeaveEffect = 389;

// The level of the owner's current hero; 0 without one.
std::uint8_t CurrentHeroLevel(CPlayer& owner)
{
    bren::ref_object<CHero> hero = owner.GetActiveHeroRef();
    return hero.empty() ? 0 : hero->GetEffectiveJobLevel();
}

// "-----" of nine places with a slash in the middle.
std::string NoExpText() { return "----/----"; }

} // namespace

PartnerCharacterMaker& PartnerMaker()
{
    // Callers get a reference to this one object, so an assignment through it changes the maker
    // for all entries. An empty function turns creation off: GetCharacter tests for it before the
    // call.
    static PartnerCharacterMaker maker = &MakePartnerCharacter;
    return maker;
}

bren::ref_object<CCharacter> MakePartnerCharacter(CPlayer& owner, CRosterEntry& entry, std::uint8_t level)
{
    CPartnerSourceFields fields;
    fields.kindFlags = entry.GetKinds();
    fields.sourceText = entry.GetSource();
    fields.mobCore = entry.GetMobCore();
    fields.level = level;
    fields.entry = &entry;
    if (!CPartner::IsValidSource(&owner, fields))
        return {};
    try {
        return bren::ref_object<CCharacter>(new CPartner(&owner, &fields, level));
    } catch (const bren::Common::CException&) {
        // A hero without its record, or an enemy whose definition does not load.
        bren::LogCaughtException();
        return {};
    }
}

std::int32_t GetHidePartnerMode(CPlayerBase& player)
{
    const bren::CTypedValue& value = player.GetVariable("rgHidePartner");
    // The cast reads the raw data as a 32-bit integer, so the type has to be checked first.
    return value.GetType() == bren::TYPE_INT ? *static_cast<const std::int32_t*>(value.GetData()) : 2;
}

std::uint8_t ParseRosterKinds(const std::string& text)
{
    std::uint8_t kinds = 0;
    // A word that is not in the table adds no bit and raises no error.
    for (const std::string& token : bren::Tokenize(text, "|,", "'\""))
        for (const auto& k : kKindWords)
            if (token == k.word)
                kinds = static_cast<std::uint8_t>(kinds | k.bit);
    return kinds;
}

std::string RosterKindsToText(std::uint8_t kinds)
{
    std::string text;
    for (const auto& k : kKindWords)
        if (kinds & k.bit)
            text += std::string(k.word) + "|";
    // Each word was added with a bar after it; the last bar goes.
    if (!text.empty())
        text.pop_back();
    return text;
}

CRosterEntry::CRosterEntry(CPlayer& owner, bren::CXmlReader& reader, const char** attributes) : owner_(&owner)
{
    std::string type;
    if (!GetAttributeString(reader, attributes, "type", type))
        ThrowAttributeNotFound(reader, "type");
    kinds_ = ParseRosterKinds(type);
    if (!GetAttributeString(reader, attributes, "src", source_))
        ThrowAttributeNotFound(reader, "src");
    GetAttributeStringDefault(reader, attributes, "check", check_, std::string());
    GetAttributeStringDefault(reader, attributes, "dead", dead_, std::string());
    std::int32_t hp = kFullHp;
    // Whatever a failed read left in hp is overwritten, so a missing attribute means full HP. This
    // matches Write, which leaves the attribute out for a member at full HP.
    if (!GetAttributeInt(reader, attributes, "hp", hp))
        hp = kFullHp;
    hp_ = hp;
}

CRosterEntry::CRosterEntry(CPlayer& owner, std::uint8_t kinds, const std::string& source, const std::string& check,
                           const std::string& dead, const ItemRef& mobCore, std::int32_t hp)
    : owner_(&owner), kinds_(kinds), source_(source), check_(check), dead_(dead), hp_(hp), mobCore_(mobCore)
{
}

CRosterEntry::~CRosterEntry() = default;

std::uint32_t CRosterEntry::GetMobId() const
{
    // The core item decides when there is one. Without it, as for an entry read from a save
    // element, the id comes from the source text, and 0 stands for a text that is no number.
    if ((kinds_ & kRosterMobCore) && !mobCore_.empty())
        if (const CMobCoreRecord* core = mobCore_->AsMobCore())
            return core->GetEnemy().id;
    std::uint32_t id = 0;
    return bren::ParseUInt(source_.c_str(), id) ? id : 0;
}

std::string CRosterEntry::GetName() const
{
    std::string name;
    if (kinds_ & kRosterHero) {
        if (CHeroRecord* record = GetHeroTable().Find(ParseHeroRef(source_)))
            GetHeroName(*record, name, owner_);
        else
            name = LookupText("name_unknown");
        return name;
    }
    if (kinds_ & kRosterMob) {
        // A save names enemies by id: one the table lacks has no name rather than failing.
        bren::ref_object<CEnemyRecord> enemy = FindEnemyRecord(GetMobId());
        if (!enemy.empty())
            name = GetEnemyName(*enemy);
    }
    return name;
}

// Without the level-free flag the result is capped at the level of the owner's current hero. With
// that hero at 20, a member hero at 35 gives 20 and one at 15 gives 15. An enemy is first raised
// to at least 20, so it gives exactly 20 when capped; with the flag, an enemy of 12 gives 20 and
// one of 30 gives 30. A hero the owner does not have counts with its record's level cap.
std::uint8_t CRosterEntry::GetLevel() const
{
    const std::uint8_t a = CurrentHeroLevel(*owner_);
    std::uint8_t b = a;
    if (kinds_ & kRosterHero) {
        const std::int32_t heroId = ParseHeroRef(source_);
        bren::ref_object<CHero> hero = owner_->FindHero(heroId);
        if (!hero.empty())
            b = hero->GetEffectiveJobLevel();
        else if (const CHeroRecord* record = GetHeroTable().Find(heroId))
            b = record->levelCap;
    } else {
        bren::ref_object<CEnemyRecord> enemy = FindEnemyRecord(GetMobId());
        if (!enemy.empty())
            b = std::max(a, enemy->level);
    }
    return (kinds_ & kRosterLevelFree) ? b : std::min(a, b);
}

bren::ref_object<CCharacter> CRosterEntry::GetCharacter()
{
    const std::uint8_t level = GetLevel();
    if (!character_.empty()) {
        // The level may have changed since the character was made, so its stats are set up again
        // at each call.
        character_->SetupStats(level);
        return character_;
    }
    if (!PartnerMaker())
        return character_;
    bren::ref_object<CCharacter> made = PartnerMaker()(*owner_, *this, level);
    // A failed attempt is not remembered: character_ stays empty and the next call tries again.
    if (made.empty())
        return character_;
    character_ = made;
    CParamSlot& hp = character_->GetParamBlock().GetSlot(kStatHp);
    const std::int32_t maximum = hp.GetEffective();
    // The stored HP is fitted to the new maximum: with a maximum of 300, kFullHp gives 300, 120
    // stays 120 and a negative value gives 0.
    hp.current = hp_ < 0 ? 0 : std::min(hp_, maximum);
    return character_;
}

void CRosterEntry::RestoreHp()
{
    // Without a character the maximum is unknown, so the marker is stored and GetCharacter turns
    // it into the real number later.
    if (character_.empty()) {
        hp_ = kFullHp;
        return;
    }
    CParamSlot& hp = character_->GetParamBlock().GetSlot(kStatHp);
    hp.current = hp.GetEffective();
}

std::string CRosterEntry::Describe()
{
    // Describing an entry can therefore create its character. If none can be made, the HP figures
    // stay 0 and the level comes from GetLevel.
    bren::ref_object<CCharacter> character = GetCharacter();
    const bool hero = (kinds_ & kRosterHero) != 0;
    bren::ref_object<CHero> member = hero ? owner_->FindHero(ParseHeroRef(source_)) : bren::ref_object<CHero>();
    const std::string job = hero ? (member.empty() ? std::string() : JobName(member->GetJob())) : "--------";
    const std::string exp = hero && !member.empty() ? member->FormatJobExp() : NoExpText();
    std::int32_t level = GetLevel(), current = 0, maximum = 0, recharge = 0;
    if (!character.empty()) {
        CParamSlot& lv = character->GetParamBlock().GetSlot(kStatLevel);
        level = lv.GetEffective();
        CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
        current = hp.current;
        maximum = hp.GetEffective();
        recharge = character->GetRechargeFrames();
    }
    // The recharge time is counted in frames, 30 to the second, and rounded down: 95 frames are
    // shown as 3.
    const std::string state = recharge <= 0 ? LookupText("useable")
                                            : LookupText("ato") + bren::FormatString(" %4d", recharge / 30) +
                                                  LookupText("sec");
    return bren::FormatString("%-18s %-18s %2d(%s) %4d/%4d %s", GetName().c_str(), job.c_str(), level, exp.c_str(),
                              current, maximum, state.c_str());
}

bren::XmlNodeRef CRosterEntry::Write()
{
    if (!character_.empty()) {
        CParamSlot& hp = character_->GetParamBlock().GetSlot(kStatHp);
        // Full HP is kept as the marker and not as a number, so a member saved at full HP is still
        // full if its maximum differs after loading. With 120 of 300 the element gets hp 120; with
        // 300 of 300 it gets no hp attribute.
        hp_ = hp.current < hp.GetEffective() ? hp.current : kFullHp;
    }
    bren::XmlNodeRef element(new bren::CXmlElement("partner"));
    element->AddAttribute("type", RosterKindsToText(kinds_));
    element->AddAttribute("src", source_);
    if (!check_.empty())
        element->AddAttribute("check", check_);
    if (!dead_.empty())
        element->AddAttribute("dead", dead_);
    if (hp_ < kFullHp)
        element->AddAttribute("hp", bren::FormatString("%d", hp_));
    return element;
}

void CRosterEntry::Release()
{
    if (character_.empty())
        return;
    // The leave effect and Deactivate apply only to a character placed in a scene, and both need
    // the reference, which is therefore dropped last.
    if (character_->GetScene()) {
        if (kinds_ & kRosterSummon)
            StartCharacterEffect(*character_, kSummonLeaveEffect, 1.0f, false);
        character_->Deactivate();
    }
    character_.release();
}

} // namespace thv
