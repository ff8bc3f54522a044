#pragma once
// The OpenGL backend of the device interface: an SDL OpenGL compatibility context, fixed
// function state, every render target (the back buffer too) a framebuffer object whose row 0
// is the Direct3D row 0, presented flipped.
#include "platform/d3d8/d3d8_base.h"

namespace platform::d3d {

// The Direct3D object of the OpenGL backend; null when SDL video cannot start.
IDirect3D8* CreateGlDirect3D(UINT sdkVersion);

} // namespace platform::d3d
