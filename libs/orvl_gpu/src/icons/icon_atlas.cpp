/*
 * Loads the icon sheet that is embedded in the binary as PNG bytes, checks that it has the baked
 * width and height, and works out one UV rectangle per icon cell. load_icon_atlas passes the
 * embedded bytes to load_icon_atlas_from, which ends the process when decoding fails or the size
 * differs. icon_uv then reads the stored rectangles.
 */
#include <orvl_gpu/icons/icon_atlas.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/png.hpp>

extern "C" const unsigned char orvl_icons_png[];
extern "C" const std::size_t orvl_icons_png_size;

namespace orvl {

namespace {

// The command that rebuilds the atlas; named in the message of an out-of-date build.
constexpr const char* kBakeCommand = "tools/icons/bake_icons";

// Flushes stderr so the message is written before exit(1); being noreturn, its callers need no
// error path of their own.
[[noreturn]] void stop(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace

// Cells run left to right and then down: column is cell % kIconColumns, row is cell /
// kIconColumns. The result is the cell's corners as fractions of the atlas size.
UvRect icon_cell_uv(uint32_t cell) {
  const uint32_t c = cell % kIconColumns;
  const uint32_t r = cell / kIconColumns;
  const auto w = static_cast<float>(kIconAtlasWidth);
  const auto h = static_cast<float>(kIconAtlasHeight);
  return {static_cast<float>(kIconCell * c) / w, static_cast<float>(kIconCell * r) / h,
          static_cast<float>(kIconCell * c + kIconCell) / w, static_cast<float>(kIconCell * r + kIconCell) / h};
}

IconAtlas load_icon_atlas_from(std::span<const uint8_t> png) {
  auto decoded = image::decode_png(png);
  if (!decoded) stop("assets/icons.png decodes: " + image::to_string(decoded.error()));
  // The mismatch message reads like an assertion failure, giving the decoded size as left and the
  // expected size as right.
  if (decoded->width != kIconAtlasWidth || decoded->height != kIconAtlasHeight) {
    stop("assertion `left == right` failed: assets/icons.png is out of date: run " + std::string(kBakeCommand) +
         "\n  left: (" + std::to_string(decoded->width) + ", " + std::to_string(decoded->height) + ")\n right: (" +
         std::to_string(kIconAtlasWidth) + ", " + std::to_string(kIconAtlasHeight) + ")");
  }
  IconAtlas atlas;
  atlas.pixels = std::move(decoded->pixels);
  for (uint32_t i = 0; i < kIconCount; ++i) atlas.uvs[i] = icon_cell_uv(i);
  return atlas;
}

IconAtlas load_icon_atlas() { return load_icon_atlas_from({orvl_icons_png, orvl_icons_png_size}); }

// An index at or past kIconCount is not read from uvs; it gets the computed rectangle of the cell
// just after the last icon.
UvRect icon_uv(const IconAtlas& atlas, IconIndex index) {
  if (index < kIconCount) return atlas.uvs[index];
  return icon_cell_uv(static_cast<uint32_t>(kIconCount));
}

}  // namespace orvl
