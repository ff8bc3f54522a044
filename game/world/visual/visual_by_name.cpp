/*
 * Turns one text into a visual ready to place: a leading "!" or the file suffix picks the builder,
 * then the modification's transform and the default scale are applied whichever branch ran. The
 * "!" test comes first, so a text such as "!x.viml" is taken as a hero key and not as a file.
 */
#include "game/world/visual/visual_by_name.h"

#include "framework/core/text.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/world/visual/char_visual.h"
#include "game/world/visual/hmml.h"
#include "game/world/visual/model_visual.h"
#include "game/world/visual/viml.h"

namespace thv {

VisualRef LoadVisualByName(const std::string& name, const VmodRef& vmod)
{
    VisualRef visual;
    if (!name.empty() && name[0] == '!') {
        const std::string key = name.substr(1);
        // The lowest 32-bit value stays in place when the key is neither "focushero" nor a number,
        // so "!abc" still reaches BuildHeroVisual, with this id.
        std::int32_t heroId = static_cast<std::int32_t>(0x80000000u);
        CPlayer& player = GetPlayer();
        if (key == "focushero")
            heroId = player.GetFocusHeroId();
        else if (std::int32_t value = 0; bren::ParseInt(key.c_str(), value))
            heroId = value;
        player.BuildHeroVisual(visual, heroId, vmod);
        // A hero whose record describes no model still gives a visual to place.
        if (visual.empty())
            visual = VisualRef(new CModelVisual());
    } else if (bren::HasSuffixNoCase(name, ".viml")) {
        CViml definition(vmod);
        definition.Load(name, 0, 0);
        visual = CreateCharacterVisual(definition, nullptr);
    } else if (bren::HasSuffixNoCase(name, ".hmml")) {
        const CHmml description(name);
        visual = description.CreateVisual(vmod);
    } else {
        visual = VisualRef(new CModelVisual());
    }
    if (vmod)
        vmod->ApplyTransform(*visual->GetNode());
    visual->ApplyDefaultScale();
    return visual;
}

VmodRef GetSharedModification()
{
    static VmodRef shared;
    // The reference is set before the load, so the file is tried once and later calls return the
    // same object.
    if (!shared) {
        shared = VmodRef(new CVmod());
        shared->Load("c2e_bt.vmod");
    }
    return shared;
}

} // namespace thv
