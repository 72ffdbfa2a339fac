// The JPEG decoder against libjpeg-turbo: files its compressor writes (every sampling layout, greyscale,
// restart intervals, RGB, CMYK and YCCK) and the peers' reference images decode within a small tolerance of
// libjpeg-turbo's own decoding; hand-made streams check each refusal and the exact arithmetic.

#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/jpeg.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include "orvl/testing/fixtures.hpp"

namespace {

using orvl::image::decode_jpeg;
using orvl::image::DecodeError;
using orvl::image::Rgba8Image;
using Bytes = std::vector<uint8_t>;

// A picture with edges, gradients and noise, so that every coefficient and both chroma planes matter.
Bytes test_picture(int w, int h, int channels) {
  // Samples are interleaved, `channels` bytes per pixel, row after row, so pixel (x, y) channel c
  // sits at (y * w + x) * channels + c.
  Bytes px(static_cast<size_t>(w * h * channels));
  // The fixed seed makes the picture, and so every file that encode builds from it, identical from
  // run to run.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Linear congruential step whose modulo 2^32 comes from uint32_t wraparound; one noise value
      // is drawn per pixel and added to all of its channels.
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give 0..15, shifted to -8..7.
      const int noise = static_cast<int>(seed >> 28) - 8;
      for (int c = 0; c < channels; ++c) {
        // Channel 0 ramps 0 to 255 left to right, channel 1 top to bottom, and channel 2 is a
        // checkerboard of 9 by 7 cells alternating 220 and 30. For example, w = 67 and x = 33 give
        // 33 * 255 / 66 = 127. max(1, w - 1) keeps a one-pixel-wide picture from dividing by zero.
        int v = (c == 0) ? (x * 255 / std::max(1, w - 1)) : (c == 1) ? (y * 255 / std::max(1, h - 1))
                                                                       : ((x / 9 + y / 7) % 2 ? 220 : 30);
        // Only a fourth (CMYK) channel reaches this line; % keeps the sign of a negative left
        // side, so the remainder spans -99..99 and v spans 29..227.
        if (c == 3) v = 128 + (x * 3 - y * 2) % 100;
        // The clamp keeps values near 0 and 255 in byte range once noise is added.
        px[static_cast<size_t>((y * w + x) * channels + c)] = static_cast<uint8_t>(std::clamp(v + noise, 0, 255));
      }
    }
  }
  return px;
}

// mgr must stay the first member: libjpeg holds only &mgr (through cinfo.err), and on_error casts
// that pointer back to the whole ErrorExit to reach its jump buffer.
struct ErrorExit {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a longjmp back to the setjmp
// in encode or reference_decode.
void on_error(j_common_ptr info) { longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1); }

// The defaults describe a 67 x 45 RGB picture stored as YCbCr 4:4:4 at quality 90 with no restart
// markers; neither 67 nor 45 is a multiple of 8 or 16, so the right and bottom edges hold partial
// blocks and MCUs.
struct EncodeOptions {
  int width = 67, height = 45;
  J_COLOR_SPACE input = JCS_RGB;
  J_COLOR_SPACE stored = JCS_YCbCr;
  int h0 = 1, v0 = 1;  // luma (first component) sampling; the others are 1 x 1
  // Number of MCUs between restart markers; 0 writes none.
  unsigned restart_interval = 0;
  int quality = 90;
};

// Compresses test_picture with libjpeg into memory. An empty result means libjpeg raised an error
// that has already been recorded with ADD_FAILURE.
Bytes encode(const EncodeOptions& o) {
  // The input channel count follows the input colour space: 1 for grey, 4 for CMYK, 3 otherwise.
  const int channels = o.input == JCS_GRAYSCALE ? 1 : o.input == JCS_CMYK ? 4 : 3;
  Bytes pixels = test_picture(o.width, o.height, channels);
  jpeg_compress_struct cinfo{};
  ErrorExit err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_error;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // setjmp returns 0 on the first pass; a nonzero return means on_error jumped here, and the
  // compressor is destroyed before returning so that libjpeg releases its memory.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    ADD_FAILURE() << "libjpeg could not encode";
    return {};
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates the destination buffer itself and stores its address and final size in out
  // and size.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(o.width);
  cinfo.image_height = static_cast<JDIMENSION>(o.height);
  cinfo.input_components = channels;
  cinfo.in_color_space = o.input;
  // jpeg_set_defaults reads in_color_space, so it must come after that field is set.
  // jpeg_set_colorspace then overrides the stored space, and TRUE in jpeg_set_quality limits the
  // table entries to baseline values.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, o.stored);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  // The sampling factors are written after jpeg_set_colorspace because that call resets each
  // component's factors to its own defaults.
  cinfo.comp_info[0].h_samp_factor = o.h0;
  cinfo.comp_info[0].v_samp_factor = o.v0;
  // Every other component is forced to 1 x 1, so with h0 = v0 = 2 the chroma planes (and K in
  // YCCK) are subsampled 2 x 2 relative to the first component.
  for (int c = 1; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  cinfo.restart_interval = o.restart_interval;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // One scanline per call; next_scanline advances after each write.
    JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(o.width * channels)];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The bytes are copied out of libjpeg's malloc'd buffer, which is then freed, so the returned
  // vector owns the file.
  Bytes file(out, out + size);
  free(out);
  return file;
}

// libjpeg-turbo's decoding to RGBA: its default (accurate integer) inverse DCT and fancy upsampling. CMYK and
// YCCK files come out as Adobe's inverted CMYK and are turned into RGB as R = C K / 255.
Rgba8Image reference_decode(const Bytes& file) {
  // Uses the same error-jump pattern as encode; an empty image comes back on failure.
  jpeg_decompress_struct dinfo{};
  ErrorExit err{};
  dinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_error;
  Rgba8Image image;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&dinfo);
    ADD_FAILURE() << "libjpeg could not decode";
    return {};
  }
  jpeg_create_decompress(&dinfo);
  jpeg_mem_src(&dinfo, file.data(), static_cast<unsigned long>(file.size()));
  // TRUE requires an image to be present, so a tables-only stream ends in on_error.
  jpeg_read_header(&dinfo, TRUE);
  // Any four-component file is requested as CMYK, which libjpeg produces from YCCK by itself.
  const bool four = dinfo.num_components == 4;
  dinfo.out_color_space = four ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&dinfo);
  image.width = dinfo.output_width;
  image.height = dinfo.output_height;
  // The output holds four bytes per pixel, while row holds one scanline at libjpeg's component
  // count (3 or 4).
  image.pixels.resize(size_t{image.width} * image.height * 4);
  Bytes row(size_t{image.width} * static_cast<size_t>(dinfo.output_components));
  while (dinfo.output_scanline < dinfo.output_height) {
    // output_scanline is read before jpeg_read_scanlines advances it.
    const size_t y = dinfo.output_scanline;
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&dinfo, &r, 1);
    for (size_t x = 0; x < image.width; ++x) {
      uint8_t* o = &image.pixels[(y * image.width + x) * 4];
      if (four) {
        const uint8_t* p = &row[x * 4];
        // Example: C = 200 and K = 128 give 200 * 128 / 255 = 100, since integer division
        // truncates 100.39.
        for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(p[c] * p[3] / 255);
      } else {
        std::copy_n(&row[x * 3], 3, o);
      }
      o[3] = 255;
    }
  }
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  return image;
}

// Largest absolute difference over all RGBA bytes, alpha included. Mismatched sizes return 1000,
// which is above every tolerance used here.
int max_difference(const Rgba8Image& a, const Rgba8Image& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 1000;
  int worst = 0;
  // The uint8_t operands promote to int, so the difference can go negative before abs.
  for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
  return worst;
}

// Turns an error into the text that the refusal tests compare against: "Truncated", or "Format("
// followed by the message and ")".
std::string describe(const DecodeError& e) {
  return e.kind == DecodeError::Kind::Truncated ? "Truncated" : "Format(" + std::string(e.message) + ")";
}

// name becomes the test's suffix, and tolerance is the largest byte difference allowed against
// libjpeg's decoding.
struct PeerCase {
  const char* name;
  EncodeOptions options;
  int tolerance;
};

class JpegAgainstLibjpeg : public testing::TestWithParam<PeerCase> {};

// Each layout is compressed by libjpeg, then decoded both by decode_jpeg and by reference_decode,
// and the two results are compared byte by byte.
TEST_P(JpegAgainstLibjpeg, DecodesCloseToLibjpegTurbo) {
  const PeerCase& c = GetParam();
  const Bytes file = encode(c.options);
  ASSERT_FALSE(file.empty());
  auto ours = decode_jpeg(file);
  ASSERT_TRUE(ours) << describe(ours.error());
  EXPECT_LE(max_difference(*ours, reference_decode(file)), c.tolerance);
}

// The options are taken by value, so each case changes a copy of the defaults and states only what
// differs from them.
EncodeOptions with(EncodeOptions o, auto&& change) {
  change(o);
  return o;
}

// Full-resolution layouts allow 2, and the subsampled ones 4 (5 for 2 x 2 YCCK). ycc420_one_mcu is
// 16 x 16 with 2 x 2 luma, so the frame is a single MCU of four luma blocks and one block per
// chroma plane.
INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegAgainstLibjpeg,
    testing::Values(
        PeerCase{"ycc444", with({}, [](auto& o) { o.h0 = o.v0 = 1; }), 2},
        PeerCase{"ycc422", with({}, [](auto& o) { o.h0 = 2; }), 4},
        PeerCase{"ycc420", with({}, [](auto& o) { o.h0 = o.v0 = 2; }), 4},
        PeerCase{"ycc440", with({}, [](auto& o) { o.v0 = 2; }), 4},
        PeerCase{"ycc420_one_mcu", with({}, [](auto& o) { o.h0 = o.v0 = 2; o.width = o.height = 16; }), 4},
        // libjpeg-turbo replicates chroma instead of interpolating when a plane is 2 samples wide or less,
        // so the smallest comparable odd size has 3 chroma columns.
        PeerCase{"ycc420_odd_tiny", with({}, [](auto& o) { o.h0 = o.v0 = 2; o.width = 5; o.height = 3; }), 4},
        PeerCase{"grey", with({}, [](auto& o) { o.input = o.stored = JCS_GRAYSCALE; }), 2},
        PeerCase{"grey_with_factors", with({}, [](auto& o) { o.input = o.stored = JCS_GRAYSCALE; o.h0 = 2; o.v0 = 2; }), 2},
        PeerCase{"restart_every_mcu", with({}, [](auto& o) { o.h0 = o.v0 = 2; o.restart_interval = 1; }), 4},
        PeerCase{"restart_every_7", with({}, [](auto& o) { o.restart_interval = 7; }), 2},
        PeerCase{"rgb_adobe", with({}, [](auto& o) { o.stored = JCS_RGB; }), 2},
        PeerCase{"cmyk", with({}, [](auto& o) { o.input = o.stored = JCS_CMYK; }), 2},
        PeerCase{"ycck", with({}, [](auto& o) { o.input = JCS_CMYK; o.stored = JCS_YCCK; }), 3},
        PeerCase{"ycck_420", with({}, [](auto& o) { o.input = JCS_CMYK; o.stored = JCS_YCCK; o.h0 = o.v0 = 2; }), 5},
        PeerCase{"quality_100", with({}, [](auto& o) { o.quality = 100; }), 2},
        PeerCase{"quality_20", with({}, [](auto& o) { o.quality = 20; o.h0 = o.v0 = 2; }), 4}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// These files go through decode_image rather than decode_jpeg, and each must stay within 4 of
// libjpeg's decoding.
TEST(Jpeg, PeerReferenceImagesMatchLibjpegTurbo) {
  for (const char* name : {"testorig.jpg", "testimgint.jpg"}) {
    const Bytes file = orvl::testing::read_bytes(std::string(ORVL_TESTDATA_DIR) + "/jpeg/" + name);
    ASSERT_FALSE(file.empty()) << name;
    auto ours = orvl::image::decode_image(file);
    ASSERT_TRUE(ours) << name << ": " << describe(ours.error());
    EXPECT_LE(max_difference(*ours, reference_decode(file)), 4) << name;
  }
}

// A file with 12-bit samples must fail with exactly this message rather than decode.
TEST(Jpeg, TwelveBitPeerImageIsRefused) {
  const Bytes file = orvl::testing::read_bytes(std::string(ORVL_TESTDATA_DIR) + "/jpeg/monkey12.jpg");
  ASSERT_FALSE(file.empty());
  auto result = decode_jpeg(file);
  ASSERT_FALSE(result);
  EXPECT_EQ(describe(result.error()), "Format(12-bit JPEG)");
}

// ---- hand-made streams ---------------------------------------------------------------------------------

void put_segment(Bytes& out, uint8_t marker, const Bytes& payload) {
  // Writes FF, the marker code, then a big-endian length that counts its own two bytes; a 5-byte
  // payload is written as 00 07.
  out.push_back(0xFF);
  out.push_back(marker);
  const size_t length = payload.size() + 2;
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
  out.insert(out.end(), payload.begin(), payload.end());
}

// The SOF payload gives precision, height and then width (both big-endian), and the component
// count. Each component then adds its id, a sampling byte with h in the high nibble and v in the
// low, and its quantisation table index.
Bytes frame(uint16_t width, uint16_t height, std::vector<std::array<uint8_t, 3>> comps, uint8_t precision = 8) {
  Bytes p = {precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
             static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(comps.size())};
  for (auto& c : comps) p.insert(p.end(), c.begin(), c.end());
  return p;
}

// A DHT payload with one code of length 1 for `symbol`.
Bytes one_symbol_table(uint8_t class_index, uint8_t symbol) {
  // The table's class-and-index byte, then 16 counts of codes per length: only length 1 has one
  // code, so the table's single code is the bit "0".
  Bytes p = {class_index, 1};
  // Counts for lengths 2 to 16 are zero, which brings the payload to 17 bytes before the symbol.
  p.resize(17, 0);
  p.push_back(symbol);
  return p;
}

Bytes quant_all_ones() {
  // Byte 0 selects 8-bit precision and table 0; the 64 entries of 1 leave every coefficient
  // unscaled.
  Bytes p = {0};
  p.resize(65, 1);
  return p;
}

// An 8 x 8 grey image; `entropy` is the scan's data, `dc_symbol` / `ac_symbol` the only symbol of each table.
Bytes grey_file(const Bytes& entropy, uint8_t dc_symbol = 7, uint8_t ac_symbol = 0, bool with_tables = true) {
  // The stream holds SOI, quantisation table 0, an 8 x 8 frame with one component (id 1, 1 x 1,
  // table 0), and the two one-code tables unless with_tables is false. After them come the scan
  // and EOI.
  Bytes f = {0xFF, 0xD8};
  put_segment(f, 0xDB, quant_all_ones());
  put_segment(f, 0xC0, frame(8, 8, {{1, 0x11, 0}}));
  if (with_tables) {
    put_segment(f, 0xC4, one_symbol_table(0x00, dc_symbol));
    put_segment(f, 0xC4, one_symbol_table(0x10, ac_symbol));
  }
  // The scan covers component 1 with DC and AC tables 0, spectral range 0..63 and no successive
  // approximation; the entropy bytes follow directly.
  put_segment(f, 0xDA, {1, 1, 0x00, 0, 63, 0});
  f.insert(f.end(), entropy.begin(), entropy.end());
  f.insert(f.end(), {0xFF, 0xD9});
  return f;
}

// The decoder's exact output for real photographs in each sampling layout, greyscale and with restart markers:
// the speed work on the bit reader, the Huffman tables and the sample paths must not move a single sample.
TEST(Jpeg, RealPhotographsDecodeToTheirPinnedPixels) {
  struct Case {
    const char* file;
    uint32_t width, height;
    uint64_t fnv1a;  // FNV-1a 64 of the RGBA bytes
  };
  const Case cases[] = {
      {"photo-411.jpg", 227, 149, 0x7fe4fa02551430d9ull},
      {"photo-420-restart.jpg", 227, 149, 0xde5f7d4ca16648ddull},
      {"photo-422.jpg", 227, 149, 0x1a006ce78847a9aeull},
      {"photo-444.jpg", 227, 149, 0x4311ed3c7382fa5bull},
      {"photo-grey.jpg", 227, 149, 0x2bb93cc8d8b11711ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto image = decode_jpeg(orvl::testing::read_bytes(std::string(ORVL_SOURCE_DIR) + "/tests/data/jpeg/" + c.file));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    // 64-bit FNV-1a: starting from the offset basis, each byte is XORed in and multiplied by the
    // FNV prime with wraparound. Any changed or reordered sample alters the hash.
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t v : image->pixels) hash = (hash ^ v) * 1099511628211ull;
    EXPECT_EQ(hash, c.fnv1a);
  }
}

TEST(Jpeg, DcOnlyBlockIsDcOverEightPlus128) {
  // DC code "0", category 7, value 80 = 1010000, then the AC table's only code "0" (end of block):
  // 0 1010000 0, padded with ones.
  auto image = decode_jpeg(grey_file({0x50, 0x7F}));
  ASSERT_TRUE(image) << describe(image.error());
  ASSERT_EQ(image->width, 8u);
  // A grey image is expected to repeat its value in R and G; alpha must be opaque.
  for (size_t i = 0; i < image->pixels.size(); i += 4) {
    // With every quantiser at 1, DC 80 gives a flat block of 80 / 8 = 10 above the level shift of
    // 128.
    ASSERT_EQ(image->pixels[i], 138) << i;
    ASSERT_EQ(image->pixels[i + 1], 138);
    ASSERT_EQ(image->pixels[i + 3], 255);
  }
}

TEST(Jpeg, EntropyDataThatEndsEarlyDecodesAsZeroBits) {
  // Nothing after the scan header: every bit reads 0, so the DC code "0" brings category 7 with value 0
  // (-127), and the block is 128 - 127/8 everywhere.
  Bytes f = grey_file({});
  f.resize(f.size() - 2);  // no end marker either
  auto image = decode_jpeg(f);
  ASSERT_TRUE(image) << describe(image.error());
  // 128 - 127 / 8 = 112.125, which rounds to 112.
  EXPECT_EQ(image->pixels[0], static_cast<uint8_t>(std::lround(128 - 127 / 8.0)));
}

struct ErrorCase {
  const char* name;
  Bytes file;
  std::string expected;
};

// The stream holds SOI, a frame segment under the chosen marker, and a one-component scan header,
// with no tables, entropy data or EOI.
Bytes with_sof(Bytes sof_payload, uint8_t marker = 0xC0) {
  Bytes f = {0xFF, 0xD8};
  put_segment(f, marker, sof_payload);
  put_segment(f, 0xDA, {1, 1, 0, 0, 63, 0});
  return f;
}

std::vector<ErrorCase> error_cases() {
  std::vector<ErrorCase> cases;
  cases.push_back({"empty", {}, "Format(not a JPEG)"});
  cases.push_back({"wrong_start", {0xFF, 0xD9, 0, 0}, "Format(not a JPEG)"});
  cases.push_back({"soi_only", {0xFF, 0xD8}, "Truncated"});
  cases.push_back({"soi_eoi", {0xFF, 0xD8, 0xFF, 0xD9}, "Format(JPEG has no image data)"});
  cases.push_back({"garbage_then_eoi", {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xFF, 0xD9}, "Format(JPEG has no image data)"});
  // A length of 1 is shorter than the two bytes of the length field itself.
  cases.push_back({"length_below_two", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, "Truncated"});
  // Length 0x10 announces 14 payload bytes, but only 2 follow.
  cases.push_back({"payload_past_end", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2}, "Truncated"});
  cases.push_back({"frame_empty", with_sof({}), "Truncated"});
  // The five bytes stop before the component count.
  cases.push_back({"frame_five_bytes", with_sof({8, 0, 8, 0, 8}), "Truncated"});
  cases.push_back({"twelve_bit", with_sof(frame(8, 8, {{1, 0x11, 0}}, 12)), "Format(12-bit JPEG)"});
  cases.push_back({"zero_width", with_sof(frame(0, 8, {{1, 0x11, 0}})), "Format(bad JPEG frame)"});
  cases.push_back({"two_components", with_sof(frame(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}})), "Format(bad JPEG frame)"});
  // Both sizes fit the 16-bit fields, but 65535 x 4097 is 268,496,895 pixels.
  cases.push_back({"too_large", with_sof(frame(65535, 4097, {{1, 0x11, 0}})), "Format(image too large)"});
  // Dropping the last byte cuts the component's table index, so the payload ends in the middle of
  // an entry.
  cases.push_back({"component_cut", with_sof([] { Bytes p = frame(8, 8, {{1, 0x11, 0}}); p.pop_back(); return p; }()), "Truncated"});
  // The sampling byte 0x01 means h = 0, and 0x51 means h = 5.
  cases.push_back({"sampling_zero", with_sof(frame(8, 8, {{1, 0x01, 0}})), "Format(bad sampling factor)"});
  cases.push_back({"sampling_five", with_sof(frame(8, 8, {{1, 0x51, 0}})), "Format(bad sampling factor)"});
  cases.push_back({"progressive", with_sof(frame(8, 8, {{1, 0x11, 0}}), 0xC2), "Format(progressive JPEG is not supported yet)"});
  // In the JPEG standard, C3 is lossless, C5 to C7 are differential (hierarchical), and C9 to CB
  // and CD to CF are arithmetic-coded; C4, C8 and CC are not frame markers.
  for (int m : {0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF})
    cases.push_back({"refused_kind", with_sof(frame(8, 8, {{1, 0x11, 0}}), static_cast<uint8_t>(m)), "Format(lossless, hierarchical or arithmetic JPEG)"});
  {
    Bytes f = {0xFF, 0xD8};
    put_segment(f, 0xDA, {1, 1, 0, 0, 63, 0});
    cases.push_back({"scan_before_frame", f, "Format(scan before frame)"});
  }
  {
    Bytes f = {0xFF, 0xD8};
    put_segment(f, 0xC0, frame(8, 8, {{1, 0x11, 0}}));
    // Component id 9 does not appear in the frame.
    put_segment(f, 0xDA, {1, 9, 0, 0, 63, 0});
    cases.push_back({"unknown_component", f, "Format(scan names an unknown component)"});
  }
  {
    Bytes f = {0xFF, 0xD8};
    // The scan lists only component 1 of three, so the other components would need further scans.
    put_segment(f, 0xC0, frame(16, 16, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}}));
    put_segment(f, 0xDA, {1, 1, 0, 0, 63, 0});
    cases.push_back({"luma_only_scan", f, "Format(multi-scan sequential JPEG)"});
  }
  {
    Bytes f = {0xFF, 0xD8};
    put_segment(f, 0xC0, frame(8, 8, {{1, 0x11, 0}}));
    put_segment(f, 0xDA, {});
    cases.push_back({"scan_header_empty", f, "Truncated"});
    Bytes g = {0xFF, 0xD8};
    put_segment(g, 0xC0, frame(8, 8, {{1, 0x11, 0}}));
    put_segment(g, 0xDA, {1, 1});
    cases.push_back({"scan_entry_cut", g, "Truncated"});
  }
  {
    Bytes f = {0xFF, 0xD8};
    // The DHT payload gives its class-and-index byte and a single count, where 16 counts are
    // needed.
    put_segment(f, 0xC4, {0x00, 1});
    cases.push_back({"dht_cut", f, "Truncated"});
    Bytes g = {0xFF, 0xD8};
    // The DQT payload carries 3 of the 64 entries.
    put_segment(g, 0xDB, {0x00, 1, 2, 3});
    cases.push_back({"dqt_cut", g, "Truncated"});
    Bytes h = {0xFF, 0xD8};
    // A DRI payload needs two bytes; only one is given.
    put_segment(h, 0xDD, {0});
    cases.push_back({"restart_interval_cut", h, "Truncated"});
  }
  // Without any DHT segment, the two cases differ only in the first entropy bit, and each expects
  // its own text. In entropy data FF is followed by a stuffed 00, so FF 00 reads as eight 1 bits.
  cases.push_back({"undefined_table_first_bit_0", grey_file({0x00}, 7, 0, false), "Format(bad Huffman table)"});
  cases.push_back({"undefined_table_first_bit_1", grey_file({0xFF, 0x00}, 7, 0, false), "Format(bad Huffman code)"});
  // The DC table's one code is "0"; a "1" matches nothing of up to 16 bits.
  cases.push_back({"no_matching_code", grey_file({0xFF, 0x00, 0xFF, 0x00}), "Format(bad Huffman code)"});
  // AC symbol F1: a run of 15 zeros and a 1-bit value, four times from k = 1 passes coefficient 63.
  cases.push_back({"ac_run_past_63", grey_file({0x00, 0x00, 0x00}, 0, 0xF1), "Format(bad AC run)"});
  // The DC table's only symbol is 17, so the first bit ("0") selects category 17.
  cases.push_back({"dc_category_17", grey_file({0x00, 0x00, 0x00}, 17), "Format(bad DC difference category)"});
  return cases;
}

TEST(Jpeg, EachRefusalHasItsText) {
  for (const ErrorCase& c : error_cases()) {
    auto result = decode_jpeg(c.file);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(describe(result.error()), c.expected) << c.name;
  }
}

// Rewrites every RSTn marker's number (FF D0..D7 inside the entropy data) with the given function.
Bytes renumber_restarts(Bytes file, auto&& number) {
  // seen counts the markers rewritten so far and is passed to `number`.
  int seen = 0;
  // The scan starts at index 2, past SOI.
  for (size_t i = 2; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) {
      file[i + 1] = static_cast<uint8_t>(0xD0 + number(seen++));
    }
  }
  // At least four markers must be renumbered, or the shuffle would test little.
  EXPECT_GT(seen, 3);
  return file;
}

TEST(Jpeg, RestartMarkersOutOfSequenceDecodeTheSame) {
  const Bytes file = encode(with({}, [](auto& o) { o.restart_interval = 1; }));
  auto in_order = decode_jpeg(file);
  // The new numbers run 0, 3, 6, 1, 4, 7, 2, 5, and the sequence then repeats; the first marker
  // keeps D0.
  auto shuffled = decode_jpeg(renumber_restarts(file, [](int i) { return (i * 3) % 8; }));
  ASSERT_TRUE(in_order && shuffled);
  EXPECT_EQ(in_order->pixels, shuffled->pixels);
}

TEST(Jpeg, ThreeComponentsAreRgbOnlyWithAdobeTransformZero) {
  const Bytes rgb_file = encode(with({}, [](auto& o) { o.stored = JCS_RGB; }));
  // The same bytes with the Adobe segment's marker turned into an APP13 that is skipped: now YCbCr.
  Bytes no_adobe = rgb_file;
  bool found = false;
  // The i + 10 bound leaves a full segment header after any match.
  for (size_t i = 2; i + 10 < no_adobe.size(); ++i) {
    if (no_adobe[i] == 0xFF && no_adobe[i + 1] == 0xEE) {
      // APP14 (FF EE) becomes APP13 (FF ED); the length is left as it was, so the segment stays
      // well formed but no longer carries the transform flag.
      no_adobe[i + 1] = 0xED;
      found = true;
      break;
    }
  }
  ASSERT_TRUE(found) << "libjpeg wrote no Adobe marker for an RGB file";
  auto as_rgb = decode_jpeg(rgb_file);
  auto as_ycc = decode_jpeg(no_adobe);
  ASSERT_TRUE(as_rgb && as_ycc);
  // Pixel 0 taken as YCbCr: R = Y + 1.402 (Cr - 128) with (Y, Cb, Cr) the stored (R, G, B).
  const float y = as_rgb->pixels[0], cr = as_rgb->pixels[2];
  // Example: y = 100 and cr = 200 give 100 + 1.402 * 72 = 200.9, which becomes 201.
  const int r = std::clamp(static_cast<int>(std::lround(y + 1.402f * (cr - 128))), 0, 255);
  EXPECT_NEAR(as_ycc->pixels[0], r, 1);
  // Taking the data as YCbCr must move at least one byte by more than 20.
  EXPECT_GT(max_difference(*as_rgb, *as_ycc), 20);
}

// Average absolute byte difference; b is indexed by a's size, so b must hold at least as many
// bytes.
double mean_difference(const Rgba8Image& a, const Rgba8Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

TEST(Jpeg, YcckIsNotInverted) {
  // A CMYK picture stored as YCCK decodes to the colours of the same picture stored as plain CMYK, up to
  // compression loss; inverted colours would differ by about a hundred on average.
  const Bytes cmyk = encode(with({}, [](auto& o) { o.input = o.stored = JCS_CMYK; }));
  const Bytes ycck = encode(with({}, [](auto& o) { o.input = JCS_CMYK; o.stored = JCS_YCCK; }));
  auto a = decode_jpeg(cmyk);
  auto b = decode_jpeg(ycck);
  ASSERT_TRUE(a && b);
  // A mean below 4 marks the two decodings of the same CMYK source as matching up to compression
  // loss.
  EXPECT_LT(mean_difference(*a, *b), 4.0);
}

TEST(Jpeg, ASecondFrameHeaderReplacesTheFirst) {
  Bytes f = {0xFF, 0xD8};
  put_segment(f, 0xDB, quant_all_ones());
  put_segment(f, 0xC0, frame(16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}));
  // If this second header takes over, the one-component scan and the entropy bytes from
  // DcOnlyBlockIsDcOverEightPlus128 yield an 8 x 8 image of 138.
  put_segment(f, 0xC0, frame(8, 8, {{1, 0x11, 0}}));
  put_segment(f, 0xC4, one_symbol_table(0x00, 7));
  put_segment(f, 0xC4, one_symbol_table(0x10, 0));
  put_segment(f, 0xDA, {1, 1, 0x00, 0, 63, 0});
  f.insert(f.end(), {0x50, 0x7F, 0xFF, 0xD9});
  auto image = decode_jpeg(f);
  ASSERT_TRUE(image) << describe(image.error());
  EXPECT_EQ(image->width, 8u);
  EXPECT_EQ(image->pixels[0], 138);
}

TEST(Jpeg, EveryTruncationOfARealFileFailsCleanlyOrDecodes) {
  // 2 x 2 luma with a restart every 3 MCUs; cutting every 7 bytes from 0 ends the file in headers,
  // in tables and in the entropy data.
  const Bytes file = encode(with({}, [](auto& o) { o.h0 = o.v0 = 2; o.restart_interval = 3; }));
  for (size_t n = 0; n < file.size(); n += 7) {
    // Each input is a prefix of n bytes; n = 0 gives an empty input.
    auto result = decode_jpeg(std::span(file.data(), n));
    if (result) {
      // A decode that succeeds on a cut file must still deliver width * height * 4 bytes.
      EXPECT_EQ(result->pixels.size(), size_t{result->width} * result->height * 4);
    }
  }
}

}  // namespace
