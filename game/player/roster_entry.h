#pragma once
// A member of a hero's roster: another hero, an enemy ("mob"), an enemy held as a mob-core item,
// a summon or an event member. The entry remembers what the member is and its HP, makes the
// partner character when needed, works out its level and reads and writes its "partner" element.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "game/item/item.h"

namespace thv {

class CCharacter;
class CPlayer;
class CPlayerBase;
class CRosterEntry;

enum : std::uint8_t {
    kRosterHero = 0x01,
    kRosterMob = 0x02,
    kRosterMobCore = 0x10,
    kRosterLevelFree = 0x20,
    kRosterEvent = 0x40,
    kRosterSummon = 0x80,
};

inline constexpr std::int32_t kFullHp = 0x7FFFFFFF;

std::uint8_t ParseRosterKinds(const std::string& text);
std::string RosterKindsToText(std::uint8_t kinds);
inline bool IsHeroNotSummon(std::uint8_t kinds) { return (kinds & kRosterHero) && !(kinds & kRosterSummon); }
inline bool IsNotSummon(std::uint8_t kinds) { return !(kinds & kRosterSummon); }

// Makes the partner character of an entry: a `CPartner` on side 1 by default; null (logged) for
// an entry that names no hero of the user and no enemy. Tests may set their own maker.
using PartnerCharacterMaker = std::function<bren::ref_object<CCharacter>(CPlayer& owner, CRosterEntry& entry, std::uint8_t level)>;
PartnerCharacterMaker& PartnerMaker();
bren::ref_object<CCharacter> MakePartnerCharacter(CPlayer& owner, CRosterEntry& entry, std::uint8_t level);

// The player's "rgHidePartner" when it holds an integer, else 2: below 1 no partner is placed,
// at 1 only event members, otherwise all.
std::int32_t GetHidePartnerMode(CPlayerBase& player);

class CRosterEntry {
public:
    // Reads a "partner" element: "type" and "src" are required ("NotFound:%s(%d)").
    CRosterEntry(CPlayer& owner, bren::CXmlReader& reader, const char** attributes);
    CRosterEntry(CPlayer& owner, std::uint8_t kinds, const std::string& source, const std::string& check,
                 const std::string& dead, const ItemRef& mobCore, std::int32_t hp);
    ~CRosterEntry();
    CRosterEntry(const CRosterEntry&) = delete;
    CRosterEntry& operator=(const CRosterEntry&) = delete;

    std::uint8_t GetKinds() const { return kinds_; }
    const std::string& GetSource() const { return source_; }
    const std::string& GetCheck() const { return check_; }
    const std::string& GetDead() const { return dead_; }
    std::int32_t GetHp() const { return hp_; }
    const ItemRef& GetMobCore() const { return mobCore_; }
    std::string& Note() { return note_; }

    std::uint32_t GetMobId() const;
    // The member's display name; empty for a member without a record.
    std::string GetName() const;
    std::uint8_t GetLevel() const;
    // The partner character, made when missing (none while no maker is set).
    bren::ref_object<CCharacter> GetCharacter();
    CCharacter* FindCharacter() const { return character_.empty() ? nullptr : character_.get(0); }
    void RestoreHp();
    std::string Describe();
    bren::XmlNodeRef Write();
    void Release();
    bool Matches(std::uint8_t kinds, const std::string& text) const
    {
        return kinds_ == kinds && (text.empty() || text == source_);
    }

private:
    CPlayer* owner_;
    std::uint8_t kinds_ = 0;
    std::string source_;
    std::string check_;
    std::string dead_;
    std::int32_t hp_ = kFullHp;
    ItemRef mobCore_;
    std::string note_;
    bren::ref_object<CCharacter> character_;
};

} // namespace thv
