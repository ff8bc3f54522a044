/*
 * Keeps the four vertices of a screen rectangle in memory, lets each setter change only its own
 * fields in any order, and hands them all to the device on each draw.
 */
#include "framework/gfx/screen_quad.h"

#include "framework/gfx/d3d8_device.h"

namespace bren {

CScreenQuad::CScreenQuad() { InitQuadVertices(vertices_.data(), 4); }

void CScreenQuad::SetRect(float x, float y, float w, float h)
{
    // SetRect(10, 0, 4, 1) gives left 9.5 and right 13.5, around the centres of pixels 10 to 13.
    const float left = x - 0.5f, top = y - 0.5f;
    const float right = left + w, bottom = top + h;
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].x = xs[i];
        vertices_[i].y = ys[i];
    }
}

void CScreenQuad::SetTexCoords(float leftU, float topV, float rightU, float bottomV)
{
    const float us[4] = {leftU, rightU, leftU, rightU}, vs[4] = {topV, topV, bottomV, bottomV};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].u = us[i];
        vertices_[i].v = vs[i];
    }
}

void CScreenQuad::SetColor(D3DCOLOR colour)
{
    for (auto& v : vertices_)
        v.diffuse = colour;
}

HRESULT CScreenQuad::Draw()
{
    // Four strip vertices make two triangles. DrawPrimitiveUP leaves stream 0 unset, so later
    // buffer draws must bind it again.
    return CD3D8::GetInstance().GetDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices_.data(),
                                                             sizeof(QuadVertex));
}

} // namespace bren
