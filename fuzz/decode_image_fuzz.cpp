// libFuzzer entry: any bytes through decode_image (and, unframed, through inflate). A decoder may
// refuse the input, but it must not crash, read or write out of bounds, or hand back an image
// whose size disagrees with its pixel buffer.
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/inflate.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The largest picture any header in the bytes claims, as a cheap over-estimate: PNG's IHDR, GIF's logical
// screen, BMP's header and every frame-header-looking pattern of a JPEG. A few hundred bytes can
// legitimately describe a quarter-gigapixel picture (JPEG decodes missing data as zero bits, a GIF screen
// is transparent where no image covers it); decoding one takes seconds under the sanitizers and would be
// reported as a hang, so such inputs only go through the header checks the unit tests cover. The same cap
// is common practice in image-library fuzzers.
uint64_t claimed_pixels(std::span<const uint8_t> b) {
  auto be16 = [&](size_t i) { return uint64_t{b[i]} << 8 | b[i + 1]; };
  auto be32 = [&](size_t i) { return be16(i) << 16 | be16(i + 2); };
  auto le16 = [&](size_t i) { return uint64_t{b[i]} | uint64_t{b[i + 1]} << 8; };
  auto le32 = [&](size_t i) { return le16(i) | le16(i + 2) << 16; };
  if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P') return be32(16) * be32(20);
  if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I') return le16(6) * le16(8);
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    const auto h = static_cast<int32_t>(le32(22));
    return le32(18) * static_cast<uint64_t>(h < 0 ? -int64_t{h} : h);
  }
  uint64_t most = 0;
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
    for (size_t i = 2; i + 8 < b.size(); ++i) {
      if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1)) most = std::max(most, be16(i + 5) * be16(i + 7));
    }
  }
  return most;
}

// Four megapixels: every code path of every decoder, at sizes that decode in well under a second.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (claimed_pixels(bytes) <= kMaxFuzzPixels) {
    if (auto image = orvl::image::decode_image(bytes)) {
      if (image->width == 0 || image->height == 0 ||
          image->pixels.size() != size_t{image->width} * image->height * 4)
        __builtin_trap();
    }
  }
  // The same bytes as a raw DEFLATE stream; the output cap keeps expanding streams cheap.
  if (auto out = orvl::image::inflate(bytes, size, 1 << 20)) {
    if (out->size() > (1 << 20)) __builtin_trap();
  }
  return 0;
}
