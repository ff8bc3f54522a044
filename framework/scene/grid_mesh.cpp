/*
 * Cuts merged geometry into cells on the XZ plane and picks the cells to draw from the camera's
 * view. Build sorts the faces into cells and records the grid's origin and size, which SelectParts
 * later uses to turn world positions back into cell indices. DrawVisible and CountVisibleTriangles
 * both go through SelectParts, so a subclass changes the culling by overriding that one method.
 * The view version tests each cell's bounding circle against the triangle the camera covers on the
 * ground and sorts the hits by signed distance.
 */
#include "framework/scene/grid_mesh.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "framework/core/random.h"
#include "framework/scene/camera.h"
#include "framework/scene/maths.h"
#include "platform/d3d8/d3d8.h"

namespace bren {

CGridGeometry::CGridGeometry(float size) : cellSize(size) {}

GeometryStats CGridGeometry::GetStats()
{
    GeometryStats stats;
    for (const auto& p : parts)
        stats.Add(p);
    return stats;
}

void CGridGeometry::Build()
{
    // Without input the earlier parts and grid bounds stay as they were.
    if (IsEmpty() || !vertices || !indices)
        return;
    D3DXVECTOR3 mn{FLT_MAX, FLT_MAX, FLT_MAX}, mx{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const auto& v : *vertices) {
        mn = {std::min(mn.x, v.x), std::min(mn.y, v.y), std::min(mn.z, v.z)};
        mx = {std::max(mx.x, v.x), std::max(mx.y, v.y), std::max(mx.z, v.z)};
    }
    // The added 1 gives the far edge a cell of its own: an extent of 20 with cell size 10 makes 3
    // cells, and a point at offset 20 falls in cell 2. A flat extent still gets one cell.
    const int cx = std::max(1, TruncIndex((mx.x - mn.x) / cellSize + 1));
    const int cy = std::max(1, TruncIndex((mx.y - mn.y) / cellSize + 1));
    const int cz = std::max(1, TruncIndex((mx.z - mn.z) / cellSize + 1));

    // Face numbers stay 32-bit: a large map has more than 65536 faces.
    std::vector<std::vector<DWORD>> cellFaces(std::size_t(cx) * std::size_t(cz));
    const std::vector<GeometryVertex>& vs = *vertices;
    const std::vector<DWORD>& is = *indices;
    const DWORD faceCount = DWORD(is.size() / 3);
    for (DWORD f = 0; f < faceCount; ++f) {
        const GeometryVertex& a = vs[is[f * 3]];
        const GeometryVertex& b = vs[is[f * 3 + 1]];
        const GeometryVertex& c = vs[is[f * 3 + 2]];
        const float centreX = (a.x + b.x + c.x) * 0.33333334f;
        const float centreZ = (a.z + b.z + c.z) * 0.33333334f;
        // A face goes whole into the cell holding its centroid, so it is never split or drawn
        // twice but may reach into neighbouring cells. The clamp keeps rounding at the border from
        // leaving the grid.
        const int ix = std::clamp(TruncIndex((centreX - mn.x) / cellSize), 0, cx - 1);
        const int iz = std::clamp(TruncIndex((centreZ - mn.z) / cellSize), 0, cz - 1);
        cellFaces[std::size_t(ix) + std::size_t(iz) * std::size_t(cx)].push_back(f);
    }
    // Empty cells keep a part too, because SelectParts finds a part by x + z * nx.
    parts.assign(cellFaces.size(), GeometryPart());
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i].Build(cellFaces[i], &vs, &is);

    gridMin = mn;
    gridMax = mx;
    nx = cx;
    ny = cy;
    nz = cz;
    CMergedGeometry::Build();
}

HRESULT CGridGeometry::DrawVisible(CCamera* camera)
{
    if (parts.empty())
        return D3DERR_INVALIDCALL;
    std::vector<GeometryPart*> chosen;
    SelectParts(camera, chosen);
    return DrawParts(chosen);
}

DWORD CGridGeometry::CountVisibleTriangles(CCamera* camera)
{
    if (parts.empty() || !camera)
        return 0;
    std::vector<GeometryPart*> chosen;
    SelectParts(camera, chosen);
    DWORD total = 0;
    // The ground triangle ignores height, so the sphere test drops parts that lie outside the
    // frustum before their faces are counted.
    for (GeometryPart* p : chosen)
        if (camera->GetFrustum().TestSphere(p->centre, p->radius))
            total += DWORD(p->indices.size() / 3);
    return total;
}

void CGridGeometry::ColourPartsRandomly()
{
    CMersenneTwister& random = GetRandom();
    for (auto& p : parts) {
        // Separate statements fix the order of the three draws. The bytes pack as opaque ARGB: 1,
        // 2 and 3 give 0xFF010203.
        const DWORD r = random.Next() & 0xFF;
        const DWORD g = random.Next() & 0xFF;
        const DWORD b = random.Next() & 0xFF;
        const DWORD colour = 0xFF000000u + r * 65536 + g * 256 + b;
        for (auto& v : p.vertices)
            v.diffuse = colour;
    }
}

void CameraGroundTriangle(const CCamera& camera, D3DXVECTOR3& apex, D3DXVECTOR3& left, D3DXVECTOR3& right)
{
    const D3DXMATRIX& w = camera.GetWorld();
    const D3DXVECTOR3 r{w._11, w._12, w._13};
    const D3DXVECTOR3 d{w._31, w._32, w._33};
    const D3DXVECTOR3 e{w._41, w._42, w._43};
    const float f = camera.GetFrustum().farZ;
    // The tangent of the complementary angle is the cotangent of half the view angle, so f / h
    // equals f * tan(fovX / 2). With a view of 90 degrees and farZ 100, h is 1 and halfWidth is
    // 100.
    const float h = Tan((3.1415927f - camera.GetFrustum().fovX) * 0.5f);
    const float halfWidth = f / h;
    apex = e;
    left = e + d * f - r * halfWidth;
    right = e + d * f + r * halfWidth;
}

bool PointInTriangleXZ(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    const float ux = c.x - p.x, uz = c.z - p.z;
    const float vx = b.x - p.x, vz = b.z - p.z;
    const float wx = a.x - p.x, wz = a.z - p.z;
    const float uv = ux * vx + uz * vz, uw = ux * wx + uz * wz, uu = ux * ux + uz * uz;
    const float vw = vx * wx + vz * wz, vv = vx * vx + vz * vz;
    // Each expression is the dot product of two cross products formed from the vectors to the
    // corners. Both are non-negative when the three cross products point the same way, so the test
    // works for either winding. The small tolerance lets points on an edge count as inside.
    return uv * uw - uu * vw >= -0.001f && uv * vw - uw * vv >= -0.001f;
}

float SegmentDistanceSqXZ(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float dd = dx * dx + dz * dz;
    if (dd < 0.001f)
        return 1.0f;
    float t = ((p.x - a.x) * dx + (p.z - a.z) * dz) / dd;
    // Clamping moves the nearest point onto an end of the segment: for a (0,0), b (10,0) and p
    // (13,4), t drops from 1.3 to 1 and the result is 9 + 16 = 25.
    t = std::clamp(t, 0.0f, 1.0f);
    const float qx = a.x + t * dx - p.x, qz = a.z + t * dz - p.z;
    return qx * qx + qz * qz;
}

DWORD CViewGridGeometry::SelectParts(CCamera* camera, std::vector<GeometryPart*>& out)
{
    out.clear();
    if (!camera || parts.empty())
        return 0;
    D3DXVECTOR3 apex, left, right;
    CameraGroundTriangle(*camera, apex, left, right);
    const float minX = std::min({apex.x, left.x, right.x}), maxX = std::max({apex.x, left.x, right.x});
    const float minZ = std::min({apex.z, left.z, right.z}), maxZ = std::max({apex.z, left.z, right.z});
    // The range is widened by one cell on each side because faces may overhang their cell. The
    // upper bounds are exclusive, hence + 2: with cell size 10, offsets 25 to 47 give columns 1 to
    // 5, cut to the grid.
    const int x0 = std::max(0, TruncIndex((minX - gridMin.x) / cellSize) - 1);
    const int x1 = std::min(nx, TruncIndex((maxX - gridMin.x) / cellSize) + 2);
    const int z0 = std::max(0, TruncIndex((minZ - gridMin.z) / cellSize) - 1);
    const int z1 = std::min(nz, TruncIndex((maxZ - gridMin.z) / cellSize) + 2);
    const D3DXMATRIX& w = camera->GetWorld();
    const float forwardX = w._31, forwardZ = w._33;

    std::vector<std::pair<int, GeometryPart*>> keyed;
    for (int z = z0; z < z1; ++z) {
        for (int x = x0; x < x1; ++x) {
            GeometryPart& part = parts[std::size_t(x) + std::size_t(z) * std::size_t(nx)];
            if (part.vertices.empty())
                continue;
            const D3DXVECTOR3 c{part.centre.x, 0, part.centre.z};
            const float rr = part.radius * part.radius;
            // The circle touches the triangle when its centre is inside or an edge passes within
            // its radius. Distances are squared, so they are compared with the squared radius.
            const bool chosen = PointInTriangleXZ(c, apex, left, right) || SegmentDistanceSqXZ(c, apex, left) <= rr ||
                                SegmentDistanceSqXZ(c, left, right) <= rr || SegmentDistanceSqXZ(c, right, apex) <= rr;
            if (!chosen)
                continue;
            const float dx = c.x - apex.x, dz = c.z - apex.z;
            // Parts behind the eye get negative keys and sort before those ahead. The factor 100
            // keeps two decimals through truncation: an offset of 3 and 4 gives 2500 ahead and
            // -2500 behind.
            const float s = (forwardX * dx + forwardZ * dz >= 0) ? 100.0f : -100.0f;
            keyed.emplace_back(TruncIndex((dz * dz + dx * dx) * s), &part);
        }
    }
    // Stable sorting leaves parts with equal keys in row order, so their draw order does not
    // change between frames.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& k : keyed)
        out.push_back(k.second);
    return DWORD(out.size());
}

} // namespace bren
