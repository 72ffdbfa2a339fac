// PNG decoding over one buffer: walk the chunks, inflate the joined image data in one call, remove
// the row filters in place and convert whole rows into RGBA8 with a routine chosen once per image.
#include <orvl_gpu/image/inflate.hpp>
#include <orvl_gpu/image/png.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

namespace orvl::image {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr DecodeError kTruncated = DecodeError::truncated();
constexpr DecodeError kDamaged = DecodeError::format("damaged PNG data");
constexpr DecodeError kBadFilter = DecodeError::format("bad PNG filter");
constexpr DecodeError kTooLarge = DecodeError::format("image too large");

// Image data may run on past the last row (some encoders pad the stream); up to two DEFLATE
// windows of it are accepted, anything more is treated as damage rather than inflated at will.
constexpr uint64_t kInflateSlack = 64 * 1024;

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool chunk_is(const uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

unsigned channels_of(unsigned color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;  // grey and palette
  }
}

bool supported(unsigned color_type, unsigned depth) {
  switch (color_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  unsigned depth = 0;
  unsigned color_type = 0;
  bool interlaced = false;
};

// Bytes of one row of `width` pixels, without its filter byte.
uint64_t row_bytes(uint64_t width, unsigned channels, unsigned depth) { return (width * channels * depth + 7) / 8; }

// Adam7: origin and step of each of the seven passes.
struct Pass {
  uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

struct PassSize {
  uint32_t width = 0;  // 0 when the pass is empty
  uint32_t height = 0;
};
PassSize pass_size(const Pass& p, uint32_t width, uint32_t height) {
  if (p.x0 >= width || p.y0 >= height) return {};
  return {(width - p.x0 + p.dx - 1) / p.dx, (height - p.y0 + p.dy - 1) / p.dy};
}

// Size of the filtered image data: every row of every pass with its filter byte.
uint64_t filtered_size(const Header& h) {
  const unsigned channels = channels_of(h.color_type);
  if (!h.interlaced) return uint64_t{h.height} * (1 + row_bytes(h.width, channels, h.depth));
  uint64_t total = 0;
  for (const Pass& p : kAdam7) {
    const PassSize s = pass_size(p, h.width, h.height);
    if (s.width != 0) total += uint64_t{s.height} * (1 + row_bytes(s.width, channels, h.depth));
  }
  return total;
}

inline uint8_t add8(unsigned a, unsigned b) { return static_cast<uint8_t>(a + b); }

// The Paeth predictor, ties resolved a, b, c; written with selects only, because on photographs the
// choice is close to random and a branch would mispredict on most bytes.
inline unsigned paeth(unsigned a, unsigned b, unsigned c) {
  const int ia = static_cast<int>(a), ib = static_cast<int>(b), ic = static_cast<int>(c);
  const int pa = std::abs(ib - ic);            // |p - a| with p = a + b - c
  const int pb = std::abs(ia - ic);            // |p - b|
  const int pc = std::abs(ia + ib - 2 * ic);   // |p - c|
  const unsigned b_or_c = pb <= pc ? b : c;
  return ((pa <= pb) & (pa <= pc)) ? a : b_or_c;
}

// Undoes one row's filter. `prev` is null on a pass's first row, where the row above counts as zeros:
// Up becomes None, Paeth becomes Sub and Average halves only the left neighbour.
template <unsigned Bpp>
bool unfilter_row(unsigned filter, uint8_t* row, const uint8_t* prev, size_t stride) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = Bpp; i < stride; ++i) row[i] = add8(row[i], row[i - Bpp]);
      return true;
    case 2:
      if (prev)
        for (size_t i = 0; i < stride; ++i) row[i] = add8(row[i], prev[i]);
      return true;
    case 3:
      if (!prev) {
        for (size_t i = Bpp; i < stride; ++i) row[i] = add8(row[i], row[i - Bpp] >> 1);
        return true;
      }
      for (size_t i = 0; i < Bpp; ++i) row[i] = add8(row[i], prev[i] >> 1);
      for (size_t i = Bpp; i < stride; ++i) row[i] = add8(row[i], (unsigned{row[i - Bpp]} + prev[i]) >> 1);
      return true;
    case 4:
      if (!prev) {
        for (size_t i = Bpp; i < stride; ++i) row[i] = add8(row[i], row[i - Bpp]);
        return true;
      }
      for (size_t i = 0; i < Bpp; ++i) row[i] = add8(row[i], prev[i]);
      for (size_t i = Bpp; i < stride; ++i) row[i] = add8(row[i], paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
      return true;
    default:
      return false;
  }
}

// Unfilters `rows` rows of 1 + stride bytes in place (the filter bytes stay where they are) and
// hands each finished row to `on_row` while it is still in cache.
template <unsigned Bpp, class OnRow>
bool unfilter_rows(uint8_t* data, size_t stride, size_t rows, OnRow&& on_row) {
  const uint8_t* prev = nullptr;
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = data + y * (stride + 1);
    if (!unfilter_row<Bpp>(row[0], row + 1, prev, stride)) return false;
    on_row(y, row + 1);
    prev = row + 1;
  }
  return true;
}

template <class OnRow>
bool unfilter_in_place(uint8_t* data, size_t stride, size_t rows, unsigned channels, unsigned depth, OnRow&& on_row) {
  // Bytes per complete pixel, at least 1: the distance of the "left" byte for the filters.
  switch ((channels * depth + 7) / 8) {
    case 1: return unfilter_rows<1>(data, stride, rows, on_row);
    case 2: return unfilter_rows<2>(data, stride, rows, on_row);
    case 3: return unfilter_rows<3>(data, stride, rows, on_row);
    case 4: return unfilter_rows<4>(data, stride, rows, on_row);
    case 6: return unfilter_rows<6>(data, stride, rows, on_row);
    default: return unfilter_rows<8>(data, stride, rows, on_row);
  }
}

using Rgba = std::array<uint8_t, 4>;

// Turns unfiltered rows into RGBA8. Grey of up to 8 bits and palette indices go through a 256-entry
// table that already holds the tRNS alpha; the other formats compare their raw samples with tRNS.
class RowConverter {
 public:
  RowConverter(const Header& h, const std::vector<Rgba>& palette, std::span<const uint8_t> trns)
      : h_(h) {
    if (h.color_type == 3) {
      lut_.fill(Rgba{0, 0, 0, 255});  // indices past the palette's end are opaque black
      std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 256), lut_.begin());
    } else if (h.color_type == 0 && h.depth <= 8) {
      const unsigned max = (1u << h.depth) - 1;
      for (unsigned v = 0; v <= max; ++v) {
        const auto g = static_cast<uint8_t>(v * 255 / max);
        const bool clear = trns.size() >= 2 && be16(trns.data()) == v;
        lut_[v] = Rgba{g, g, g, static_cast<uint8_t>(clear ? 0 : 255)};
      }
    }
    if (h.color_type == 0 && trns.size() >= 2) {
      key_ = true;
      key_r_ = be16(trns.data());
    } else if (h.color_type == 2 && trns.size() >= 6) {
      key_ = true;
      key_r_ = be16(trns.data());
      key_g_ = be16(trns.data() + 2);
      key_b_ = be16(trns.data() + 4);
    }
  }

  void convert(const uint8_t* row, uint32_t width, uint8_t* out) const {
    const bool deep = h_.depth == 16;
    switch (h_.color_type) {
      case 0:
        if (deep) {
          for (uint32_t x = 0; x < width; ++x, out += 4, row += 2) {
            out[0] = out[1] = out[2] = row[0];
            out[3] = key_ && be16(row) == key_r_ ? 0 : 255;
          }
          return;
        }
        [[fallthrough]];
      case 3:
        if (h_.depth == 8) {
          for (uint32_t x = 0; x < width; ++x, out += 4) std::memcpy(out, lut_[row[x]].data(), 4);
          return;
        }
        for (uint32_t x = 0; x < width; ++x, out += 4) {
          // Packed samples, most significant bits first; rows start on a byte boundary.
          const unsigned bit = static_cast<unsigned>((uint64_t{x} * h_.depth) & 7);
          const unsigned v = (row[uint64_t{x} * h_.depth >> 3] >> (8 - h_.depth - bit)) & ((1u << h_.depth) - 1);
          std::memcpy(out, lut_[v].data(), 4);
        }
        return;
      case 2:
        if (deep) {
          for (uint32_t x = 0; x < width; ++x, out += 4, row += 6) {
            // Everything is read before the first write: in place, `out` trails `row` closely.
            const uint8_t r = row[0], g = row[2], b = row[4];
            const bool clear = key_ && be16(row) == key_r_ && be16(row + 2) == key_g_ && be16(row + 4) == key_b_;
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = clear ? 0 : 255;
          }
          return;
        }
        for (uint32_t x = 0; x < width; ++x, out += 4, row += 3) {
          out[0] = row[0];
          out[1] = row[1];
          out[2] = row[2];
          out[3] = key_ && row[0] == key_r_ && row[1] == key_g_ && row[2] == key_b_ ? 0 : 255;
        }
        return;
      case 4: {
        const unsigned step = deep ? 4 : 2;
        for (uint32_t x = 0; x < width; ++x, out += 4, row += step) {
          const uint8_t g = row[0], a = row[step / 2];
          out[0] = out[1] = out[2] = g;
          out[3] = a;
        }
        return;
      }
      default:  // 6
        if (!deep) {
          std::memmove(out, row, size_t{width} * 4);  // may overlap when converting in place
          return;
        }
        for (uint32_t x = 0; x < width; ++x, out += 4, row += 8) {
          const uint8_t r = row[0], g = row[2], b = row[4], a = row[6];
          out[0] = r;
          out[1] = g;
          out[2] = b;
          out[3] = a;
        }
        return;
    }
  }

  // True when rows can be converted in place from the bottom up, right to left: an RGBA row is at
  // least as long as the filtered row it comes from (filter byte included).
  static bool expands(uint64_t stride, uint32_t width) { return stride + 1 <= uint64_t{width} * 4; }

  // The same conversion from right to left, for `out` at or after `row` in the same buffer: every
  // pixel is read before anything at or before its own bytes is written.
  void convert_backward(const uint8_t* row, uint32_t width, uint8_t* out) const {
    const unsigned depth = h_.depth;
    for (uint32_t x = width; x-- > 0;) {
      uint8_t* o = out + size_t{x} * 4;
      switch (h_.color_type) {
        case 2: {
          const uint8_t* p = row + size_t{x} * 3;
          const uint8_t r = p[0], g = p[1], b = p[2];
          o[0] = r;
          o[1] = g;
          o[2] = b;
          o[3] = key_ && r == key_r_ && g == key_g_ && b == key_b_ ? 0 : 255;
          break;
        }
        case 4: {
          const uint8_t g = row[size_t{x} * 2], a = row[size_t{x} * 2 + 1];
          o[0] = o[1] = o[2] = g;
          o[3] = a;
          break;
        }
        default:
          if (h_.color_type == 0 && depth == 16) {
            const uint16_t v = be16(row + size_t{x} * 2);
            o[0] = o[1] = o[2] = static_cast<uint8_t>(v >> 8);
            o[3] = key_ && v == key_r_ ? 0 : 255;
          } else {
            const uint64_t bit = uint64_t{x} * depth;
            const unsigned v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
            std::memcpy(o, lut_[v].data(), 4);
          }
      }
    }
  }

 private:
  Header h_;
  std::array<Rgba, 256> lut_{};
  bool key_ = false;  // tRNS names a transparent colour
  uint16_t key_r_ = 0, key_g_ = 0, key_b_ = 0;
};

// What the chunks before IEND say: the header, the palette with its transparency, and the image data.
struct PngChunks {
  Header h;
  std::vector<Rgba> palette;
  std::span<const uint8_t> trns;
  std::vector<std::span<const uint8_t>> idat;
  size_t idat_size = 0;
};

std::expected<PngChunks, DecodeError> read_chunks(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  if (bytes.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
    return std::unexpected(DecodeError::format("not a PNG"));
  PngChunks c;
  Header& h = c.h;
  bool seen_header = false;
  const uint8_t* const p = bytes.data();
  size_t pos = 8;
  while (bytes.size() - pos >= 8) {
    const uint32_t length = be32(p + pos);
    const uint8_t* type = p + pos + 4;
    if (length > bytes.size() - pos - 8) return std::unexpected(kTruncated);
    const std::span<const uint8_t> data(p + pos + 8, length);
    // The CRC is never read, so a last chunk that lacks it still counts.
    pos = static_cast<size_t>(std::min<uint64_t>(uint64_t{pos} + 12 + length, bytes.size()));

    if (chunk_is(type, "IHDR")) {
      if (length <= 12) return std::unexpected(DecodeError::format("short IHDR"));
      h.width = be32(data.data());
      h.height = be32(data.data() + 4);
      h.depth = data[8];
      h.color_type = data[9];
      h.interlaced = data[12] == 1;
      if (!supported(h.color_type, h.depth) || h.width == 0 || h.height == 0)
        return std::unexpected(DecodeError::format("unsupported PNG color type or depth"));
      if (!limits.admits(h.width, h.height)) return std::unexpected(kTooLarge);
      seen_header = true;
    } else if (chunk_is(type, "PLTE")) {
      c.palette = read_png_palette(data);
    } else if (chunk_is(type, "tRNS")) {
      c.trns = data;
    } else if (chunk_is(type, "IDAT")) {
      c.idat.push_back(data);
      c.idat_size += data.size();
    } else if (chunk_is(type, "IEND")) {
      break;
    }
  }

  if (!seen_header) return std::unexpected(DecodeError::format("no IHDR"));
  if (h.color_type == 3) {
    if (c.palette.empty()) return std::unexpected(DecodeError::format("palette image without PLTE"));
    for (size_t i = 0; i < std::min(c.trns.size(), c.palette.size()); ++i) c.palette[i][3] = c.trns[i];
  }
  return c;
}

// The filtered rows: the zlib stream of the IDAT chunks inflated and checked against its Adler-32 and
// the size the header promises. Checked before the pixels are allocated, so a header that promises more
// than the data holds costs no memory.
std::expected<std::vector<uint8_t>, DecodeError> inflate_rows(const PngChunks& c) {
  const Header& h = c.h;
  // One IDAT is used where it lies; several are joined (the zlib header may straddle them).
  std::vector<uint8_t> joined;
  std::span<const uint8_t> zdata;
  if (c.idat.size() == 1) {
    zdata = c.idat.front();
  } else {
    joined.reserve(c.idat_size);
    for (auto chunk : c.idat) joined.insert(joined.end(), chunk.begin(), chunk.end());
    zdata = joined;
  }
  // zlib framing (RFC 1950): method 8, no preset dictionary, header check; then the Adler-32 trailer.
  if (zdata.size() < 6 || (zdata[0] & 0x0F) != 8 || (zdata[1] & 0x20) != 0 || (zdata[0] * 256 + zdata[1]) % 31 != 0)
    return std::unexpected(kDamaged);

  const uint64_t expected = filtered_size(h);
  const uint64_t pixel_bytes = uint64_t{h.width} * h.height * 4;
  // A plain image is converted inside the inflated buffer, so it asks for room for the pixels
  // too; inflate still reserves no more than the data can expand to.
  const uint64_t room = h.interlaced ? expected : std::max(expected, pixel_bytes);
  auto inflated = inflate(zdata.subspan(2), room, expected + kInflateSlack);
  if (!inflated) {
    if (inflated.error().message == "out of memory") return std::unexpected(kTooLarge);
    return std::unexpected(kDamaged);
  }
  if (adler32(*inflated) != be32(zdata.data() + zdata.size() - 4)) return std::unexpected(kDamaged);
  if (inflated->size() < expected) return std::unexpected(kTruncated);
  return std::move(*inflated);
}

// A plain image: unfiltered and converted to RGBA inside the inflated buffer, which becomes the pixels.
std::expected<void, DecodeError> convert_plain(const Header& h, const RowConverter& converter,
                                               std::vector<uint8_t>& raw, Rgba8Image& image) {
  const unsigned channels = channels_of(h.color_type);
  const size_t pixel_bytes = size_t{h.width} * h.height * 4;
  const size_t stride = static_cast<size_t>(row_bytes(h.width, channels, h.depth));
  const size_t out_stride = size_t{h.width} * 4;
  if (!unfilter_in_place(raw.data(), stride, h.height, channels, h.depth, [](size_t, const uint8_t*) {}))
    return std::unexpected(kBadFilter);
  // RGBA rows at least as long as the filtered ones are written from the last row back, shorter
  // ones from the first row on; either way no row is overwritten before it has been read.
  raw.resize(std::max(raw.size(), pixel_bytes));
  uint8_t* const base = raw.data();
  if (RowConverter::expands(stride, h.width)) {
    for (size_t y = h.height; y-- > 0;)
      converter.convert_backward(base + y * (stride + 1) + 1, h.width, base + y * out_stride);
  } else {
    for (size_t y = 0; y < h.height; ++y) converter.convert(base + y * (stride + 1) + 1, h.width, base + y * out_stride);
  }
  raw.resize(pixel_bytes);
  // 16-bit samples inflate to twice the RGBA8 size; the spare half is given back rather than kept
  // alive for as long as the picture is.
  if (raw.capacity() - raw.size() > raw.size() / 4) raw.shrink_to_fit();
  image.pixels = std::move(raw);
  return {};
}

// An Adam7 image: each pass unfiltered in place and its pixels scattered to their places.
std::expected<void, DecodeError> convert_interlaced(const Header& h, const RowConverter& converter,
                                                    std::vector<uint8_t>& raw, Rgba8Image& image) {
  const unsigned channels = channels_of(h.color_type);
  image.pixels.resize(size_t{h.width} * h.height * 4);
  std::vector<uint8_t> line;
  size_t offset = 0;
  for (const Pass& pass : kAdam7) {
    const PassSize s = pass_size(pass, h.width, h.height);
    if (s.width == 0) continue;
    const size_t stride = static_cast<size_t>(row_bytes(s.width, channels, h.depth));
    line.resize(size_t{s.width} * 4);
    auto scatter = [&](size_t j, const uint8_t* row) {
      converter.convert(row, s.width, line.data());
      uint8_t* out = image.pixels.data() + ((pass.y0 + j * pass.dy) * h.width + pass.x0) * 4;
      for (uint32_t i = 0; i < s.width; ++i) std::memcpy(out + size_t{i} * pass.dx * 4, line.data() + size_t{i} * 4, 4);
    };
    if (!unfilter_in_place(raw.data() + offset, stride, s.height, channels, h.depth, scatter))
      return std::unexpected(kBadFilter);
    offset += size_t{s.height} * (stride + 1);
  }
  return {};
}

std::expected<Rgba8Image, DecodeError> decode_png_unguarded(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  auto chunks = read_chunks(bytes, limits);
  if (!chunks) return std::unexpected(chunks.error());
  auto raw = inflate_rows(*chunks);
  if (!raw) return std::unexpected(raw.error());
  const Header& h = chunks->h;
  const RowConverter converter(h, chunks->palette, chunks->trns);
  Rgba8Image image;
  image.width = h.width;
  image.height = h.height;
  auto converted = h.interlaced ? convert_interlaced(h, converter, *raw, image) : convert_plain(h, converter, *raw, image);
  if (!converted) return std::unexpected(converted.error());
  return image;
}

}  // namespace

std::vector<std::array<uint8_t, 4>> read_png_palette(std::span<const uint8_t> plte) {
  std::vector<Rgba> palette(plte.size() / 3);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = Rgba{plte[3 * i], plte[3 * i + 1], plte[3 * i + 2], 255};
  return palette;
}

std::expected<std::vector<uint8_t>, DecodeError> unfilter_png_rows(std::span<const uint8_t> filtered,
                                                                   unsigned depth, unsigned color_type,
                                                                   uint32_t width, uint32_t height) {
  const unsigned channels = channels_of(color_type);
  const uint64_t stride = row_bytes(width, channels, depth);
  if (filtered.size() / (stride + 1) < height) return std::unexpected(kTruncated);
  try {
    std::vector<uint8_t> work(filtered.begin(), filtered.begin() + static_cast<ptrdiff_t>(height * (stride + 1)));
    std::vector<uint8_t> rows(height * stride);
    if (!unfilter_in_place(work.data(), stride, height, channels, depth,
                           [&](size_t y, const uint8_t* row) { std::memcpy(rows.data() + y * stride, row, stride); }))
      return std::unexpected(kBadFilter);
    return rows;
  } catch (const std::bad_alloc&) {
    return std::unexpected(kTooLarge);
  }
}

PngSample png_sample(std::span<const uint8_t> rows, unsigned depth, unsigned color_type, uint32_t width,
                     uint32_t column, uint32_t row, unsigned channel) {
  const unsigned channels = channels_of(color_type);
  const uint64_t stride = row_bytes(width, channels, depth);
  const uint64_t bit = row * stride * 8 + (uint64_t{column} * channels + channel) * depth;
  if ((bit + depth + 7) / 8 > rows.size()) return {};
  const uint8_t* p = rows.data() + bit / 8;
  if (depth == 16) return {p[0], be16(p)};
  if (depth == 8) return {p[0], p[0]};
  const auto v = static_cast<uint16_t>((p[0] >> (8 - depth - bit % 8)) & ((1u << depth) - 1));
  return {static_cast<uint8_t>(v * 255 / ((1u << depth) - 1)), v};
}

std::array<uint8_t, 4> png_pixel_rgba(std::span<const uint8_t> rows, unsigned depth, unsigned color_type,
                                      uint32_t width, uint32_t column, uint32_t row,
                                      std::span<const std::array<uint8_t, 4>> palette, std::span<const uint8_t> trns) {
  auto sample = [&](unsigned c) { return png_sample(rows, depth, color_type, width, column, row, c); };
  switch (color_type) {
    case 0: {
      const PngSample g = sample(0);
      const bool clear = trns.size() >= 2 && g.raw == be16(trns.data());
      return {g.value8, g.value8, g.value8, static_cast<uint8_t>(clear ? 0 : 255)};
    }
    case 2: {
      const PngSample r = sample(0), g = sample(1), b = sample(2);
      const bool clear = trns.size() >= 6 && r.raw == be16(trns.data()) && g.raw == be16(trns.data() + 2) &&
                         b.raw == be16(trns.data() + 4);
      return {r.value8, g.value8, b.value8, static_cast<uint8_t>(clear ? 0 : 255)};
    }
    case 3: {
      const uint16_t index = sample(0).raw;
      return index < palette.size() ? palette[index] : std::array<uint8_t, 4>{0, 0, 0, 255};
    }
    case 4: {
      const uint8_t g = sample(0).value8;
      return {g, g, g, sample(1).value8};
    }
    default:
      return {sample(0).value8, sample(1).value8, sample(2).value8, sample(3).value8};
  }
}

std::expected<Rgba8Image, DecodeError> decode_png(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  try {
    return decode_png_unguarded(bytes, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(kTooLarge);
  } catch (const std::length_error&) {
    return std::unexpected(kTooLarge);
  }
}

}  // namespace orvl::image
