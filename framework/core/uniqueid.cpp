/*
 * Hands out numbers by moving next_ one step per draw and entering the result in inUse_, both
 * under lock_. Release does not move next_ back, so a freed id is drawn again only when the
 * counter reaches it.
 */
#include "framework/core/uniqueid.h"

#include <utility>

#include "framework/core/exception.h"

namespace bren {

uniqueid_generator::uniqueid_generator(std::uint32_t lower, std::uint32_t upper, std::string name)
    : lower_(lower), upper_(upper), next_(lower), name_(std::move(name))
{
}

std::uint32_t uniqueid_generator::Get()
{
    CLockGuard guard(&lock_);
    const std::uint32_t candidate = next_;
    // The sum is taken wide so that the top of a full 32-bit range wraps to the lower bound.
    next_ = std::uint64_t(candidate) + 1 > upper_ ? lower_ : candidate + 1;
    if (inUse_.count(candidate) != 0)
        throw Common::CException(name_ + " uniqueid_generator::get Recursive");
    inUse_.insert(candidate);
    return candidate;
}

std::uint32_t uniqueid_generator::GetUnused()
{
    CLockGuard guard(&lock_);
    // Both bounds count, and 64 bits are needed: 0 to 0xFFFFFFFF spans 4294967296, which 32 bits
    // would turn into 0.
    const std::uint64_t span = std::uint64_t(upper_) - lower_ + 1;
    for (std::uint64_t tried = 0; tried < span; ++tried) {
        const std::uint32_t candidate = next_;
        next_ = std::uint64_t(candidate) + 1 > upper_ ? lower_ : candidate + 1;
        // With range 1 to 3, ids 1 and 2 in use and next_ at 1, the third try returns 3.
        if (inUse_.insert(candidate).second)
            return candidate;
    }
    throw Common::CException(name_ + " uniqueid_generator::get Recursive");
}

bool uniqueid_generator::Reserve(std::uint32_t id)
{
    CLockGuard guard(&lock_);
    if (id < lower_ || id > upper_)
        return false;
    // next_ stays put, so Get throws if it reaches this id before its release.
    return inUse_.insert(id).second;
}

void uniqueid_generator::Release(std::uint32_t id)
{
    CLockGuard guard(&lock_);
    inUse_.erase(id);
}

bool uniqueid_generator::IsInUse(std::uint32_t id)
{
    CLockGuard guard(&lock_);
    return inUse_.count(id) != 0;
}

std::size_t uniqueid_generator::CountInUse()
{
    CLockGuard guard(&lock_);
    return inUse_.size();
}

} // namespace bren
