/*
 * Stores curve points behind two reserved slots and samples a smooth curve through them. Points
 * are added first, then Build fills the reserved slots and appends the lead-out, and only then
 * does Evaluate follow the curve. Changing the points clears the built flag.
 */
#include "game/online/spline_path.h"

namespace thv {

void CSplinePath::Reset()
{
    points_.assign(kBase, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    built_ = false;
}

void CSplinePath::SetPointCount(std::size_t n)
{
    points_.resize(n + kBase, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    built_ = false;
}

void CSplinePath::AddPoint(const D3DXVECTOR3& point)
{
    points_.push_back(point);
    built_ = false;
}

void CSplinePath::Build(bool closed)
{
    const std::size_t n = GetPointCount();
    if (built_ || n < (closed ? 3u : 1u))
        return;
    // Copies, since appending may move the array.
    const D3DXVECTOR3 first = points_[kBase];
    const D3DXVECTOR3 second = n > 1 ? points_[kBase + 1] : first;
    const D3DXVECTOR3 last = points_[kBase + n - 1];
    const D3DXVECTOR3 beforeLast = n > 1 ? points_[kBase + n - 2] : last;
    if (closed) {
        const D3DXVECTOR3 third = points_[kBase + 2];
        points_[0] = beforeLast;
        points_[1] = last;
        points_.push_back(first);
        points_.push_back(second);
        // At t = 1 Evaluate reads one slot past the segment's end point, so a closed path needs
        // this third repeated point.
        points_.push_back(third);
    } else if (n < 2) {
        points_[0] = first;
        points_[1] = first;
        points_.push_back(last);
        points_.push_back(last);
    } else {
        // The end segments continued straight on.
        const D3DXVECTOR3 d = first - second;
        const D3DXVECTOR3 e = last - beforeLast;
        points_[0] = first + d * 2.0f;
        points_[1] = first + d;
        points_.push_back(last + e);
        points_.push_back(last + e * 2.0f);
    }
    built_ = true;
}

D3DXVECTOR3 CSplinePath::Evaluate(float t) const
{
    if (!built_)
        return points_.size() > kBase ? points_[kBase] : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    // An open path of 4 points has 8 slots and 3 segments, a closed one 9 slots and 4. With 3
    // segments, t = 0.5 gives f = 1.5, so i = 1 and s = 0.5: halfway from the second point to the
    // third.
    const std::size_t segments = points_.size() - 5;
    const float f = static_cast<float>(segments) * t;
    auto i = static_cast<std::size_t>(f);
    const float s = f - static_cast<float>(i);
    // Slots i + 1 .. i + 4 are the base offsets i - 1 .. i + 2.
    D3DXVECTOR3 out;
    D3DXVec3CatmullRom(&out, &points_[i + 1], &points_[i + 2], &points_[i + 3], &points_[i + 4], s);
    return out;
}

} // namespace thv
