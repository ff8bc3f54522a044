#pragma once
// A character's stats. Every stat is a slot of base, bonus, current value and temporary
// modifiers, addressed by its stat flag (the flags the stat names convert to): the two combined
// attack flags 0x4000008 and 0x4000020 have slots 0 and 1, and the slot of flag bit n is n + 2.
// Effective value of a stat = base + GetTotal (bonus plus the live modifiers). The flags are the
// kStat... and kElement... values of game/data/enumerations.h.
#include <cstdint>
#include <list>

#include "framework/core/ref_object.h"
#include "framework/core/saturate.h"
#include "game/data/enumerations.h"

namespace thv {

// A modifier as a slot holds it: a registered handle to a value that reads empty once the
// value's owner lets it go.
using ParamModifierRef = bren::ref_entry<std::int32_t>;

// The owner side of a modifier: the value and the registry behind the handles it gives out.
// Releasing the cell (or destroying it) expires every modifier made from it.
class CParamModifierCell {
public:
    explicit CParamModifierCell(std::int32_t value = 0);
    ~CParamModifierCell();
    CParamModifierCell(const CParamModifierCell&) = delete;
    CParamModifierCell& operator=(const CParamModifierCell&) = delete;

    // A new registered handle to the value; empty once released.
    ParamModifierRef Get();
    std::int32_t& Value() { return value_; }
    void Release();
    bool IsReleased() const { return self_.empty(); }

private:
    std::int32_t value_;
    bren::ref_object<std::int32_t> self_;
};

class CParamSlot {
public:
    CParamSlot() = default;

    // Bonus plus the live modifiers; expired modifiers leave the list here (and only here).
    std::int32_t GetTotal();
    // Appends a copy of the handle (registered like the original).
    void AddModifier(const ParamModifierRef& modifier);
    // base + GetTotal.
    std::int32_t GetEffective() { return bren::SaturateToInt32(static_cast<std::int64_t>(base) + GetTotal()); }
    std::size_t GetModifierCount() const { return modifiers.size(); }

    std::int32_t base = 0;
    std::int32_t bonus = 0;
    std::int32_t current = 0;
    std::list<ParamModifierRef> modifiers;
};

class CParamBlock {
public:
    static constexpr int kSlotCount = 34;
    static constexpr int kRawCount = 32;

    CParamBlock() = default;

    // The slot of a stat flag; constant time. Flag 0 has no stat: it answers a spare slot that
    // reads 0 and discards writes (logged once per block).
    CParamSlot& GetSlot(std::uint32_t flag);
    // Slot by index 0..33 (no check).
    CParamSlot& SlotAt(int index) { return slots_[index]; }
    // The raw table value under the lowest set bit of flag; flag 0 has none (reads 0, writes
    // are dropped).
    void SetRaw(std::uint32_t flag, std::int32_t value);
    std::int32_t GetRaw(std::uint32_t flag) const;
    // Copies every slot's base, bonus and current, and its modifier list as registered copies.
    void Assign(const CParamBlock& other);
    // True when, for bits 2 to 29 and the two combined attack flags, the other block's effective
    // value stays within this one's x 1.1 (x 0.9 for values at or below 0). Level and hit points
    // are not compared.
    bool IsWithinTolerance(CParamBlock& other);
    // base + GetTotal of the flag's slot.
    std::int32_t GetEffective(std::uint32_t flag) { return GetSlot(flag).GetEffective(); }

    // Index of the slot of a flag: 0 and 1 for the combined attack flags, n + 2 for the lowest
    // set bit n; -1 for 0.
    static int SlotIndex(std::uint32_t flag);

private:
    CParamSlot slots_[kSlotCount];
    std::int32_t raw_[kRawCount] = {};
    CParamSlot spare_;
    bool spareLogged_ = false;
};

using ParamBlockRef = bren::ref_object<CParamBlock>;

} // namespace thv
