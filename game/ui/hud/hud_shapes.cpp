/*
 * Turns a value from 0 to 1 into a triangle fan and hands it to the device. CHudQuad keeps the
 * value and the vertices; the bar and the wipe each work out their own outline. A draw must keep
 * its order: SetUnit writes positions in a unit square, SetRect replaces them with screen
 * positions, and DrawFan sends them. The colour lives in the vertices and lasts from draw to draw,
 * while texture and render states are the caller's task.
 */
#include "game/ui/hud/hud_shapes.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"

namespace thv {

namespace {

// 1/199 and 1/399 as single-precision constants: the wipe's geometry keeps their rounding.
constexpr float kOver199 = 0.0050251256f;
constexpr float kOver399 = 0.0025062656f;

} // namespace

CHudQuad::CHudQuad(int vertexCount, bool animated) : vertices_(std::size_t(vertexCount)), animated_(animated)
{
    bren::InitQuadVertices(vertices_.data(), vertexCount);
}

void CHudQuad::SetValue(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == current_)
        return;
    // The tween starts from the value now shown, so a change halfway through another tween does
    // not jump.
    from_ = current_;
    to_ = value;
    step_ = 0;
    count_ = 5;
    // The bar and the wipe both take this path, so their new value shows without any Update.
    if (!animated_) {
        step_ = count_;
        current_ = to_;
    }
}

void CHudQuad::SetColor(D3DCOLOR argb)
{
    for (bren::QuadVertex& v : vertices_)
        v.diffuse = argb;
}

void CHudQuad::Update()
{
    // Both counters are 0 before the first SetValue, so the other branch runs and nothing is
    // divided by zero. A tween from 0 to 1 passes 0.2, 0.4, 0.6 and 0.8.
    if (step_ < count_) {
        ++step_;
        current_ = from_ + (to_ - from_) * float(step_) / float(count_);
    } else {
        current_ = to_;
    }
}

void CHudQuad::SetUnit(int i, float vx, float vy, float u, float v)
{
    // Only position and texture coordinates are written; the colour set by SetColor stays.
    bren::QuadVertex& q = vertices_[std::size_t(i)];
    q.x = vx;
    q.y = vy;
    q.u = u;
    q.v = v;
}

// The result overwrites the unit positions, so a second call without new SetUnit calls would scale
// screen positions again. With x 10, width 100, scale 2 and no offset, a unit x of 0.5 becomes 2 *
// 60 - 0.5 = 119.5. The half pixel lines texels up with pixel centres, as Direct3D 8 needs for
// pre-transformed vertices.
void CHudQuad::SetRect(float x, float y, float width, float height, float sx, float sy)
{
    const bren::ScreenScale& screen = bren::GetScreenScale();
    for (bren::QuadVertex& v : vertices_) {
        v.x = sx * (x + width * v.x) + screen.offsetX - 0.5f;
        v.y = sy * (y + height * v.y) + screen.offsetY - 0.5f;
    }
}

// A fan of n triangles reads n + 2 vertices, so count may be at most 2 for the bar's four vertices
// and 5 for the wipe's seven.
HRESULT CHudQuad::DrawFan(int count)
{
    const HRESULT hr = bren::CD3D8::GetInstance().GetDevice()->DrawPrimitiveUP(
        D3DPT_TRIANGLEFAN, UINT(count), vertices_.data(), UINT(sizeof(bren::QuadVertex)));
    if (FAILED(hr))
        bren::GetLogStream() << "dxerr:" << bren::FormatString("%#010x", unsigned(hr)) << std::endl;
    return hr;
}

// ---------------------------------------------------------------------------------------------

CHudFillBar::CHudFillBar(float uFull, float uEmpty, float vTop, float vBottom, bool fromLeft)
    : CHudQuad(4, false), uFull_(uFull), uEmpty_(uEmpty), vTop_(vTop), vBottom_(vBottom), fromLeft_(fromLeft)
{
}

void CHudFillBar::Draw(float x, float y, float width, float height)
{
    const float f = GetValue();
    // The texture is uncovered, not squeezed: u moves in step with the moving edge. With uFull 0,
    // uEmpty 1 and f = 0.25, uf is 0.75; the bar covers x 0.75 to 1 with u 0.75 to 1, or from the
    // left x 0 to 0.25 with u 1 to 0.75.
    const float uf = uEmpty_ + f * (uFull_ - uEmpty_);
    float x0 = 1.0f - f, x1 = 1.0f, u0 = uf, u1 = uEmpty_;
    if (fromLeft_) {
        x0 = 0.0f, x1 = f, u0 = uEmpty_, u1 = uf;
    }
    SetUnit(0, x0, 0.0f, u0, vTop_);
    SetUnit(1, x0, 1.0f, u0, vBottom_);
    SetUnit(2, x1, 1.0f, u1, vBottom_);
    SetUnit(3, x1, 0.0f, u1, vTop_);
    const bren::ScreenScale& screen = bren::GetScreenScale();
    SetRect(x, y, width, height, screen.scaleX, screen.scaleY);
    DrawFan(2);
}

// ---------------------------------------------------------------------------------------------

CHudRadialWipe::CHudRadialWipe(bool mirrored, bool startAtSide)
    : CHudQuad(7, false), mirrored_(mirrored), startAtSide_(startAtSide)
{
}

void CHudRadialWipe::Draw(float x, float y, float width, float height)
{
    // Swapping the sides also reverses the fan's winding, so a cull mode that drops one winding
    // would hide either the plain or the mirrored wipe.
    const float A = mirrored_ ? 0.0f : 1.0f;
    const float B = mirrored_ ? 1.0f : 0.0f;
    // The path has 1600 positions, 0 to 1599, in legs of 200, 400, 400, 400 and 200. Dividing by
    // 199 or 399 puts the last position of a leg on its end. A value of 0.5 gives 799, the third
    // leg at 199/399, just short of the point opposite the start.
    const int r = static_cast<int>(GetValue() * 1599.0f);
    const float rf = float(r);
    struct Point {
        float x, y;
    };
    // The start, the four corners in walking order, and the moving point of each leg.
    Point start, corners[4], moving;
    int leg;
    if (startAtSide_) {
        start = {A, 0.5f};
        corners[0] = {A, 0.0f}, corners[1] = {B, 0.0f}, corners[2] = {B, 1.0f}, corners[3] = {A, 1.0f};
        if (r < 200)
            leg = 1, moving = {A, 0.5f - 0.5f * rf * kOver199};
        else if (r < 600)
            leg = 2, moving = {A + (B - A) * (rf - 200.0f) * kOver399, 0.0f};
        else if (r < 1000)
            leg = 3, moving = {B, (rf - 600.0f) * kOver399};
        else if (r < 1400)
            leg = 4, moving = {B + (A - B) * (rf - 1000.0f) * kOver399, 1.0f};
        else
            leg = 5, moving = {A, 1.0f - 0.5f * (rf - 1400.0f) * kOver199};
    } else {
        start = {0.5f, 0.0f};
        corners[0] = {A, 0.0f}, corners[1] = {A, 1.0f}, corners[2] = {B, 1.0f}, corners[3] = {B, 0.0f};
        if (r < 200)
            leg = 1, moving = {0.5f + (A - 0.5f) * rf * kOver199, 0.0f};
        else if (r < 600)
            leg = 2, moving = {A, (rf - 200.0f) * kOver399};
        else if (r < 1000)
            leg = 3, moving = {A + (B - A) * (rf - 600.0f) * kOver399, 1.0f};
        else if (r < 1400)
            leg = 4, moving = {B, 1.0f - (rf - 1000.0f) * kOver399};
        else
            leg = 5, moving = {B + (0.5f - B) * (rf - 1400.0f) * kOver199, 0.0f};
    }
    // Texture coordinates equal the unit positions, so the picture stays still while the wipe
    // uncovers it.
    SetUnit(0, 0.5f, 0.5f, 0.5f, 0.5f);
    // The fan is the centre, the start, the leg - 1 corners already passed and the moving point:
    // leg + 2 vertices for leg triangles. On leg 3 the moving point is vertex 4.
    SetUnit(1, start.x, start.y, start.x, start.y);
    for (int i = 1; i < leg; ++i)
        SetUnit(i + 1, corners[i - 1].x, corners[i - 1].y, corners[i - 1].x, corners[i - 1].y);
    // The vertices past the fan repeat the moving point, so none keeps an old screen position.
    for (int i = leg + 1; i < 7; ++i)
        SetUnit(i, moving.x, moving.y, moving.x, moving.y);
    triangles_ = leg;
    const bren::ScreenScale& screen = bren::GetScreenScale();
    SetRect(x, y, width, height, screen.scaleX, screen.scaleY);
    DrawFan(leg);
}

// ---------------------------------------------------------------------------------------------

IDirect3DDevice8* ResetTextureStages()
{
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    if (device == nullptr)
        return nullptr;
    // The first failure skips the remaining calls, and the settings already made stay in force.
    // Only the operations are set here; the stages' arguments keep their current values.
    if (FAILED(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)) ||
        FAILED(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)) ||
        FAILED(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE)) ||
        FAILED(device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)))
        return nullptr;
    return device;
}

} // namespace thv
