#pragma once
// The whole scene of one frame as plain data. The toolkit clears it at the start of a frame and fills it
// through the push functions; the renderer reads it once. The GPU records are kept in their vertex-buffer
// layout so the renderer copies each array into a buffer with one memory copy.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvl_gpu/draw/instances.hpp"
#include "orvl_gpu/draw/layout_key.hpp"
#include "orvl_gpu/geometry.hpp"

namespace orvl {

// An uploaded image drawn into a quad.
struct ImageDraw {
  IconIn quad;         // the quad, its texture coordinates, tint, corner radius (params.x) and clip
  uint32_t image = 0;  // ImageHandle::index; an index the renderer does not know is skipped
};

// A laid-out text placed in the window.
struct TextDraw {
  LayoutKey key;  // the key layout_text returned; this copy is owned by the draw list
  Rgba color;     // used for every glyph whose span does not colour it
  Rect clip;      // no glyph pixel is drawn outside it
  Point origin;   // top-left corner of the laid-out block
};

// One layer's entries; the renderer draws the arrays in this order whatever the order of the pushes.
struct DrawLayer {
  std::vector<RectIn> blurs;      // blur windows
  std::vector<RectIn> rects;      // rounded rectangles, shadows, gradients
  std::vector<PathIn> paths;      // stroke segments and arcs
  std::vector<ImageDraw> images;  // images
  std::vector<IconIn> icons;      // icons
  std::vector<TextDraw> texts;    // texts, turned into glyph quads by the renderer
};

// Four layers, each drawn wholly over the ones before it: 0 the page, 1 popups (a card's menu), 2 modal
// dialogs with their scrim, 3 tooltips and toasts. A layer draws its kinds in a fixed order whatever the
// push order, so anything that must cover the page whole (a menu over its card's picture and texts, a
// dialog over an open menu) needs a layer of its own.
inline constexpr std::size_t kLayerCount = 4;
inline constexpr float kClipFar = 1e9f;

struct DrawList {
  std::array<DrawLayer, kLayerCount> layers;  // 0 page, 1 popups, 2 modals, 3 tooltips and toasts
  uint64_t layer = 0;                         // where pushes append; always below kLayerCount
  Point clip_min{-kClipFar, -kClipFar};       // upper-left corner of the current clip
  Point clip_max{kClipFar, kClipFar};         // lower-right corner of the current clip
  float opacity = 1.0f;                       // alpha factor applied by the pushes
};

// A polyline path under construction for stroke_path.
struct LinePath {
  std::vector<std::vector<Point>> subpaths;  // each sub-path's points in order
  std::optional<Point> start;                // first point of the current sub-path
};

DrawList new_draw_list();
// Empties every array (keeping capacity) and resets layer, clip and opacity.
void clear_draw_list(DrawList& list);

// A push whose shape holds a NaN or an infinity (position, size, corner radius, border, softness, gradient
// angle, texture coordinates, rotation, text origin, arc or stroke) draws nothing; a NaN clip edge takes
// the current clip's instead.
void push_rect(DrawList& list, const RectIn& rect);
// Does nothing on layer 0: the page itself has no backdrop to blur.
void push_blur_window(DrawList& list, RectIn rect);
void push_icon(DrawList& list, IconIn icon);
void push_image(DrawList& list, uint32_t image, IconIn quad);
void push_text(DrawList& list, TextDraw text);
// Angles in radians, 0 toward +x, positive toward +y (clockwise on screen); the sweep is clamped to
// [-2 pi, 2 pi].
void push_arc(DrawList& list, Point center, float radius, float start, float sweep, float width, Rgba color);

LinePath path_move_to(LinePath path, Point p);
// Without a sub-path the path starts at the origin.
LinePath path_line_to(LinePath path, Point p);
LinePath path_close(LinePath path);
// One round-capped segment per pair of consecutive points; a lone point is a dot. A segment with a
// non-finite end is left out, the rest of the path is drawn.
void stroke_path(DrawList& list, const LinePath& path, float width, Rgba color);

// Single-precision 2 pi, the largest sweep an arc record carries.
inline constexpr float kArcMaxSweep = 6.2831855f;

}  // namespace orvl
