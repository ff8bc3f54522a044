/*
 * Keeps a table of AI facts beside the characters, keyed by address and filled on first use. The
 * queries all go through GetAiFacts, so even a plain read creates the entry. Entries are reset for
 * a new character but not erased, and the map keeps references to them good while others are
 * added.
 */
#include "game/world/ai/ai_character_stand_in.h"

#include <map>

#include "game/data/enemy_tables.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

struct FactsEntry {
    CharacterEntry self;
    CAiCharacterFacts facts;
};

std::map<const CCharacter*, FactsEntry>& FactsTable()
{
    static std::map<const CCharacter*, FactsEntry> table;
    return table;
}

} // namespace

CAiCharacterFacts& GetAiFacts(CCharacter& character)
{
    // An unknown address gets a new entry with an empty self, so first use and a reused address
    // take the same branch below.
    FactsEntry& entry = FactsTable()[&character];
    // An entry whose character is gone belongs to an earlier character at this address.
    if (entry.self.empty()) {
        entry.self = character.GetCharacterSelf();
        // Clears the earlier character's facts before the kind flags are seeded; without a record
        // they stay 0.
        entry.facts = CAiCharacterFacts();
        if (const CEnemyRecord* record = character.GetKindRecord())
            entry.facts.kindFlags = record->flags;
    }
    return entry.facts;
}

std::uint32_t GetKindFlags(CCharacter& character) { return GetAiFacts(character).kindFlags; }

std::int32_t GetRouteLevel(CCharacter& character) { return GetAiFacts(character).routeLevel; }

bool HasExtraState(CCharacter& character, std::int32_t id)
{
    for (std::int32_t state : GetAiFacts(character).extraStates)
        if (state == id)
            return true;
    return false;
}

std::int32_t GetStatRank(CCharacter& character, std::uint32_t statKey)
{
    // The first match wins. A missing key gives 0, which the caller cannot tell from a stored rank
    // of 0.
    for (const auto& rank : GetAiFacts(character).ranks)
        if (rank.first == statKey)
            return rank.second;
    return 0;
}

std::uint32_t GetAttributeKey(CCharacter& character) { return GetAiFacts(character).attributeKey; }

std::int32_t GetRegenerationCount(CCharacter& character) { return GetAiFacts(character).regenerations; }

bool HasActiveAttack(CCharacter& character) { return GetAiFacts(character).attacking; }

std::string GetFirstComboMotion(CCharacter& character, const std::string& keys, bool)
{
    for (const auto& combo : GetAiFacts(character).comboMotions)
        if (combo.first == keys)
            return combo.second;
    return std::string();
}

} // namespace thv
