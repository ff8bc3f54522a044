#pragma once
// Shared by the files that implement d3d8_base.h only.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_base.h"

// The transcript and scripted failures cost nothing unless a test asked for them.
#define ENTER(...) (script_->Active() ? Enter(__VA_ARGS__) : D3D_OK)

namespace platform::d3d {

inline std::string Dec(unsigned long long v) { return std::to_string(v); }

inline bool IsCompressed(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

inline D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

inline bool HasFormat(const std::vector<D3DFORMAT>& v, D3DFORMAT f)
{
    return std::find(v.begin(), v.end(), f) != v.end();
}

// A surface's CPU copy of its pixels is made, zero-filled, by the first call that reads or
// writes them there (a lock, a read-back, a CPU copy): most render targets and every depth
// buffer never need one.
void EnsureCpuCopy(Surface& s);
size_t SurfaceByteCount(const Surface& s);

} // namespace platform::d3d
