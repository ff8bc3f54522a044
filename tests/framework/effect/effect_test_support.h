#pragma once
// Track rows in memory and the error part of framework exceptions, for the effect tests.
#include <cstring>
#include <string>

#include "framework/core/exception.h"
#include "framework/effect/effect_keys.h"
#include "tests/framework/scene/mta_test_support.h"

namespace effecttest {

using mtatest::Bytes;

// The error part of a framework exception's text.
inline std::string ErrorOf(const bren::Common::CException& e)
{
    const std::string text = e.what();
    const std::size_t at = text.find("\nerror:");
    return at == std::string::npos ? text : text.substr(at + 7);
}

inline void PutFloat(Bytes& b, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    mtatest::Put32(b, u);
}

// A row of three-float keys in the given order, with the vector descriptor.
inline Bytes Vec3Row(const std::string& name, const std::vector<std::pair<std::uint16_t, D3DXVECTOR3>>& keys)
{
    Bytes b;
    mtatest::PutString(b, name);
    b.insert(b.end(), {0, 3, 5, 5, 5});
    mtatest::Put16(b, std::uint32_t(keys.size()));
    for (const auto& [frame, v] : keys) {
        mtatest::Put16(b, frame);
        PutFloat(b, v.x);
        PutFloat(b, v.y);
        PutFloat(b, v.z);
    }
    return b;
}

} // namespace effecttest
