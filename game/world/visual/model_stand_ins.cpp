/*
 * Supplies two replaceable functions, one telling which hero is in focus and one building a hero's
 * visual. Each accessor returns a reference to a function-local static, so an assignment through
 * it holds for later callers until the next assignment.
 */
#include "game/world/visual/model_stand_ins.h"

#include "framework/core/exception.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/world/visual/model_visual.h"

namespace thv {

std::function<std::int32_t()>& FocusHeroSource()
{
    static std::function<std::int32_t()> source = [] {
        const bren::ref_object<CHero> hero = GetPlayer().GetActiveHeroRef();
        return hero ? hero->GetId() : CPlayer::kActiveHero;
    };
    return source;
}

std::function<VisualRef(std::int32_t, const VmodRef&)>& HeroVisualMaker()
{
    static std::function<VisualRef(std::int32_t, const VmodRef&)> maker = [](std::int32_t heroId,
                                                                           const VmodRef& vmod) {
        if (!GetPlayer().FindHero(heroId))
            throw bren::Common::CNullPointerException("null", "na", 0);
        CHeroRecord* record = GetHeroTable().Find(heroId);
        // A held hero without a table record gets a plain visual instead of an empty reference.
        if (record == nullptr)
            return VisualRef(new CModelVisual());
        VmodRef modification = vmod;
        VisualRef visual;
        record->BuildVisual(visual, nullptr, modification);
        return visual;
    };
    return maker;
}

} // namespace thv
