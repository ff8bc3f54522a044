#pragma once
// Collision grids: the triangles of collision models classed by slope (floor, wall, ceiling),
// tagged with an attribute word from their material's name and sorted into a regular grid of
// cells over their x-z extent; and the queries on them (moving spheres, ground search,
// segment casts). All arithmetic is single precision through the rounding-mode maths.
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/win32/win_types.h"

namespace bren {

class CModel;
class CCollisionGrid;

enum CollisionSlope : BYTE { COLLISION_FLOOR = 0, COLLISION_WALL = 1, COLLISION_CEILING = 2 };

// The slope class of a unit normal's y component.
BYTE ClassifySlope(float normalY);
// Cells along one axis; a size below 2.5 is raised to 2.5 in place.
int GridCellCount(float& size, float low, float high);
// The attribute word of a material name ("atrib<k>:<n>" tokens fill byte k with n's low 8 bits).
DWORD ParseCollisionAttribute(const char* materialName);

struct CollisionFace {
    D3DXVECTOR3 v0{0, 0, 0}, v1{0, 0, 0}, v2{0, 0, 0};
    D3DXPLANE plane{0, 0, 0, 0};
    BYTE slope = COLLISION_FLOOR;
    DWORD attribute = 0;
    D3DXVECTOR3 Normal() const { return {plane.a, plane.b, plane.c}; }
};

struct CollisionEdge {
    D3DXVECTOR3 start{0, 0, 0}, end{0, 0, 0};
    D3DXPLANE plane{0, 0, 0, 0};
    BYTE slope = COLLISION_FLOOR;
    DWORD attribute = 0;
    D3DXVECTOR3 Normal() const { return {plane.a, plane.b, plane.c}; }
};

// An edge of a build triangle; a plane a of -100 marks it dead.
struct CollisionBuildEdge {
    D3DXVECTOR3 start{0, 0, 0}, end{0, 0, 0};
    D3DXPLANE plane{0, 0, 0, 0};
    bool IsLive() const { return plane.a > -10.0f; }
};
void KillEdge(CollisionBuildEdge& edge);
bool SameSegment(const CollisionBuildEdge& a, const CollisionBuildEdge& b);
bool SamePlane(const CollisionBuildEdge& a, const CollisionBuildEdge& b);

class CCollisionTriangle : public CollisionFace {
public:
    void Set(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, DWORD attrib);
    void ComputePlane();
    D3DXVECTOR3 GetMin() const;
    D3DXVECTOR3 GetMax() const;

    CollisionBuildEdge edges[3];
};

class CCollisionCell {
public:
    void Add(CCollisionTriangle* triangle);
    void Finish();

    std::vector<CollisionFace> faces[3];
    std::vector<CollisionEdge> edges[3];
    // Build time only: {edge of a build triangle or none once cleared, its triangle}.
    std::vector<std::pair<CollisionBuildEdge*, CCollisionTriangle*>> pending;
};

class CCollisionGridBuilder {
public:
    void AddModel(CModel& model);
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, DWORD attribute);
    void Build(float sizeX, float sizeZ, CCollisionGrid& grid);

    D3DXVECTOR3 boxMin;
    D3DXVECTOR3 boxMax;
    std::vector<CCollisionTriangle> triangles;

    CCollisionGridBuilder();
};

// A face and an edge hit by a query; either may be none.
struct CollisionHit {
    const CollisionFace* face = nullptr;
    const CollisionEdge* edge = nullptr;
    const D3DXPLANE* GetPlane() const;
    const DWORD* GetAttribute() const;
    bool IsSet() const { return face || edge; }
};

enum : DWORD {
    SWEEP_NO_FLOORS = 0x1,
    SWEEP_FLOOR_NO_EDGES = 0x2,
    SWEEP_FLOOR_FACING = 0x4,
    SWEEP_NO_WALLS = 0x8,
    SWEEP_WALL_NO_EDGES = 0x10,
    SWEEP_WALL_FACING = 0x20,
    SWEEP_NO_CEILINGS = 0x40,
    SWEEP_CEILING_NO_EDGES = 0x80,
    SWEEP_CEILING_FACING = 0x100,
    SWEEP_FIND_GROUND = 0x200,
};

class CSphereSweep {
public:
    bool Move(const CCollisionGrid& grid);
    bool MoveAll(const CCollisionGrid& grid);
    bool MoveUntilHit(const CCollisionGrid& grid);

    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 movement{0, 0, 0};
    float radius = 0;
    DWORD flags = 0;
    CollisionHit wallHit;
    CollisionHit floorHit;
    CollisionHit ceilingHit;
    CollisionHit ground;
    D3DXVECTOR3 groundPoint{0, 0, 0};
    D3DXPLANE groundPlane{0, 0, 0, 0};

private:
    enum class Mode { Snap, All, UntilHit };
    bool Stepped(const CCollisionGrid& grid, Mode mode);
};

class CRaySweep {
public:
    bool Cast(const CCollisionGrid& grid, D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, bool firstOnly) const;

    D3DXVECTOR3 origin{0, 0, 0};
    D3DXVECTOR3 movement{0, 0, 0};
};

class CCollisionGrid {
public:
    CCollisionGrid();

    void AddModel(CModel& model);
    // Throws the null-handle exception when no model was added.
    void Build(float cellSizeX, float cellSizeZ);

    const CCollisionCell* CellAt(const D3DXVECTOR3& point) const;
    bool FindGround(CSphereSweep& query) const;
    bool Sweep(CSphereSweep& query, const D3DXVECTOR3& centre, float radius, D3DXVECTOR3& movement,
               bool snapFloors) const;
    bool CastSegment(D3DXVECTOR3& hitPoint, D3DXVECTOR3& hitNormal, const D3DXVECTOR3& start,
                     const D3DXVECTOR3& movement, bool firstOnly) const;

    int nx = 0;
    int nz = 0;
    float cellSizeX = 2.0f;
    float cellSizeZ = 2.0f;
    D3DXVECTOR3 boxMin;
    D3DXVECTOR3 boxMax;
    ref_object<CCollisionGridBuilder> builder;
    std::vector<CCollisionCell> cells;
};

// Query primitives; each corrects the movement in place when it succeeds.
bool SweepSphereTriangle(const D3DXVECTOR3& centre, float radius, const CollisionFace& face, D3DXVECTOR3& movement);
bool SweepSphereEdge(const D3DXVECTOR3& centre, float radius, const CollisionEdge& edge, D3DXVECTOR3& movement);
bool SnapSphereToFloor(const D3DXVECTOR3& centre, float radius, const CollisionFace& face, D3DXVECTOR3& movement);
bool SegmentHitsTriangle(const D3DXVECTOR3& start, const D3DXVECTOR3& end, const CollisionFace& face,
                         D3DXVECTOR3& hit);
// The point of the segment a-b nearest p, and its squared distance to p.
D3DXVECTOR3 ClosestPointOnSegment(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                  float* distanceSq);
bool PointInTriangle(const D3DXVECTOR3& x, const CollisionFace& face);

} // namespace bren
