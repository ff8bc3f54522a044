/*
 * Turns a map's effect text into an object and, for snow, scatters scene effects around each
 * viewer. ParseEnvEffect splits the text into tokens and fills the parameters by position; Step
 * then runs once a frame on the result. Between frames the only changing state is the map of
 * countdowns by viewer id, which Step rebuilds each time.
 */
#include "game/world/env_effect.h"

#include <vector>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "game/app/game_state.h"

namespace thv {

namespace {

constexpr float kToUnit = 1.0f / 4294967296.0f;

// The token's value, 0 when it is missing or does not read.
template <typename T, typename Parse>
T TokenValue(const std::vector<std::string>& tokens, std::size_t i, Parse parse)
{
    T value{};
    // A failed parse may have written to the value, so it is reset.
    if (i < tokens.size() && !parse(tokens[i].c_str(), value))
        value = T{};
    return value;
}

} // namespace

void CSnowEnvEffect::Step(CScene& scene, const CViewerList& viewers)
{
    // Only ids listed this frame get in, so the swap at the end forgets the rest, and a returning
    // viewer bursts at once.
    std::map<std::uint32_t, std::int32_t> seen;
    for (const bren::ref_object<CViewer>& viewer : viewers) {
        if (viewer.empty())
            continue;
        const std::uint32_t id = viewer->GetViewerId();
        auto known = countdowns_.find(id);
        std::int32_t counter = known != countdowns_.end() ? known->second : 0;
        auto [it, added] = seen.emplace(id, counter);
        if (!added)
            counter = it->second; // listed twice in one frame: one counter
        // An unknown viewer goes from 0 to -1 and bursts now. With interval 30 the stored 30 falls
        // to 0 on the 30th later step; an interval of 1 or less bursts on every step.
        --counter;
        if (counter > 0) {
            it->second = counter;
            continue;
        }
        it->second = params_.interval;

        D3DXVECTOR3 position;
        D3DXVECTOR3 facing;
        viewer->GetTransform(position, facing);
        const D3DXVECTOR3 reference = viewer->GetReferencePoint();
        const bool varyScale = params_.scaleMin != params_.scaleMax;
        float scale = params_.scaleMin;
        for (std::int32_t n = 0; n < params_.burstCount; ++n) {
            // 2.7925270 radians is 160 degrees: a random 0 gives -80, 0.5 gives 0, and 1 gives
            // +80.
            const float angle = static_cast<float>(bren::GetRandom().Next()) * kToUnit * 2.7925270f - 1.3962635f;
            D3DXMATRIX rotation;
            D3DXMatrixRotationY(&rotation, angle);
            D3DXVECTOR4 turned;
            D3DXVec3Transform(&turned, &facing, &rotation);
            // With limits 2 and 10, a random 0.25 gives 4. Turning keeps the facing's length, so
            // this is a true distance only for a facing of horizontal length 1.
            const float distance = params_.distanceMin + static_cast<float>(bren::GetRandom().Next()) * kToUnit *
                                                             (params_.distanceMax - params_.distanceMin);
            const D3DXVECTOR3 spawn(position.x + turned.x * distance, reference.y + params_.heightOffset,
                                    position.z + turned.z * distance);
            if (varyScale)
                scale = params_.scaleMin +
                        static_cast<float>(bren::GetRandom().Next()) * kToUnit * (params_.scaleMax - params_.scaleMin);
            scene.AddEffect(params_.effectNumber, spawn, D3DXVECTOR3(0.0f, 0.0f, 1.0f), scale);
        }
    }
    countdowns_.swap(seen);
}

CEnvEffect* ParseEnvEffect(const std::string& descriptor)
{
    const std::vector<std::string> tokens = bren::Tokenize(descriptor, " \t(,)", "");
    // The empty check must come before tokens[0] is read.
    if (!CGameState::GetInstance().envEffect || tokens.empty() || tokens[0] != "snow")
        return new CNoEnvEffect();
    CSnowParams p;
    p.effectNumber = TokenValue<std::uint32_t>(tokens, 1, bren::ParseUInt);
    p.interval = TokenValue<std::int32_t>(tokens, 2, bren::ParseInt);
    p.burstCount = TokenValue<std::int32_t>(tokens, 3, bren::ParseInt);
    p.heightOffset = TokenValue<float>(tokens, 4, bren::ParseFloat);
    p.distanceMin = TokenValue<float>(tokens, 5, bren::ParseFloat);
    p.distanceMax = TokenValue<float>(tokens, 6, bren::ParseFloat);
    p.scaleMin = TokenValue<float>(tokens, 7, bren::ParseFloat);
    p.scaleMax = TokenValue<float>(tokens, 8, bren::ParseFloat);
    return new CSnowEnvEffect(p);
}

} // namespace thv
