#pragma once
// The Smash shatter: a still of the last screen on a thin plane that fills the view, cracked by
// rays of light under a white flash, then broken into convex shards that are kicked up and fall
// out of view. Stepped and drawn once a frame with its caller's camera.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/random.h"
#include "framework/gfx/d3d_copy.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/camera.h"
#include "game/ui/widgets/widget.h"

namespace thv {

// One vertex of the shards and rays: position, diffuse, one texture pair (24 bytes).
struct SmashVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(SmashVertex) == 24);

// The cut-up unit square (-0.5 to 0.5): convex polygons and the crack segments.
struct SmashPoint {
    float x, y;
};
struct SmashPattern {
    std::vector<std::vector<SmashPoint>> polygons;
    std::vector<std::array<SmashPoint, 2>> cracks;
};
// Cuts the square `cuts` times along random lines; next gives the generator's 32-bit outputs.
SmashPattern BuildSmashPattern(std::int32_t cuts, const std::function<std::uint32_t()>& next);

class CSmashShard {
public:
    CSmashShard(const std::vector<SmashPoint>& polygon, float aspect, float uScale, float vScale,
                bren::CMersenneTwister& random);
    // One fall step; true while the shard's sphere is in the camera's frustum.
    bool Step(const D3DXMATRIX& plane, const bren::CCamera& camera);

    std::vector<SmashVertex> vertices;
    D3DXMATRIX matrix;
    D3DXMATRIX turn;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 acceleration;
    float radius = 0.0f;
};

class CSmashRay {
public:
    CSmashRay(const std::array<SmashPoint, 2>& crack, float aspect, bren::CMersenneTwister& random);
    // Moves the quad; false once the head, the life and the tail have all ended.
    bool Step();

    std::array<SmashVertex, 4> vertices{};
    CGuiRange<float> head;
    CGuiRange<float> tail;
    std::int32_t life = 0;
    std::int32_t lifeEnd = 0;
    D3DXVECTOR3 start;
    D3DXVECTOR3 end;
    D3DXVECTOR3 side;
};

class CSmashVisualBase {
public:
    virtual ~CSmashVisualBase() = default;
    virtual void Update(bren::CCamera& /*camera*/) {}
    virtual void Render(bren::CCamera& /*camera*/) {}
    virtual bool IsFinished() const { return false; }
};

struct SmashSetup {
    bren::CTextureHandle image;
    std::function<void()> onStart;
    std::function<void()> onBreak;
    float uScale = 1.0f;
    float vScale = 1.0f;
    std::int32_t holdCount = 5;
    std::int32_t cuts = 18;
};

class CSmashVisual : public CSmashVisualBase {
public:
    enum class State { Crack, Hold, Fall, Finished };

    explicit CSmashVisual(SmashSetup setup);
    void Update(bren::CCamera& camera) override;
    void Render(bren::CCamera& camera) override;
    bool IsFinished() const override { return state_ == State::Finished; }

    State GetState() const { return state_; }
    const std::vector<CSmashShard>& GetShards() const { return shards_; }
    const std::vector<CSmashRay>& GetRays() const { return rays_; }
    // The flash's alpha byte this frame.
    std::uint32_t GetFlashAlpha() const { return flash_[0].diffuse >> 24; }
    const D3DXMATRIX& GetPlane() const { return plane_; }

    // The visuals' own generator, seeded 4357 on first use.
    static bren::CMersenneTwister& Random();
    // Back to its first output, as on a fresh start: the title does it for every new session.
    static void RestartRandom();

private:
    void UpdatePlane(const bren::CCamera& camera);
    HRESULT DrawShards(bool light);
    HRESULT DrawCrack();

    bren::CTextureHandle image_;
    bren::CTextureHandle light_;
    bren::CTextureHandle ray_;
    D3DXMATRIX plane_;
    std::vector<SmashVertex> rayBuffer_;
    std::vector<CSmashShard> shards_;
    std::vector<CSmashRay> rays_;
    std::function<void()> onStart_;
    std::function<void()> onBreak_;
    std::int32_t hold_;
    std::array<bren::QuadVertex, 4> flash_{};
    CGuiRange<float> rise_;
    CGuiRange<float> fall_;
    State state_ = State::Crack;
};

} // namespace thv
