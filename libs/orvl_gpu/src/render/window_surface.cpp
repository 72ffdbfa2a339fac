#include <orvl_gpu/render/window_surface.hpp>

#include <SDL2/SDL.h>

#include <algorithm>

namespace orvl {

namespace {

// The SDL pixel format whose bytes in memory match the GPU format (little-endian packed formats).
Uint32 sdl_format(wgpu::TextureFormat f) {
  switch (f) {
    case wgpu::TextureFormat::BGRA8Unorm:
    case wgpu::TextureFormat::BGRA8UnormSrgb:
      return SDL_PIXELFORMAT_ARGB8888;
    case wgpu::TextureFormat::RGBA8Unorm:
    case wgpu::TextureFormat::RGBA8UnormSrgb:
      return SDL_PIXELFORMAT_ABGR8888;
    default:
      return SDL_PIXELFORMAT_UNKNOWN;
  }
}

}  // namespace

wgpu::SurfaceSource window_surface_source(const window::Window& window) {
  wgpu::PresenterSurfaceDescriptor desc;
  desc.formats = {wgpu::TextureFormat::BGRA8Unorm, wgpu::TextureFormat::BGRA8UnormSrgb};
  desc.present = [window](std::span<const uint8_t> pixels, uint32_t width, uint32_t height, wgpu::TextureFormat format) {
    const Uint32 from = sdl_format(format);
    if (from == SDL_PIXELFORMAT_UNKNOWN || pixels.size() < std::size_t{width} * height * 4) return;
    SDL_Surface* target = SDL_GetWindowSurface(window.sdl_window());
    if (target == nullptr) return;
    // After a resize the frame and the window can differ for a frame; copy what both cover.
    const int w = std::min(static_cast<int>(width), target->w);
    const int h = std::min(static_cast<int>(height), target->h);
    if (w <= 0 || h <= 0) return;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    SDL_ConvertPixels(w, h, from, pixels.data(), static_cast<int>(width * 4), target->format->format, target->pixels,
                      target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(window.sdl_window());
  };
  return desc;
}

Renderer create_renderer(const window::Window& window, uint32_t width, uint32_t height, const IconAtlas& atlas) {
  return create_renderer(window_surface_source(window), width, height, atlas);
}

}  // namespace orvl
