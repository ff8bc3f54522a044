#include "game/world/map/scene_id.h"

namespace thv {

bren::uniqueid_generator& GetSceneIdGenerator()
{
    // Built on first use and kept to the end of the process: scenes of static objects may die late.
    static bren::uniqueid_generator* generator = new bren::uniqueid_generator(1, 0xFFFFFFFFu, std::string());
    return *generator;
}

bren::ref_object<uniqueid> CreateSceneId(std::uint32_t id)
{
    bren::uniqueid_generator& generator = GetSceneIdGenerator();
    if (id != 0) {
        generator.Reserve(id);
        return bren::ref_object<uniqueid>(new uniqueid(generator, true, id));
    }
    const std::uint32_t drawn = generator.Get();
    return bren::ref_object<uniqueid>(new uniqueid(generator, false, drawn));
}

} // namespace thv
