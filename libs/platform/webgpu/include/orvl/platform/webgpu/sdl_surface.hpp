#pragma once
// A surface that presents into an SDL2 window through the window's own framebuffer surface.

#include "orvl/platform/webgpu/webgpu.hpp"

struct SDL_Window;

namespace orvl::wgpu {

// Frames are converted to the window surface's pixel format and shown with SDL_UpdateWindowSurface.
// The window must outlive the surface. Offers BGRA8 (the byte order of SDL's usual XRGB8888 surface)
// and its sRGB variant.
SurfaceSource sdl_window_surface(SDL_Window* window);

}  // namespace orvl::wgpu
