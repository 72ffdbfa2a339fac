// Chooses the decoder by the file's leading bytes; the first signature that matches decides.
#include <orvl_gpu/image/bmp.hpp>
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/image/gif.hpp>
#include <orvl_gpu/image/jpeg.hpp>
#include <orvl_gpu/image/png.hpp>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

namespace orvl::image {
namespace {

// A buffer shorter than the prefix never matches, so a short file falls through to the
// unknown-format error instead of being read past its end.
bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<uint8_t, 2> kJpegSignature = {0xFF, 0xD8};  // start-of-image marker
// Either GIF version tag sends the file to the same decoder.
constexpr std::array<uint8_t, 6> kGif87 = {'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<uint8_t, 6> kGif89 = {'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<uint8_t, 2> kBmpSignature = {'B', 'M'};

}  // namespace

// A Truncated error prints as that bare word; any other kind prints its message quoted inside
// Format(...), for example Format("not a BMP").
std::string to_string(const DecodeError& error) {
  if (error.kind == DecodeError::Kind::Truncated) return "Truncated";
  return "Format(\"" + std::string(error.message) + "\")";
}

// A match commits: if that decoder fails, its error is returned as it is, and the later signatures
// are never tried.
std::expected<Rgba8Image, DecodeError> decode_by_signature(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  if (starts_with(bytes, kPngSignature)) return decode_png(bytes, limits);
  if (starts_with(bytes, kJpegSignature)) return decode_jpeg(bytes, limits);
  if (starts_with(bytes, kGif87) || starts_with(bytes, kGif89)) return decode_gif(bytes, limits);
  if (starts_with(bytes, kBmpSignature)) return decode_bmp(bytes, limits);
  return std::unexpected(DecodeError::format("unknown image format (PNG, JPEG, GIF and BMP are supported)"));
}

// Uses a default-constructed DecodeLimits.
std::expected<Rgba8Image, DecodeError> decode_image(std::span<const uint8_t> bytes) {
  return decode_image(bytes, DecodeLimits{});
}

std::expected<Rgba8Image, DecodeError> decode_image(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  // Whatever a decoder allocates, running out of memory is reported like an oversized picture.
  try {
    return decode_by_signature(bytes, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(DecodeError::format("image too large"));
  } catch (const std::length_error&) {
    return std::unexpected(DecodeError::format("image too large"));
  }
}

}  // namespace orvl::image
