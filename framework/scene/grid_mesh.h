#pragma once
// Merged static geometry cut into square cells over x and z; each frame only the cells under
// the camera's ground triangle are streamed, nearest first.
#include <vector>

#include "framework/scene/merged_mesh.h"

namespace bren {

class CGridGeometry : public CMergedGeometry {
public:
    explicit CGridGeometry(float cellSize);
    GeometryStats GetStats() override;
    // Splits the merged lists into one part per cell, then makes the draw resources.
    void Build() override;
    HRESULT DrawVisible(CCamera* camera) override;
    DWORD CountVisibleTriangles(CCamera* camera) override;
    void ColourPartsRandomly() override;
    virtual DWORD SelectParts(CCamera* camera, std::vector<GeometryPart*>& out) = 0;

    float cellSize;
    D3DXVECTOR3 gridMin{0, 0, 0};
    D3DXVECTOR3 gridMax{0, 0, 0};
    int nx = 0;
    int ny = 0;
    int nz = 0;
    std::vector<GeometryPart> parts;
};

class CViewGridGeometry : public CGridGeometry {
public:
    using CGridGeometry::CGridGeometry;
    DWORD SelectParts(CCamera* camera, std::vector<GeometryPart*>& out) override;
};

// The camera's ground triangle: apex at the eye, far corners f ahead and half the horizontal
// view wide on each side.
void CameraGroundTriangle(const CCamera& camera, D3DXVECTOR3& apex, D3DXVECTOR3& left, D3DXVECTOR3& right);
bool PointInTriangleXZ(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c);
float SegmentDistanceSqXZ(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b);

} // namespace bren
