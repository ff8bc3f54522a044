#include "game/world/combat/param_block.h"

#include <bit>

#include "framework/core/log.h"

namespace thv {

CParamModifierCell::CParamModifierCell(std::int32_t value) : value_(value)
{
    bren::ref_registry* registry = bren::ref_registry::Create(&value_);
    self_.reset(&value_, true, 1, false, registry);
}

CParamModifierCell::~CParamModifierCell() { Release(); }

ParamModifierRef CParamModifierCell::Get()
{
    if (self_.empty())
        return ParamModifierRef();
    return ParamModifierRef(self_, static_cast<bren::ref_registry*>(self_.deleter()));
}

void CParamModifierCell::Release()
{
    if (self_.empty())
        return;
    // Handles count in the same block; emptying them first lets our release end it.
    static_cast<bren::ref_registry*>(self_.deleter())->Destroy();
    self_.release();
}

std::int32_t CParamSlot::GetTotal()
{
    // Modifiers carry amounts from scripts: their sum is held at the ends of the range.
    std::int64_t sum = bonus;
    for (auto it = modifiers.begin(); it != modifiers.end();) {
        if (it->empty()) {
            it = modifiers.erase(it);
            continue;
        }
        sum += **it;
        ++it;
    }
    return bren::SaturateToInt32(sum);
}

void CParamSlot::AddModifier(const ParamModifierRef& modifier) { modifiers.push_back(modifier); }

int CParamBlock::SlotIndex(std::uint32_t flag)
{
    if (flag == kStatPhysicalDexAtk)
        return 0;
    if (flag == kStatPhysicalIntAtk)
        return 1;
    if (flag == 0)
        return -1;
    return std::countr_zero(flag) + 2;
}

CParamSlot& CParamBlock::GetSlot(std::uint32_t flag)
{
    const int index = SlotIndex(flag);
    if (index >= 0)
        return slots_[index];
    // Every unknown stat word converts to 0; its slot would lie past the block. A spare slot
    // that is cleared on each use reads 0 and forgets what was written.
    if (!spareLogged_) {
        spareLogged_ = true;
        bren::WriteLog("Parameter block: stat flag 0 has no slot.", "");
    }
    spare_ = CParamSlot();
    return spare_;
}

void CParamBlock::SetRaw(std::uint32_t flag, std::int32_t value)
{
    if (flag != 0)
        raw_[std::countr_zero(flag)] = value;
}

std::int32_t CParamBlock::GetRaw(std::uint32_t flag) const { return flag != 0 ? raw_[std::countr_zero(flag)] : 0; }

void CParamBlock::Assign(const CParamBlock& other)
{
    for (int i = 0; i < kSlotCount; ++i) {
        slots_[i].base = other.slots_[i].base;
        slots_[i].bonus = other.slots_[i].bonus;
        slots_[i].current = other.slots_[i].current;
        slots_[i].modifiers = other.slots_[i].modifiers;
    }
}

bool CParamBlock::IsWithinTolerance(CParamBlock& other)
{
    auto within = [&](std::uint32_t flag) {
        const std::int32_t a = GetEffective(flag);
        const std::int32_t b = other.GetEffective(flag);
        const float limit = a > 0 ? static_cast<float>(a) * 1.1f : static_cast<float>(a) * 0.9f;
        return !(static_cast<float>(b) > limit);
    };
    for (int bit = 2; bit <= 29; ++bit) {
        if (!within(1u << bit))
            return false;
    }
    return within(kStatPhysicalDexAtk) && within(kStatPhysicalIntAtk);
}

} // namespace thv
