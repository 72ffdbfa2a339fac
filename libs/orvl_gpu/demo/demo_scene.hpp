#pragma once
// A static scene with every primitive the renderer draws, for the demo program and the picture tests:
// gradients, the wave field, shadows, borders, strokes, arcs, all 46 icons, an uploaded picture, texts in
// every family, a frosted (blurred) panel on layer 1 and a tooltip on layer 2.

#include <cstdint>

#include <orvl_gpu/draw/draw_list.hpp>
#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/text/text_engine.hpp>

namespace orvl::demo {

// The scene is laid out for this size and scaled to the window.
inline constexpr float kSceneWidth = 960;
inline constexpr float kSceneHeight = 640;

// A picture drawn with the CPU rasteriser, uploaded by the caller and drawn as the scene's image.
image::Rgba8Image demo_picture(uint32_t side);

// Fills `list` (cleared first) for a window of width x height physical pixels. `picture` is the handle
// index of demo_picture; `time` animates the wave field.
void build_demo_scene(DrawList& list, TextEngine& text, const IconAtlas& atlas, uint32_t picture, float width,
                      float height, float time);

}  // namespace orvl::demo
