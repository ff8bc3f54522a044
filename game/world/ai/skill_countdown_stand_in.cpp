/*
 * Finds the skill countdown that belongs to a character: the player's own while it has a hero,
 * otherwise an entry in a table keyed by the character's address.
 */
#include "game/world/ai/skill_countdown_stand_in.h"

#include <map>

#include "game/world/characters/player_char.h"

namespace thv {

namespace {

struct CountdownEntry {
    CharacterEntry self;
    CCountdown countdown;
};

std::map<const CCharacter*, CountdownEntry>& CountdownTable()
{
    static std::map<const CCharacter*, CountdownEntry> table;
    return table;
}

} // namespace

CCountdown& GetSkillCountdown(CCharacter& character)
{
    auto* player = dynamic_cast<CPlayerChar*>(&character);
    if (player && player->GetHero())
        return player->GetCountdown();
    // Indexing creates the entry on first use, and its empty self leads to the same reset. Map
    // elements do not move, so references handed out survive later insertions.
    CountdownEntry& entry = CountdownTable()[&character];
    // An entry whose character is gone belongs to an earlier character at this address.
    if (entry.self.empty()) {
        entry.self = character.GetCharacterSelf();
        entry.countdown = CCountdown();
    }
    return entry.countdown;
}

void TakeActionDefinition(CCharacter& character, const CAcml* definition, const CJobSkillRecord*)
{
    character.BeginActionDefinition(definition, 0);
}

} // namespace thv
