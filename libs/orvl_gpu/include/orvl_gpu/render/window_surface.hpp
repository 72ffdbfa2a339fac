#pragma once
// The bridge from the GPU layer's presenting surface to a window of the window layer: each presented
// frame is copied into the SDL window's surface.

#include <cstdint>

#include <orvl/platform/webgpu/webgpu.hpp>
#include <orvl/platform/window/window.hpp>
#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/render/renderer.hpp>

namespace orvl {

// A surface source that shows frames in `window`.
wgpu::SurfaceSource window_surface_source(const window::Window& window);

// create_renderer for a window of the window layer.
Renderer create_renderer(const window::Window& window, uint32_t width, uint32_t height, const IconAtlas& atlas);

}  // namespace orvl
