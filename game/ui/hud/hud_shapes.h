#pragma once
// The bars and clock-like wipes of the head-up display: small fans of pre-transformed vertices
// drawn straight with the device, over whatever texture the caller has bound to stage 0. A shape
// holds a value from 0 to 1 and turns it into geometry on each draw.
#include <cstdint>
#include <vector>

#include "framework/gfx/d3d_copy.h"
#include "platform/d3d8/d3d8.h"

namespace thv {

class CHudShape {
public:
    virtual ~CHudShape() = default;
    virtual void SetValue(float value) = 0;
    virtual float GetValue() const = 0;
    virtual void SetColor(D3DCOLOR argb) = 0;
    virtual void Update() = 0;
    // Virtual-screen pixels.
    virtual void Draw(float x, float y, float width, float height) = 0;
};

// The value tween and the vertex array the shapes share.
class CHudQuad : public CHudShape {
public:
    CHudQuad(int vertexCount, bool animated);

    // Clamped to [0, 1]; a new value starts a 5-step tween, which a shape that is not animated
    // finishes at once.
    void SetValue(float value) override;
    float GetValue() const override { return current_; }
    void SetColor(D3DCOLOR argb) override;
    void Update() override;

    // Maps each vertex from its unit-square position to the screen, in place.
    void SetRect(float x, float y, float width, float height, float sx, float sy);
    // One device call drawing `count` triangles of the array as a fan; a failure is logged.
    HRESULT DrawFan(int count);

    const std::vector<bren::QuadVertex>& GetVertices() const { return vertices_; }

protected:
    void SetUnit(int i, float vx, float vy, float u, float v);

    std::vector<bren::QuadVertex> vertices_;

private:
    bool animated_;
    float current_ = 0.0f;
    float from_ = 0.0f;
    float to_ = 0.0f;
    std::int32_t step_ = 0;
    std::int32_t count_ = 0;
};

// Covers the value's fraction of a rectangle: growing leftward from the right edge, or with the
// from-left flag rightward from the left edge (then the texture shows mirrored).
class CHudFillBar : public CHudQuad {
public:
    CHudFillBar(float uFull, float uEmpty, float vTop, float vBottom, bool fromLeft);

    void Draw(float x, float y, float width, float height) override;
    void SetFromLeft(bool fromLeft) { fromLeft_ = fromLeft; }

private:
    float uFull_;
    float uEmpty_;
    float vTop_;
    float vBottom_;
    bool fromLeft_;
};

// Sweeps the value's fraction of a full turn around the rectangle's centre, starting at the
// middle of a side (start-at-side) or at the top middle; mirrored swaps the sides.
class CHudRadialWipe : public CHudQuad {
public:
    CHudRadialWipe(bool mirrored, bool startAtSide);

    void Draw(float x, float y, float width, float height) override;
    void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
    // The fan's triangles for the current value (1 to 5), as the last draw used them.
    int GetTriangleCount() const { return triangles_; }

private:
    bool mirrored_;
    bool startAtSide_;
    int triangles_ = 0;
};

// Stage 0 colour and alpha modulate, stage 1 disabled; null when any setting fails.
IDirect3DDevice8* ResetTextureStages();

} // namespace thv
