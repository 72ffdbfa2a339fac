/*
 * Builds a renderer for a window by turning its SDL window into a WebGPU surface source and
 * passing it to the source-taking create_renderer.
 */
#include <orvl_gpu/render/window_surface.hpp>

#include "orvl/platform/webgpu/sdl_surface.hpp"

namespace orvl {

wgpu::SurfaceSource window_surface_source(const window::Window& window) {
  return wgpu::sdl_window_surface(window.sdl_window());
}

Renderer create_renderer(const window::Window& window, uint32_t width, uint32_t height, const IconAtlas& atlas) {
  return create_renderer(window_surface_source(window), width, height, atlas);
}

}  // namespace orvl
