/*
 * Builds the PNG inputs shared by the inflate and PNG benchmarks. bench_pngs reads the shared PPM
 * with read_ppm, makes a large grained copy with upscale_with_grain and a synthetic RGBA screen
 * with flat_interface, encodes each with encode_png, and adds the committed icon atlas byte for
 * byte. png_zlib_stream then pulls the compressed data out of any of these files for the inflate
 * benchmark. Fixed random seeds make every run produce the same files.
 */
#pragma once
// Test pictures shared by the inflate and PNG benchmarks: a photograph (the shared PPM, and the same
// scaled up to several megapixels with fine noise as a camera adds), a flat-colour interface
// mock-up, and the committed icon atlas. Each is encoded with libpng's defaults.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "orvl/testing/fixtures.hpp"

namespace orvl::bench {

// channels is 3 or 4; pixels holds packed rows of width*height*channels bytes.
struct RawImage {
  uint32_t width = 0, height = 0;
  unsigned channels = 3;
  std::vector<uint8_t> pixels;
};

// Binary PPM (P6, maxval 255) with no comments: the shared test photograph.
inline RawImage read_ppm(const std::filesystem::path& path) {
  const auto f = orvl::testing::read_bytes(path);
  RawImage img;
  // Starts at 2 to skip the two-byte magic, which is not checked.
  size_t pos = 2;
  auto number = [&] {
    while (pos < f.size() && (f[pos] == ' ' || f[pos] == '\n' || f[pos] == '\r' || f[pos] == '\t')) ++pos;
    uint32_t v = 0;
    while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') v = v * 10 + static_cast<uint32_t>(f[pos++] - '0');
    return v;
  };
  img.width = number();
  img.height = number();
  // The third number, maxval, is parsed and discarded.
  number();
  // Skips the single whitespace byte that ends the header.
  ++pos;
  img.pixels.assign(f.begin() + static_cast<std::ptrdiff_t>(pos), f.end());
  // Trims trailing bytes or zero-pads a short file to exactly width*height*3.
  img.pixels.resize(size_t{img.width} * img.height * 3);
  return img;
}

inline RawImage upscale_with_grain(const RawImage& src, uint32_t w, uint32_t h) {
  RawImage out{w, h, 3, std::vector<uint8_t>(size_t{w} * h * 3)};
  // A fixed seed gives the same grain on every run, so the encoded PNG is the same each time.
  std::mt19937 rng(1);
  std::normal_distribution<float> grain(0.f, 3.f);
  const int sw = static_cast<int>(src.width), sh = static_cast<int>(src.height);
  const float sx = static_cast<float>(sw) / static_cast<float>(w), sy = static_cast<float>(sh) / static_cast<float>(h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Maps output pixel centres onto source pixel centres; e.g. 227 columns to 2560: x 0 gives
      // fx about -0.456, floored to -1 and clamped to column 0 with tx 0.
      const float fx = (static_cast<float>(x) + 0.5f) * sx - 0.5f, fy = (static_cast<float>(y) + 0.5f) * sy - 0.5f;
      const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, sw - 1);
      const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, sh - 1);
      const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
      const float tx = std::clamp(fx - static_cast<float>(x0), 0.f, 1.f);
      const float ty = std::clamp(fy - static_cast<float>(y0), 0.f, 1.f);
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return static_cast<float>(src.pixels[(size_t(yy) * src.width + size_t(xx)) * 3 + size_t(c)]); };
        const float v = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
        // Grain of standard deviation 3 is added per channel after blending, then clamped to
        // 0-255.
        out.pixels[(size_t(y) * w + x) * 3 + size_t(c)] = static_cast<uint8_t>(std::clamp(v + grain(rng), 0.f, 255.f));
      }
    }
  return out;
}

// Cards, bars and text-like strokes in a handful of colours over a dark background, with alpha.
inline RawImage flat_interface(uint32_t w, uint32_t h) {
  // Four channels, so encode_png writes RGBA.
  RawImage img{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4)};
  std::mt19937 rng(2);
  auto r = [&] { return static_cast<uint32_t>(rng()); };
  // Each colour is packed red in the top byte down to alpha in the low byte, matching the shifts
  // in fill; the zero entry draws fully transparent rectangles.
  const uint32_t colours[] = {0x1B1D23FF, 0x2A2E37FF, 0x3D7EFFFF, 0xE8EAEDFF, 0x00000000, 0x55C58AFF};
  // Clips to the image, so rectangles starting near the right or bottom edge are cut short.
  auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t c) {
    for (uint32_t y = y0; y < std::min(y1, h); ++y)
      for (uint32_t x = x0; x < std::min(x1, w); ++x)
        for (uint32_t k = 0; k < 4; ++k) img.pixels[(size_t(y) * w + x) * 4 + k] = static_cast<uint8_t>(c >> (24 - 8 * k));
  };
  fill(0, 0, w, h, colours[0]);
  for (int i = 0; i < 60; ++i) {
    const uint32_t x = r() % w, y = r() % h;
    // 60 rectangles 40-339 wide and 20-219 tall, in colours 1 to 5.
    fill(x, y, x + 40 + r() % 300, y + 20 + r() % 200, colours[1 + r() % 5]);
  }
  for (int i = 0; i < 3000; ++i) {  // glyph-like strokes
    const uint32_t x = r() % w, y = r() % h;
    // 3000 strokes 1-3 wide and 2-10 tall, all in colour 3.
    fill(x, y, x + 1 + r() % 3, y + 2 + r() % 9, colours[3]);
  }
  return img;
}

inline std::vector<uint8_t> encode_png(const RawImage& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = img.width;
  image.height = img.height;
  image.format = img.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer the call only stores the required byte count in size; row stride 0 means
  // tightly packed rows.
  png_image_write_to_memory(&image, nullptr, &size, 0, img.pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  // Any write failure yields an empty vector.
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

struct NamedPng {
  std::string name;
  std::vector<uint8_t> file;
};

inline std::vector<NamedPng> bench_pngs() {
  std::vector<NamedPng> out;
  const RawImage photo = read_ppm(orvl::testing::testdata_dir() / "jpeg" / "testorig.ppm");
  out.push_back({"photo_227x149", encode_png(photo)});
  out.push_back({"photo_2560x1680", encode_png(upscale_with_grain(photo, 2560, 1680))});
  out.push_back({"flat_1280x800", encode_png(flat_interface(1280, 800))});
  // The atlas is used as committed, not re-encoded.
  out.push_back({"icon_atlas", orvl::testing::read_bytes(orvl::testing::source_dir() / "assets" / "icons.png")});
  return out;
}

// The zlib stream of a PNG: its IDAT chunks joined.
inline std::vector<uint8_t> png_zlib_stream(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> z;
  // Starts past the 8-byte PNG signature; each chunk is a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC, so the next chunk starts at pos + 12 + len; e.g. IHDR's 13 bytes
  // move pos from 8 to 33.
  for (size_t pos = 8; pos + 8 <= file.size();) {
    const uint32_t len = uint32_t{file[pos]} << 24 | uint32_t{file[pos + 1]} << 16 | uint32_t{file[pos + 2]} << 8 | file[pos + 3];
    if (std::string(file.begin() + pos + 4, file.begin() + pos + 8) == "IDAT")
      z.insert(z.end(), file.begin() + pos + 8, file.begin() + pos + 8 + len);
    pos += 12 + len;
  }
  return z;
}

}  // namespace orvl::bench
