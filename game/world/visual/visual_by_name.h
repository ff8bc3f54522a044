#pragma once
// Visuals named by one text: "!" and a hero key, a visual definition (".viml"), a model
// description (".hmml"), or anything else for a plain visual.
#include <string>

#include "game/world/visual/visual.h"
#include "game/world/visual/vmod.h"

namespace thv {

// The modification is optional; its transform is applied to the result's node (a ".hmml"
// visual then carries it twice, as its builder applies it as well). Loader errors pass through;
// a hero the player does not hold throws CNullPointerException ("null").
VisualRef LoadVisualByName(const std::string& name, const VmodRef& vmod = VmodRef());
// The one modification "c2e_bt.vmod", loaded on the first call and kept for the run.
VmodRef GetSharedModification();

} // namespace thv
