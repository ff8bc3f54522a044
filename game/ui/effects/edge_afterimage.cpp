/*
 * Bends a ribbon mesh along the recent path of two points. Update puts the newest pair of points
 * at the front of samples_, steps the fade, tints the model and, unless the fade is at step 0,
 * calls Rebuild. Rebuild lays the samples out as knots, fits one spline per coordinate, six in
 * all, and evaluates them at even steps to place the vertices. If the mesh is not loaded or has
 * another layout, model_ stays null and both Update and SetColour do nothing.
 */
#include "game/ui/effects/edge_afterimage.h"

#include "framework/core/log.h"
#include "framework/scene/material_lighting.h"
#include "framework/scene/model.h"
#include "framework/scene/model_mesh.h"

namespace thv {

namespace {

constexpr std::int32_t kKnots = 8;
// Position (12 bytes), diffuse colour (4) and one pair of texture coordinates (8), the layout the
// constructor insists on.
constexpr DWORD kRibbonVertexSize = 24;

} // namespace

CCubicSpline::CCubicSpline(std::int32_t knots) : n_(knots > 0 ? knots : 0)
{
    const std::size_t n = static_cast<std::size_t>(n_);
    x_.assign(n, 0.0f), y_.assign(n, 0.0f), h_.assign(n, 0.0f), m_.assign(n, 0.0f);
    lower_.assign(n, 0.0f), diag_.assign(n, 0.0f), upper_.assign(n, 0.0f), rhs_.assign(n, 0.0f);
}

// Solves for the second derivatives m_ at the knots. The x values must differ from knot to knot,
// since their distances are divisors.
void CCubicSpline::Fit(const float* x, const float* y)
{
    if (n_ < 2)
        return;
    // The zeros left in m_ at both ends are the natural end condition; the loops below solve the
    // interior only.
    for (std::int32_t i = 0; i < n_; ++i)
        x_[i] = x[i], y_[i] = y[i], m_[i] = 0.0f;
    for (std::int32_t i = 0; i + 1 < n_; ++i)
        h_[i] = x_[i + 1] - x_[i];
    // Interior knots: h(k-1) M(k-1) + 2 (h(k-1) + h(k)) M(k) + h(k) M(k+1), normalised by the sum.
    for (std::int32_t k = 1; k + 1 < n_; ++k) {
        // With knots one apart and y = 0, 0, 1, the slopes are 0 and 1 and the right side is 6 * 1
        // / 2 = 3; with these three knots alone, m_[1] = 3 / 2 = 1.5.
        const float sum = h_[k - 1] + h_[k];
        const float slope0 = (y_[k] - y_[k - 1]) / h_[k - 1];
        const float slope1 = (y_[k + 1] - y_[k]) / h_[k];
        lower_[k] = h_[k - 1] / sum;
        diag_[k] = 2.0f;
        upper_[k] = h_[k] / sum;
        rhs_[k] = 6.0f * (slope1 - slope0) / sum;
    }
    // Forward elimination, then back substitution over the interior.
    for (std::int32_t k = 2; k + 1 < n_; ++k) {
        const float f = lower_[k] / diag_[k - 1];
        diag_[k] -= f * upper_[k - 1];
        rhs_[k] -= f * rhs_[k - 1];
    }
    // The last interior row drops its upper term, because the second derivative at the end knot is
    // 0.
    for (std::int32_t k = n_ - 2; k >= 1; --k)
        m_[k] = (rhs_[k] - (k + 2 < n_ ? upper_[k] * m_[k + 1] : 0.0f)) / diag_[k];
}

float CCubicSpline::Evaluate(float t) const
{
    if (n_ == 0)
        return 0.0f;
    if (n_ == 1)
        return y_[0];
    std::int32_t i = 0;
    // Stops at the first knot not below t; i = 0 and i = n_ mean t lies at or before the first
    // knot, or past the last.
    while (i < n_ && x_[i] < t)
        ++i;
    if (i == 0) {
        const float h = h_[0];
        const float slope = (y_[1] - y_[0]) / h - h * (2.0f * m_[0] + m_[1]) / 6.0f;
        return y_[0] + slope * (t - x_[0]);
    }
    if (i == n_) {
        const std::int32_t e = n_ - 1;
        const float h = h_[e - 1];
        const float slope = (y_[e] - y_[e - 1]) / h + h * (m_[e - 1] + 2.0f * m_[e]) / 6.0f;
        return y_[e] + slope * (t - x_[e]);
    }
    // At t = x_[i], a is 0 and b is h, the m_ terms cancel and y_[i] remains, so the curve passes
    // through its knots.
    const float h = h_[i - 1];
    const float a = x_[i] - t, b = t - x_[i - 1];
    return m_[i - 1] * a * a * a / (6.0f * h) + m_[i] * b * b * b / (6.0f * h) +
           (y_[i - 1] - m_[i - 1] * h * h / 6.0f) * a / h + (y_[i] - m_[i] * h * h / 6.0f) * b / h;
}

CEdgeAfterimage::CEdgeAfterimage(const bren::TransformNodeRef& parent)
{
    fade_.Init(0.0f, 1.0f, 3, 0);
    splines_.assign(6, CCubicSpline(kKnots));
    if (parent.empty())
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    node_ = bren::CreateTransformNode("edgeAF", identity);
    try {
        bren::CModel model;
        model.Create("edgeAF.msh", std::string(), true, D3DPOOL_MANAGED);
        // At least two vertices are required, as Rebuild counts down from count - 2 in unsigned
        // numbers.
        if (!model.mesh.empty() && model.mesh->GetFVF() == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) &&
            model.mesh->GetVertexCount() >= 2) {
            model.SetLightingMode(bren::ref_object<bren::CMaterialLighting>(new bren::CUnlitLighting()));
            model.SetMaterialCode(4000, -1);
            model.SetMaterialParam(39999, -1);
            model.SetMaterialColor(0.0f, 0.0f, 0.0f, 1.0f, 0);
            model_ = node_->AttachModel(model);
        }
    } catch (...) {
        bren::LogCaughtException();
        model_ = nullptr;
    }
    parent->AddChild(node_);
    // knots_ has rows of nine: 0 to 2 for the first point, 3 to 5 for the second, 6 for the
    // parameter. Starting at -1 puts t = 0 on knot 1.
    for (std::int32_t i = 0; i < 9; ++i)
        knots_[6 * 9 + i] = static_cast<float>(i - 1);
}

CEdgeAfterimage::~CEdgeAfterimage() = default;

// False without a node or a parent. The destructor does not detach the node itself.
bool CEdgeAfterimage::Detach()
{
    if (node_.empty() || !node_->GetParent())
        return false;
    return node_->GetParent()->RemoveChild(node_.get());
}

void CEdgeAfterimage::SetColour(std::uint32_t argb)
{
    if (!model_)
        return;
    // Shown from the next Update on; 0xFF8000 becomes 1, 0.502 and 0.
    colour_ = {static_cast<float>((argb >> 16) & 0xFFu) / 255.0f, static_cast<float>((argb >> 8) & 0xFFu) / 255.0f,
               static_cast<float>(argb & 0xFFu) / 255.0f};
}

void CEdgeAfterimage::Update(const D3DXVECTOR3& first, const D3DXVECTOR3& second, bool active)
{
    if (!model_)
        return;
    samples_.push_front({first, second});
    if (samples_.size() > kSamples)
        samples_.pop_back();
    if (active) {
        fade_.Step();
    } else if (fade_.step > 0) {
        // Fading out goes back over the same steps, one a frame.
        --fade_.step;
        fade_.current = fade_.ValueAt(fade_.step);
    }
    const float v = fade_.current;
    // The fade scales the colour towards black; alpha stays 1.
    model_->SetMaterialColor(v * colour_[0], v * colour_[1], v * colour_[2], 1.0f, 0);
    if (fade_.step != 0)
        Rebuild();
}

void CEdgeAfterimage::Rebuild()
{
    const std::int32_t n = static_cast<std::int32_t>(samples_.size());
    // With eight samples, knots 0 and 1 both take sample 0 and knot 7 takes sample 6, so t is the
    // age in frames. With three, knots 0 to 6 all take the newest and knot 7 takes sample 1.
    for (std::int32_t k = 0; k < kKnots; ++k) {
        const Sample& s = samples_[static_cast<std::size_t>(EdgeKnotSample(k, n))];
        const float values[6] = {s.first.x, s.first.y, s.first.z, s.second.x, s.second.y, s.second.z};
        for (int row = 0; row < 6; ++row)
            knots_[static_cast<std::size_t>(row * 9 + k)] = values[row];
    }
    for (int row = 0; row < 6; ++row)
        splines_[static_cast<std::size_t>(row)].Fit(&knots_[6 * 9], &knots_[static_cast<std::size_t>(row * 9)]);
    const DWORD count = model_->mesh->GetVertexCount();
    BYTE* vertices = model_->GetVerticesForWrite(0);
    if (!vertices)
        return;
    const DWORD pairs = count / 2;
    for (DWORD r = 0; r < pairs; ++r) {
        // Seven pairs cover one frame of movement. In a mesh of 10 vertices, r = 0 writes vertices
        // 8 and 9 at t = 0, and r = 4 writes 0 and 1 at about 0.57.
        const float t = static_cast<float>(r) * kPairStep;
        // The last pair is the newest edge; each earlier pair lies further back.
        const DWORD even = count - 2 - 2 * r;
        auto* second = reinterpret_cast<float*>(vertices + even * kRibbonVertexSize);
        auto* first = reinterpret_cast<float*>(vertices + (even + 1) * kRibbonVertexSize);
        // Only positions are written; the mesh keeps its vertex colours and texture coordinates.
        for (int c = 0; c < 3; ++c) {
            first[c] = splines_[static_cast<std::size_t>(c)].Evaluate(t);
            second[c] = splines_[static_cast<std::size_t>(3 + c)].Evaluate(t);
        }
    }
    model_->ReleaseVertices(0, true);
}

} // namespace thv
