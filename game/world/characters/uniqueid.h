#pragma once
// The id holders of actors: a holder keeps one id of a generator and gives it back when it is
// destroyed. Actors know three id kinds (0, 1 and 2), each with a generator of its own over
// 1..4294967295; characters and skill cursors all draw from kind 2.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/core/uniqueid.h"

namespace thv {

class uniqueid {
public:
    // Holds id of generator; explicitId says the creator chose it (it was reserved, not drawn).
    uniqueid(bren::uniqueid_generator& generator, bool explicitId, std::uint32_t id);
    uniqueid(const uniqueid&) = delete;
    uniqueid& operator=(const uniqueid&) = delete;
    // Releases the id to its generator, whether drawn or explicit.
    virtual ~uniqueid();

    virtual std::uint32_t GetId() const { return id_; }
    // Releases the id, draws a new one and answers it; the argument is not used and the
    // explicit flag stays as it was.
    virtual std::uint32_t Renew(std::uint32_t unused);

    bool IsExplicit() const { return explicit_; }
    bren::uniqueid_generator& GetGenerator() const { return generator_; }

private:
    bren::uniqueid_generator& generator_;
    bool explicit_;
    std::uint32_t id_;
};

inline constexpr std::uint8_t kActorIdKinds = 3;
// The kind characters and skill cursors use.
inline constexpr std::uint8_t kCharacterIdKind = 2;

// The generator of an id kind; kinds past 2 throw Common::CException "Invalid Type".
bren::uniqueid_generator& GetActorIdGenerator(std::uint8_t kind);

// A new holder of the kind. Id 0 draws from the generator; any other id is reserved and kept
// even when the generator refuses it (out of range, or held by another actor): map data and
// scripts address actors by these ids, so the id is not replaced. A refusal is logged
// ("uniqueid: explicit id N of kind K is refused (in use or out of range); kept").
// An unknown kind throws Common::CException "Invalid Type" and allocates nothing.
bren::ref_object<uniqueid> CreateUniqueId(std::uint8_t kind, std::uint32_t id);

} // namespace thv
