// GIF: the first image of the file drawn onto the logical screen, with GIF transparency. Animation, disposal
// and later frames are not shown: a catalog picture is a still.

#include <orvl_gpu/image/gif.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace orvl::image {
namespace {

constexpr DecodeError truncated() { return DecodeError::truncated(); }
constexpr DecodeError format(std::string_view message) { return DecodeError::format(message); }

// LZW codes are at most 12 bits wide, so the string table never holds more than this.
constexpr uint32_t kMaxCodes = 4096;

struct Rgb {
  uint8_t r, g, b;
};

struct ColorTable {
  std::vector<Rgb> entries;
  size_t next = 0;  // position after the table
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::expected<ColorTable, DecodeError> read_gif_color_table(std::span<const uint8_t> data, size_t pos,
                                                            uint8_t flags) {
  ColorTable table;
  table.next = pos;
  if ((flags & 0x80) == 0) return table;
  const size_t count = size_t{2} << (flags & 7);
  if (data.size() - std::min(pos, data.size()) < 3 * count) return std::unexpected(truncated());
  table.entries.resize(count);
  for (size_t i = 0; i < count; ++i) table.entries[i] = {data[pos + 3 * i], data[pos + 3 * i + 1], data[pos + 3 * i + 2]};
  table.next = pos + 3 * count;
  return table;
}

struct SubBlocks {
  std::vector<uint8_t> bytes;
  size_t next = 0;  // position after the terminating zero length
};

std::expected<SubBlocks, DecodeError> read_gif_sub_blocks(std::span<const uint8_t> data, size_t pos) {
  SubBlocks out;
  for (;;) {
    if (pos >= data.size()) return std::unexpected(truncated());
    const size_t length = data[pos++];
    if (length == 0) break;
    if (data.size() - pos < length) return std::unexpected(truncated());
    out.bytes.insert(out.bytes.end(), data.begin() + static_cast<ptrdiff_t>(pos),
                     data.begin() + static_cast<ptrdiff_t>(pos + length));
    pos += length;
  }
  out.next = pos;
  return out;
}

// Walks a chain of sub-blocks without keeping them; returns the position after the zero length.
std::expected<size_t, DecodeError> skip_gif_sub_blocks(std::span<const uint8_t> data, size_t pos) {
  for (;;) {
    if (pos >= data.size()) return std::unexpected(truncated());
    const size_t length = data[pos++];
    if (length == 0) return pos;
    if (data.size() - pos < length) return std::unexpected(truncated());
    pos += length;
  }
}

// Variable-width LZW as GIF uses it. Each table entry knows its string's length and first byte, so a string
// is written straight into place back to front instead of being collected and reversed.
std::expected<std::vector<uint8_t>, DecodeError> lzw_decode(std::span<const uint8_t> data, int min_code_size,
                                                            uint64_t expected_pixels) {
  if (min_code_size < 2 || min_code_size > 11) return std::unexpected(format("bad LZW code size"));
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end = clear + 1;

  std::array<uint16_t, kMaxCodes> prefix;
  std::array<uint8_t, kMaxCodes> suffix;
  std::array<uint8_t, kMaxCodes> first;
  std::array<uint16_t, kMaxCodes> length;
  for (uint32_t c = 0; c < clear; ++c) {
    prefix[c] = static_cast<uint16_t>(c);
    suffix[c] = first[c] = static_cast<uint8_t>(c);
    length[c] = 1;
  }
  uint32_t next = clear + 2;
  int width = min_code_size + 1;

  // Decoding stops once the expected count is reached, so the output ends at most one string (4096 bytes)
  // past it; start with that, but never far more than this much data could plausibly expand to, and grow
  // only when a stream really expands further.
  std::vector<uint8_t> out(static_cast<size_t>(
      std::min<uint64_t>(expected_pixels + kMaxCodes, 64 * uint64_t{data.size()} + kMaxCodes)));
  size_t produced = 0;

  uint64_t acc = 0;
  int bits = 0;
  size_t pos = 0;
  bool expect_first = true;
  uint32_t previous = 0;
  for (;;) {
    while (bits < width && pos < data.size()) {
      acc |= uint64_t{data[pos++]} << bits;
      bits += 8;
    }
    if (bits < width) break;  // the data ran out before a whole code: what was decoded stands
    const auto code = static_cast<uint32_t>(acc & ((1u << width) - 1));
    acc >>= width;
    bits -= width;

    if (code == clear) {
      next = clear + 2;
      width = min_code_size + 1;
      expect_first = true;
      continue;
    }
    if (code == end) break;
    if (expect_first) {
      if (code >= clear) return std::unexpected(format("bad LZW stream"));
      if (produced == out.size()) out.resize(2 * out.size());
      out[produced++] = static_cast<uint8_t>(code);
      previous = code;
      expect_first = false;
      continue;
    }

    // A code is at most 4095, so with a full table (next = 4096) every code is an existing one.
    if (code > next) return std::unexpected(format("bad LZW stream"));
    if (next < kMaxCodes) {
      // For c = next the new entry is c's own string: the previous string followed by its first byte.
      prefix[next] = static_cast<uint16_t>(previous);
      suffix[next] = code < next ? first[code] : first[previous];
      first[next] = first[previous];
      length[next] = static_cast<uint16_t>(length[previous] + 1);
      ++next;
    }

    const size_t n = length[code];
    if (out.size() - produced < n) out.resize(std::max(2 * out.size(), produced + n));
    uint8_t* at = out.data() + produced;
    uint32_t c = code;
    for (size_t i = n; i-- > 0;) {
      at[i] = suffix[c];
      c = prefix[c];
    }
    produced += n;

    if (next == (1u << width) && width < 12) ++width;
    previous = code;
    if (produced >= expected_pixels) break;
  }
  out.resize(produced);
  return out;
}

std::expected<Rgba8Image, DecodeError> decode_gif_unguarded(std::span<const uint8_t> data, const DecodeLimits& limits) {
  if (data.size() < 13 || (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0))
    return std::unexpected(format("not a GIF"));
  const uint32_t screen_w = le16(&data[6]);
  const uint32_t screen_h = le16(&data[8]);
  if (screen_w == 0 || screen_h == 0) return std::unexpected(format("bad GIF size"));
  if (!limits.admits(screen_w, screen_h)) return std::unexpected(format("image too large"));

  auto global = read_gif_color_table(data, 13, data[10]);
  if (!global) return std::unexpected(global.error());

  bool has_transparent = false;
  uint8_t transparent = 0;
  size_t pos = global->next;
  for (;;) {
    if (pos >= data.size()) return std::unexpected(truncated());
    const uint8_t introducer = data[pos];
    if (introducer == 0x21) {
      if (data.size() - pos < 2) return std::unexpected(truncated());
      const uint8_t label = data[pos + 1];
      if (label == 0xF9 && data.size() - pos > 2 && data[pos + 2] == 4) {
        // 21 F9 04 packed delay(2) index: the transparency fields must be present.
        if (data.size() - pos < 7) return std::unexpected(truncated());
        if (data[pos + 3] & 1) {
          has_transparent = true;
          transparent = data[pos + 6];
        }
      }
      auto after = skip_gif_sub_blocks(data, pos + 2);
      if (!after) return std::unexpected(after.error());
      pos = *after;
    } else if (introducer == 0x2C) {
      if (data.size() - pos < 10) return std::unexpected(truncated());
      const uint8_t* d = &data[pos + 1];
      const uint32_t left = le16(d), top = le16(d + 2), image_w = le16(d + 4), image_h = le16(d + 6);
      const uint8_t flags = d[8];
      if (!limits.admits(image_w, image_h)) return std::unexpected(format("image too large"));
      auto local = read_gif_color_table(data, pos + 10, flags);
      if (!local) return std::unexpected(local.error());
      pos = local->next;
      if (pos >= data.size()) return std::unexpected(truncated());
      const int min_code_size = data[pos];
      auto blocks = read_gif_sub_blocks(data, pos + 1);
      if (!blocks) return std::unexpected(blocks.error());
      const uint64_t pixels = uint64_t{image_w} * image_h;
      auto indices = lzw_decode(blocks->bytes, min_code_size, pixels);
      if (!indices) return std::unexpected(indices.error());

      Rgba8Image image;
      image.width = screen_w;
      image.height = screen_h;
      image.pixels.assign(uint64_t{screen_w} * screen_h * 4, 0);
      const std::vector<Rgb>& palette = local->entries.empty() ? global->entries : local->entries;

      // Rows in file order: plain, or the four interlace passes (starts 0, 4, 2, 1; steps 8, 8, 4, 2).
      std::vector<uint32_t> row_order;
      row_order.reserve(image_h);
      if (flags & 0x40) {
        constexpr uint32_t starts[4] = {0, 4, 2, 1};
        constexpr uint32_t steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (uint32_t r = starts[pass]; r < image_h; r += steps[pass]) row_order.push_back(r);
      } else {
        for (uint32_t r = 0; r < image_h; ++r) row_order.push_back(r);
      }

      // Every index's RGBA word: palette colours, black past the palette's end, the transparent index clear.
      std::array<uint32_t, 256> words;
      for (uint32_t i = 0; i < 256; ++i) {
        const Rgb rgb = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        const uint32_t alpha = (has_transparent && i == transparent) ? 0 : 255;
        words[i] = uint32_t{rgb.r} | uint32_t{rgb.g} << 8 | uint32_t{rgb.b} << 16 | alpha << 24;  // bytes R, G, B, A little-endian
      }
      const uint64_t count = std::min<uint64_t>(indices->size(), pixels);
      // The part of each image row that lies on the screen.
      const uint32_t first_x = std::min(left, screen_w);
      const uint32_t end_x = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{left} + image_w, screen_w));
      for (uint64_t j = 0, r = 0; j < count; j += image_w, ++r) {
        const uint32_t y = top + row_order[static_cast<size_t>(r)];
        if (y >= screen_h) continue;
        const uint64_t in_row = std::min<uint64_t>(image_w, count - j);  // the last row may be cut short
        const uint8_t* source = indices->data() + j;
        uint8_t* out = &image.pixels[(uint64_t{y} * screen_w) * 4];
        const uint64_t stop = std::min<uint64_t>(end_x, uint64_t{left} + in_row);
        for (uint64_t x = first_x; x < stop; ++x) std::memcpy(out + 4 * x, &words[source[x - left]], 4);
      }
      return image;
    } else if (introducer == 0x3B) {
      return std::unexpected(format("GIF has no image"));
    } else {
      return std::unexpected(format("bad GIF block"));
    }
  }
}

}  // namespace

std::expected<Rgba8Image, DecodeError> decode_gif(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  try {
    return decode_gif_unguarded(bytes, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(format("image too large"));
  }
}

}  // namespace orvl::image
