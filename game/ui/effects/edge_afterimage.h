#pragma once
// The afterimage of the player's weapon edge: a ribbon that trails the blade. Each frame the
// character gives the two end points of the edge; the last positions are kept, a smooth curve is
// fitted through them for each end, and the ribbon model ("edgeAF.msh") is bent along the two
// curves. It fades in over three frames while active and out over three afterwards.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/ui/widgets/widget.h"

namespace bren {
class CModel;
}

namespace thv {

// A natural cubic spline of one coordinate over the parameter t, sized once.
class CCubicSpline {
public:
    explicit CCubicSpline(std::int32_t knots);
    // Fits the knots (x ascending); second derivatives 0 at both ends.
    void Fit(const float* x, const float* y);
    // Inside the knots the cubic of the interval ending at the first knot not below t; outside,
    // the straight continuation with the slope at that end.
    float Evaluate(float t) const;

private:
    std::int32_t n_;
    std::vector<float> x_, y_, h_, m_;
    std::vector<float> lower_, diag_, upper_, rhs_;
};

// The sample a knot k (0..7) holds with n samples in the queue: newest first, the oldest never.
inline std::int32_t EdgeKnotSample(std::int32_t k, std::int32_t n) { return k + n - 9 > 0 ? k + n - 9 : 0; }

class CEdgeAfterimage {
public:
    struct Sample {
        D3DXVECTOR3 first;
        D3DXVECTOR3 second;
    };
    static constexpr std::size_t kSamples = 8;
    static constexpr float kPairStep = 0.14285715f;

    // An empty parent makes an inert object.
    explicit CEdgeAfterimage(const bren::TransformNodeRef& parent);
    ~CEdgeAfterimage();
    CEdgeAfterimage(const CEdgeAfterimage&) = delete;
    CEdgeAfterimage& operator=(const CEdgeAfterimage&) = delete;

    // Takes the node off its parent.
    bool Detach();
    // One frame: records the edge (points in the parent's space), steps the fade and, while
    // visible, bends the ribbon.
    void Update(const D3DXVECTOR3& first, const D3DXVECTOR3& second, bool active);
    // Red, green and blue of an ARGB word; alpha is not used.
    void SetColour(std::uint32_t argb);

    bool HasModel() const { return model_ != nullptr; }
    bren::CTransformNode* GetParent() const { return node_.empty() ? nullptr : node_->GetParent(); }
    const std::deque<Sample>& GetSamples() const { return samples_; }
    float GetFade() const { return fade_.current; }
    std::int32_t GetFadeStep() const { return fade_.step; }
    const std::array<float, 3>& GetColour() const { return colour_; }
    bren::CModel* GetModel() const { return model_; }

private:
    void Rebuild();

    bren::TransformNodeRef node_;
    bren::CModel* model_ = nullptr;
    std::deque<Sample> samples_;
    std::array<float, 63> knots_{};
    CGuiRange<float> fade_;
    std::array<float, 3> colour_{1.0f, 1.0f, 1.0f};
    std::vector<CCubicSpline> splines_;
};

} // namespace thv
