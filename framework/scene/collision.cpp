/*
 * Collects triangles from model meshes, files them as floor, wall or ceiling in a grid of cells
 * over x and z, and tests moving spheres and rays against them. Models are added first; Build then
 * copies faces and surviving edges into the cells and drops the builder. A test reads just the
 * cell under the end of its step, so longer movements are cut into short steps. A sweep rewrites
 * the movement as it meets surfaces, and later tests work on the rewritten value. Hits point into
 * the cells, so the grid must stay unchanged while a result is in use.
 */
#include "framework/scene/collision.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/scene/maths.h"
#include "framework/scene/model.h"

namespace bren {

namespace {

constexpr float kFloorSlope = std::bit_cast<float>(0x3F31D51Bu);    // 0.694658
constexpr float kCeilingSlope = std::bit_cast<float>(0xBE0930BEu);  // -0.133975
constexpr float kMinCellSize = 2.5f;
// Cells also take triangles up to this far outside them, so a query near a border needs no second
// cell. It is below kMinCellSize, which is why one cell of slack in CellSpan is enough.
constexpr float kCellMargin = 2.0f;
constexpr float kSameEpsilon = 0.0001f;
constexpr float kFacing = 0.0001f;
constexpr float kTolerance = 0.001f;
// Keeps a step below the radius, unless one of the bounds below is larger: SweepSphereTriangle
// ignores a face that the sphere has passed by more than its radius.
constexpr float kStepFactor = 0.9f;
constexpr float kCastPiece = 0.99f;
constexpr float kCastPieces = std::bit_cast<float>(0x3F814AFDu); // 1 / 0.99
// Bounds of a stepped query: no step shorter than this (a sphere's faces lie in the cells around
// each step's end, which are at least kMinCellSize wide), and never more steps than kMaxSteps.
constexpr float kMinStep = 0.01f;
constexpr float kMaxSteps = 65536.0f;

const D3DXVECTOR3 kUp{0, 1, 0};

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return Vec3Dot(&a, &b); }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    Vec3Cross(&out, &a, &b);
    return out;
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    Vec3Normalize(&out, &v);
    return out;
}

bool Near(float a, float b, float epsilon) { return std::fabs(a - b) <= epsilon; }

bool NearPoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float epsilon)
{
    return Near(a.x, b.x, epsilon) && Near(a.y, b.y, epsilon) && Near(a.z, b.z, epsilon);
}

// An inverted box: the first triangle replaces both corners, and a box still untouched has a
// negative extent, for which GridCellCount returns one cell.
void InitBox(D3DXVECTOR3& mn, D3DXVECTOR3& mx)
{
    mn = {FLT_MAX, FLT_MAX, FLT_MAX};
    mx = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

// The first and one-past-last cell a triangle spans along an axis, with one cell of slack.
void CellSpan(float mn, float mx, float low, float size, int count, int& first, int& last)
{
    // A triangle from 6 to 12 with low 0 and size 5 covers cells 1 and 2; the slack makes first 0
    // and last 4, both then held within count.
    first = TruncIndex((mn - low) / size) - 1;
    if (first < 0)
        first = 0;
    if (first > count)
        first = count;
    last = TruncIndex((mx - low) / size) + 2;
    if (last < first)
        last = first;
    if (last > count)
        last = count;
}

} // namespace

// ny is the y part of a unit normal: a 45 degree ramp (0.707) is a floor, an upright face (0) a
// wall, and an overhang stays a wall down to about -0.134.
BYTE ClassifySlope(float ny)
{
    if (ny > kFloorSlope)
        return COLLISION_FLOOR;
    if (ny > kCeilingSlope)
        return COLLISION_WALL;
    return COLLISION_CEILING;
}

// size is raised in place, and the caller must store the raised value so that CellAt divides by
// the same one. An extent of 10 at size 5 gives 3 cells, so a point on the high border still has a
// cell.
int GridCellCount(float& size, float low, float high)
{
    if (size < kMinCellSize)
        size = kMinCellSize;
    if (high - low < size)
        return 1;
    return int(std::trunc((high - low) / size)) + 1;
}

// Packs up to four byte values into one word from tokens split at spaces and tabs: "atrib0:5
// atrib2:1" gives 0x00010005. Other tokens are passed over, a null name gives 0, and a byte named
// twice has its values ORed. A value keeps its low eight bits, so 300 is stored as 44.
DWORD ParseCollisionAttribute(const char* name)
{
    DWORD word = 0;
    if (!name)
        return word;
    const std::string text(name);
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t')
            ++j;
        if (j > i) {
            const std::string token = text.substr(i, j - i);
            for (int k = 0; k < 4; ++k) {
                char pattern[] = "atribb:%d";
                pattern[5] = char('0' + k);
                int value = 0;
                if (std::sscanf(token.c_str(), pattern, &value) == 1) {
                    word |= DWORD(value & 0xFF) << (8 * k);
                    break;
                }
            }
        }
        i = j;
    }
    return word;
}

// Marks the edge with a value no unit normal can hold. The change stays in the edge's own copy of
// the plane; the triangle keeps its plane, which Finish reads.
void KillEdge(CollisionBuildEdge& edge) { edge.plane.a = -100.0f; }

// Both directions match, since neighbours wound the same way run along their shared edge in
// opposite directions.
bool SameSegment(const CollisionBuildEdge& a, const CollisionBuildEdge& b)
{
    return (NearPoint(a.start, b.start, kSameEpsilon) && NearPoint(a.end, b.end, kSameEpsilon)) ||
           (NearPoint(a.start, b.end, kSameEpsilon) && NearPoint(a.end, b.start, kSameEpsilon));
}

// Planes facing opposite ways have a dot product near -1 and do not match.
bool SamePlane(const CollisionBuildEdge& a, const CollisionBuildEdge& b)
{
    const float dot = a.plane.a * b.plane.a + a.plane.b * b.plane.b + a.plane.c * b.plane.c;
    return std::fabs(1.0f - dot) <= kTolerance && std::fabs(a.plane.d - b.plane.d) <= kTolerance;
}

void CCollisionTriangle::Set(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, DWORD attrib)
{
    v0 = a;
    v1 = b;
    v2 = c;
    ComputePlane();
    attribute = attrib;
    const D3DXVECTOR3* corners[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
        edges[i].start = *corners[i];
        edges[i].end = *corners[(i + 1) % 3];
        edges[i].plane = plane;
    }
}

void CCollisionTriangle::ComputePlane()
{
    PlaneFromPoints(&plane, &v0, &v1, &v2);
    slope = ClassifySlope(Dot(Normal(), kUp));
}

D3DXVECTOR3 CCollisionTriangle::GetMin() const
{
    return {std::fmin(v0.x, std::fmin(v1.x, v2.x)), std::fmin(v0.y, std::fmin(v1.y, v2.y)),
            std::fmin(v0.z, std::fmin(v1.z, v2.z))};
}

D3DXVECTOR3 CCollisionTriangle::GetMax() const
{
    return {std::fmax(v0.x, std::fmax(v1.x, v2.x)), std::fmax(v0.y, std::fmax(v1.y, v2.y)),
            std::fmax(v0.z, std::fmax(v1.z, v2.z))};
}

// Files the face and settles which triangle owns each edge. Coplanar neighbours both lose a shared
// edge, so a sphere does not catch on a seam inside a flat surface. Otherwise one copy stays: a
// wall takes it over from an earlier triangle, while a floor or ceiling gives it up, so a wall
// meeting a floor keeps the edge in either order. Kills are written into the triangle and so hold
// in the other cells it belongs to.
void CCollisionCell::Add(CCollisionTriangle* t)
{
    faces[t->slope].push_back(static_cast<const CollisionFace&>(*t));
    for (auto& e : t->edges) {
        if (!e.IsLive())
            continue;
        std::pair<CollisionBuildEdge*, CCollisionTriangle*>* found = nullptr;
        for (auto& p : pending) {
            if (p.first && SameSegment(*p.first, e)) {
                found = &p;
                break;
            }
        }
        if (!found) {
            pending.emplace_back(&e, t);
        } else if (SamePlane(*found->first, e)) {
            // Between two coplanar triangles facing the same way: never touched.
            KillEdge(*found->first);
            KillEdge(e);
            found->first = nullptr;
        } else if (t->slope == COLLISION_WALL) {
            KillEdge(*found->first);
            *found = {&e, t};
        } else {
            KillEdge(e);
        }
    }
}

// Turns the pending pointers, which lead into the builder's triangles, into self-contained
// records, so it must run while those triangles exist.
void CCollisionCell::Finish()
{
    for (const auto& [edge, triangle] : pending) {
        // An edge pending here may have been killed while another cell was filled.
        if (!edge || !edge->IsLive())
            continue;
        CollisionEdge record;
        record.start = edge->start;
        record.end = edge->end;
        record.plane = triangle->plane;
        record.slope = triangle->slope;
        record.attribute = triangle->attribute;
        edges[triangle->slope].push_back(record);
    }
    pending.clear();
    pending.shrink_to_fit();
}

CCollisionGridBuilder::CCollisionGridBuilder() { InitBox(boxMin, boxMax); }

void CCollisionGridBuilder::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                        DWORD attribute)
{
    triangles.emplace_back();
    CCollisionTriangle& t = triangles.back();
    t.Set(a, b, c, attribute);
    const D3DXVECTOR3 mn = t.GetMin();
    const D3DXVECTOR3 mx = t.GetMax();
    boxMin = {std::fmin(boxMin.x, mn.x), std::fmin(boxMin.y, mn.y), std::fmin(boxMin.z, mn.z)};
    boxMax = {std::fmax(boxMax.x, mx.x), std::fmax(boxMax.y, mx.y), std::fmax(boxMax.z, mx.z)};
}

void CCollisionGridBuilder::AddModel(CModel& model)
{
    std::vector<DWORD> attributes;
    attributes.reserve(model.materials.size());
    for (const auto& m : model.materials.Get())
        attributes.push_back(ParseCollisionAttribute(m.name.c_str()));

    // Every face counts, not only the first 65536 of a large merged model.
    const DWORD faces = (model.mesh && model.subsets) ? model.subsets->GetFaceCount() : 0;
    if (faces == 0)
        return;
    const DWORD vertexCount = model.mesh->GetVertexCount();
    const BYTE* vertices = model.GetVertices(0);
    const WORD* indices = model.LockIndices();
    if (vertices && indices) {
        triangles.reserve(triangles.size() + faces);
        const DWORD* faceMaterials = model.subsets->faceMaterials.get();
        for (DWORD f = 0; f < faces; ++f) {
            D3DXVECTOR3 corners[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const WORD index = indices[f * 3 + DWORD(k)];
                // One bad index drops the whole face, before any vertex past the count is read.
                if (index >= vertexCount) {
                    inside = false;
                    break;
                }
                // Vertices are 24 bytes apart and start with the position as three floats.
                const float* p = reinterpret_cast<const float*>(vertices + std::size_t(index) * 24);
                corners[k] = {p[0], p[1], p[2]};
            }
            if (!inside)
                continue;
            const DWORD material = faceMaterials ? faceMaterials[f] : 0;
            AddTriangle(corners[0], corners[1], corners[2], material < attributes.size() ? attributes[material] : 0);
        }
    }
    model.UnlockIndices();
    model.ReleaseVertices(0, false);
}

// Files each triangle by its bounding box in x and z. Height plays no part, so a cell is a full
// column; cells are stored row by row along x.
void CCollisionGridBuilder::Build(float sizeX, float sizeZ, CCollisionGrid& grid)
{
    const int nx = GridCellCount(sizeX, boxMin.x, boxMax.x);
    const int nz = GridCellCount(sizeZ, boxMin.z, boxMax.z);
    grid.nx = nx;
    grid.nz = nz;
    grid.cellSizeX = sizeX;
    grid.cellSizeZ = sizeZ;
    grid.boxMin = boxMin;
    grid.boxMax = boxMax;
    grid.cells.assign(std::size_t(nx) * std::size_t(nz), CCollisionCell());

    for (auto& t : triangles) {
        const D3DXVECTOR3 mn = t.GetMin();
        const D3DXVECTOR3 mx = t.GetMax();
        int x0, x1, z0, z1;
        CellSpan(mn.x, mx.x, boxMin.x, sizeX, nx, x0, x1);
        CellSpan(mn.z, mx.z, boxMin.z, sizeZ, nz, z0, z1);
        for (int z = z0; z < z1; ++z) {
            // With size 5 and boxMin 0, cell 1 spans 5 to 10 and takes triangles that touch 3 to
            // 12.
            const float zLow = boxMin.z + float(z) * sizeZ - kCellMargin;
            const float zHigh = boxMin.z + float(z + 1) * sizeZ + kCellMargin;
            if (mx.z < zLow || mn.z > zHigh)
                continue;
            for (int x = x0; x < x1; ++x) {
                const float xLow = boxMin.x + float(x) * sizeX - kCellMargin;
                const float xHigh = boxMin.x + float(x + 1) * sizeX + kCellMargin;
                if (mx.x >= xLow && mn.x <= xHigh)
                    grid.cells[std::size_t(x) + std::size_t(z) * std::size_t(nx)].Add(&t);
            }
        }
    }
    // Edges can still be killed until the last triangle is in, so the records are made afterwards.
    for (auto& c : grid.cells)
        c.Finish();
}

CCollisionGrid::CCollisionGrid() { InitBox(boxMin, boxMax); }

void CCollisionGrid::AddModel(CModel& model)
{
    if (!builder)
        builder = ref_object<CCollisionGridBuilder>(new CCollisionGridBuilder());
    builder->AddModel(model);
}

// Needs an AddModel since the last Build, because the builder is used unchecked and released here.
// A second round starts with no triangles and replaces the cells.
void CCollisionGrid::Build(float sizeX, float sizeZ)
{
    builder->Build(sizeX, sizeZ, *this);
    builder = ref_object<CCollisionGridBuilder>();
}

const CCollisionCell* CCollisionGrid::CellAt(const D3DXVECTOR3& p) const
{
    if (cells.empty())
        return nullptr;
    int ix = TruncIndex((p.x - boxMin.x) / cellSizeX);
    int iz = TruncIndex((p.z - boxMin.z) / cellSizeZ);
    // An index one step outside is pulled to the border cell, so a point just beyond the box still
    // finds the faces there; farther out there is no cell.
    if (ix == -1)
        ix = 0;
    if (iz == -1)
        iz = 0;
    if (ix == nx)
        ix = nx - 1;
    if (iz == nz)
        iz = nz - 1;
    if (ix < 0 || ix >= nx || iz < 0 || iz >= nz)
        return nullptr;
    return &cells[std::size_t(ix) + std::size_t(iz) * std::size_t(nx)];
}

// --- primitives ---

D3DXVECTOR3 ClosestPointOnSegment(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                  float* distanceSq)
{
    const D3DXVECTOR3 ab = b - a;
    const D3DXVECTOR3 ap = p - a;
    const float lengthSq = Vec3LengthSq(&ab);
    // A zero-length edge has its one point as the nearest.
    float t = lengthSq > 0 ? Dot(ap, ab) / lengthSq : 0.0f;
    // Clamping keeps the result on the segment: with a at 0, b at 4 and p at 6 on one line, t is
    // 1.5, becomes 1, and b is the nearest point.
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    const D3DXVECTOR3 q = a + ab * t;
    if (distanceSq) {
        const D3DXVECTOR3 qp = q - p;
        *distanceSq = Vec3LengthSq(&qp);
    }
    return q;
}

// x is expected on the face's plane. Each product is twice the signed area spanned by x and one
// side, positive on the inner side; the tolerance lets a point on a border shared by two triangles
// belong to both.
bool PointInTriangle(const D3DXVECTOR3& x, const CollisionFace& face)
{
    const D3DXVECTOR3& n = face.Normal();
    const D3DXVECTOR3 a = face.v0 - x;
    const D3DXVECTOR3 b = face.v1 - x;
    const D3DXVECTOR3 c = face.v2 - x;
    if (Dot(n, Cross(a, b)) <= -kTolerance)
        return false;
    if (Dot(n, Cross(b, c)) <= -kTolerance)
        return false;
    return Dot(n, Cross(c, a)) > -kTolerance;
}

bool SweepSphereTriangle(const D3DXVECTOR3& p, float r, const CollisionFace& face, D3DXVECTOR3& d)
{
    const D3DXVECTOR3& n = face.Normal();
    const D3DXVECTOR3 s = p - n * r;
    const D3DXVECTOR3 e = s + d;
    const D3DXVECTOR3 e2 = e + n;
    D3DXVECTOR3 x;
    if (!PlaneIntersectLine(&x, &face.plane, &e, &e2))
        return false;
    const D3DXVECTOR3 behind = e - x;
    if (Dot(behind, n) > -kTolerance)
        return false;
    if (Vec3LengthSq(&behind) > r * r - kTolerance)
        return false;
    if (!PointInTriangle(x, face))
        return false;
    d = x - s;
    return true;
}

// Pushes the sphere's end position straight away from the nearest edge point until it is r away. A
// centre on the edge itself gives no direction to push in and counts as a miss.
bool SweepSphereEdge(const D3DXVECTOR3& p, float r, const CollisionEdge& edge, D3DXVECTOR3& d)
{
    const D3DXVECTOR3 e = p + d;
    float distanceSq = 0;
    const D3DXVECTOR3 q = ClosestPointOnSegment(e, edge.start, edge.end, &distanceSq);
    if (distanceSq > r * r - kTolerance)
        return false;
    if (NearPoint(e, q, kTolerance))
        return false;
    if (Dot(edge.start - q, edge.end - q) > 0)
        return false;
    d = q + Normalized(e - q) * r - p;
    return true;
}

// Unlike SweepSphereTriangle, this lifts the sphere's lowest point straight up, by r at most, so x
// and z of the movement survive on a slope. d has to run against the face. With a floor at y 0,
// p.y 1 and r 1, d (0.5, -0.3, 0) becomes (0.5, 0, 0).
bool SnapSphereToFloor(const D3DXVECTOR3& p, float r, const CollisionFace& face, D3DXVECTOR3& d)
{
    if (Dot(face.Normal(), d) > -kTolerance)
        return false;
    const D3DXVECTOR3 s{p.x, p.y - r, p.z};
    const D3DXVECTOR3 e = s + d;
    const D3DXVECTOR3 e2 = e + kUp;
    D3DXVECTOR3 x;
    if (!PlaneIntersectLine(&x, &face.plane, &e, &e2))
        return false;
    if (x.y < e.y || x.y - e.y > r)
        return false;
    if (!PointInTriangle(x, face))
        return false;
    d = x - s;
    return true;
}

bool SegmentHitsTriangle(const D3DXVECTOR3& s, const D3DXVECTOR3& e, const CollisionFace& face, D3DXVECTOR3& hit)
{
    D3DXVECTOR3 x;
    if (!PlaneIntersectLine(&x, &face.plane, &s, &e))
        return false;
    // The plane is met by the endless line, so x may lie beyond an end. Between the ends the two
    // differences point apart and the product is negative; at 1.5 along a unit segment it is 0.75,
    // a miss.
    if (Dot(x - e, x - s) > kTolerance)
        return false;
    if (!PointInTriangle(x, face))
        return false;
    hit = x;
    return true;
}

// --- hits and queries ---

const D3DXPLANE* CollisionHit::GetPlane() const
{
    if (face)
        return &face->plane;
    if (edge)
        return &edge->plane;
    return nullptr;
}

const DWORD* CollisionHit::GetAttribute() const
{
    if (face)
        return &face->attribute;
    if (edge)
        return &edge->attribute;
    return nullptr;
}

namespace {

// Runs one slope class, faces before edges, so an edge is tested with the movement the faces have
// left. d changes at every contact, and the last face and last edge are reported. The result is
// also true when an earlier step has set hit, as nothing here clears it.
bool SweepClass(CollisionHit& hit, bool facing, bool noEdges, const std::vector<CollisionFace>& faces,
                const std::vector<CollisionEdge>& edges, const D3DXVECTOR3& p, float r, D3DXVECTOR3& d)
{
    const CollisionFace* lastFace = nullptr;
    for (const auto& f : faces) {
        // With facing set, surfaces the sphere moves along or away from are passed over; an
        // earlier contact may have turned d, so it is read afresh.
        if (facing && Dot(f.Normal(), d) >= kFacing)
            continue;
        if (SweepSphereTriangle(p, r, f, d))
            lastFace = &f;
    }
    if (lastFace)
        hit.face = lastFace;
    if (!noEdges) {
        const CollisionEdge* lastEdge = nullptr;
        for (const auto& e : edges) {
            if (facing && Dot(e.Normal(), d) >= kFacing)
                continue;
            if (SweepSphereEdge(p, r, e, d))
                lastEdge = &e;
        }
        if (lastEdge)
            hit.edge = lastEdge;
    }
    return hit.IsSet();
}

bool SnapFloors(CSphereSweep& query, const std::vector<CollisionFace>& faces, const D3DXVECTOR3& p, float r,
                D3DXVECTOR3& d)
{
    const CollisionFace* last = nullptr;
    for (const auto& f : faces)
        if (SnapSphereToFloor(p, r, f, d))
            last = &f;
    if (last)
        query.floorHit.face = last;
    return query.floorHit.IsSet();
}

} // namespace

bool CCollisionGrid::Sweep(CSphereSweep& q, const D3DXVECTOR3& p, float r, D3DXVECTOR3& d, bool snap) const
{
    // The cell is picked once, by the uncorrected end; floors, walls and ceilings then correct d
    // in that order. Outside the grid d stays as it is.
    const CCollisionCell* cell = CellAt(p + d);
    if (!cell)
        return false;
    bool result = false;
    if (!(q.flags & SWEEP_NO_FLOORS)) {
        // Snapping looks at floor faces alone, so the floor facing and edge flags have no effect
        // on it.
        if (snap)
            result |= SnapFloors(q, cell->faces[COLLISION_FLOOR], p, r, d);
        else
            result |= SweepClass(q.floorHit, q.flags & SWEEP_FLOOR_FACING, q.flags & SWEEP_FLOOR_NO_EDGES,
                                 cell->faces[COLLISION_FLOOR], cell->edges[COLLISION_FLOOR], p, r, d);
    }
    if (!(q.flags & SWEEP_NO_WALLS))
        result |= SweepClass(q.wallHit, q.flags & SWEEP_WALL_FACING, q.flags & SWEEP_WALL_NO_EDGES,
                             cell->faces[COLLISION_WALL], cell->edges[COLLISION_WALL], p, r, d);
    if (!(q.flags & SWEEP_NO_CEILINGS))
        result |= SweepClass(q.ceilingHit, q.flags & SWEEP_CEILING_FACING, q.flags & SWEEP_CEILING_NO_EDGES,
                             cell->faces[COLLISION_CEILING], cell->edges[COLLISION_CEILING], p, r, d);
    return result;
}

bool CSphereSweep::Stepped(const CCollisionGrid& grid, Mode mode)
{
    const bool snap = mode == Mode::Snap;
    const float length = Vec3Length(&movement);
    // A sphere without radius, or a movement that is not a number, cannot be stepped: one sweep.
    if (!(radius > 0.0f) || !std::isfinite(length))
        return grid.Sweep(*this, position, radius, movement, snap);
    const float step = std::max({radius * kStepFactor, kMinStep, length / kMaxSteps});
    if (length <= step)
        return grid.Sweep(*this, position, radius, movement, snap);

    const D3DXVECTOR3 unit = Normalized(movement);
    const D3DXVECTOR3 stepVector = unit * step;
    // Radius 1 and length 5 give a step of 0.9, five steps and a rest of 0.5.
    const int steps = int(std::trunc(length / step));
    D3DXVECTOR3 c = position;
    bool result = false;
    for (int i = 0; i < steps; ++i) {
        // Each step starts again from the original direction. A contact shifts c but does not bend
        // the steps after it, which makes the sphere slide along a wall.
        D3DXVECTOR3 w = stepVector;
        const bool hit = grid.Sweep(*this, c, radius, w, snap);
        c += w;
        if (mode == Mode::UntilHit) {
            result = hit;
            if (hit) {
                // The movement ends at the corrected position of the first step that hit; the rest
                // is given up.
                movement = c - position;
                return true;
            }
        } else {
            result |= hit;
        }
    }
    D3DXVECTOR3 w = unit * std::max(0.0f, length - float(steps) * step);
    const bool hit = grid.Sweep(*this, c, radius, w, snap);
    c += w;
    result = mode == Mode::UntilHit ? hit : (result || hit);
    movement = c - position;
    return result;
}

bool CSphereSweep::Move(const CCollisionGrid& grid)
{
    const bool result = Stepped(grid, Mode::Snap);
    // Runs after the sweep, since FindGround starts from the corrected end position; its result
    // does not affect the return value.
    if (flags & SWEEP_FIND_GROUND)
        grid.FindGround(*this);
    return result;
}

bool CSphereSweep::MoveAll(const CCollisionGrid& grid) { return Stepped(grid, Mode::All); }

bool CSphereSweep::MoveUntilHit(const CCollisionGrid& grid) { return Stepped(grid, Mode::UntilHit); }

// Looks straight down from the sphere's centre at its end position for the highest wall or floor
// point in the cell, with no limit on distance. With surfaces at y 0 and 2 under a centre at 3,
// the one at 2 is kept. A ground already set in q gives way just to a higher one.
bool CCollisionGrid::FindGround(CSphereSweep& q) const
{
    const D3DXVECTOR3 e = q.position + q.movement;
    const CCollisionCell* cell = CellAt(e);
    if (!cell)
        return false;
    const D3DXVECTOR3 e2 = e + kUp;
    for (BYTE slope : {BYTE(COLLISION_WALL), BYTE(COLLISION_FLOOR)}) {
        for (const auto& f : cell->faces[slope]) {
            D3DXVECTOR3 x;
            if (!PlaneIntersectLine(&x, &f.plane, &e, &e2))
                continue;
            if (!PointInTriangle(x, f) || x.y >= e.y)
                continue;
            if (q.ground.IsSet() && !(x.y > q.groundPoint.y))
                continue;
            q.ground.face = &f;
            q.groundPoint = x;
            q.groundPlane = f.plane;
        }
    }
    return q.ground.IsSet();
}

// h is set even on a miss, to the segment's end; n is written on a hit alone. Without firstOnly
// the nearest hit in the cell wins; with it, the first found, walls before floors before ceilings.
bool CCollisionGrid::CastSegment(D3DXVECTOR3& h, D3DXVECTOR3& n, const D3DXVECTOR3& s, const D3DXVECTOR3& d,
                                 bool firstOnly) const
{
    const D3DXVECTOR3 e = s + d;
    h = e;
    const CCollisionCell* cell = CellAt(e);
    if (!cell)
        return false;
    float best = FLT_MAX;
    bool taken = false;
    for (BYTE slope : {BYTE(COLLISION_WALL), BYTE(COLLISION_FLOOR), BYTE(COLLISION_CEILING)}) {
        for (const auto& f : cell->faces[slope]) {
            // Faces met from behind or along their plane do not stop the ray.
            if (Dot(f.Normal(), d) >= kFacing)
                continue;
            D3DXVECTOR3 x;
            if (!SegmentHitsTriangle(s, e, f, x))
                continue;
            const D3DXVECTOR3 sx = x - s;
            const float distanceSq = Vec3LengthSq(&sx);
            if (distanceSq < best) {
                best = distanceSq;
                h = x;
                n = f.Normal();
                taken = true;
                if (firstOnly)
                    return true;
            }
        }
    }
    return taken;
}

bool CRaySweep::Cast(const CCollisionGrid& grid, D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, bool firstOnly) const
{
    D3DXVECTOR3 scratchPoint, scratchNormal;
    D3DXVECTOR3& h = hitPoint ? *hitPoint : scratchPoint;
    D3DXVECTOR3& n = hitNormal ? *hitNormal : scratchNormal;
    const float length = Vec3Length(&movement);
    if (length <= kCastPiece || !std::isfinite(length))
        return grid.CastSegment(h, n, origin, movement, firstOnly);
    // A ray longer than the pieces allow is cast in longer pieces.
    const float pieceLength = std::max(kCastPiece, length / kMaxSteps);
    const D3DXVECTOR3 unit = Normalized(movement);
    const D3DXVECTOR3 piece = unit * pieceLength;
    // Length 5 gives five pieces of 0.99 and a rest of 0.05.
    const int pieces = pieceLength == kCastPiece ? int(std::trunc(length * kCastPieces)) : int(kMaxSteps);
    D3DXVECTOR3 c = origin;
    // Pieces run from the origin outward, so the search can end at the first one with a hit; on a
    // miss the last call leaves h at the ray's far end.
    for (int i = 0; i < pieces; ++i) {
        if (grid.CastSegment(h, n, c, piece, firstOnly))
            return true;
        c += piece;
    }
    return grid.CastSegment(h, n, c, unit * std::max(0.0f, length - float(pieces) * pieceLength), firstOnly);
}

} // namespace bren
