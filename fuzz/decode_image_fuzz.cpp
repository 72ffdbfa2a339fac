// libFuzzer entry: any bytes through decode_image (and, unframed, through inflate). A decoder may
// refuse the input, but it must not crash, read or write out of bounds, or hand back an image
// whose size disagrees with its pixel buffer.
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/inflate.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto image = orvl::image::decode_image(bytes)) {
    if (image->width == 0 || image->height == 0 ||
        image->pixels.size() != size_t{image->width} * image->height * 4)
      __builtin_trap();
  }
  // The same bytes as a raw DEFLATE stream; the output cap keeps expanding streams cheap.
  if (auto out = orvl::image::inflate(bytes, size, 1 << 20)) {
    if (out->size() > (1 << 20)) __builtin_trap();
  }
  return 0;
}
