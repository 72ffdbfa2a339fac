// PNG decoding: PngSuite and random files of every colour type, depth and interlacing against
// libpng's low-level reader (expanded to RGBA8, 16-bit samples stripped to their high byte), and
// small hand-made files for each error text and edge case.
#include <orvl_gpu/image/png.hpp>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <variant>

namespace orvl::image {
namespace {

// ---- libpng as the reference ----------------------------------------------------------------
struct MemoryReader {
  // Start of the bytes being read; read_from_memory only reads from here and never frees it.
  const uint8_t* data;
  size_t size;
  // Offset of the next byte to hand to libpng; read_from_memory keeps it at most size, so size -
  // pos never wraps.
  size_t pos;
};

// libpng's read callback. It copies the next length bytes and advances pos, or raises png_error,
// which longjmps back into libpng_read's setjmp branch instead of returning.
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > r->size - r->pos) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
}

// Warnings are dropped; only png_error, which longjmps, makes the reference read fail.
void quiet_warning(png_structp, png_const_charp) {}

// Only plain data lives across setjmp; the caller owns the buffers.
bool libpng_read(MemoryReader* reader, uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_warning);
  png_infop info = png_create_info_struct(png);
  // A png_error from any later call lands here with a nonzero return, including one from
  // read_from_memory or from the RGBA8 check below; both structs are freed and the caller gets
  // false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, reader, read_from_memory);
  png_read_info(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  // Together these transforms turn every colour type and depth into 8-bit RGBA. 16-bit samples
  // keep their high byte, grey is copied to R, G and B, and an 0xFF alpha is appended where
  // expansion left none.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Makes png_read_image run all interlace passes, so the rows come back deinterlaced.
  png_set_interlace_handling(png);
  // Needed so that rowbytes below reflects the transforms rather than the file's own format.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // Guards the transform chain: anything but 4 bytes per pixel would make the row pointers below
  // wrong, so it fails the read instead.
  if (png_get_rowbytes(png, info) != size_t{*width} * 4) png_error(png, "not RGBA8");
  pixels->resize(size_t{*width} * *height * 4);
  std::vector<png_bytep> rows(*height);
  // Row pointers point into pixels, which is sized first and not resized afterwards, so they stay
  // valid through png_read_image.
  for (uint32_t y = 0; y < *height; ++y) rows[y] = pixels->data() + size_t{y} * *width * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::optional<Rgba8Image> libpng_decode(std::span<const uint8_t> file) {
  MemoryReader reader{file.data(), file.size(), 0};
  Rgba8Image image;
  // Fills the image's fields in place; on failure the partly filled image is dropped.
  if (!libpng_read(&reader, &image.width, &image.height, &image.pixels)) return std::nullopt;
  return image;
}

void expect_same_as_libpng(std::span<const uint8_t> file) {
  const auto theirs = libpng_decode(file);
  ASSERT_TRUE(theirs.has_value()) << "libpng refused the file";
  const auto ours = decode_png(file);
  ASSERT_TRUE(ours.has_value()) << to_string(ours.error());
  ASSERT_EQ(ours->width, theirs->width);
  ASSERT_EQ(ours->height, theirs->height);
  ASSERT_EQ(ours->pixels.size(), theirs->pixels.size());
  // Compares four bytes at a time so a failure names the pixel. Byte i is pixel i / 4, at column
  // (i / 4) % width and row (i / 4) / width; for example, i = 20 in a width-3 image is pixel 5 at
  // 2,1.
  for (size_t i = 0; i < ours->pixels.size(); i += 4)
    ASSERT_EQ(std::memcmp(&ours->pixels[i], &theirs->pixels[i], 4), 0)
        << "pixel " << i / 4 % ours->width << "," << i / 4 / ours->width;
}

// ---- Writing test files ------------------------------------------------------------------------
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

std::vector<uint8_t> png_file(const std::vector<Chunk>& chunks) {
  // The eight-byte PNG signature.
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Chunk& c : chunks) {
    put32(f, static_cast<uint32_t>(c.data.size()));
    // The CRC covers the type and the data but not the length, so it starts after the length
    // field.
    const size_t start = f.size();
    f.insert(f.end(), c.type.begin(), c.type.end());
    f.insert(f.end(), c.data.begin(), c.data.end());
    // zlib's crc32 from an initial 0 is the CRC the PNG format uses. Every chunk is written with a
    // correct CRC, and tests that need a broken one damage it afterwards.
    put32(f, static_cast<uint32_t>(crc32(0, f.data() + start, static_cast<uInt>(f.size() - start))));
  }
  return f;
}

Chunk ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
  std::vector<uint8_t> d;
  put32(d, w);
  put32(d, h);
  // Depth, colour type, compression method 0, filter method 0 and the interlace flag, for 13 data
  // bytes in all.
  d.insert(d.end(), {depth, type, 0, 0, interlace});
  return {"IHDR", d};
}

std::vector<uint8_t> zlib_of(std::span<const uint8_t> raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(size);
  // Level 6 yields the common 78 9C zlib header, which the error cases below edit. size comes back
  // as the real length and the buffer is trimmed to it.
  EXPECT_EQ(compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  z.resize(size);
  return z;
}

Chunk idat_of(std::span<const uint8_t> raw) { return {"IDAT", zlib_of(raw)}; }
const Chunk kIend{"IEND", {}};

// Samples per pixel by PNG colour type: 2 is RGB, 4 is grey with alpha and 6 is RGBA; grey (0) and
// palette (3) have one.
unsigned channels(unsigned type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

// Bytes per row without the filter byte, with bits rounded up. A width-5 grey row at depth 1 is 5
// bits, so 1 byte; width 3 RGB at depth 16 is 144 bits, so 18 bytes.
size_t stride_of(uint32_t w, unsigned type, unsigned depth) { return (size_t{w} * channels(type) * depth + 7) / 8; }

// Random filtered image data: every row gets a random filter type and random bytes, which any
// decoder must turn into the same pixels.
std::vector<uint8_t> random_image_data(std::mt19937& rng, uint32_t w, uint32_t h, unsigned type, unsigned depth,
                                       bool interlaced, bool plain_first_row) {
  // Adam7 passes as x start, y start, x step and y step.
  static constexpr uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<uint8_t> raw;
  auto add_rows = [&](uint32_t pw, uint32_t ph) {
    for (uint32_t y = 0; y < ph; ++y) {
      // Filter types 0 to 4 are all valid. With plain_first_row, the very first row (raw still
      // empty) gets type 0, so its bytes are the first pixels as stored, which the tRNS keys rely
      // on.
      raw.push_back(static_cast<uint8_t>(plain_first_row && raw.empty() ? 0 : rng() % 5));
      for (size_t i = 0; i < stride_of(pw, type, depth); ++i) raw.push_back(static_cast<uint8_t>(rng()));
    }
  };
  if (!interlaced) {
    add_rows(w, h);
    return raw;
  }
  // A pass whose start lies outside the image has no rows and no filter bytes. The others have
  // ceil((w - x0) / dx) by ceil((h - y0) / dy) pixels, so 3 x 3 gives passes 1, 4, 5, 6 and 7 of
  // 1x1, 1x1, 2x1, 1x2 and 3x1.
  for (const auto& p : kAdam7)
    if (p[0] < w && p[1] < h) add_rows((w - p[0] + p[2] - 1) / p[2], (h - p[1] + p[3] - 1) / p[3]);
  return raw;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; an unreadable path gives an empty vector, which libpng then
  // refuses.
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---- Differential tests --------------------------------------------------------------------
TEST(Png, PngSuiteMatchesLibpng) {
  const std::filesystem::path dir = std::filesystem::path(ORVL_TESTDATA_DIR) / "pngsuite";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Only .png files are compared; anything else in the tree is skipped.
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    expect_same_as_libpng(file_bytes(entry.path()));
  }
  // Keeps the test from passing when the directory holds no PNG files at all.
  ASSERT_NE(files, 0u) << "no PNG files under " << dir;
}

TEST(Png, RandomFilesOfEveryFormatMatchLibpng) {
  struct Format {
    uint8_t type, depth;
  };
  // Every depth the PNG format allows for each colour type.
  const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 3}, {5, 9}, {33, 17}, {130, 61}};
  std::mt19937 rng(2024);
  for (const Format& f : formats)
    for (auto [w, h] : sizes)
      for (uint8_t interlace : {uint8_t{0}, uint8_t{1}})
        for (bool with_trns : {false, true}) {
          // tRNS is not allowed for colour types that carry their own alpha.
          if (with_trns && (f.type == 4 || f.type == 6)) continue;
          SCOPED_TRACE("type " + std::to_string(f.type) + " depth " + std::to_string(f.depth) + " size " +
                       std::to_string(w) + "x" + std::to_string(h) + " interlace " + std::to_string(interlace) +
                       (with_trns ? " tRNS" : ""));
          // with_trns also makes the first row unfiltered, so the key below can be read straight
          // from raw.
          auto raw = random_image_data(rng, w, h, f.type, f.depth, interlace, with_trns);
          std::vector<Chunk> chunks = {ihdr(w, h, f.depth, f.type, interlace)};
          if (f.type == 3) {
            // A full palette of 2^depth three-byte entries, so every index is in range here; short
            // palettes are covered by the per-pixel test.
            std::vector<uint8_t> plte(3u << f.depth);
            for (auto& b : plte) b = static_cast<uint8_t>(rng());
            chunks.push_back({"PLTE", plte});
          }
          if (with_trns) {
            // The key colour is the first pixel's raw value (the first row is unfiltered), so some
            // pixels really are transparent; palette images get alpha for part of their entries.
            std::vector<uint8_t> trns;
            // Skips the first row's filter byte.
            const uint8_t* first = raw.data() + 1;
            const unsigned samples = f.type == 2 ? 3 : 1;
            if (f.type == 3) {
              // Half the entries plus one (2 of 2 at depth 1, 129 of 256 at depth 8); the rest
              // stay opaque.
              trns.resize((1u << f.depth) / 2 + 1);
              for (auto& b : trns) b = static_cast<uint8_t>(rng());
            } else if (f.depth == 16) {
              // 16-bit samples are already big-endian pairs, the form tRNS stores them in.
              trns.assign(first, first + 2 * samples);
            } else if (f.depth == 8) {
              // tRNS holds each key sample as 16 bits, so each 8-bit sample gets a zero high byte.
              for (unsigned s = 0; s < samples; ++s) trns.insert(trns.end(), {0, first[s]});
            } else {
              // Only grey reaches here below depth 8. The first pixel is the top depth bits of the
              // first byte; at depth 2, the byte 0xB4 gives 0xB4 >> 6 = 2.
              trns = {0, static_cast<uint8_t>(first[0] >> (8 - f.depth))};
            }
            chunks.push_back({"tRNS", trns});
          }
          chunks.push_back(idat_of(raw));
          chunks.push_back(kIend);
          expect_same_as_libpng(png_file(chunks));
        }
}

// The row converters (in place, from either end) against the plain one-pixel-at-a-time reference,
// including palettes shorter than their index range, which libpng is not asked about.
TEST(Png, RowConvertersMatchThePerPixelReference) {
  struct Format {
    uint8_t type, depth;
  };
  const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::mt19937 rng(77);
  for (const Format& f : formats)
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {2, 3}, {17, 5}, {64, 9}}) {
      SCOPED_TRACE("type " + std::to_string(f.type) + " depth " + std::to_string(f.depth) + " " + std::to_string(w) +
                   "x" + std::to_string(h));
      // Non-interlaced with an unfiltered first row, so pixel 0,0 can key tRNS.
      const auto raw = random_image_data(rng, w, h, f.type, f.depth, false, true);
      std::vector<Chunk> chunks = {ihdr(w, h, f.depth, f.type)};
      std::vector<std::array<uint8_t, 4>> palette;
      std::vector<uint8_t> trns;
      if (f.type == 3) {
        // Between 1 and 2^depth entries, so indices past the palette's end occur and must match
        // the reference.
        palette.resize(1 + rng() % (1u << f.depth));
        std::vector<uint8_t> plte;
        for (auto& e : palette) {
          e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255};
          plte.insert(plte.end(), e.begin(), e.begin() + 3);
        }
        chunks.push_back({"PLTE", plte});
        // Anywhere from no entries to all of them get alpha; an empty result adds no tRNS chunk.
        trns.resize(rng() % (palette.size() + 1));
        // Each alpha goes both into the chunk and into the reference palette entry, which
        // otherwise stays at 255.
        for (size_t i = 0; i < trns.size(); ++i) palette[i][3] = trns[i] = static_cast<uint8_t>(rng());
      } else if (f.type == 0 || f.type == 2) {
        // Key on the first pixel (its row is unfiltered), as raw samples at the image's depth.
        const unsigned samples = f.type == 2 ? 3 : 1;
        for (unsigned c = 0; c < samples; ++c) {
          // Sample c of pixel 0,0, read past the first filter byte; since that row is unfiltered,
          // its stored bytes are the pixel.
          const auto s = png_sample(std::span(raw.data() + 1, raw.size() - 1), f.depth, f.type, w, 0, 0, c);
          // Split into the big-endian pair that tRNS expects.
          trns.insert(trns.end(), {static_cast<uint8_t>(s.raw >> 8), static_cast<uint8_t>(s.raw)});
        }
      }
      if (!trns.empty()) chunks.push_back({"tRNS", trns});
      chunks.push_back(idat_of(raw));
      chunks.push_back(kIend);
      const auto image = decode_png(png_file(chunks));
      ASSERT_TRUE(image.has_value()) << to_string(image.error());
      // The reference path: unfilter the same raw data, then convert each pixel on its own.
      const auto rows = unfilter_png_rows(raw, f.depth, f.type, w, h);
      ASSERT_TRUE(rows.has_value());
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const auto want = png_pixel_rgba(*rows, f.depth, f.type, w, x, y, palette, trns);
          // Pixel x,y starts at byte (y * w + x) * 4 of the decoded image.
          ASSERT_EQ(std::memcmp(want.data(), &image->pixels[(size_t{y} * w + x) * 4], 4), 0) << x << "," << y;
        }
    }
}

// ---- Hand-made files: pixels ----------------------------------------------------------------
using Pixels = std::vector<uint8_t>;

struct PixelCase {
  const char* name;
  std::vector<uint8_t> file;
  uint32_t width, height;
  Pixels rgba;
};

std::vector<uint8_t> grey16_file(const std::vector<uint8_t>& trns) {
  std::vector<Chunk> c = {ihdr(1, 1, 16, 0)};
  if (!trns.empty()) c.push_back({"tRNS", trns});
  // Filter byte 0, then the single 16-bit sample 0x1234.
  c.push_back(idat_of(std::vector<uint8_t>{0, 0x12, 0x34}));
  c.push_back(kIend);
  return png_file(c);
}

std::vector<PixelCase> pixel_cases() {
  std::vector<PixelCase> cases;
  // At depth 1 the pixel is the top bit of 0x80, value 1, which is the maximum, so 255.
  cases.push_back({"grey depth 1", png_file({ihdr(1, 1, 1, 0), idat_of(std::vector<uint8_t>{0, 0x80}), kIend}), 1, 1,
                   {255, 255, 255, 255}});
  // The top two bits of 0x80 are 10, value 2 of 3, so 2 * 255 / 3 = 170.
  cases.push_back({"grey depth 2 value 2", png_file({ihdr(1, 1, 2, 0), idat_of(std::vector<uint8_t>{0, 0x80}), kIend}),
                   1, 1, {170, 170, 170, 255}});
  cases.push_back({"grey 16 keeps the high byte", grey16_file({}), 1, 1, {0x12, 0x12, 0x12, 255}});
  cases.push_back({"grey 16 tRNS on the full value", grey16_file({0x12, 0x34}), 1, 1, {0x12, 0x12, 0x12, 0}});
  // The key 0x1200 differs from the sample 0x1234 in the low byte, so the pixel stays opaque.
  cases.push_back({"grey 16 tRNS high byte only", grey16_file({0x12, 0x00}), 1, 1, {0x12, 0x12, 0x12, 255}});
  {
    // Three entries, one tRNS byte: entry 0 gets alpha 7, the rest stay opaque; index 5 is black.
    const std::vector<uint8_t> plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    cases.push_back({"palette with short tRNS and an index past the end",
                     png_file({ihdr(4, 1, 8, 3), {"PLTE", plte}, {"tRNS", {7}}, idat_of(std::vector<uint8_t>{0, 0, 1, 2, 5}), kIend}),
                     4, 1, {10, 20, 30, 7, 40, 50, 60, 255, 70, 80, 90, 255, 0, 0, 0, 255}});
    // PLTE and tRNS after the image data still count; a trailing byte of PLTE is ignored.
    std::vector<uint8_t> odd = plte;
    odd.push_back(99);
    // With three entries, a four-byte tRNS still applies: index 2 takes alpha 3 and index 0 takes
    // alpha 1.
    cases.push_back({"palette after IDAT",
                     png_file({ihdr(2, 1, 8, 3), idat_of(std::vector<uint8_t>{0, 2, 0}), {"PLTE", odd}, {"tRNS", {1, 2, 3, 4}}, kIend}),
                     2, 1, {70, 80, 90, 3, 10, 20, 30, 1}});
  }
  {
    // An unknown critical chunk is skipped, a broken CRC is not looked at, nothing after IEND counts.
    auto file = png_file({ihdr(1, 1, 8, 0), {"QQQQ", {1, 2, 3}}, idat_of(std::vector<uint8_t>{0, 77}), kIend,
                          ihdr(9, 9, 8, 1), {"IDAT", {1, 2, 3}}});
    // The signature (8) and IHDR's chunk (4 + 4 + 13 + 4) end at 33; QQQQ's length and type take 8
    // more and its data 3, so this is the first byte of its CRC.
    file[33 + 8 + 3] ^= 0xFF;  // the CRC of QQQQ
    cases.push_back({"skipped and ignored chunks", file, 1, 1, {77, 77, 77, 255}});
  }
  {
    // The last chunk may lack its CRC, and IEND may be missing.
    auto file = png_file({ihdr(1, 1, 8, 0), idat_of(std::vector<uint8_t>{0, 5})});
    // Drops the final IDAT's four-byte CRC.
    file.resize(file.size() - 4);
    cases.push_back({"no IEND and no last CRC", file, 1, 1, {5, 5, 5, 255}});
  }
  cases.push_back({"interlaced 1x1", png_file({ihdr(1, 1, 8, 0, 1), idat_of(std::vector<uint8_t>{0, 9}), kIend}), 1, 1,
                   {9, 9, 9, 255}});
  {
    // 3 x 3 interlaced: passes 1, 4, 5, 6 and 7 hold 1, 1, 2, 2 and 3 pixels.
    const std::vector<uint8_t> raw = {0, 1,  0, 3,  0, 7, 9,  0, 2, 0, 8,  0, 4, 5, 6};
    const Pixels want = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Pixels rgba;
    for (uint8_t g : want) rgba.insert(rgba.end(), {g, g, g, 255});
    // Each pass row is a filter byte 0 and then its pixels. Pass 1 sets 0,0 = 1, pass 4 sets 2,0 =
    // 3, pass 5 sets 0,2 and 2,2 to 7 and 9, pass 6's two rows set 1,0 = 2 and 1,2 = 8, and pass 7
    // fills row 1 with 4, 5, 6.
    cases.push_back({"interlaced 3x3", png_file({ihdr(3, 3, 8, 0, 1), idat_of(raw), kIend}), 3, 3, rgba});
  }
  {
    // Two IDAT chunks split inside the two-byte zlib header.
    const auto z = zlib_of(std::vector<uint8_t>{0, 1, 2, 3, 255});
    // One byte goes in the first IDAT and the rest after an unrelated chunk, so the decoder must
    // join IDAT data across chunks.
    const std::vector<uint8_t> head(z.begin(), z.begin() + 1), tail(z.begin() + 1, z.end());
    cases.push_back({"IDAT split in the zlib header",
                     png_file({ihdr(1, 1, 8, 6), {"IDAT", head}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", tail}, kIend}), 1, 1,
                     {1, 2, 3, 255}});
  }
  {
    std::vector<uint8_t> raw = {0, 40, 41, 42};
    raw.resize(raw.size() + 1000, 0xAB);  // far less than the accepted excess
    cases.push_back({"extra image data", png_file({ihdr(1, 1, 8, 2), idat_of(raw), kIend}), 1, 1, {40, 41, 42, 255}});
  }
  return cases;
}

TEST(Png, HandMadePixels) {
  for (const PixelCase& c : pixel_cases()) {
    SCOPED_TRACE(c.name);
    auto image = decode_png(c.file);
    ASSERT_TRUE(image.has_value()) << to_string(image.error());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->pixels, c.rgba);
  }
}

// ---- Hand-made files: errors ----------------------------------------------------------------
struct ErrorCase {
  const char* name;
  std::vector<uint8_t> file;
  DecodeError expected;
};

std::vector<uint8_t> with_image_data(const std::vector<uint8_t>& zdata, uint8_t type = 0) {
  return png_file({ihdr(1, 1, 8, type), {"IDAT", zdata}, kIend});
}

std::vector<ErrorCase> error_cases() {
  const DecodeError truncated = DecodeError::truncated();
  const DecodeError damaged = DecodeError::format("damaged PNG data");
  const DecodeError unsupported = DecodeError::format("unsupported PNG color type or depth");
  const auto one_pixel = idat_of(std::vector<uint8_t>{0, 1});
  std::vector<ErrorCase> cases;

  const auto good = png_file({ihdr(1, 1, 8, 0), one_pixel, kIend});
  // Shorter than the eight-byte signature.
  cases.push_back({"7 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7), DecodeError::format("not a PNG")});
  auto wrong = good;
  wrong[1] = 'p';
  cases.push_back({"wrong signature", wrong, DecodeError::format("not a PNG")});

  auto short_ihdr = ihdr(1, 1, 8, 0);
  // IHDR's data should be 13 bytes; this drops the interlace byte.
  short_ihdr.data.pop_back();
  cases.push_back({"IHDR of 12 bytes", png_file({short_ihdr, one_pixel, kIend}), DecodeError::format("short IHDR")});

  // Types 1, 5 and 7 do not exist; the others pair a valid type with a depth the format does not
  // allow for it.
  const std::pair<uint8_t, uint8_t> bad_formats[] = {{1, 8}, {5, 8}, {7, 8}, {3, 16}, {2, 4}, {4, 1}, {6, 2}, {0, 3}, {0, 32}};
  for (auto [type, depth] : bad_formats)
    cases.push_back({"unsupported type/depth", png_file({ihdr(1, 1, depth, type), one_pixel, kIend}), unsupported});
  cases.push_back({"width 0", png_file({ihdr(0, 1, 8, 0), one_pixel, kIend}), unsupported});
  cases.push_back({"height 0", png_file({ihdr(1, 0, 8, 0), one_pixel, kIend}), unsupported});
  // One column more than the next case, and rejected with its own text.
  cases.push_back({"16385 x 16384", png_file({ihdr(16385, 16384, 8, 6), one_pixel, kIend}),
                   DecodeError::format("image too large")});
  // 16384 x 16384 passes the size check; its tiny data then runs out long before the last row.
  cases.push_back({"16384 x 16384 with little data", png_file({ihdr(16384, 16384, 8, 6), one_pixel, kIend}), truncated});
  cases.push_back({"no IHDR", png_file({one_pixel, kIend}), DecodeError::format("no IHDR")});
  // Chunks after IEND are ignored, so the IHDR there is never seen.
  cases.push_back({"IHDR after IEND", png_file({one_pixel, kIend, ihdr(1, 1, 8, 0)}), DecodeError::format("no IHDR")});
  cases.push_back({"palette image with tRNS but no PLTE", png_file({ihdr(1, 1, 8, 3), {"tRNS", {0}}, one_pixel, kIend}),
                   DecodeError::format("palette image without PLTE")});
  // Two bytes hold no whole entry, which counts the same as no PLTE.
  cases.push_back({"PLTE of 2 bytes", png_file({ihdr(1, 1, 8, 3), {"PLTE", {1, 2}}, one_pixel, kIend}),
                   DecodeError::format("palette image without PLTE")});

  auto z = zlib_of(std::vector<uint8_t>{0, 1});
  auto method7 = z;
  // CMF 0x77 has method 7 in its low nibble. FLG is chosen so that (CMF * 256 + FLG) % 31 is 0:
  // 30464 % 31 = 22, so FLG = 9 and only the method is wrong.
  method7[0] = 0x77;
  method7[1] = static_cast<uint8_t>(31 - (0x77 * 256) % 31);  // check bits still right
  cases.push_back({"zlib method 7", with_image_data(method7), damaged});
  auto dict = z;
  // Sets FDICT, then subtracts the remainder to restore the mod-31 check. From 0x9C this gives
  // 0xBC with remainder 1, so 0xBB, which keeps the FDICT bit.
  dict[1] = static_cast<uint8_t>(dict[1] | 0x20);
  dict[1] = static_cast<uint8_t>(dict[1] - (dict[0] * 256 + dict[1]) % 31);
  cases.push_back({"zlib preset dictionary", with_image_data(dict), damaged});
  auto check = z;
  // Adding one breaks the rule that (CMF * 256 + FLG) % 31 == 0.
  check[1] = static_cast<uint8_t>(check[1] + 1);
  cases.push_back({"zlib header check", with_image_data(check), damaged});
  // Five bytes cannot hold both the two-byte header and the four-byte Adler-32 trailer.
  cases.push_back({"image data of 5 bytes", with_image_data({0x78, 0x9C, 0x03, 0x00, 0x00}), damaged});
  auto adler = z;
  // The stream ends in its big-endian Adler-32, so this flips one bit of the checksum only.
  adler.back() = static_cast<uint8_t>(adler.back() ^ 1);
  cases.push_back({"Adler-32 mismatch", with_image_data(adler), damaged});
  // The header is valid, so the failure has to come from inflating what follows.
  cases.push_back({"inflate error", with_image_data({0x78, 0x9C, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00}), damaged});
  {
    // One filter byte and 100 RGB pixels: 1 + 100 * 3 = 301; i * i keeps the bytes varied.
    std::vector<uint8_t> raw(301);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * i);
    const auto long_z = zlib_of(raw);
    // Only the first half of the zlib stream is kept.
    cases.push_back({"DEFLATE stream cut short",
                     png_file({ihdr(100, 1, 8, 2), {"IDAT", std::vector<uint8_t>(long_z.begin(), long_z.begin() + long_z.size() / 2)}, kIend}),
                     damaged});
  }
  {
    std::vector<uint8_t> raw = {0, 1};
    // 200000 zero bytes past the single row's 2.
    raw.resize(raw.size() + 200000);  // beyond the accepted excess
    cases.push_back({"far too much image data", with_image_data(zlib_of(raw)), damaged});
  }
  cases.push_back({"filter type 5", with_image_data(zlib_of(std::vector<uint8_t>{5, 1})), DecodeError::format("bad PNG filter")});
  // Rows of 1 + 2 bytes: the first two rows use filters 0 and 1, which are valid, and the third
  // row's filter byte is 5.
  cases.push_back({"filter type 5 on the last row",
                   png_file({ihdr(2, 3, 8, 0), idat_of(std::vector<uint8_t>{0, 1, 2, 1, 3, 4, 5, 5, 6}), kIend}),
                   DecodeError::format("bad PNG filter")});

  auto cut = good;
  cut.resize(cut.size() - 12 - 4 - 2);  // without IEND and IDAT's CRC, IDAT's data runs past the end
  cases.push_back({"chunk past the end", cut, truncated});
  cases.push_back({"one row missing", png_file({ihdr(1, 2, 8, 0), one_pixel, kIend}), truncated});
  // A 2 x 2 interlaced image uses passes 1, 6 and 7. This data holds passes 1 and 6, so pass 7's
  // row of two pixels is missing.
  cases.push_back({"interlaced pass missing", png_file({ihdr(2, 2, 8, 0, 1), idat_of(std::vector<uint8_t>{0, 1, 0, 2}), kIend}),
                   truncated});
  return cases;
}

TEST(Png, ErrorTexts) {
  for (const ErrorCase& c : error_cases()) {
    SCOPED_TRACE(c.name);
    auto image = decode_png(c.file);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(to_string(image.error()), to_string(c.expected));
  }
}

TEST(Png, SixteenBitPicturesKeepNoSpareBuffer) {
  // 16-bit rows inflate to twice the RGBA8 result; the picture must not keep that buffer alive.
  std::mt19937 rng(7);
  for (const unsigned type : {0u, 2u, 4u, 6u}) {
    SCOPED_TRACE(type);
    const uint32_t w = 64, h = 64;
    const auto file = png_file({ihdr(w, h, 16, static_cast<uint8_t>(type)), idat_of(random_image_data(rng, w, h, type, 16, false, false)), kIend});
    auto image = decode_png(file);
    ASSERT_TRUE(image.has_value()) << to_string(image.error());
    ASSERT_EQ(image->pixels.size(), size_t{w} * h * 4);
    // Capacity may exceed size by at most a quarter.
    EXPECT_LE(image->pixels.capacity(), image->pixels.size() + image->pixels.size() / 4);
  }
}

TEST(Png, UnfilterRowsUndoesEachFilter) {
  // Two rows of two RGB pixels; row 2 uses each filter in turn against the same row 1.
  // Row 1 repeats its first pixel, so Paeth picks the left neighbour (b equals c) where Up would not.
  const std::vector<uint8_t> row1 = {10, 20, 30, 10, 20, 30};
  const std::vector<uint8_t> encoded = {1, 2, 3, 4, 5, 6};
  // For Average on the second pixel, a is the rebuilt 6 and b is 10, so 4 + (6 + 10) / 2 = 12. For
  // Paeth on the first pixel, a = c = 0 and b = 10, so it picks b and gives 11.
  const std::vector<std::vector<uint8_t>> want = {
      {1, 2, 3, 4, 5, 6},         // None
      {1, 2, 3, 5, 7, 9},         // Sub
      {11, 22, 33, 14, 25, 36},   // Up
      {6, 12, 18, 12, 21, 30},    // Average: x + (a + b) / 2
      {11, 22, 33, 15, 27, 39},   // Paeth
  };
  for (uint8_t filter = 0; filter <= 4; ++filter) {
    std::vector<uint8_t> data = {0};
    data.insert(data.end(), row1.begin(), row1.end());
    data.push_back(filter);
    data.insert(data.end(), encoded.begin(), encoded.end());
    auto rows = unfilter_png_rows(data, 8, 2, 2, 2);
    ASSERT_TRUE(rows.has_value());
    // Rows come back without filter bytes, 2 pixels x 3 bytes each, so row 2 starts at byte 6.
    const std::vector<uint8_t> second(rows->begin() + 6, rows->end());
    EXPECT_EQ(second, want[filter]) << "filter " << int{filter};
  }
  // A one-pixel row whose filter byte is 5.
  EXPECT_EQ(unfilter_png_rows(std::vector<uint8_t>{5, 0, 0, 0}, 8, 2, 1, 1).error().message, "bad PNG filter");
  // One filter byte plus three RGB bytes are needed; three bytes in total run short.
  EXPECT_EQ(unfilter_png_rows(std::vector<uint8_t>{0, 0, 0}, 8, 2, 1, 1).error(), DecodeError::truncated());
}

TEST(Png, ReadPaletteIgnoresATrailingPartialEntry) {
  // Eight bytes hold two entries; the last two bytes are dropped, and each entry gets alpha 255.
  const auto palette = read_png_palette(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(palette.size(), 2u);
  EXPECT_EQ(palette[1], (std::array<uint8_t, 4>{4, 5, 6, 255}));
}

}  // namespace
}  // namespace orvl::image
