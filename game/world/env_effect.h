#pragma once
// Environment effects: a weather-like effect that a map scene runs, spawning effects around its
// viewing objects. Described by a short text, such as "snow(130, 30, 8, 4.0, 2, 10, 0.8, 1.2)":
// the kind word, then effect number, interval, burst count, height offset, distance range and
// scale range.
#include <cstdint>
#include <map>
#include <string>

#include "game/world/map/scene.h"

namespace thv {

class CEnvEffect {
public:
    virtual ~CEnvEffect() = default;
    // Called on the old effect when the scene replaces it.
    virtual void Detach(CScene&) {}
    // Once a frame with the scene update's viewing objects.
    virtual void Step(CScene&, const CViewerList&) {}
    // Each frame before the scene draws.
    virtual void Render(CScene&, CRenderer*) {}
};

class CNoEnvEffect : public CEnvEffect {};

struct CSnowParams {
    std::uint32_t effectNumber = 0;
    std::int32_t interval = 0; // frames between bursts per viewer
    std::int32_t burstCount = 0;
    float heightOffset = 0.0f; // above the viewer's reference height
    float distanceMin = 0.0f;
    float distanceMax = 0.0f;
    float scaleMin = 0.0f;
    float scaleMax = 0.0f;

    bool operator==(const CSnowParams&) const = default;
};

class CSnowEnvEffect : public CEnvEffect {
public:
    explicit CSnowEnvEffect(const CSnowParams& params) : params_(params) {}
    const CSnowParams& GetParams() const { return params_; }
    // Each viewer bursts when first seen and then every interval frames: burstCount effects
    // within 80 degrees of its facing, at a random distance, at its reference height plus the
    // offset. Counters follow the viewer's id and are dropped for viewers no longer listed.
    void Step(CScene& scene, const CViewerList& viewers) override;

    std::size_t GetCounterCount() const { return countdowns_.size(); }

private:
    std::map<std::uint32_t, std::int32_t> countdowns_;
    CSnowParams params_;
};

// A new effect for the descriptor; the no-effect object for any kind but "snow", an empty text,
// or environment effects switched off ("EnvEffect" of setting.ini). Missing or unreadable
// parameters read 0.
CEnvEffect* ParseEnvEffect(const std::string& descriptor);

} // namespace thv
