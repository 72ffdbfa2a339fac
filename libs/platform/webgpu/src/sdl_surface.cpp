#include "orvl/platform/webgpu/sdl_surface.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace orvl::wgpu {

SurfaceSource sdl_window_surface(SDL_Window* window) {
  PresenterSurfaceDescriptor d;
  d.formats = {TextureFormat::BGRA8Unorm, TextureFormat::BGRA8UnormSrgb, TextureFormat::RGBA8Unorm};
  d.present = [window](std::span<const uint8_t> pixels, uint32_t width, uint32_t height, TextureFormat format) {
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (!screen) {
      std::fprintf(stderr, "wgpu: no window surface to present into: %s\n", SDL_GetError());
      return;
    }
    // SDL names packed formats by their 32-bit value: on a little-endian machine ARGB8888 is B, G, R, A
    // in memory and ABGR8888 is R, G, B, A.
    const Uint32 src = remove_srgb_suffix(format) == TextureFormat::RGBA8Unorm ? SDL_PIXELFORMAT_ABGR8888
                                                                               : SDL_PIXELFORMAT_ARGB8888;
    // A frame made before a resize reached the surface shows as much of it as fits.
    const int w = std::min<int>(static_cast<int>(width), screen->w);
    const int h = std::min<int>(static_cast<int>(height), screen->h);
    if (w <= 0 || h <= 0 || pixels.size() < std::size_t(width) * height * 4) return;
    const bool lock = SDL_MUSTLOCK(screen);
    if (lock && SDL_LockSurface(screen) != 0) return;
    SDL_ConvertPixels(w, h, src, pixels.data(), static_cast<int>(width * 4), screen->format->format, screen->pixels,
                      screen->pitch);
    if (lock) SDL_UnlockSurface(screen);
    SDL_UpdateWindowSurface(window);
  };
  return d;
}

}  // namespace orvl::wgpu
