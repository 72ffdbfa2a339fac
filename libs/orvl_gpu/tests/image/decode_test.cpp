// The signature dispatch: which decoder a file reaches, and the unknown-format text.
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/png.hpp>

#include <gtest/gtest.h>

#include <string>

namespace orvl::image {
namespace {

constexpr std::string_view kUnknown = "unknown image format (PNG, JPEG, GIF and BMP are supported)";

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DecodeImage, UnrecognisedInputIsAnUnknownFormat) {
  const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0xFF},
      bytes("B"),
      bytes(png_signature.substr(0, 7)),  // the PNG test needs all eight bytes
      bytes("GIF88a...."),
      bytes("GIF89"),
      bytes("\xFF\xD9"),
      bytes("bm"),
  };
  for (const auto& input : inputs) {
    auto out = decode_image(input);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), DecodeError::format(kUnknown)) << std::string(input.begin(), input.end());
  }
}

TEST(DecodeImage, SignatureChoosesTheDecoderAndItsErrorStands) {
  // A damaged PNG fails with the PNG decoder's message, not with the unknown-format one.
  const std::string damaged_png("\x89PNG\r\n\x1a\nxx", 10);
  EXPECT_EQ(decode_image(bytes(damaged_png)).error(), decode_png(bytes(damaged_png)).error());
  // The other signatures reach their own decoders, whatever those then make of the rest.
  for (std::string_view start : {std::string_view("\xFF\xD8"), std::string_view("GIF87a"), std::string_view("GIF89a"),
                                 std::string_view("BM")}) {
    auto out = decode_image(bytes(start));
    if (!out.has_value()) {
      EXPECT_NE(out.error().message, kUnknown) << start;
    }
  }
}

// 1 x 1 RGBA: 255, 0, 128, 64, stored uncompressed.
std::string one_pixel_png() {
  return std::string(
      "\x89PNG\r\n\x1a\n"
      "\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\0\0\0\0"
      "\0\0\0\x10IDAT\x78\x01\x01\x05\0\xfa\xff\0\xff\0\x80\x40\x05\x41\x01\xc0\0\0\0\0"
      "\0\0\0\0IEND\0\0\0\0",
      8 + 25 + 28 + 12);
}

TEST(DecodeImage, DecodesAPng) {
  const std::string file = one_pixel_png();
  auto out = decode_image(bytes(file));
  ASSERT_TRUE(out.has_value()) << to_string(out.error());
  EXPECT_EQ(out->width, 1u);
  EXPECT_EQ(out->pixels, (std::vector<uint8_t>{255, 0, 128, 64}));
}

// Headers alone, each claiming a picture of `width` x `height`: whatever a decoder says about the missing
// rest, a size outside the caller's limits must be refused from the header first.
std::vector<uint8_t> le(uint32_t v, int n) {
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}
std::vector<uint8_t> be(uint32_t v, int n) {
  std::vector<uint8_t> out = le(v, n);
  return {out.rbegin(), out.rend()};
}
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<uint8_t> png_header(uint32_t w, uint32_t h) {
  return join({bytes(std::string("\x89PNG\r\n\x1a\n", 8)), be(13, 4), bytes("IHDR"), be(w, 4), be(h, 4),
               {8, 6, 0, 0, 0}, be(0, 4)});
}
std::vector<uint8_t> jpeg_header(uint32_t w, uint32_t h) {
  return join({{0xFF, 0xD8, 0xFF, 0xC0}, be(17, 2), {8}, be(h, 2), be(w, 2), {3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0}});
}
std::vector<uint8_t> gif_header(uint32_t w, uint32_t h) { return join({bytes("GIF89a"), le(w, 2), le(h, 2), {0, 0, 0}}); }
// A small screen holding one frame of the claimed size.
std::vector<uint8_t> gif_frame_header(uint32_t w, uint32_t h) {
  return join({gif_header(1, 1), {0x2C}, le(0, 4), le(w, 2), le(h, 2), {0}});
}
std::vector<uint8_t> bmp_header(uint32_t w, uint32_t h) {
  return join({bytes("BM"), le(0, 4), le(0, 4), le(54, 4), le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(24, 2),
               le(0, 4)});
}

TEST(DecodeImage, CallerLimitsRefuseThePictureFromItsHeader) {
  struct Case {
    const char* what;
    DecodeLimits limits;
    uint32_t width, height;
    bool refused;
  };
  const Case cases[] = {
      {"one side past the largest texture", {.max_side = 8192}, 8193, 1, true},
      {"the other side past it", {.max_side = 8192}, 1, 8193, true},
      {"both sides at the largest texture", {.max_side = 8192}, 8192, 8192, false},
      {"pixel count past the caller's", {.max_pixels = 1000}, 100, 11, true},
      {"pixel count at the caller's", {.max_pixels = 1000}, 100, 10, false},
      {"the decoders' own ceiling stands above a larger caller limit", {.max_pixels = uint64_t{1} << 40}, 16385, 16384,
       true},
  };
  const std::pair<const char*, std::vector<uint8_t> (*)(uint32_t, uint32_t)> formats[] = {
      {"PNG", png_header}, {"JPEG", jpeg_header}, {"GIF", gif_header}, {"GIF frame", gif_frame_header},
      {"BMP", bmp_header}};
  const DecodeError too_large = DecodeError::format("image too large");
  for (const auto& [format, header] : formats) {
    for (const Case& c : cases) {
      // JPEG and GIF sides are 16-bit fields.
      if (c.width > 65535 || c.height > 65535) continue;
      const auto file = header(c.width, c.height);
      const auto out = decode_image(file, c.limits);
      ASSERT_FALSE(out.has_value()) << format << ": " << c.what;  // nothing but a header
      EXPECT_EQ(out.error() == too_large, c.refused) << format << ": " << c.what << " gave " << to_string(out.error());
      // The same header with no limit of the caller's is judged by the decoders' ceiling alone.
      const bool over_ceiling = uint64_t{c.width} * c.height > kMaxImagePixels;
      EXPECT_EQ(decode_image(file).error() == too_large, over_ceiling) << format << ": " << c.what;
    }
  }
}

TEST(DecodeImage, CallerLimitsStillDecodeWhatFits) {
  // A 1 x 1 picture under a limit it meets exactly.
  const std::string file = one_pixel_png();
  auto out = decode_image(bytes(file), DecodeLimits{.max_pixels = 1, .max_side = 1});
  ASSERT_TRUE(out.has_value()) << to_string(out.error());
  EXPECT_EQ(out->pixels, (std::vector<uint8_t>{255, 0, 128, 64}));
}

TEST(DecodeError, DebugForm) {
  EXPECT_EQ(to_string(DecodeError::truncated()), "Truncated");
  EXPECT_EQ(to_string(DecodeError::format("bad PNG filter")), "Format(\"bad PNG filter\")");
}

}  // namespace
}  // namespace orvl::image
