// Uncompressed Windows bitmaps (BITMAPINFOHEADER or a longer header) at 1, 4, 8, 24 and 32 bits per pixel.

#include <orvl_gpu/image/bmp.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace orvl::image {
namespace {

constexpr DecodeError truncated() { return DecodeError::truncated(); }
constexpr DecodeError format(std::string_view message) { return DecodeError::format(message); }

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

using Rgba = std::array<uint8_t, 4>;

// Palette entries are blue, green, red and an unused byte; every entry is opaque.
std::expected<std::vector<Rgba>, DecodeError> read_bmp_palette(std::span<const uint8_t> data, uint64_t offset,
                                                               uint64_t count) {
  // Checked as a whole first (in 64 bits) so a header claiming four billion entries reserves nothing.
  if (offset > data.size() || count > (data.size() - offset) / 4) return std::unexpected(truncated());
  std::vector<Rgba> palette(static_cast<size_t>(count));
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint8_t* p = &data[static_cast<size_t>(offset) + 4 * i];
    palette[i] = {p[2], p[1], p[0], 255};
  }
  return palette;
}

// Writes the RGBA pixels of one row of w palette indices of the given width (1, 4 or 8 bits), walking the
// row a byte at a time; false when an index lies past the palette.
bool expand_indices(const uint8_t* row, uint64_t w, uint32_t bits, const std::vector<Rgba>& palette, uint8_t* out) {
  const uint32_t per_byte = 8 / bits;
  const uint32_t mask = (1u << bits) - 1;
  const size_t entries = palette.size();
  if (bits == 8) {
    for (uint64_t x = 0; x < w; ++x) {
      if (row[x] >= entries) return false;
      std::memcpy(out + 4 * x, palette[row[x]].data(), 4);
    }
    return true;
  }
  uint64_t x = 0;
  for (const uint8_t* byte = row; x < w; ++byte) {
    const uint64_t here = std::min<uint64_t>(per_byte, w - x);
    for (uint32_t i = 0; i < here; ++i, ++x) {
      const uint32_t index = (*byte >> (8 - bits * (i + 1))) & mask;
      if (index >= entries) return false;
      std::memcpy(out + 4 * x, palette[index].data(), 4);
    }
  }
  return true;
}

std::expected<Rgba8Image, DecodeError> decode_bmp_unguarded(std::span<const uint8_t> data, const DecodeLimits& limits) {
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return std::unexpected(format("not a BMP"));
  if (data.size() < 34) return std::unexpected(truncated());

  const uint64_t pixel_offset = le32(&data[10]);
  const uint64_t header_size = le32(&data[14]);
  const int64_t width = static_cast<int32_t>(le32(&data[18]));
  const int64_t signed_height = static_cast<int32_t>(le32(&data[22]));
  const uint32_t bits = le16(&data[28]);
  const uint32_t compression = le32(&data[30]);

  if (compression != 0 && !(compression == 3 && bits == 32)) return std::unexpected(format("compressed BMP"));
  if (signed_height == 0 || width < 1) return std::unexpected(format("bad BMP size"));
  const uint64_t height = static_cast<uint64_t>(signed_height < 0 ? -signed_height : signed_height);
  const bool top_down = signed_height < 0;
  if (!limits.admits(static_cast<uint64_t>(width), height)) return std::unexpected(format("image too large"));
  const auto w = static_cast<uint64_t>(width);

  std::vector<Rgba> palette;
  if (bits <= 8) {
    if (data.size() < 50) return std::unexpected(truncated());
    const uint32_t used = le32(&data[46]);
    const uint64_t count = used != 0 ? used : (uint64_t{1} << bits);
    auto read = read_bmp_palette(data, 14 + header_size, count);
    if (!read) return std::unexpected(read.error());
    palette = std::move(*read);
  }

  const uint64_t stride = ((uint64_t{bits} * w + 31) / 32) * 4;
  auto row_start = [&](uint64_t y) {
    const uint64_t stored = top_down ? y : height - 1 - y;
    return pixel_offset + stored * stride;  // at most 2^32 + 2^28 * 2^21: no overflow in 64 bits
  };
  auto row_fits = [&](uint64_t y) {
    const uint64_t start = row_start(y);
    return start <= data.size() && stride <= data.size() - start;
  };

  // The first output row is checked before the depth, as a reader walking the rows would; then the row
  // furthest into the file (rows are stored in order) before the image is reserved, so a short file that
  // claims a huge bitmap reserves nothing.
  if (!row_fits(0)) return std::unexpected(truncated());
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return std::unexpected(format("unsupported BMP bit depth"));
  if (!row_fits(height - 1)) return std::unexpected(truncated());

  Rgba8Image image;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(height);
  image.pixels.assign(w * height * 4, 0);
  bool any_alpha = false;
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* row = &data[static_cast<size_t>(row_start(y))];
    uint8_t* out = &image.pixels[static_cast<size_t>(y * w * 4)];
    switch (bits) {
      case 24:
        for (uint64_t x = 0; x < w; ++x) {
          out[4 * x] = row[3 * x + 2];
          out[4 * x + 1] = row[3 * x + 1];
          out[4 * x + 2] = row[3 * x];
          out[4 * x + 3] = 255;
        }
        break;
      case 32:
        for (uint64_t x = 0; x < w; ++x) {
          out[4 * x] = row[4 * x + 2];
          out[4 * x + 1] = row[4 * x + 1];
          out[4 * x + 2] = row[4 * x];
          out[4 * x + 3] = row[4 * x + 3];
          any_alpha |= row[4 * x + 3] != 0;
        }
        break;
      default:  // 1, 4 or 8 bits: indices packed from the most significant bits
        if (!expand_indices(row, w, bits, palette, out)) return std::unexpected(format("palette index out of range"));
        break;
    }
  }
  // A 32-bit bitmap whose alpha bytes are all zero was written without alpha: show it opaque.
  if (bits == 32 && !any_alpha) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }
  return image;
}

}  // namespace

std::expected<Rgba8Image, DecodeError> decode_bmp(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  try {
    return decode_bmp_unguarded(bytes, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(format("image too large"));
  }
}

}  // namespace orvl::image
