#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace thv {

class CCharacter;

// Kind flags the AI tests.
enum : std::uint32_t {
    KIND_SEARCHES_CALM = 0x80,
    KIND_LARGE = 0x100,
    KIND_BOSS = 0x400,
    KIND_TURNS_ON_SPOT = 0x10000,
    KIND_AVOIDS = 0x80000,
    KIND_FIXED = 0x8000000,
};

// Stand-in: the characters' command receivers (issue 49) carry these as their own members and answers
// (kind flags from the status and table records, route level, extra states, ranks, the damage
// handler's attribute key, the status record's regenerations, the current attack's activity, the first combo motions). Until then they are kept here per
// character; a character's entry is forgotten when the character is gone. The kind flags start
// from the kind record's flags when the character has one.
struct CAiCharacterFacts {
    std::uint32_t kindFlags = 0;
    std::int32_t routeLevel = 0;
    std::uint32_t attributeKey = 0;
    std::int32_t regenerations = 0;
    // The first test of the current attack handle: an attack is active.
    bool attacking = false;
    // First combo motions by input keys (the player and the NPC fighters answer from their combo
    // definitions; others have none).
    std::vector<std::pair<std::string, std::string>> comboMotions;
    // Extra state ids that are active.
    std::vector<std::int32_t> extraStates;
    // Stat key -> rank number.
    std::vector<std::pair<std::uint32_t, std::int32_t>> ranks;
};
CAiCharacterFacts& GetAiFacts(CCharacter& character);

std::uint32_t GetKindFlags(CCharacter& character);
std::int32_t GetRouteLevel(CCharacter& character);
bool HasExtraState(CCharacter& character, std::int32_t id);
std::int32_t GetStatRank(CCharacter& character, std::uint32_t statKey);
std::uint32_t GetAttributeKey(CCharacter& character);
std::int32_t GetRegenerationCount(CCharacter& character);
bool HasActiveAttack(CCharacter& character);
// The first combo motion for the input keys; empty without one.
std::string GetFirstComboMotion(CCharacter& character, const std::string& keys, bool w);

} // namespace thv
