#pragma once

namespace thv {

// Hands the graphics device the start-up and shut-down steps that the layers above it own
// (state blocks, sprites, fonts, textures, render presets). Call once before the device starts.
void InstallGraphicsSteps();

} // namespace thv
