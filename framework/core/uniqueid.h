#pragma once
// Id generators for objects that scripts and scenes find by number: a range of unsigned 32-bit
// ids, the set of ids in use and a counter that walks the range and wraps round. Each
// generator has its own recursive lock, so ids may be drawn and released from any thread.
//
// Get does not search: after a full turn of the range, meeting an id that is still in use is an
// error (" uniqueid_generator::get Recursive"), not a reason to skip ahead. Callers that hold ids
// for the whole run rely on that answer; GetUnused is the searching form.
#include <cstdint>
#include <set>
#include <string>

#include "framework/core/lock.h"

namespace bren {

class uniqueid_generator {
public:
    explicit uniqueid_generator(std::uint32_t lower = 1, std::uint32_t upper = 0xFFFFFFFFu,
                                std::string name = std::string());
    uniqueid_generator(const uniqueid_generator&) = delete;
    uniqueid_generator& operator=(const uniqueid_generator&) = delete;

    // The next id of the range, entered as in use. Throws Common::CException with the name
    // followed by " uniqueid_generator::get Recursive" when that id is still in use; the
    // counter has moved past it all the same.
    std::uint32_t Get();
    // As Get, but passes over ids still in use; throws the same error only when every id of the
    // range is in use. For holders that keep ids for a long time (screen objects shown all game).
    std::uint32_t GetUnused();
    // Enters a given id; false when it lies outside the range or is in use already.
    bool Reserve(std::uint32_t id);
    // Takes the id out of the set; an id not in it is no error.
    void Release(std::uint32_t id);

    bool IsInUse(std::uint32_t id);
    std::size_t CountInUse();
    std::uint32_t GetLower() const { return lower_; }
    std::uint32_t GetUpper() const { return upper_; }
    const std::string& GetName() const { return name_; }
    // The generator's lock, for a caller that must make several calls as one step.
    CCriticalSection& GetLock() { return lock_; }

private:
    const std::uint32_t lower_;
    const std::uint32_t upper_;
    std::uint32_t next_;
    std::set<std::uint32_t> inUse_;
    const std::string name_;
    CCriticalSection lock_;
};

} // namespace bren
