#pragma once
// A per-frame value track: one slot per effect frame, filled from key frames with the values
// between two keys interpolated linearly. Built once while a command loads its column, read by
// frame index afterwards.
//
// Float-valued tracks (float, vector, colour, four floats) step each component by
// (b - a) * (1 / n) in single precision and accumulate, so a key slot after the first receives
// the accumulated value, not the stored key. 8-bit tracks step by (b - a) / n truncated toward
// zero and wrap modulo 256.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "platform/d3d8/d3d_math_types.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {

// Components of the float-valued track types.
template <class T>
struct track_components;
template <>
struct track_components<float> {
    static constexpr int N = 1;
    static float* Get(float& v) { return &v; }
};
template <>
struct track_components<D3DXVECTOR3> {
    static constexpr int N = 3;
    static float* Get(D3DXVECTOR3& v) { return &v.x; }
};
template <>
struct track_components<D3DCOLORVALUE> {
    static constexpr int N = 4;
    static float* Get(D3DCOLORVALUE& v) { return &v.r; }
};
template <>
struct track_components<D3DXVECTOR4> {
    static constexpr int N = 4;
    static float* Get(D3DXVECTOR4& v) { return &v.x; }
};

namespace detail {

// Fills slots p..p+n from a towards b.
template <class T>
void FillStretch(std::vector<std::optional<T>>& slots, std::size_t p, std::size_t n)
{
    T v = *slots[p];
    T b = *slots[p + n];
    T step{};
    float* s = track_components<T>::Get(step);
    float* va = track_components<T>::Get(v);
    float* vb = track_components<T>::Get(b);
    const float inverse = 1.0f / static_cast<float>(n);
    for (int c = 0; c < track_components<T>::N; ++c)
        s[c] = (vb[c] - va[c]) * inverse;
    for (std::size_t k = 0; k <= n; ++k) {
        slots[p + k] = v;
        for (int c = 0; c < track_components<T>::N; ++c)
            va[c] += s[c];
    }
}

inline void FillStretch(std::vector<std::optional<std::uint8_t>>& slots, std::size_t p, std::size_t n)
{
    const int a = *slots[p];
    const int b = *slots[p + n];
    const auto step =
        static_cast<std::int8_t>(static_cast<int>(static_cast<float>(b - a) / static_cast<float>(n)));
    auto v = static_cast<std::uint8_t>(a);
    for (std::size_t k = 0; k <= n; ++k) {
        slots[p + k] = v;
        v = static_cast<std::uint8_t>(v + step);
    }
}

} // namespace detail

template <class T>
class frame_track {
public:
    using value_type = T;

    explicit frame_track(const std::string& name = std::string(), std::size_t frameCount = 0)
    {
        Reset(name, frameCount);
    }

    // Back to a fresh track of that name and length.
    void Reset(const std::string& name, std::size_t frameCount)
    {
        name_ = name;
        keyCount_ = 0;
        dropped_ = 0;
        slots_.assign(frameCount, std::nullopt);
    }

    // A key at or beyond the frame count has no slot (key frames in the data are free 16-bit
    // values): it is dropped and reported once by Fill.
    void SetKey(std::size_t frame, const T& value)
    {
        if (frame >= slots_.size()) {
            ++dropped_;
            return;
        }
        ++keyCount_;
        slots_[frame] = value;
    }

    // Interpolates between the set slots; slots outside the first and last key stay empty.
    void Fill()
    {
        if (dropped_ != 0) {
            WriteLog(name_ + ": " + std::to_string(dropped_) + " key(s) at or beyond frame count " +
                     std::to_string(slots_.size()) + " dropped");
            dropped_ = 0;
        }
        std::size_t p = 0;
        while (p < slots_.size() && !slots_[p])
            ++p;
        if (p == slots_.size() || keyCount_ < 2)
            return;
        for (std::size_t q = p + 1; q < slots_.size(); ++q) {
            if (!slots_[q])
                continue;
            detail::FillStretch(slots_, p, q - p);
            p = q;
        }
    }

    bool IsSet(std::size_t frame) const { return frame < slots_.size() && slots_[frame].has_value(); }

    // Throws the null-reference error for an empty slot; callers test IsSet first.
    const T& Get(std::size_t frame) const
    {
        if (frame >= slots_.size())
            throw Common::CIndexOutOfBoundsException("out of Index");
        if (!slots_[frame])
            throw Common::CNullPointerException("null");
        return *slots_[frame];
    }

    const std::string& GetName() const { return name_; }
    std::int32_t GetKeyCount() const { return keyCount_; }
    std::size_t GetFrameCount() const { return slots_.size(); }

private:
    std::string name_;
    std::int32_t keyCount_ = 0;
    std::uint32_t dropped_ = 0;
    std::vector<std::optional<T>> slots_;
};

} // namespace bren
