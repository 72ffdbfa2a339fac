#pragma once
// Small uncompressed bitmaps built in memory, for pictures that must decode (or be refused for their size).

#include <cstdint>
#include <vector>

namespace orvl::launcher::testing {

// A bottom-up BMP of width x height in 24-bit colour (bits 24, every pixel `grey`) or 1-bit (bits 1, a
// black and white palette, every pixel black).
inline std::vector<uint8_t> bmp_bytes(int32_t width, int32_t height, uint16_t bits = 24, uint8_t grey = 0x80) {
  const uint32_t palette = bits == 1 ? 2 * 4 : 0;
  const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const uint32_t offset = 54 + palette;
  const uint32_t file_size = offset + stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> f;
  f.reserve(file_size);
  auto u16 = [&](uint32_t v) {
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  f.push_back('B');
  f.push_back('M');
  u32(file_size);
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(bits);
  u32(0);  // no compression
  u32(0);
  u32(2835);
  u32(2835);
  u32(bits == 1 ? 2 : 0);
  u32(0);
  if (bits == 1) {
    u32(0x00000000);
    u32(0x00ffffff);
  }
  f.resize(file_size, bits == 1 ? 0 : grey);
  return f;
}

}  // namespace orvl::launcher::testing
