/*
 * Fills the graphics device's table of extension steps with framework functions, so the device can
 * run them without knowing the layers that own them. Apart from the texture cache's own installer,
 * this only stores functions; they run when the device calls them.
 */
#include "game/app/graphics_steps.h"

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_preset.h"
#include "framework/gfx/render_target.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/scene/draw_queue.h"
#include "framework/scene/material_lighting.h"

namespace thv {

void InstallGraphicsSteps()
{
    // A reference to the device's shared table, so the assignments take effect there.
    auto& ext = bren::CD3D8::Extensions();
    ext.makeStateBlocks = bren::MakeFrameworkStateBlocks;
    ext.makeLightingObjects = bren::MakeLightingObjects;
    ext.restoreInitialState = bren::RestoreInitialState;
    ext.clearRenderToSurfaceCache = bren::ClearRenderToSurfaceCache;
    ext.initSpriteSystem = bren::InitSpriteSystem;
    ext.clearFonts = bren::ClearFonts;
    ext.buildRenderPresets = bren::BuildRenderPresets;
    ext.clearRenderPresets = bren::ClearRenderPresets;
    // Alpha tables and texture collection.
    bren::InstallTextureCacheSteps();
}

} // namespace thv
