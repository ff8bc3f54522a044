/*
 * Cuts a unit square into convex pieces along random lines, makes each piece a thick shard and
 * each line a moving quad of light, then plays the result through the Crack, Hold, Fall and
 * Finished states. The constructor uses up the random numbers in a fixed order, pattern, then
 * rays, then shards, from one shared generator, so reordering that work changes the shatter a
 * given sequence produces. Update advances the state and moves the pieces, while Render draws what
 * Update left behind. Both first place the plane in front of the camera they are given, and shards
 * and rays live in that plane's space.
 */
#include "game/ui/effects/smash_visual.h"

#include <cmath>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/state_block.h"
#include "game/ui/effects/screen_effect_blocks.h"

namespace thv {

namespace {

// Must describe SmashVertex field by field: 12 bytes of position, 4 of diffuse and 8 for one
// texture pair, 24 in all. A change to the struct needs the same change here.
constexpr DWORD kShardFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Distance along the camera's forward vector. A plane one unit wide spans about 57.6 degrees from
// there (2 * atan(0.5 / 0.91)), so this value and the camera's field of view must change together.
constexpr float kPlaneDistance = 0.91f;

float Fraction(bren::CMersenneTwister& random) { return bren::CMersenneTwister::ScaleToRange(random.Next(), 0.0f, 1.0f); }

float Cross(SmashPoint a, SmashPoint b) { return a.x * b.y - a.y * b.x; }
SmashPoint Sub(SmashPoint a, SmashPoint b) { return {a.x - b.x, a.y - b.y}; }

// Edge i runs from corner i to corner i + 1, and the last edge wraps round to corner 0.
struct Crossing {
    std::size_t edge;
    SmashPoint point;
};

// Where the infinite line p + t(q - p) crosses the polygon's edges, in edge order.
std::vector<Crossing> CrossEdges(const std::vector<SmashPoint>& corners, SmashPoint p, SmashPoint q)
{
    std::vector<Crossing> out;
    const SmashPoint d = Sub(q, p);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const SmashPoint a = corners[i];
        const SmashPoint e = Sub(corners[(i + 1) % corners.size()], a);
        const float denom = Cross(e, d);
        // A zero here means the edge is parallel to the line or has no length; there is no single
        // crossing and the division below would fail.
        if (denom == 0.0f)
            continue;
        // Crossing both sides of a + s * e = p + t * d with d removes t and leaves s. For the edge
        // from (-0.5, -0.5) to (-0.5, 0.5) and a level line through the origin with d = (1, 0),
        // denom is -1 and the numerator -0.5, so s is 0.5 and the point is (-0.5, 0).
        const float s = Cross(Sub(p, a), d) / denom;
        if (s >= 0.0f && s <= 1.0f)
            out.push_back({i, {a.x + s * e.x, a.y + s * e.y}});
    }
    return out;
}

// The corners go left side, top, right side, bottom, clockwise with y up. Pieces are cut by
// walking the corners in this order, so they keep the same winding.
const std::vector<SmashPoint> kSquare{{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};

// Renders fail as a whole frame: the first failure is reported and ends the frame's drawing.
bool Failed(HRESULT hr)
{
    if (FAILED(hr)) {
        bren::ReportDxError(hr);
        return true;
    }
    return false;
}

IDirect3DDevice8* Device() { return bren::CD3D8::GetInstance().GetDevice(); }

D3DVIEWPORT8 ReadViewport()
{
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    D3DVIEWPORT8 viewport{};
    // The test for an empty device comes first, so GetViewport is not called without one. Either
    // failure falls back to the whole back buffer.
    if (d3d.device.empty() || FAILED(Device()->GetViewport(&viewport)))
        viewport = D3DVIEWPORT8{0, 0, d3d.GetBackBufferWidth(), d3d.GetBackBufferHeight(), 0.0f, 1.0f};
    return viewport;
}

// Ends texture blending after stage 0. The texture is taken off as well, because a Direct3D 8
// device holds a reference to a texture for as long as it is set.
HRESULT StageOneOff()
{
    IDirect3DDevice8* device = Device();
    HRESULT hr = device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    if (SUCCEEDED(hr))
        hr = device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (SUCCEEDED(hr))
        hr = device->SetTexture(1, nullptr);
    return hr;
}

constexpr std::uint32_t kRandomSeed = 4357;

} // namespace

// Each cut splits the polygons its line crosses and records the line's span over the whole square
// as a crack. A completed cut takes five outputs from next: four for the line and one for the
// crack's direction. With cuts at zero or below, the result is the whole square and no cracks.
SmashPattern BuildSmashPattern(std::int32_t cuts, const std::function<std::uint32_t()>& next)
{
    auto fraction = [&] { return bren::CMersenneTwister::ScaleToRange(next(), 0.0f, 1.0f); };
    SmashPattern pattern;
    pattern.polygons.push_back(kSquare);
    for (std::int32_t cut = 0; cut < cuts; ++cut) {
        // These are separate declarators, so the four outputs are drawn from left to right. As
        // arguments of one call their order would be unspecified and the pattern could differ
        // between builds.
        const float r1 = fraction(), r2 = fraction(), r3 = fraction(), r4 = fraction();
        // Both points stay inside the square, p within 0.4 and q within 0.48 of the centre on each
        // axis, so the line through them passes through the square's interior. For example, r1 =
        // 0.25 gives p.x = -0.2.
        const SmashPoint p{0.8f * r1 - 0.4f, 0.8f * r2 - 0.4f};
        const SmashPoint q{0.96f * r3 - 0.48f, 0.96f * r4 - 0.48f};
        // Two points this close give no dependable direction. The cut is dropped after its four
        // outputs, without the fifth, so there can be fewer cracks than cuts.
        if (std::fabs(p.x - q.x) < 0.001f && std::fabs(p.y - q.y) < 0.001f)
            continue;
        std::vector<std::vector<SmashPoint>> kept, added;
        for (auto& polygon : pattern.polygons) {
            const std::vector<Crossing> crossings = CrossEdges(polygon, p, q);
            // The line misses this polygon or barely touches it, so it is passed on whole. Moving
            // it out is fine because pattern.polygons is replaced after the loop.
            if (crossings.size() < 2) {
                kept.push_back(std::move(polygon));
                continue;
            }
            const std::size_t n = polygon.size();
            // Each piece runs from one crossing along the border to the next. Cutting the square
            // along y = 0 crosses edges 0 and 2: the first piece is (-0.5, 0), corners 1 and 2,
            // (0.5, 0), and the second is (0.5, 0), corners 3 and 0, (-0.5, 0).
            for (std::size_t i = 0; i < crossings.size(); ++i) {
                const Crossing& from = crossings[i];
                const Crossing& to = crossings[(i + 1) % crossings.size()];
                std::vector<SmashPoint> piece{from.point};
                std::size_t k = (from.edge + 1) % n;
                piece.push_back(polygon[k]);
                // Stops at the corner where the target edge begins, since the crossing on that
                // edge comes next. The index wraps through all the corners, so it is sure to get
                // there.
                while (k != to.edge) {
                    k = (k + 1) % n;
                    piece.push_back(polygon[k]);
                }
                piece.push_back(to.point);
                added.push_back(std::move(piece));
            }
        }
        // Untouched polygons stay ahead of the new pieces. This order matters later, because the
        // shards draw their random numbers in it.
        kept.insert(kept.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        pattern.polygons = std::move(kept);
        // A line through a corner meets the border more than twice: the first and last crossings
        // bound the crack then.
        const std::vector<Crossing> border = CrossEdges(kSquare, p, q);
        if (border.size() >= 2) {
            std::array<SmashPoint, 2> crack{border.front().point, border.back().point};
            // The fifth output picks which end of the crack the light starts from.
            if (next() & 1u)
                std::swap(crack[0], crack[1]);
            pattern.cracks.push_back(crack);
        }
    }
    return pattern;
}

// Builds a closed solid 0.01 thick with no shared vertices: n corners give 12n - 12 vertices, so a
// four-cornered piece has 36. It then takes five random outputs, in order for the axis, the angle,
// the upward speed, the depth speed and the sideways push.
CSmashShard::CSmashShard(const std::vector<SmashPoint>& polygon, float aspect, float uScale, float vScale,
                         bren::CMersenneTwister& random)
{
    const std::size_t n = polygon.size();
    auto corner = [&](std::size_t i, bool back, D3DCOLOR colour) {
        const SmashPoint c = polygon[i % n];
        // Only the position is scaled by the aspect; the texture pair comes from the unscaled
        // corner, so the image still covers the square. v is flipped because texture rows run
        // downwards: corner (-0.5, 0.5) maps to (0, 0) and (0.5, -0.5) to (uScale, vScale).
        return SmashVertex{c.x, aspect * c.y, back ? 0.005f : -0.005f, colour, (c.x + 0.5f) * uScale,
                           vScale - vScale * (c.y + 0.5f)};
    };
    for (int face = 0; face < 2; ++face) {
        const D3DCOLOR colour = face == 0 ? 0xFFFFFFFFu : 0xFF808080u;
        // A fan from corner 0, which covers the polygon properly because it is convex. Four
        // corners give the triangles 0-1-2 and 0-2-3.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            vertices.push_back(corner(0, face == 1, colour));
            vertices.push_back(corner(i, face == 1, colour));
            vertices.push_back(corner(i + 1, face == 1, colour));
        }
    }
    // Two triangles for the rim along each edge. For the last edge, i + 1 equals n and corner()
    // wraps it to 0.
    for (std::size_t i = 0; i < n; ++i) {
        const D3DCOLOR c = 0xFFB0B0B0u;
        vertices.insert(vertices.end(), {corner(i, false, c), corner(i, true, c), corner(i + 1, true, c),
                                         corner(i, false, c), corner(i + 1, true, c), corner(i + 1, false, c)});
    }
    // The centre of the two faces' corners.
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    // Each corner counts twice, once per face, and the two depths of -0.005 and 0.005 cancel. This
    // is the mean of the corners, not the centre of area.
    for (std::size_t i = 0; i < n; ++i)
        centre += D3DXVECTOR3(2.0f * polygon[i].x, 2.0f * aspect * polygon[i].y, 0.0f);
    if (n > 0)
        centre /= static_cast<float>(2 * n);
    float largest = 0.0f;
    // Vertices become relative to the centre so that the shard spins about itself, and the matrix
    // puts the centre back, leaving the shard where it was cut. The radius is the distance to the
    // farthest vertex, which the frustum test relies on.
    for (SmashVertex& v : vertices) {
        v.x -= centre.x;
        v.y -= centre.y;
        v.z -= centre.z;
        largest = std::max(largest, v.x * v.x + v.y * v.y + v.z * v.z);
    }
    radius = std::sqrt(largest);
    D3DXMatrixIdentity(&matrix);
    matrix._41 = centre.x;
    matrix._42 = centre.y;
    matrix._43 = centre.z;

    D3DXVECTOR3 axis(0.9f, 0.7f * Fraction(random) + 0.2f, 0.0f);
    D3DXVec3Normalize(&axis, &axis);
    if (centre.x < 0.0f)
        axis = -axis;
    // Between -0.3 and 0.3 radians, applied again on each step, so the spin rate stays constant
    // through the fall.
    const float angle = 0.6f * Fraction(random) - 0.3f;
    D3DXMatrixRotationAxis(&turn, &axis, angle);
    const float up = Fraction(random);
    const float away = Fraction(random);
    // In plane units per step: 0.02 to 0.04 upwards and 0.003 to 0.005 in depth. With the downward
    // pull of 0.002 below, a shard starting at 0.03 stops rising after 15 steps.
    velocity = D3DXVECTOR3(0.0f, (up + 1.0f) * 0.02f, 0.002f * away + 0.003f);
    const float push = Fraction(random);
    // The bracket reduces to 2 * |centre.x|, so the push grows from nothing at the middle to its
    // largest at the sides. At centre.x = 0.25 it is between 0.00015 and 0.0003, and the sign then
    // points it outwards.
    float ax = (push + 1.0f) * (1.0f - (0.5f - std::fabs(centre.x)) * 2.0f) * 0.0003f;
    if (centre.x < 0.0f)
        ax = -ax;
    acceleration = D3DXVECTOR3(ax, -0.002f, 0.0f);
}

bool CSmashShard::Step(const D3DXMATRIX& plane, const bren::CCamera& camera)
{
    // Vectors are rows, so turn on the left rotates in the shard's own space and leaves the
    // translation row alone. The other order would swing the shard round the plane's origin.
    D3DXMatrixMultiply(&matrix, &turn, &matrix);
    velocity += acceleration;
    matrix._41 += velocity.x;
    matrix._42 += velocity.y;
    matrix._43 += velocity.z;
    D3DXMATRIX world;
    D3DXMatrixMultiply(&world, &matrix, &plane);
    return camera.GetFrustum().TestSphere(D3DXVECTOR3(world._41, world._42, world._43), radius);
}

// Lengthens the crack by 0.1 at both ends and lays it at depth 0.01, clear of the shard faces at
// -0.005 and 0.005. side is half the quad's width, so the ray is 0.12 wide.
CSmashRay::CSmashRay(const std::array<SmashPoint, 2>& crack, float aspect, bren::CMersenneTwister& random)
{
    start = D3DXVECTOR3(crack[0].x, aspect * crack[0].y, 0.01f);
    end = D3DXVECTOR3(crack[1].x, aspect * crack[1].y, 0.01f);
    D3DXVECTOR3 d = end - start;
    D3DXVec3Normalize(&d, &d);
    start -= 0.1f * d;
    end += 0.1f * d;
    const D3DXVECTOR3 z(0.0f, 0.0f, 1.0f);
    D3DXVec3Cross(&side, &z, &d);
    D3DXVec3Normalize(&side, &side);
    side *= 0.06f;
    head.Init(0.0f, 1.0f, random.Range(2, 8), 0);
    tail.Init(0.0f, 1.0f, random.Range(5, 10), 0);
    lifeEnd = random.Range(6, 12);
    const float uv[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i)
        vertices[i] = SmashVertex{0, 0, 0, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
}

bool CSmashRay::Step()
{
    // A range value of 0 stands at end and 1 at start, so the light travels from end to start.
    // Positions are taken before the ranges step, so they show the values left by the previous
    // call.
    const D3DXVECTOR3 front = end + (start - end) * head.current;
    const D3DXVECTOR3 back = end + (start - end) * tail.current;
    const D3DXVECTOR3 at[4] = {back + side, back - side, front - side, front + side};
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = at[i].x;
        vertices[i].y = at[i].y;
        vertices[i].z = at[i].z;
    }
    // Each check is made before its step, so the call that finishes a range still counts as
    // running and its final position is written by the next one. With lifeEnd at 6, life keeps the
    // ray running for six calls and not the seventh.
    const bool headRan = !head.IsDone();
    head.Step();
    const bool lifeRan = life < lifeEnd;
    if (lifeRan)
        ++life;
    const bool tailRan = !tail.IsDone();
    tail.Step();
    return headRan || lifeRan || tailRan;
}

bren::CMersenneTwister& CSmashVisual::Random()
{
    // One for the process, as the shared generator is: each smash goes on with its sequence,
    // which the title restarts for every session.
    static bren::CMersenneTwister random(kRandomSeed);
    return random;
}

void CSmashVisual::RestartRandom() { Random().Seed(kRandomSeed); }

CSmashVisual::CSmashVisual(SmashSetup setup)
    : image_(setup.image), light_(bren::LoadTexture("sms_light.bmp", 0x82, D3DPOOL(1), 1, 0)),
      ray_(bren::LoadTexture("sms_ray.bmp", 0x82, D3DPOOL(1), 1, 0)), onStart_(std::move(setup.onStart)),
      onBreak_(std::move(setup.onBreak)), hold_(setup.holdCount)
{
    D3DXMatrixIdentity(&plane_);
    rise_.Init(0.0f, 0.5f, 4, 0);
    fall_.Init(0.5f, 0.0f, 8, 0);
    bren::CMersenneTwister& random = Random();
    const SmashPattern pattern = BuildSmashPattern(setup.cuts, [&random] { return random.Next(); });
    const D3DVIEWPORT8 viewport = ReadViewport();
    // Height over width, because the plane is one unit wide: 480 / 640 gives 0.75, the same value
    // used when the width is zero.
    const float aspect = viewport.Width ? static_cast<float>(viewport.Height) / static_cast<float>(viewport.Width)
                                        : 0.75f;
    rays_.reserve(pattern.cracks.size());
    for (const auto& crack : pattern.cracks)
        rays_.emplace_back(crack, aspect, random);
    // Two triangles per ray. The size is fixed here, and DrawCrack writes into the buffer without
    // growing it.
    rayBuffer_.resize(rays_.size() * 6);
    shards_.reserve(pattern.polygons.size());
    for (const auto& polygon : pattern.polygons)
        shards_.emplace_back(polygon, aspect, setup.uScale, setup.vScale, random);
    bren::InitQuadVertices(flash_.data(), 4);
    // White with zero alpha until the first Update sets the flash's level.
    for (bren::QuadVertex& v : flash_)
        v.diffuse = 0x00FFFFFFu;
}

// Puts the plane at the camera's position plus kPlaneDistance along its forward vector, turned to
// that direction.
void CSmashVisual::UpdatePlane(const bren::CCamera& camera)
{
    const D3DXVECTOR3 forward = camera.GetForward();
    bren::MatrixFromDirection(&plane_, &forward, nullptr);
    const D3DXMATRIX& world = camera.GetWorld();
    plane_._41 = world._41 + kPlaneDistance * forward.x;
    plane_._42 = world._42 + kPlaneDistance * forward.y;
    plane_._43 = world._43 + kPlaneDistance * forward.z;
}

void CSmashVisual::Update(bren::CCamera& camera)
{
    UpdatePlane(camera);
    switch (state_) {
    case State::Crack: {
        if (onStart_) {
            // The callback is moved out and cleared before it runs, so it runs once even if it
            // leads back into Update. The explicit nullptr is needed because a moved-from
            // std::function has an unspecified value.
            auto call = std::move(onStart_);
            onStart_ = nullptr;
            call();
        }
        bool running = false;
        for (CSmashRay& ray : rays_)
            running = ray.Step() || running;
        float shown;
        // The rise shows its value after stepping and the fall before, so the fall opens on its
        // starting 0.5. That peak gives alpha 127, from 127.5 cut to a whole number.
        if (!rise_.IsDone()) {
            rise_.Step();
            shown = rise_.current;
        } else {
            shown = fall_.current;
            fall_.Step();
        }
        const D3DCOLOR colour = (static_cast<D3DCOLOR>(static_cast<std::int32_t>(shown * 255.0f)) << 24) | 0xFFFFFFu;
        for (bren::QuadVertex& v : flash_)
            v.diffuse = colour;
        if (!running)
            state_ = State::Hold;
        break;
    }
    case State::Hold:
        // A count of 5 holds for five updates and breaks on the sixth; a count of 0 breaks on the
        // first. The shards do not move until the update after that.
        if (--hold_ < 0) {
            if (onBreak_) {
                auto call = std::move(onBreak_);
                onBreak_ = nullptr;
                call();
            }
            state_ = State::Fall;
        }
        break;
    case State::Fall: {
        bool seen = false;
        for (CSmashShard& shard : shards_)
            seen = shard.Step(plane_, camera) || seen;
        // Ends once a step finds no shard in view, or at once if there are none.
        if (!seen)
            state_ = State::Finished;
        break;
    }
    case State::Finished:
        break;
    }
}

HRESULT CSmashVisual::DrawShards(bool light)
{
    IDirect3DDevice8* device = Device();
    HRESULT hr = CSmashShardBlock().Apply();
    if (SUCCEEDED(hr))
        hr = device->SetTexture(0, image_.GetTexture());
    if (FAILED(hr))
        return hr;
    // Stage 1 is set in both cases, so an unlit draw does not inherit a second texture from
    // earlier drawing.
    hr = light ? CSmashLightBlock().Apply() : StageOneOff();
    if (SUCCEEDED(hr) && light)
        hr = device->SetTexture(1, light_.GetTexture());
    if (FAILED(hr))
        return hr;
    for (const CSmashShard& shard : shards_) {
        D3DXMATRIX world;
        D3DXMatrixMultiply(&world, &shard.matrix, &plane_);
        HRESULT drawn = device->SetTransform(D3DTS_WORLD, &world);
        if (SUCCEEDED(drawn) && !shard.vertices.empty())
            drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(shard.vertices.size() / 3),
                                            shard.vertices.data(), sizeof(SmashVertex));
        // The result is not acted on: a shard that fails is reported and the loop goes on to the
        // next.
        Failed(drawn);
    }
    return light ? StageOneOff() : D3D_OK;
}

HRESULT CSmashVisual::DrawCrack()
{
    IDirect3DDevice8* device = Device();
    HRESULT hr = CSmashRayBlock().Apply();
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_WORLD, &plane_);
    if (SUCCEEDED(hr))
        hr = device->SetTexture(0, ray_.GetTexture());
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < rays_.size(); ++i) {
        const auto& v = rays_[i].vertices;
        SmashVertex* out = &rayBuffer_[i * 6];
        // The quad's corners are 0 and 1 at the back and 2 and 3 at the front, so the triangles
        // 2-3-1 and 3-0-1 share the diagonal from 1 to 3.
        out[0] = v[2], out[1] = v[3], out[2] = v[1], out[3] = v[3], out[4] = v[0], out[5] = v[1];
    }
    const D3DVIEWPORT8 viewport = ReadViewport();
    const float x = static_cast<float>(viewport.X), y = static_cast<float>(viewport.Y);
    const float w = static_cast<float>(viewport.Width), h = static_cast<float>(viewport.Height);
    const float corners[4][2] = {{x, y}, {w, y}, {w, h}, {x, h}};
    for (int i = 0; i < 4; ++i) {
        flash_[i].x = corners[i][0];
        flash_[i].y = corners[i][1];
    }
    // The ray vertices are already in plane space, so one world matrix and one call serve them
    // all.
    if (!rays_.empty()) {
        hr = device->SetVertexShader(kShardFvf);
        if (SUCCEEDED(hr))
            hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(rays_.size() * 2), rayBuffer_.data(),
                                         sizeof(SmashVertex));
        if (FAILED(hr))
            return hr;
    }
    hr = bren::CRenderStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CSmashFlashBlock().Apply();
    if (SUCCEEDED(hr))
        hr = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, flash_.data(), sizeof(bren::QuadVertex));
    return hr;
}

void CSmashVisual::Render(bren::CCamera& camera)
{
    if (state_ == State::Finished || bren::CD3D8::GetInstance().device.empty())
        return;
    // Placed again here because the camera may have moved since Update.
    UpdatePlane(camera);
    IDirect3DDevice8* device = Device();
    HRESULT hr = bren::CVertexStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = bren::CPixelStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = bren::CAlphaTestStateBlock().Apply();
    if (SUCCEEDED(hr))
        hr = CSmashBaseBlock().Apply();
    if (SUCCEEDED(hr))
        hr = device->SetIndices(nullptr, 0);
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_VIEW, &camera.GetView());
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_PROJECTION, &camera.GetProjection());
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_WORLD, &plane_);
    if (SUCCEEDED(hr))
        hr = device->SetVertexShader(kShardFvf);
    if (Failed(hr))
        return;
    CSmashLightBlock lightBlock;
    // If the light block is not valid, the falling shards are drawn without the second texture
    // instead of the frame being given up.
    const bool light = state_ == State::Fall && lightBlock.IsValid();
    if (Failed(DrawShards(light)))
        return;
    // Drawn after the shards so that the rays and flash blend over the image.
    if (state_ == State::Crack)
        Failed(DrawCrack());
}

} // namespace thv
