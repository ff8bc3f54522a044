#include "game/world/characters/uniqueid.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"

namespace thv {

uniqueid::uniqueid(bren::uniqueid_generator& generator, bool explicitId, std::uint32_t id)
    : generator_(generator), explicit_(explicitId), id_(id)
{
}

uniqueid::~uniqueid() { generator_.Release(id_); }

std::uint32_t uniqueid::Renew(std::uint32_t)
{
    generator_.Release(id_);
    id_ = generator_.Get();
    return id_;
}

bren::uniqueid_generator& GetActorIdGenerator(std::uint8_t kind)
{
    // Process-wide because an id must stay unique among all live actors, whatever session made
    // them, and only names an actor while it lives (no save or frame keeps it). Made on first use
    // so that actors built by other files' static initialisers find them, and never destroyed: an
    // actor held by any static (a cache, a benchmark's world) gives its id back during exit,
    // possibly after a static generator would already be gone.
    static bren::uniqueid_generator* const generators = new bren::uniqueid_generator[kActorIdKinds];
    if (kind >= kActorIdKinds)
        throw bren::Common::CException("Invalid Type");
    return generators[kind];
}

bren::ref_object<uniqueid> CreateUniqueId(std::uint8_t kind, std::uint32_t id)
{
    bren::uniqueid_generator& generator = GetActorIdGenerator(kind);
    if (id == 0) {
        const std::uint32_t drawn = generator.Get();
        return bren::ref_object<uniqueid>(new uniqueid(generator, false, drawn));
    }
    bren::ref_object<uniqueid> holder(new uniqueid(generator, true, id));
    if (!generator.Reserve(id))
        bren::WriteLog(bren::FormatString("uniqueid: explicit id %u of kind %u is refused (in use or out of range); kept",
                                          id, unsigned(kind)));
    return holder;
}

} // namespace thv
