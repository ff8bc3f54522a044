/*
 * Maps a layer name to one of two object lists, steps both lists in turn and draws the one the
 * caller passes.
 */
#include "game/ui/sprite_monitor.h"

namespace thv {

CSpriteMonitor::Layer& CSpriteMonitor::GetLayer(const std::string& name)
{
    return name.empty() || name[0] == 'd' ? default_ : top_;
}

void CSpriteMonitor::Step()
{
    for (Layer* layer : {&default_, &top_})
        for (auto& object : *layer)
            object->Step();
}

void CSpriteMonitor::DrawLayer(Layer& layer)
{
    for (auto& object : layer)
        object->Draw();
}

} // namespace thv
