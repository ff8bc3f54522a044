#pragma once
// What the world and the player show on a seat's head-up display: notices, the combo and gain
// panels, damage numbers over the struck spot, the target plate and the crystal's flash. The
// HUD implements it, so that characters and maps reach the display without its parts.
#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CSeatDisplay {
public:
    // Notice flag bits: drop a notice whose text equals the newest one's; put it first among the
    // waiting notices. Other bits are free for clear masks.
    static constexpr std::int32_t kNoticeDropDuplicate = 2;
    static constexpr std::int32_t kNoticeFirst = 4;

    // False when the notice was dropped as a duplicate of the newest one.
    virtual bool AddNotice(const std::string& text, std::int32_t sound, std::int32_t flags) = 0;
    // -1 removes every notice, any other mask those whose flags share a bit with it.
    virtual void ClearNotices(std::int32_t mask) = 0;

    // Nothing when hits is 0 or less.
    virtual void ShowCombo(std::int32_t hits, std::int32_t damage) = 0;
    // A pair of numbers behind those waiting (experience and skill experience won).
    virtual void QueueGain(std::int32_t first, std::int32_t second) = 0;
    virtual void ResetNumberPanels() = 0;

    // The value is clamped to 0..99999; colour -2 shows red digits, any other yellow.
    virtual void AddDamageNumber(std::int32_t value, const D3DXVECTOR3& position, std::int32_t colour) = 0;
    virtual void ClearDamageNumbers() = 0;

    // The plate of the character last struck: level 255 shows "??"; hp is the fraction 0 to 1.
    virtual void SetTarget(const std::string& name, std::uint8_t level, float hp) = 0;
    virtual void ResetTargetPlate() = 0;

    // The HP crystal flashes and fades.
    virtual void FlashCrystal() = 0;

protected:
    CSeatDisplay() = default;
    CSeatDisplay(const CSeatDisplay&) = default;
    CSeatDisplay& operator=(const CSeatDisplay&) = default;
    // Never destroyed through the interface: its owner holds the display itself.
    ~CSeatDisplay() = default;
};

} // namespace thv
