#pragma once
// The three instance records the GPU pipelines read as per-instance vertex attributes, and the frame
// uniform. Each record is a run of four-float vectors with no padding: vector k is shader location k
// at byte offset 16 * k, so arrays of them are copied into vertex buffers byte for byte.

#include <cstddef>
#include <cstdint>

#include "orvl_gpu/geometry.hpp"

namespace orvl {

// Four 32-bit floats of no particular meaning; the record's field comment says what each one holds.
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Fill codes of RectIn::grad.x; the shader compares them against thresholds halfway between.
inline constexpr float kFillFlat = 0.0f;
inline constexpr float kFillLinear = 1.0f;
inline constexpr float kFillRadial = 2.0f;
inline constexpr float kFillWave = 3.0f;

// A rounded rectangle, a shadow or a blur window.
struct RectIn {
  Rect rect;      // location 0: x, y, width, height of the shape
  Rgba fill;      // location 1: fill colour, gradient start colour; for a blur window only a (backdrop share)
  Rgba border;    // location 2: border colour
  Vec4 params;    // location 3: x corner radius, y border width (0 = none), z softness (0 = sharp edge), w 0
  Bounds bounds;  // location 4: clip rectangle x0, y0, x1, y1
  Rgba fill2;     // location 5: gradient end colour
  Vec4 grad;      // location 6: x fill code, y linear angle (radians) or wave time, z wave intensity, w 0
};

// A stroke segment or an arc.
struct PathIn {
  Vec4 a;         // location 0: segment x0, y0, x1, y1; arc centre x, y, radius, 0
  Vec4 b;         // location 1: x width, y kind (0 segment, 1 arc), z arc start, w signed arc sweep (radians)
  Rgba color;     // location 2: stroke colour
  Bounds bounds;  // location 3: clip rectangle
};

// An icon, glyph or image quad.
struct IconIn {
  Rect rect;      // location 0: x, y, width, height of the quad
  UvRect uv;      // location 1: texture coordinates of the top-left and bottom-right corners
  Rgba tint;      // location 2: colour multiplied with the texture
  Vec4 params;    // location 3: x icon rotation (radians, about the centre) or image corner radius; y, z, w 0
  Bounds bounds;  // location 4: clip rectangle
};

// The frame uniform at group 0, binding 0.
struct Globals {
  Vec4 screen;  // surface width, surface height, 0, 0 in pixels
};

inline constexpr std::size_t kRectInSize = 112;
inline constexpr std::size_t kPathInSize = 64;
inline constexpr std::size_t kIconInSize = 80;
inline constexpr std::size_t kGlobalsSize = 16;

static_assert(sizeof(Vec4) == 16 && sizeof(Rgba) == 16 && sizeof(Rect) == 16 && sizeof(Bounds) == 16 &&
              sizeof(UvRect) == 16);
static_assert(sizeof(RectIn) == kRectInSize);
static_assert(offsetof(RectIn, rect) == 0 && offsetof(RectIn, fill) == 16 && offsetof(RectIn, border) == 32 &&
              offsetof(RectIn, params) == 48 && offsetof(RectIn, bounds) == 64 && offsetof(RectIn, fill2) == 80 &&
              offsetof(RectIn, grad) == 96);
static_assert(sizeof(PathIn) == kPathInSize);
static_assert(offsetof(PathIn, a) == 0 && offsetof(PathIn, b) == 16 && offsetof(PathIn, color) == 32 &&
              offsetof(PathIn, bounds) == 48);
static_assert(sizeof(IconIn) == kIconInSize);
static_assert(offsetof(IconIn, rect) == 0 && offsetof(IconIn, uv) == 16 && offsetof(IconIn, tint) == 32 &&
              offsetof(IconIn, params) == 48 && offsetof(IconIn, bounds) == 64);
static_assert(sizeof(Globals) == kGlobalsSize);

// The bounds a caller passes when it wants nothing but the current clip.
inline constexpr Bounds kNoClip{-1e9f, -1e9f, 1e9f, 1e9f};

}  // namespace orvl
