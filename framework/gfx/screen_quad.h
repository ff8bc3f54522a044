#pragma once
// A rectangle of four pre-transformed vertices (strip order: top-left, top-right, bottom-left,
// bottom-right) drawn with DrawPrimitiveUP. Positions follow Direct3D's pixel centres: the
// edges sit half a pixel up and left, so SetRect(x, y, w, h) covers exactly pixels x..x+w-1.
#include <array>

#include "framework/gfx/d3d_copy.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

class CScreenQuad {
public:
    // Depth 1, rhw 1, white, the whole texture mapped once; positions 0.
    CScreenQuad();
    void SetRect(float x, float y, float w, float h);
    void SetTexCoords(float leftU, float topV, float rightU, float bottomV);
    void SetColor(D3DCOLOR colour);
    // The caller sets the vertex format (0x144), the texture and the states first.
    HRESULT Draw();
    const std::array<QuadVertex, 4>& Vertices() const { return vertices_; }

private:
    std::array<QuadVertex, 4> vertices_;
};

} // namespace bren
