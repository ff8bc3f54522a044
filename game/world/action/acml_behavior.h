#pragma once
// The record a humanoid keeps of the action definition it is performing: it picks the
// definition's voice, applies its nodes and steps the two counted motion chains (the follow-up
// chain of "MSWait" and the give-up chain of "MSWait2").
#include <cstdint>

namespace thv {

class CAcml;
class CCharacter;

// The entry the definition was taken from, as far as this record reads it: the frames copied
// into the character's wait timer when the definition is applied.
struct CAcmlEntry {
    std::int32_t wait = 0;
};

class CAcmlBehavior {
public:
    CAcmlBehavior() = default;

    void Reset();
    // Stores both (either may be null) and zeroes the counters; answers 0.
    std::int32_t Set(const CAcml* definition, const CAcmlEntry* entry);
    // The definition's voice; -1 without a definition.
    std::int32_t PickVoice() const;
    // Clones the definition's nodes into the character's action list and, with an entry, sets
    // the character's wait timer to the entry's wait. Nothing without a definition.
    void Apply(CCharacter* character) const;
    // Takes n steps off the follow chain; answers n.
    std::int32_t TakeFollow(std::int32_t n);
    // One step of the follow chain: follow L until the count reaches the definition's wait count,
    // follow F from then on. 2 (motion started), or 0 without a definition.
    std::int32_t StepFollow(CCharacter* character);
    // One step of the give-up chain: "SB6_1" once the count reaches the animation wait. 2 when it
    // started, 0 before (and without a definition).
    std::int32_t StepGiveUp(CCharacter* character);

    const CAcml* GetDefinition() const { return definition_; }
    const CAcmlEntry* GetEntry() const { return entry_; }
    std::int32_t GetFollowCount() const { return followCount_; }
    std::int32_t GetGiveUpCount() const { return giveUpCount_; }

private:
    const CAcml* definition_ = nullptr;
    const CAcmlEntry* entry_ = nullptr;
    std::int32_t followCount_ = 0;
    std::int32_t giveUpCount_ = 0;
};

} // namespace thv
