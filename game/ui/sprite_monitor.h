#pragma once
// Stand-in: the container of script-controlled screen images that scripts reach as g_sprite.
// The screen objects and the sprite library come with the script screen images (issue 66); until
// then both layers stay empty, and stepping and drawing them does nothing.
#include <string>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

// Stand-in: an image, text or fader on the screen (issue 66).
class CScreenObject {
public:
    virtual ~CScreenObject() = default;
    virtual void Step() {}
    virtual void Draw() {}
};

// Stand-in: two ordered layers, "default" under "top" (issue 66).
class CSpriteMonitor {
public:
    using Layer = std::vector<bren::ref_object<CScreenObject>>;

    // An empty name or one starting with 'd' is the default layer; any other the top layer.
    Layer& GetLayer(const std::string& name);
    // One frame of every object, default layer first.
    void Step();
    // Draws the layer's objects in list order.
    void DrawLayer(Layer& layer);

private:
    Layer default_;
    Layer top_;
};

} // namespace thv
