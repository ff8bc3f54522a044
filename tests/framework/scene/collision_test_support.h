#pragma once
// Collision geometry built from quads in memory: floors, walls and ramps with known normals.
#include <initializer_list>
#include <vector>

#include "framework/scene/collision.h"

namespace collisiontest {

using namespace bren;

struct Quad {
    D3DXVECTOR3 a, b, c, d; // two triangles a-b-c and a-c-d, sharing the diagonal a-c
    DWORD attribute = 0;
};

// Horizontal, facing up.
inline Quad FloorQuad(float x0, float z0, float x1, float z1, float y, DWORD attribute = 0)
{
    return {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, attribute};
}

// Rising along +x by slope per unit, facing up.
inline Quad Ramp(float x0, float z0, float x1, float z1, float slope, DWORD attribute = 0)
{
    return {{x0, x0 * slope, z0}, {x0, x0 * slope, z1}, {x1, x1 * slope, z1}, {x1, x1 * slope, z0}, attribute};
}

// In the plane x = const, facing +x (facing > 0) or -x.
inline Quad WallQuadX(float x, float z0, float z1, float y0, float y1, int facing, DWORD attribute = 0)
{
    const D3DXVECTOR3 a{x, y0, z0}, b{x, y1, z0}, c{x, y1, z1}, d{x, y0, z1};
    return facing > 0 ? Quad{a, b, c, d, attribute} : Quad{a, d, c, b, attribute};
}

// In the plane z = const, facing +z (facing > 0) or -z.
inline Quad WallQuadZ(float z, float x0, float x1, float y0, float y1, int facing, DWORD attribute = 0)
{
    const D3DXVECTOR3 a{x0, y0, z}, b{x1, y0, z}, c{x1, y1, z}, d{x0, y1, z};
    return facing > 0 ? Quad{a, b, c, d, attribute} : Quad{a, d, c, b, attribute};
}

inline void AddQuad(CCollisionGridBuilder& b, const Quad& q)
{
    b.AddTriangle(q.a, q.b, q.c, q.attribute);
    b.AddTriangle(q.a, q.c, q.d, q.attribute);
}

inline CCollisionGrid BuildGrid(const std::vector<Quad>& quads, float sizeX, float sizeZ)
{
    CCollisionGrid grid;
    grid.builder = ref_object<CCollisionGridBuilder>(new CCollisionGridBuilder());
    for (const auto& q : quads)
        AddQuad(*grid.builder, q);
    grid.Build(sizeX, sizeZ);
    return grid;
}

} // namespace collisiontest

namespace collisiontest {

// A small map scenery: a 64 x 64 floor in tiles of 4, a border wall, a ramp up to a raised
// platform (a second floor over the first), a low ceiling over a corridor, an L-shaped floor and
// wall, and a row of box pillars.
inline std::vector<Quad> SampleScenery()
{
    std::vector<Quad> q;
    for (int x = -32; x < 32; x += 4)
        for (int z = -32; z < 32; z += 4)
            q.push_back(FloorQuad(float(x), float(z), float(x + 4), float(z + 4), 0, 1));
    q.push_back(WallQuadX(-32, -32, 32, 0, 6, +1, 2));
    q.push_back(WallQuadX(32, -32, 32, 0, 6, -1, 2));
    q.push_back(WallQuadZ(-32, -32, 32, 0, 6, +1, 2));
    q.push_back(WallQuadZ(32, -32, 32, 0, 6, -1, 2));
    // Ramp from x = 0 (y 0) to x = 8 (y 4), then the platform at y 4 with its front wall.
    q.push_back({{0, 0, 8}, {0, 0, 14}, {8, 4, 14}, {8, 4, 8}, 3});
    q.push_back(FloorQuad(8, 8, 20, 14, 4, 3));
    q.push_back(WallQuadX(20, 8, 14, 0, 4, +1, 2));
    // Corridor ceiling at y 3 facing down.
    q.push_back({{-20, 3, -20}, {-10, 3, -20}, {-10, 3, -14}, {-20, 3, -14}, 4});
    // L-shaped raised floor (y 1) with its walls.
    q.push_back(FloorQuad(-24, 10, -12, 14, 1, 5));
    q.push_back(FloorQuad(-24, 14, -20, 26, 1, 5));
    q.push_back(WallQuadZ(10, -24, -12, 0, 1, -1, 2));
    q.push_back(WallQuadX(-12, 10, 14, 0, 1, +1, 2));
    // Pillars: 1 x 1 boxes, 3 high.
    for (int i = 0; i < 8; ++i) {
        const float x = -14.0f + float(i) * 4.0f, z = -4.0f;
        q.push_back(WallQuadX(x, z, z + 1, 0, 3, -1, 6));
        q.push_back(WallQuadX(x + 1, z, z + 1, 0, 3, +1, 6));
        q.push_back(WallQuadZ(z, x, x + 1, 0, 3, -1, 6));
        q.push_back(WallQuadZ(z + 1, x, x + 1, 0, 3, +1, 6));
        q.push_back(FloorQuad(x, z, x + 1, z + 1, 3, 6));
    }
    return q;
}

} // namespace collisiontest
