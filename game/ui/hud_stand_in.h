#pragma once
// Stand-in: the head-up display parts (issue 68) replace every class of this header: the HP
// crystal and the equipment and recharge gauges, the notice queue, the number panels and target
// plate and the damage numbers. Each keeps only what its callers hand it, so that the game and
// its tests can see what reached the HUD; none draws.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

namespace thv {

// Stand-in: the HP crystal (issue 68); Flash sets the flash level to 250.
class CHudCrystal {
public:
    void Flash() { flashLevel = 250; }
    std::int32_t flashLevel = 0;
};

// Stand-in: an equipment gauge (issue 68); the socket charge and the flashed sockets.
class CHudEquipGauge {
public:
    void SetSocketCharge(float value) { socketCharge = value; }
    void FlashSocket(std::int32_t socket) { flashedSockets.push_back(socket); }
    float socketCharge = 0.0f;
    std::vector<std::int32_t> flashedSockets;
};

// Stand-in: the recharge gauge (issue 68); how often its flash started.
class CHudChargeGauge {
public:
    void StartFlash() { ++flashes; }
    std::int32_t flashes = 0;
};

// Stand-in: the combo and gain number panels (issue 68); the last pair shown of each.
class CHudNumberPanels {
public:
    void ShowCombo(std::int32_t hits, std::int32_t damage)
    {
        if (hits > 0) {
            comboHits = hits;
            comboDamage = damage;
        }
    }
    void QueueGain(std::int32_t first, std::int32_t second) { gains.push_back({first, second}); }
    // What the HUD reset of the player character clears.
    void Reset() { comboHits = comboDamage = 0; }
    std::int32_t comboHits = 0;
    std::int32_t comboDamage = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> gains;
};

// Stand-in: the target plate (issue 68); the target last set.
class CHudTargetPlate {
public:
    void SetTarget(const std::string& targetName, std::uint8_t targetLevel, float targetHp)
    {
        name = targetName;
        level = targetLevel;
        hp = targetHp;
    }
    void Reset() { name.clear(); }
    std::string name;
    std::uint8_t level = 0;
    float hp = 0.0f;
};

// Stand-in: the notice queue (issue 68): its adding and clearing rules, nothing shown.
class CNoticeQueue {
public:
    struct Notice {
        std::string text;
        std::int32_t sound = 0;
        std::int32_t flags = 0;
    };
    // Flag 2: dropped (false) when the text equals the newest notice's; flag 4: first.
    bool Add(const std::string& text, std::int32_t sound, std::int32_t flags)
    {
        if ((flags & 2) && !notices.empty() && notices.back().text == text)
            return false;
        if (flags & 4)
            notices.push_front({text, sound, flags});
        else
            notices.push_back({text, sound, flags});
        return true;
    }
    // -1 removes every notice, another mask the notices sharing a bit with it.
    void Clear(std::int32_t mask)
    {
        notices.remove_if([mask](const Notice& n) { return mask == -1 || (n.flags & mask) != 0; });
    }
    bool IsEmpty() const { return notices.empty(); }
    std::list<Notice> notices;
};

// Stand-in: the damage-number layer (issue 68); the numbers added since the last Clear.
class CDamageNumberLayer {
public:
    struct Number {
        std::int32_t value = 0;
        D3DXVECTOR3 position{0, 0, 0};
        std::int32_t colour = 0;
    };
    void Add(std::int32_t value, const D3DXVECTOR3& position, std::int32_t colour)
    {
        numbers.push_back({value, position, colour});
    }
    void Clear() { numbers.clear(); }
    std::vector<Number> numbers;
};

} // namespace thv
