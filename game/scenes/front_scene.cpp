/*
 * Centres a column of widgets on the screen.
 */
#include "game/scenes/front_scene.h"

namespace thv {

void StackWidgets(const std::vector<CGuiWidget*>& widgets, std::int32_t bottomLineHeight)
{
    if (widgets.empty())
        return;
    std::int32_t total = -4;
    for (const CGuiWidget* w : widgets)
        total += w->GetHeight() + 4;
    const std::int32_t band = 468 - 64 - bottomLineHeight;
    // Two widgets 20 high without a bottom line: total 44, band 404, tops at 252 and 276.
    std::int32_t y = 72 + (band - total) / 2;
    for (CGuiWidget* w : widgets) {
        w->SetPosition((640 - w->GetWidth()) / 2, y);
        y += w->GetHeight() + 4;
    }
}

} // namespace thv
