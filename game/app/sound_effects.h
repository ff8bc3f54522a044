#pragma once
// The game's sound effects: their numbers in the sound-effect table, named for where the game
// plays them. Scripts, motions and tables carry further numbers of their own (PlaySe takes any).
#include <cstdint>

namespace thv {

enum SoundEffect : std::int32_t {
    kSeTitleStart = 1,
    kSeAccept = 2, // a choice taken, a window opened
    kSeBack = 3, // a window closed, a step back
    kSeCursor = 4, // the cursor moved
    kSeSet = 5, // something equipped, set or used
    kSeCleared = 6, // something taken off
    kSeMessageNext = 8, // a message page or choice confirmed
    kSeWeaponCharge = 10, // + the charge level - 1 (five levels)
    kSeWeaponOvercharge = 15,
    kSeRingCharge = 16, // + the charge level - 1 (five levels)
    kSeRingOvercharge = 21,
    kSeEnemyNotice = 22, // a calm enemy notices someone
    kSeRefused = 25, // not possible now
    kSeLevelUp = 26,
    kSeChestOpen = 29,
    kSeStolen = 30,
    kSeMoney = 31,
    kSeSkill = 33,
    kSePutAway = 34, // an item put into the bag
    kSeWorkDone = 35,
    kSeRecharged = 36,
    kSeNotReady = 37,
    kSeRewards = 38,
    kSeDone = 42, // a request or a saving succeeded
    kSePickUp = 43, // an entry picked up; a text box's entry taken
    kSeDrop = 44, // an entry dropped; a text box's entry refused
    kSeItemGet = 46,
    kSeAnswer = 47,
    kSeComboReady = 49,
    kSeComboStart = 50,
    kSeComboFinish = 51,
    kSeComboCancel = 52,
    kSeCaution = 54,
    kSeNewMessages = 55,
    kSeTitleStartAlt = 56, // the title left with Ctrl held
    kSeRaise = 100,
    kSeSmash = 105, // the screen breaks into pieces; a character escapes a hit
    kSeShatter = 108, // the pieces fall; a frozen character breaks free
    kSeFreeze = 110, // a character is frozen or its stop ends
    kSeStone = 111,
    kSeStoneShatter = 112,
    kSeDeath = 302,
    kSeHeavyHit = 505, // a hit lands heavy by chance or as a critical
    kSeShock = 658,
    kSeParalysis = 714,
    kSeNegotiate = 5920,
    kSeHeavyHitOnThinker = 6440, // a heavy hit on a character whose brain is thinking
    kSeHeavyHitOnThinkerSpecial = 6441, // the same, with the special effect 2086
};

} // namespace thv
