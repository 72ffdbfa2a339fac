// The GIF decoder against giflib and stb_image on files giflib and ImageMagick write, and on hand-made
// streams for the LZW corner cases and every refusal.

#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/gif.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <stb/stb_image.h>
#include "orvl/testing/fixtures.hpp"

namespace {

using orvl::image::decode_gif;
using orvl::image::DecodeError;
using orvl::image::Rgba8Image;
using Bytes = std::vector<uint8_t>;

// Prints an error in the same form as the expected strings of the refusal table, e.g. "Format(bad
// GIF block)", so each case can state its outcome as one string; every kind other than Truncated
// prints as Format.
std::string describe(const DecodeError& e) {
  return e.kind == DecodeError::Kind::Truncated ? "Truncated" : "Format(" + std::string(e.message) + ")";
}

// ---- files written by giflib ----------------------------------------------------------------------------

struct GifSpec {
  // The logical screen; the image rectangle below may be smaller, offset, or reach past it, as in
  // the image_past_screen case, where giflib_decode drops whatever falls outside.
  int screen_w = 23, screen_h = 17;
  int left = 0, top = 0, w = 23, h = 17;
  // Also the modulus for every pixel index in write_with_giflib, so no index ever lies past the
  // palette.
  int colors = 16;  // palette size, a power of two
  bool local_table = false;
  bool interlace = false;
  // -1 writes no graphic control extension; a value of 0 or more writes one naming that palette
  // index.
  int transparent = -1;
};

// giflib's output callback: appends each chunk to the Bytes given as UserData to EGifOpen and
// always reports all n bytes written.
int write_to_vector(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Writes a one-image GIF into memory. The palette goes into the screen descriptor or, with
// local_table, into the image descriptor, never both. Only EGifOpen's result is checked.
Bytes write_with_giflib(const GifSpec& s) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to_vector, &error);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_NE(gif, nullptr);
  std::vector<GifColorType> colors(static_cast<size_t>(s.colors));
  // Channels are i*37, 255-i*11 and i*73, cut to a byte; e.g. i = 7 gives (3, 178, 255), since 259
  // and 511 wrap.
  for (int i = 0; i < s.colors; ++i)
    colors[static_cast<size_t>(i)] = {static_cast<GifByteType>(i * 37), static_cast<GifByteType>(255 - i * 11),
                                      static_cast<GifByteType>(i * 73)};
  ColorMapObject* map = GifMakeMapObject(s.colors, colors.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, s.screen_w, s.screen_h, 8, 0, s.local_table ? nullptr : map);
  if (s.transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = s.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  }
  EGifPutImageDesc(gif, s.left, s.top, s.w, s.h, s.interlace, s.local_table ? map : nullptr);
  // giflib writes the rows in the order it is given them; for an interlaced image that is the pass order.
  std::vector<std::vector<GifPixelType>> rows(static_cast<size_t>(s.h), std::vector<GifPixelType>(static_cast<size_t>(s.w)));
  // The index changes from pixel to pixel and row to row, so a misplaced row or column shows up;
  // e.g. x = 2, y = 3 gives (14 + 9 + 1) % 16 = 8.
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<GifPixelType>((x * 7 + y * 3 + (x * y) % 5) % s.colors);
  std::vector<int> order;
  if (s.interlace) {
    // The four interlace passes: with 17 rows the order is 0, 8, 16, then 4, 12, then 2, 6, 10,
    // 14, then the odd rows.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = starts[p]; y < s.h; y += steps[p]) order.push_back(y);
  } else {
    for (int y = 0; y < s.h; ++y) order.push_back(y);
  }
  for (int y : order) EGifPutLine(gif, rows[static_cast<size_t>(y)].data(), s.w);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Read cursor over an in-memory file for giflib's input callback; pos never passes data->size().
struct Reader {
  const Bytes* data;
  size_t pos = 0;
};

// Copies at most n bytes from the cursor and advances it; near the end it returns fewer than
// asked, and 0 once the file is used up.
int read_from_vector(GifFileType* gif, GifByteType* buf, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), r->data->size() - r->pos);
  std::memcpy(buf, r->data->data() + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

// giflib's reading of the first image onto the screen, with the same transparency rule.
Rgba8Image giflib_decode(const Bytes& file) {
  // The reader lives on this stack frame and giflib keeps its address until DGifCloseFile, so it
  // must stay in scope until then.
  Reader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_from_vector, &error);
  Rgba8Image image;
  // On any failure, records a test failure and returns a 0 x 0 image, so the later comparison
  // fails on the width instead of reading pixels.
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    ADD_FAILURE() << "giflib could not read the file";
    if (gif) DGifCloseFile(gif, &error);
    return image;
  }
  image.width = static_cast<uint32_t>(gif->SWidth);
  image.height = static_cast<uint32_t>(gif->SHeight);
  // The screen starts all zero, i.e. transparent black wherever the image does not cover it.
  image.pixels.assign(size_t{image.width} * image.height * 4, 0);
  const SavedImage& first = gif->SavedImages[0];
  // A local colour table takes precedence over the global one.
  const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  // Reads the transparent index from image 0's control block, if it has one.
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  const int w = first.ImageDesc.Width, h = first.ImageDesc.Height;
  // DGifSlurp de-interlaces, so rows are in picture order here.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = first.ImageDesc.Left + x, sy = first.ImageDesc.Top + y;
      if (sx >= gif->SWidth || sy >= gif->SHeight) continue;
      const int index = first.RasterBits[y * w + x];
      uint8_t* o = &image.pixels[(static_cast<size_t>(sy) * image.width + static_cast<size_t>(sx)) * 4];
      // An index past the palette leaves the colour at zero (black) while the alpha is still set
      // below, which is the rule IndexPastThePaletteIsBlack expects of decode_gif.
      if (map && index < map->ColorCount) {
        o[0] = map->Colors[index].Red;
        o[1] = map->Colors[index].Green;
        o[2] = map->Colors[index].Blue;
      }
      o[3] = index == gcb.TransparentColor ? 0 : 255;
    }
  }
  DGifCloseFile(gif, &error);
  return image;
}

// Pixels that are fully transparent in both compare by alpha alone: their colour carries no meaning.
void expect_same_picture(const Rgba8Image& ours, const Rgba8Image& peer, const std::string& what) {
  ASSERT_EQ(ours.width, peer.width) << what;
  ASSERT_EQ(ours.height, peer.height) << what;
  for (size_t i = 0; i < ours.pixels.size(); i += 4) {
    // Pixels transparent in both pictures skip the colour check; every other pixel must match in
    // all four channels.
    if (ours.pixels[i + 3] == 0 && peer.pixels[i + 3] == 0) continue;
    ASSERT_TRUE(std::equal(&ours.pixels[i], &ours.pixels[i + 4], &peer.pixels[i]))
        << what << ": pixel " << i / 4 << " (" << int(ours.pixels[i]) << "," << int(ours.pixels[i + 1]) << ","
        << int(ours.pixels[i + 2]) << "," << int(ours.pixels[i + 3]) << ") vs (" << int(peer.pixels[i]) << ","
        << int(peer.pixels[i + 1]) << "," << int(peer.pixels[i + 2]) << "," << int(peer.pixels[i + 3]) << ")";
  }
}

// Each case writes a file with giflib and compares decode_gif's picture with giflib's own reading;
// each lambda changes a few fields of the default spec.
TEST(Gif, FilesWrittenByGiflibMatchGiflib) {
  struct Case {
    const char* name;
    GifSpec spec;
  };
  // With 5 rows, interlaced_5_rows leaves pass 2 with only row 4, pass 3 with row 2 and pass 4
  // with rows 1 and 3.
  const Case cases[] = {
      {"plain", {}},
      {"two_colours", [] { GifSpec s; s.colors = 2; return s; }()},
      {"256_colours_large", [] { GifSpec s; s.colors = 256; s.screen_w = s.w = 301; s.screen_h = s.h = 203; return s; }()},
      {"interlaced", [] { GifSpec s; s.interlace = true; return s; }()},
      {"interlaced_5_rows", [] { GifSpec s; s.interlace = true; s.screen_h = s.h = 5; return s; }()},
      {"local_table", [] { GifSpec s; s.local_table = true; return s; }()},
      {"transparent", [] { GifSpec s; s.transparent = 3; return s; }()},
      {"offset_smaller_image", [] { GifSpec s; s.left = 5; s.top = 4; s.w = 9; s.h = 7; return s; }()},
      {"image_past_screen", [] { GifSpec s; s.left = 20; s.top = 15; s.w = 9; s.h = 7; return s; }()},
  };
  for (const Case& c : cases) {
    const Bytes file = write_with_giflib(c.spec);
    auto ours = decode_gif(file);
    ASSERT_TRUE(ours) << c.name << ": " << describe(ours.error());
    expect_same_picture(*ours, giflib_decode(file), c.name);
  }
}

// ---- files written by ImageMagick (committed fixtures; tools/fixtures/make-image-fixtures regenerates) ----

std::filesystem::path fixtures() { return std::filesystem::path(ORVL_SOURCE_DIR) / "libs/orvl_gpu/tests/image/fixtures"; }

// Checks every .gif fixture against two independent decoders; the seen counter makes an empty or
// missing-fixture folder fail instead of passing with nothing checked.
TEST(Gif, FilesWrittenByImageMagickMatchGiflibAndStb) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures())) {
    if (entry.path().extension() != ".gif") continue;
    ++seen;
    const Bytes file = orvl::testing::read_bytes(entry.path());
    const std::string name = entry.path().filename().string();
    auto ours = decode_gif(file);
    ASSERT_TRUE(ours) << name << ": " << describe(ours.error());
    expect_same_picture(*ours, giflib_decode(file), name + " vs giflib");
    int w = 0, h = 0, n = 0;
    // Requests 4 channels, so the buffer is RGBA whatever the file holds; n receives the file's
    // own channel count and is not used.
    stbi_uc* stb = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    ASSERT_NE(stb, nullptr) << name;
    Rgba8Image peer{static_cast<uint32_t>(w), static_cast<uint32_t>(h), Bytes(stb, stb + size_t(w) * size_t(h) * 4)};
    stbi_image_free(stb);
    expect_same_picture(*ours, peer, name + " vs stb_image");
  }
  EXPECT_GT(seen, 0) << "no GIF fixtures in " << fixtures();
}

// ---- hand-made streams ----------------------------------------------------------------------------------

// Packs codes of the given widths least significant bit first, as GIF stores them.
Bytes pack_codes(const std::vector<std::pair<uint32_t, int>>& codes) {
  // acc holds the pending bits and bits counts them; whole bytes leave from the low end. E.g.
  // codes 4, 1, 5 at width 3 give acc = 4 + 8 + 320 = 332, so bytes 0x4C then 0x01, with the
  // unused top bits zero.
  Bytes out;
  uint64_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc |= uint64_t{code} << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

// A single-image GIF89a described field by field; build() writes it with a global table only and
// no local table.
struct HandGif {
  uint16_t screen_w = 2, screen_h = 2;
  uint16_t left = 0, top = 0, w = 2, h = 2;
  int global_colors = 4;
  bool interlace = false;
  int transparent = -1;       // graphic control extension with this index
  // Writes a graphic control extension whose transparency flag is clear, so its index byte must be
  // ignored.
  bool gce_without_transparency = false;
  uint8_t min_code_size = 2;
  Bytes lzw;
};

Bytes build(const HandGif& g) {
  Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](uint16_t v) {
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(g.screen_w);
  put16(g.screen_h);
  int n = 0;
  while ((2 << n) < g.global_colors) ++n;
  // 0x80 is the global-table flag and the low three bits the table size; the two zeros are the
  // background index and aspect ratio.
  f.push_back(static_cast<uint8_t>(0x80 | n));
  f.push_back(0);
  f.push_back(0);
  // Entry i is (10i+1, 20i+2, 30i+3), which colour() reproduces for the expectations.
  for (int i = 0; i < (2 << n); ++i) f.insert(f.end(), {static_cast<uint8_t>(10 * i + 1), static_cast<uint8_t>(20 * i + 2), static_cast<uint8_t>(30 * i + 3)});
  // Block size 4, packed flags 1 (transparency on), a zero delay, the index, then the block
  // terminator.
  if (g.transparent >= 0) f.insert(f.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(g.transparent), 0});
  if (g.gce_without_transparency) f.insert(f.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
  f.push_back(0x2C);
  put16(g.left);
  put16(g.top);
  put16(g.w);
  put16(g.h);
  f.push_back(g.interlace ? 0x40 : 0);
  f.push_back(g.min_code_size);
  // Splits the code bytes into sub-blocks of at most 255 bytes, each preceded by its length; an
  // empty lzw writes only the terminator.
  for (size_t i = 0; i < g.lzw.size(); i += 255) {
    const size_t n_bytes = std::min<size_t>(255, g.lzw.size() - i);
    f.push_back(static_cast<uint8_t>(n_bytes));
    f.insert(f.end(), g.lzw.begin() + static_cast<ptrdiff_t>(i), g.lzw.begin() + static_cast<ptrdiff_t>(i + n_bytes));
  }
  f.push_back(0);
  f.push_back(0x3B);
  return f;
}

std::vector<int> alphas(const Rgba8Image& image) {
  std::vector<int> a;
  for (size_t i = 3; i < image.pixels.size(); i += 4) a.push_back(image.pixels[i]);
  return a;
}

// Colour of global entry i as build() writes it.
std::vector<int> colour(int i) { return {10 * i + 1, 20 * i + 2, 30 * i + 3, 255}; }

std::vector<int> pixel(const Rgba8Image& image, size_t index) {
  return {image.pixels[4 * index], image.pixels[4 * index + 1], image.pixels[4 * index + 2], image.pixels[4 * index + 3]};
}

// With minimum code size 2, the clear code is 4, the end code is 5, the first new entry is 6 and
// codes start 3 bits wide; only two of the four pixels are written.
TEST(Gif, ShortCodeStreamLeavesTheRestTransparent) {
  HandGif g;
  g.lzw = pack_codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});  // clear, 1, 2, end
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  EXPECT_EQ(pixel(*image, 0), colour(1));
  EXPECT_EQ(pixel(*image, 1), colour(2));
  EXPECT_EQ(alphas(*image), (std::vector<int>{255, 255, 0, 0}));
}

TEST(Gif, CodeEqualToNextIsPreviousStringPlusItsFirstByte) {
  HandGif g;
  g.w = g.screen_w = 3;
  g.h = g.screen_h = 1;
  // clear, 0, 6 (= next): "0" then "0 0"; three pixels of index 0.
  g.lzw = pack_codes({{4, 3}, {0, 3}, {6, 3}, {5, 3}});
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pixel(*image, i), colour(0)) << i;
}

TEST(Gif, CodeWidthGrowsWhenTheTableFillsItsWidth) {
  HandGif g;
  g.screen_w = g.w = 8;
  g.screen_h = g.h = 1;
  // m = 2: entries 6 and 7 are added by the 2nd and 3rd codes; the table then holds 8 = 2^3 entries and the
  // 4th code is read with 4 bits.
  g.lzw = pack_codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}, {7, 4}, {5, 4}});
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  // Codes 1, 2, 3, 6 = "1 2" and 7 = "2 3" give seven pixels, so only the first seven are checked.
  const int expected[8] = {1, 2, 3, 1, 2, 2, 3, 0};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(pixel(*image, i), colour(expected[i])) << i;
}

TEST(Gif, InterlacedRowsArriveInPassOrder) {
  HandGif g;
  g.screen_w = g.w = 1;
  g.screen_h = g.h = 5;
  g.interlace = true;
  g.global_colors = 8;
  g.min_code_size = 3;
  // Indices 0..4 in file order land on rows 0, 4, 2, 1, 3. Clear after every code keeps the width at 4.
  std::vector<std::pair<uint32_t, int>> codes;
  for (uint32_t i = 0; i < 5; ++i) {
    // With minimum code size 3, code 8 is clear and code 9 (below) is end.
    codes.push_back({8, 4});
    codes.push_back({i, 4});
  }
  codes.push_back({9, 4});
  g.lzw = pack_codes(codes);
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  const int row_of_index[5] = {0, 4, 2, 1, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pixel(*image, static_cast<size_t>(row_of_index[i])), colour(i)) << i;
}

TEST(Gif, TransparencyFollowsTheGraphicControlBit) {
  HandGif g;
  // After the third code the table holds 8 entries, so the fourth is 4 bits wide.
  g.lzw = pack_codes({{4, 3}, {1, 3}, {2, 3}, {1, 3}, {2, 4}});
  g.transparent = 2;
  auto with_bit = decode_gif(build(g));
  ASSERT_TRUE(with_bit) << describe(with_bit.error());
  // Codes 1, 2, 1, 2 fill the four pixels, and index 2 is the transparent one.
  EXPECT_EQ(alphas(*with_bit), (std::vector<int>{255, 0, 255, 0}));
  // Byte 4 is the red channel of pixel 1, which is transparent.
  EXPECT_EQ(with_bit->pixels[4], colour(2)[0]) << "a transparent pixel keeps its palette colour";
  g.transparent = -1;
  g.gce_without_transparency = true;
  auto without_bit = decode_gif(build(g));
  ASSERT_TRUE(without_bit);
  EXPECT_EQ(alphas(*without_bit), (std::vector<int>{255, 255, 255, 255}));
}

TEST(Gif, OffsetImageLeavesTheScreenTransparentBlack) {
  HandGif g;
  g.screen_w = 4;
  g.screen_h = 3;
  g.left = 1;
  g.top = 1;
  g.w = g.h = 1;
  g.lzw = pack_codes({{4, 3}, {3, 3}, {5, 3}});
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  for (size_t i = 0; i < 12; ++i) {
    // The 1 x 1 image at (1, 1) on a 4-wide screen lands at raster index 1 * 4 + 1 = 5.
    if (i == 5) {
      EXPECT_EQ(pixel(*image, i), colour(3));
    } else {
      EXPECT_EQ(pixel(*image, i), (std::vector<int>{0, 0, 0, 0})) << i;
    }
  }
}

TEST(Gif, IndexPastThePaletteIsBlack) {
  HandGif g;
  g.global_colors = 2;
  g.w = g.screen_w = 1;
  g.h = g.screen_h = 1;
  g.lzw = pack_codes({{4, 3}, {3, 3}, {5, 3}});  // index 3 of a 2-entry table
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  // Index 3 still decodes with minimum code size 2, but the 2-entry palette has no colour for it,
  // so the pixel is opaque black.
  EXPECT_EQ(pixel(*image, 0), (std::vector<int>{0, 0, 0, 255}));
}

TEST(Gif, EachRefusalHasItsText) {
  // Starts from a valid 2 x 2 file with one pixel of index 1 and lets each case change a single
  // field.
  auto gif = [](auto&& change) {
    HandGif g;
    g.lzw = pack_codes({{4, 3}, {1, 3}, {5, 3}});
    change(g);
    return build(g);
  };
  // In the raw files, 1, 0, 1, 0 is a 1 x 1 screen, then flags, background and aspect; the next
  // byte is the first block.
  Bytes no_image = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
  Bytes bad_block = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99};
  Bytes header_only = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0};
  // Flags 0x81 announce a 4-entry table of 12 bytes, but only 3 follow.
  Bytes table_cut = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x81, 0, 0, 1, 2, 3};
  // gce_cut announces a 4-byte body but ends after 1; extension_unterminated has a 3-byte
  // sub-block and no zero terminator; descriptor_cut stops 4 bytes into a 9-byte image descriptor.
  Bytes gce_cut = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xF9, 4, 1};
  Bytes extension_unterminated = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0x01, 3, 1, 2, 3};
  Bytes descriptor_cut = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0};
  Bytes huge_screen = {'G', 'I', 'F', '8', '7', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B};
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  // first_code_not_a_byte sends code 6 right after a clear, when no entry 6 exists yet;
  // code_past_next sends 7 while the next free entry is 6; huge_image puts a 65535 x 65535 image
  // on a 2 x 2 screen.
  const Case cases[] = {
      {"short", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "Format(not a GIF)"},
      {"wrong_version", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, "Format(not a GIF)"},
      {"zero_width", gif([](HandGif& g) { g.screen_w = 0; }), "Format(bad GIF size)"},
      {"no_image", no_image, "Format(GIF has no image)"},
      {"bad_block", bad_block, "Format(bad GIF block)"},
      {"header_only", header_only, "Truncated"},
      {"table_cut", table_cut, "Truncated"},
      {"gce_cut", gce_cut, "Truncated"},
      {"extension_unterminated", extension_unterminated, "Truncated"},
      {"descriptor_cut", descriptor_cut, "Truncated"},
      {"code_size_1", gif([](HandGif& g) { g.min_code_size = 1; }), "Format(bad LZW code size)"},
      {"code_size_12", gif([](HandGif& g) { g.min_code_size = 12; }), "Format(bad LZW code size)"},
      {"first_code_not_a_byte", gif([](HandGif& g) { g.lzw = pack_codes({{4, 3}, {6, 3}}); }), "Format(bad LZW stream)"},
      {"code_past_next", gif([](HandGif& g) { g.lzw = pack_codes({{4, 3}, {1, 3}, {7, 3}}); }), "Format(bad LZW stream)"},
      {"huge_screen", huge_screen, "Format(image too large)"},
      {"huge_image", gif([](HandGif& g) { g.w = g.h = 0xFFFF; }), "Format(image too large)"},
  };
  for (const Case& c : cases) {
    auto result = decode_gif(c.file);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(describe(result.error()), c.expected) << c.name;
  }
}

TEST(Gif, ImageDataThatEndsEarlyIsNoError) {
  HandGif g;
  g.lzw = pack_codes({{4, 3}, {1, 3}});  // no end code, data runs out
  auto image = decode_gif(build(g));
  ASSERT_TRUE(image) << describe(image.error());
  // Only one pixel was decoded before the data ran out; the rest stay transparent.
  EXPECT_EQ(alphas(*image), (std::vector<int>{255, 0, 0, 0}));
}

TEST(Gif, TableStopsGrowingAtTwelveBits) {
  // 5000 pixels with a 4-colour table: enough codes to fill the 4096-entry string table, after which no
  // entry is added and the width stays at 12 bits until giflib's clear code. giflib must agree.
  GifSpec s;
  s.screen_w = s.w = 100;
  s.screen_h = s.h = 50;
  s.colors = 4;
  // Uses giflib's encoder because writing this many codes by hand, across the table filling up, is
  // impractical.
  const Bytes file = write_with_giflib(s);
  auto ours = decode_gif(file);
  ASSERT_TRUE(ours) << describe(ours.error());
  expect_same_picture(*ours, giflib_decode(file), "long run");
}

}  // namespace
