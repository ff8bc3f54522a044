#pragma once
// A smooth Catmull-Rom curve through 3D points, open or closed, sampled by a parameter from 0
// to 1 with an equal share of it per segment. Slots 0 and 1 hold lead-in points; the path's own
// points start at slot 2 (the point base). Build adds the lead-in and lead-out points.
#include <cstddef>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CSplinePath {
public:
    CSplinePath() { Reset(); }

    // No points, not built.
    void Reset();
    // Room for n points from the point base on, keeping those already there (new ones are the
    // origin until written).
    void SetPointCount(std::size_t n);
    void AddPoint(const D3DXVECTOR3& point);
    D3DXVECTOR3* GetPointBase() { return points_.data() + kBase; }
    // The number of points before Build.
    std::size_t GetPointCount() const { return points_.size() - kBase; }
    // The whole array, lead-in and lead-out points included.
    const std::vector<D3DXVECTOR3>& GetSlots() const { return points_; }
    bool IsBuilt() const { return built_; }

    // Adds the lead-in and lead-out points, once. An open path needs 1 point, a closed one 3;
    // with fewer it stays unbuilt.
    void Build(bool closed);
    // The point at t (clamped to 0..1); before a successful Build, the first point (the origin
    // when there is none).
    D3DXVECTOR3 Evaluate(float t) const;

private:
    static constexpr std::size_t kBase = 2;

    std::vector<D3DXVECTOR3> points_;
    bool built_ = false;
};

} // namespace thv
