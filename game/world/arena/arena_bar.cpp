/*
 * Works out what an arena display shows: a fighter's hit points as a share of their maximum, 0
 * without a character or a positive maximum, and a frame count as minutes and seconds.
 */
#include "game/world/arena/arena_bar.h"

#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"

namespace thv {

float CArenaBar::GetFill() const
{
    auto* character = dynamic_cast<CCharacter*>(fighter_.get());
    if (!character)
        return 0.0f;
    CParamSlot& hp = character->GetParamBlock().GetSlot(kStatHp);
    const std::int32_t maximum = hp.base + hp.GetTotal();
    return maximum < 1 ? 0.0f : static_cast<float>(hp.current) / static_cast<float>(maximum);
}

std::string FormatArenaTime(std::int32_t frames)
{
    constexpr float kFrameMs = 33.333332f;
    // The added half rounds to the nearest millisecond: 2700 frames become 90000 and show as 1:30.
    const volatile float ms = static_cast<float>(frames) * kFrameMs + 0.5f;
    const std::int32_t total = static_cast<std::int32_t>(ms);
    const std::int32_t minutes = total / 60000;
    return bren::FormatString("%d:%02d", minutes, (total - minutes * 60000) / 1000);
}

} // namespace thv
