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

TEST(DecodeImage, DecodesAPng) {
  // 1 x 1 RGBA: 255, 0, 128, 64, stored uncompressed.
  const std::string file(
      "\x89PNG\r\n\x1a\n"
      "\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\0\0\0\0"
      "\0\0\0\x10IDAT\x78\x01\x01\x05\0\xfa\xff\0\xff\0\x80\x40\x05\x41\x01\xc0\0\0\0\0"
      "\0\0\0\0IEND\0\0\0\0",
      8 + 25 + 28 + 12);
  auto out = decode_image(bytes(file));
  ASSERT_TRUE(out.has_value()) << to_string(out.error());
  EXPECT_EQ(out->width, 1u);
  EXPECT_EQ(out->pixels, (std::vector<uint8_t>{255, 0, 128, 64}));
}

TEST(DecodeError, DebugForm) {
  EXPECT_EQ(to_string(DecodeError::truncated()), "Truncated");
  EXPECT_EQ(to_string(DecodeError::format("bad PNG filter")), "Format(\"bad PNG filter\")");
}

}  // namespace
}  // namespace orvl::image
