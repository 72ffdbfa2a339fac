// Texel reads for native entry points: the sampler rules of WebGPU on level 0.

#include <cmath>

#include "orvl/platform/webgpu/native.hpp"
#include "srgb.hpp"

namespace orvl::wgpu {

// Reads one texel with no bounds check, so x and y must already lie inside the texture; the
// address modes below ensure that. Each 8-bit level is scaled by 1/255, so 255 gives 1.0 and 128
// about 0.502. R8 fills only red, with alpha 1. The BGRA layouts swap bytes 0 and 2 so the result
// is always in RGBA order.
Vec4f load_texel(const TextureData& t, uint32_t x, uint32_t y) {
  constexpr float k = 1.0f / 255.0f;
  switch (t.layout) {
    case TexelLayout::R8: {
      const uint8_t* p = t.pixels + std::size_t(y) * t.row_bytes + x;
      return {p[0] * k, 0.0f, 0.0f, 1.0f};
    }
    case TexelLayout::Rgba8: {
      const uint8_t* p = t.pixels + std::size_t(y) * t.row_bytes + std::size_t(x) * 4;
      return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
    }
    case TexelLayout::Bgra8: {
      const uint8_t* p = t.pixels + std::size_t(y) * t.row_bytes + std::size_t(x) * 4;
      return {p[2] * k, p[1] * k, p[0] * k, p[3] * k};
    }
    case TexelLayout::Rgba8Srgb: {
      const uint8_t* p = t.pixels + std::size_t(y) * t.row_bytes + std::size_t(x) * 4;
      // The sRGB layouts decode the colour channels to linear, while alpha is scaled linearly like
      // the unorm layouts.
      return {srgb_to_linear(p[0]), srgb_to_linear(p[1]), srgb_to_linear(p[2]), p[3] * k};
    }
    case TexelLayout::Bgra8Srgb: {
      const uint8_t* p = t.pixels + std::size_t(y) * t.row_bytes + std::size_t(x) * 4;
      return {srgb_to_linear(p[2]), srgb_to_linear(p[1]), srgb_to_linear(p[0]), p[3] * k};
    }
  }
  // Reached only for a layout value outside the listed ones, giving a zero vector.
  return {};
}

namespace {

// Integer texel coordinate i (possibly outside) mapped into [0, n) by the address mode.
inline int32_t address(int32_t i, int32_t n, NativeAddress mode) {
  // C++ `%` truncates toward zero, so a negative remainder is shifted up by n. With n = 4, Repeat
  // maps -1 to 3. MirrorRepeat uses a period of 2n: i = 5 gives r = 5, reflected to 8 - 1 - 5 = 2;
  // i = -1 gives r = 7, reflected to 0.
  switch (mode) {
    case NativeAddress::ClampToEdge: return i < 0 ? 0 : (i >= n ? n - 1 : i);
    case NativeAddress::Repeat: {
      const int32_t r = i % n;
      return r < 0 ? r + n : r;
    }
    case NativeAddress::MirrorRepeat: {
      const int32_t period = 2 * n;
      int32_t r = i % period;
      if (r < 0) r += period;
      return r < n ? r : period - 1 - r;
    }
  }
  // Reached only for a mode value outside the listed ones.
  return 0;
}

// Texel coordinates far outside the texture are pulled in before the float-to-int conversion, so NaN and
// huge values stay defined (NaN reads texel 0 as clamping would).
inline float tame(float v) { return v > -1e7f ? (v < 1e7f ? v : 1e7f) : -1e7f; }

}  // namespace

// u and v are normalised, with 1.0 at the far edge, and are scaled to texel units. Only linear_mag
// chooses between nearest and bilinear here. An empty or pixel-less texture samples as transparent
// black.
Vec4f sample_texture_general(const TextureData& t, const SamplerData& s, float u, float v) {
  if (!t.pixels || t.width == 0 || t.height == 0) return {0, 0, 0, 0};
  const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
  // tame runs before floor and the int cast, so NaN and huge coordinates never reach an undefined
  // float-to-int conversion.
  const float fu = tame(u * static_cast<float>(w)), fv = tame(v * static_cast<float>(h));
  if (!s.linear_mag) {
    const int32_t x = address(static_cast<int32_t>(std::floor(fu)), w, s.address_u);
    const int32_t y = address(static_cast<int32_t>(std::floor(fv)), h, s.address_v);
    return load_texel(t, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }
  // Half a texel is subtracted so that texel centres sit on whole numbers. Example: fu = 2.25
  // gives gx = 1.75, bx = 1 and ax = 0.75, so texel 1 is weighted 0.25 and texel 2 is weighted
  // 0.75.
  const float gx = fu - 0.5f, gy = fv - 0.5f;
  const float bx = std::floor(gx), by = std::floor(gy);
  const float ax = gx - bx, ay = gy - by;
  const int32_t x0 = static_cast<int32_t>(bx), y0 = static_cast<int32_t>(by);
  const uint32_t xa = static_cast<uint32_t>(address(x0, w, s.address_u));
  const uint32_t xb = static_cast<uint32_t>(address(x0 + 1, w, s.address_u));
  const uint32_t ya = static_cast<uint32_t>(address(y0, h, s.address_v));
  const uint32_t yb = static_cast<uint32_t>(address(y0 + 1, h, s.address_v));
  const Vec4f p00 = load_texel(t, xa, ya), p10 = load_texel(t, xb, ya);
  const Vec4f p01 = load_texel(t, xa, yb), p11 = load_texel(t, xb, yb);
  // The four weights are products of the fractions, so they always sum to 1.
  const float w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
  return {p00.x * w00 + p10.x * w10 + p01.x * w01 + p11.x * w11, p00.y * w00 + p10.y * w10 + p01.y * w01 + p11.y * w11,
          p00.z * w00 + p10.z * w10 + p01.z * w01 + p11.z * w11, p00.w * w00 + p10.w * w10 + p01.w * w01 + p11.w * w11};
}

}  // namespace orvl::wgpu
