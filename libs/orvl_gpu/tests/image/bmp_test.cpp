// The BMP decoder against stb_image on files ImageMagick writes, and on hand-made bitmaps for row order,
// padding, alpha, palettes and every refusal.

#include <orvl_gpu/image/bmp.hpp>
#include <orvl_gpu/image/decode.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image.h>

namespace {

using orvl::image::decode_bmp;
using orvl::image::DecodeError;
using Bytes = std::vector<uint8_t>;

// Turns an error into the text the refusal table compares against: "Truncated", or "Format(" +
// message + ")".
std::string describe(const DecodeError& e) {
  return e.kind == DecodeError::Kind::Truncated ? "Truncated" : "Format(" + std::string(e.message) + ")";
}

// Each .bmp in the fixtures folder must decode to the same size and RGBA bytes as stb_image. At
// least six files are required, so an empty or moved folder cannot pass by checking nothing.
TEST(Bmp, FilesWrittenByImageMagickMatchStbImage) {
  const auto dir = std::filesystem::path(ORVL_SOURCE_DIR) / "libs/orvl_gpu/tests/image/fixtures";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".bmp") continue;
    ++seen;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file(std::istreambuf_iterator<char>(in), {});
    const std::string name = entry.path().filename().string();
    auto ours = decode_bmp(file);
    ASSERT_TRUE(ours) << name << ": " << describe(ours.error());
    int w = 0, h = 0, n = 0;
    // Asking stb for 4 components makes it return RGBA whatever the file's channel count n,
    // matching decode_bmp's layout.
    stbi_uc* peer = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    ASSERT_NE(peer, nullptr) << name;
    EXPECT_EQ(ours->width, static_cast<uint32_t>(w)) << name;
    EXPECT_EQ(ours->height, static_cast<uint32_t>(h)) << name;
    EXPECT_EQ(ours->pixels, Bytes(peer, peer + size_t(w) * size_t(h) * 4)) << name;
    stbi_image_free(peer);
  }
  EXPECT_GE(seen, 6) << "BMP fixtures missing in " << dir;
}

// A bitmap with the 40-byte header; `palette` entries are B, G, R, 0.
struct HandBmp {
  // The defaults describe a valid uncompressed 2x2, 24-bit bitmap, which each test then changes.
  int32_t width = 2, height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<std::array<uint8_t, 3>> palette;  // R, G, B
  Bytes pixel_data;                             // the stored rows, padding included
};

// Writes the 14-byte file header and the 40-byte info header at fixed little-endian offsets. These
// are the pixel offset at 10, header size at 14, width at 18, height at 22, planes at 26, bit
// depth at 28, compression at 30 and colours used at 46. The palette follows, then the pixel rows.
// The file size at offset 2 is filled in last, once everything is appended. With two palette
// entries the pixel offset is 54 + 8 = 62.
Bytes build(const HandBmp& b) {
  Bytes f(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  const uint32_t offset = static_cast<uint32_t>(54 + 4 * b.palette.size());
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(b.width));
  put32(22, static_cast<uint32_t>(b.height));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(b.bits);
  f[29] = static_cast<uint8_t>(b.bits >> 8);
  put32(30, b.compression);
  put32(46, b.colours_used);
  for (auto [r, g, bl] : b.palette) f.insert(f.end(), {bl, g, r, 0});
  f.insert(f.end(), b.pixel_data.begin(), b.pixel_data.end());
  put32(2, static_cast<uint32_t>(f.size()));
  return f;
}

TEST(Bmp, BottomUpRowsArePaddedToFourBytes) {
  HandBmp b;
  // Stored bottom row first; each 2-pixel row is 6 bytes of B, G, R and 2 bytes of padding.
  b.pixel_data = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
  auto image = decode_bmp(build(b));
  ASSERT_TRUE(image) << describe(image.error());
  // The stored second row comes out first. Its bytes 7, 8, 9 become R 9, G 8, B 7 with alpha 255,
  // and the 0xEE padding never appears.
  EXPECT_EQ(image->pixels, (Bytes{9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(Bmp, NegativeHeightIsTopDown) {
  HandBmp b;
  b.height = -2;
  b.pixel_data = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  auto image = decode_bmp(build(b));
  ASSERT_TRUE(image) << describe(image.error());
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->pixels, (Bytes{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
}

// An alpha byte of zero on every pixel means the bitmap is opaque, so alphas become 255. Once one
// alpha is nonzero (9 here), every stored alpha is kept, zeros included.
TEST(Bmp, ThirtyTwoBitAlphaIsKeptUnlessItIsAllZero) {
  HandBmp b;
  b.bits = 32;
  b.height = 1;
  b.pixel_data = {1, 2, 3, 0, 4, 5, 6, 0};
  auto opaque = decode_bmp(build(b));
  ASSERT_TRUE(opaque) << describe(opaque.error());
  EXPECT_EQ(opaque->pixels, (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  b.pixel_data[7] = 9;
  auto kept = decode_bmp(build(b));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixels, (Bytes{3, 2, 1, 0, 6, 5, 4, 9}));
  b.compression = 3;  // bit fields are allowed with 32 bits; the masks are not read
  EXPECT_TRUE(decode_bmp(build(b)));
}

TEST(Bmp, PalettedDepthsUnpackFromTheHighBits) {
  struct Case {
    uint16_t bits;
    int32_t width;
    Bytes row;  // one stored row, padded
    std::vector<int> indices;
  };
  // Pixels are read from the top bits down. For 1 bit, 0b10110010 gives 1,0,1,1,0,0,1,0 and the
  // next byte's top two bits give 0,1. For 4 bits, 0x21 0x30 gives 2, 1, 3 (high nibble first).
  // Each row is padded to four bytes.
  const Case cases[] = {
      {1, 10, {0b10110010, 0b01000000, 0, 0}, {1, 0, 1, 1, 0, 0, 1, 0, 0, 1}},
      {4, 3, {0x21, 0x30, 0, 0}, {2, 1, 3}},
      {8, 5, {3, 0, 1, 2, 3, 0, 0, 0}, {3, 0, 1, 2, 3}},
  };
  const std::vector<std::array<uint8_t, 3>> palette = {{10, 11, 12}, {20, 21, 22}, {30, 31, 32}, {40, 41, 42}};
  for (const Case& c : cases) {
    HandBmp b;
    b.bits = c.bits;
    b.width = c.width;
    b.height = 1;
    // Two palette entries for 1 bit and four otherwise, enough for every index used in the cases.
    b.colours_used = c.bits == 1 ? 2 : 4;
    b.palette.assign(palette.begin(), palette.begin() + b.colours_used);
    b.pixel_data = c.row;
    auto image = decode_bmp(build(b));
    ASSERT_TRUE(image) << c.bits << ": " << describe(image.error());
    for (size_t x = 0; x < c.indices.size(); ++x) {
      const auto& entry = palette[static_cast<size_t>(c.indices[x])];
      EXPECT_EQ(Bytes(image->pixels.begin() + 4 * x, image->pixels.begin() + 4 * x + 4),
                (Bytes{entry[0], entry[1], entry[2], 255}))
          << c.bits << " bits, pixel " << x;
    }
  }
}

TEST(Bmp, EachRefusalHasItsText) {
  // Starts from the valid default bitmap with 16 zero pixel bytes and applies one change, so each
  // case fails for one reason only.
  auto bmp = [](auto&& change) {
    HandBmp b;
    b.pixel_data = Bytes(16, 0);
    change(b);
    return build(b);
  };
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  // INT32_MIN cannot be negated in 32 bits and is refused as too large. A 16384 by 16384 claim
  // passes the size limit but has no rows behind it, so it is Truncated. colours_used 0xFFFFFFFF
  // asks for a palette far past the file's end. The 34-byte header stops before the info header is
  // complete.
  const Case cases[] = {
      {"empty", {}, "Format(not a BMP)"},
      {"not_bm", {'B', 'A', 0, 0}, "Format(not a BMP)"},
      {"short_header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "Truncated"},
      {"rle8", bmp([](HandBmp& b) { b.bits = 8; b.compression = 1; }), "Format(compressed BMP)"},
      {"bitfields_at_24", bmp([](HandBmp& b) { b.compression = 3; }), "Format(compressed BMP)"},
      {"zero_height", bmp([](HandBmp& b) { b.height = 0; }), "Format(bad BMP size)"},
      {"zero_width", bmp([](HandBmp& b) { b.width = 0; }), "Format(bad BMP size)"},
      {"negative_width", bmp([](HandBmp& b) { b.width = -4; }), "Format(bad BMP size)"},
      {"too_large", bmp([](HandBmp& b) { b.width = 16385; b.height = -16384; }), "Format(image too large)"},
      {"most_negative_height", bmp([](HandBmp& b) { b.height = INT32_MIN; }), "Format(image too large)"},
      {"sixteen_bits", bmp([](HandBmp& b) { b.bits = 16; }), "Format(unsupported BMP bit depth)"},
      {"palette_index_past_colours_used",
       bmp([](HandBmp& b) {
         // Byte 0x03 holds index 0 in its high nibble and index 3 in its low one. Index 3 is past
         // the two colours in use.
         b.bits = 4;
         b.colours_used = 2;
         b.palette = {{1, 2, 3}, {4, 5, 6}};
         b.pixel_data = {0x03, 0, 0, 0, 0, 0, 0, 0};
       }),
       "Format(palette index out of range)"},
      {"rows_missing", bmp([](HandBmp& b) { b.pixel_data.resize(12); }), "Truncated"},
      {"huge_claim_tiny_file", bmp([](HandBmp& b) { b.width = 16384; b.height = 16384; }), "Truncated"},
      {"palette_missing", bmp([](HandBmp& b) { b.bits = 8; b.colours_used = 0xFFFFFFFF; }), "Truncated"},
      {"paletted_header_cut", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0},
       "Truncated"},
  };
  for (const Case& c : cases) {
    auto result = decode_bmp(c.file);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(describe(result.error()), c.expected) << c.name;
  }
}

// A 2-pixel, 16-bit row needs 4 bytes and none are present. The missing data is reported first, so
// the size check comes before the bit-depth check.
TEST(Bmp, UnsupportedDepthIsReportedOnlyAfterTheFirstRowFits) {
  HandBmp b;
  b.bits = 16;
  b.pixel_data = {};  // the first row's 4 bytes are missing
  auto result = decode_bmp(build(b));
  ASSERT_FALSE(result);
  EXPECT_EQ(describe(result.error()), "Truncated");
}

}  // namespace
