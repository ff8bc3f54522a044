/*
 * Cuts source triangles down to the part inside an oriented box and draws the pieces as one
 * textured mesh. Build turns the box into six inward-facing planes, and Project runs each triangle
 * through ClipPolygon once per plane, then appends the surviving polygon as a triangle fan. Pieces
 * accumulate across calls, since neither Build nor Project resets the counts; Draw sends whatever
 * they cover.
 */
#include "framework/scene/decal_mesh.h"

#include <cstring>

#include "framework/gfx/d3d8_device.h"
#include "framework/scene/maths.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

namespace {

constexpr int kMaxPolygon = 16; // 3 corners plus at most one per plane of six

// Zero or more on the kept side; a vertex exactly on the plane counts as inside.
float PlaneValue(const D3DXPLANE& p, const DecalVertex& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// With plane values Va and Vb at the ends, t is Va / (Va - Vb): 3 and -1 give 0.75. The ends must
// lie on opposite sides, or the divisor can be zero.
DecalVertex Crossing(const D3DXPLANE& p, const DecalVertex& a, const DecalVertex& b)
{
    const float na = p.a * a.x + p.b * a.y + p.c * a.z;
    const float nab = p.a * (a.x - b.x) + p.b * (a.y - b.y) + p.c * (a.z - b.z);
    const float t = (na + p.d) / nab;
    DecalVertex out{};
    out.x = (1.0f - t) * a.x + t * b.x;
    out.y = (1.0f - t) * a.y + t * b.y;
    out.z = (1.0f - t) * a.z + t * b.z;
    return out;
}

} // namespace

// Both arrays get their full size here, so vertexCount and indexCount, not the array sizes, tell
// how much is in use.
CDecalMesh::CDecalMesh() : vertexBuffer(kDecalVertexCapacity, DecalVertex{}), indexBuffer(kDecalIndexCapacity, 0) {}

CDecalMesh::~CDecalMesh() = default;

void CDecalMesh::Build(const D3DXVECTOR3& size, const D3DXVECTOR3& c, const D3DXVECTOR3& f, const D3DXVECTOR3& up,
                       int triangleCount, const void* vertices, const WORD* triangles)
{
    // f must have unit length and must not be parallel to up: f is used as given, and a parallel
    // pair has a zero cross product.
    D3DXVECTOR3 a, b, t;
    Vec3Cross(&t, &f, &up);
    Vec3Normalize(&a, &t);
    Vec3Cross(&t, &a, &f);
    Vec3Normalize(&b, &t);
    const float cb = Vec3Dot(&c, &b), ca = Vec3Dot(&c, &a), cf = Vec3Dot(&c, &f);
    // Width and height are halved about the centre but depth is not: size (4, 2, 3) keeps 2 each
    // way along b, 1 along a and 3 along f.
    const D3DXPLANE planes[6] = {
        {b.x, b.y, b.z, size.x / 2 - cb},   {-b.x, -b.y, -b.z, size.x / 2 + cb},
        {a.x, a.y, a.z, size.y / 2 - ca},   {-a.x, -a.y, -a.z, size.y / 2 + ca},
        {f.x, f.y, f.z, size.z - cf},       {-f.x, -f.y, -f.z, size.z + cf},
    };
    Project(size, c, f, a, b, triangleCount, planes, vertices, triangles);
}

void CDecalMesh::Project(const D3DXVECTOR3& size, const D3DXVECTOR3& c, const D3DXVECTOR3& f,
                         const D3DXVECTOR3& a, const D3DXVECTOR3& b, int triangleCount, const D3DXPLANE* planes,
                         const void* vertices, const WORD* triangles)
{
    if (!vertices || !triangles || !planes)
        return;
    const BYTE* source = static_cast<const BYTE*>(vertices);
    auto position = [source](WORD index) {
        float p[3];
        std::memcpy(p, source + std::size_t(index) * 24, sizeof p);
        return D3DXVECTOR3(p[0], p[1], p[2]);
    };
    for (int i = 0; i < triangleCount; ++i) {
        const D3DXVECTOR3 t1 = position(triangles[i * 3]);
        const D3DXVECTOR3 t2 = position(triangles[i * 3 + 1]);
        const D3DXVECTOR3 t3 = position(triangles[i * 3 + 2]);
        const D3DXVECTOR3 e1 = t2 - t1, e2 = t3 - t1;
        D3DXVECTOR3 n;
        Vec3Cross(&n, &e1, &e2);
        // Triangles edge-on to f, and degenerate ones with a zero normal, give 0 and go on to
        // clipping.
        if (Vec3Dot(&n, &f) < 0)
            continue;

        DecalVertex polygon[kMaxPolygon]{};
        const D3DXVECTOR3 corners[3] = {t1, t2, t3};
        for (int k = 0; k < 3; ++k) {
            polygon[k].x = corners[k].x;
            polygon[k].y = corners[k].y;
            polygon[k].z = corners[k].z;
        }
        int m = 3;
        for (int p = 0; p < 6 && m > 0; ++p)
            m = ClipPolygon(planes[p], m, polygon);
        if (m == 0)
            continue;

        for (int k = 0; k < m; ++k) {
            DecalVertex& v = polygon[k];
            // Taken before the shift along f below. With size.x 4, a point 1 along b from the
            // centre gets u = 1 / 4 + 0.5 = 0.75.
            const D3DXVECTOR3 offset = D3DXVECTOR3(v.x, v.y, v.z) - c;
            v.diffuse = 0xFFFFFFFFu;
            v.u = Vec3Dot(&b, &offset) / size.x + 0.5f;
            v.v = Vec3Dot(&a, &offset) / size.y + 0.5f;
            // Lifts the piece off its source triangle, so that the two don't share a plane and
            // fight in the depth buffer.
            v.x += f.x * 0.01f;
            v.y += f.y * 0.01f;
            v.z += f.z * 0.01f;
        }
        // One slot of each array stays unused.
        if (vertexCount + m >= kDecalVertexCapacity || indexCount + 3 * (m - 2) >= kDecalIndexCapacity)
            continue;
        // A piece that doesn't fit was dropped whole above, while a smaller later one may still be
        // added.
        const int base = vertexCount;
        for (int k = 0; k < m; ++k)
            vertexBuffer[std::size_t(base + k)] = polygon[k];
        // The clipped polygon is convex, so a fan from its first vertex covers it: 5 vertices make
        // 3 triangles and 9 indices.
        for (int j = 2; j < m; ++j) {
            indexBuffer[std::size_t(indexCount++)] = WORD(base);
            indexBuffer[std::size_t(indexCount++)] = WORD(base + j - 1);
            indexBuffer[std::size_t(indexCount++)] = WORD(base + j);
        }
        vertexCount += m;
    }
}

int CDecalMesh::ClipPolygon(const D3DXPLANE& plane, int m, DecalVertex* polygon)
{
    if (m <= 0)
        return 0;
    int outside = 0;
    for (int i = 0; i < m; ++i)
        if (PlaneValue(plane, polygon[i]) < 0)
            ++outside;
    if (outside == 0)
        return m;
    if (outside == m)
        return 0;
    DecalVertex out[kMaxPolygon]{};
    int n = 0;
    // A pass writes up to two vertices, so stopping at 15 keeps n within the array. Plane values
    // 1, 1, -1 give two kept corners and two crossings: a triangle becomes a quad.
    for (int i = 0; i < m && n < kMaxPolygon - 1; ++i) {
        const DecalVertex& from = polygon[i];
        const DecalVertex& to = polygon[(i + 1) % m];
        const bool fromIn = PlaneValue(plane, from) >= 0;
        const bool toIn = PlaneValue(plane, to) >= 0;
        if (fromIn) {
            out[n++] = from;
            if (!toIn)
                out[n++] = Crossing(plane, from, to);
        } else if (toIn) {
            out[n++] = Crossing(plane, from, to);
        }
    }
    // Only positions change.
    for (int i = 0; i < n; ++i) {
        polygon[i].x = out[i].x;
        polygon[i].y = out[i].y;
        polygon[i].z = out[i].z;
    }
    return n;
}

HRESULT CDecalMesh::Draw()
{
    if (vertexBuffer.empty() || indexBuffer.empty() || vertexCount < 1 || indexCount < 1)
        return 0;
    IDirect3DDevice8* device = CD3D8::GetInstance().GetDevice();
    const HRESULT hr = device->SetVertexShader(kDecalFvf);
    if (FAILED(hr))
        return hr;
    for (auto& v : vertexBuffer)
        v.diffuse = 0xFFFF00FFu;
    // Direct3D 8 clears stream 0 and the index buffer after this call, so later buffer draws must
    // set them again.
    return device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertexCount), UINT(indexCount / 3),
                                          indexBuffer.data(), D3DFMT_INDEX16, vertexBuffer.data(), 24);
}

} // namespace bren
