// Baseline and extended sequential Huffman JPEG: one interleaved scan holding every component, 1, 3 or 4
// components with sampling factors 1..4, restart intervals and the Adobe colour transforms.
//
// The arithmetic is the defining one: T.81's canonical Huffman procedure (MAXCODE/VALPTR/MINCODE), the
// inverse DCT as its matrix formula in 32-bit floats, bilinear chroma upsampling at the sample centres and the
// JFIF colour equations. Speed comes from doing that same arithmetic in a better order, never from a cheaper
// formula: a lookup table answers the short Huffman codes exactly as the bit-by-bit procedure would, the
// inverse DCT runs as two passes of eight-wide vectors that skip all-zero rows and columns (adding a zero term
// cannot change a float sum), and the upsampler interpolates each plane row once per output row.

#include <orvl_gpu/image/jpeg.hpp>

#include "orvl/platform/webgpu/cpu_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

// The eight-wide vector helpers below never cross this file, so GCC's note that their ABI differs with and
// without AVX has no one to affect.
#pragma GCC diagnostic ignored "-Wpsabi"

// Everything on the per-sample path is inlined into decode_scan_body, and that into its two builds
// (decode_scan_baseline and decode_scan_avx2), so each build has its own copy compiled for its
// instruction set.
#define ORVL_HOT [[gnu::always_inline]] inline

namespace orvl::image {
namespace {

constexpr DecodeError truncated() { return DecodeError::truncated(); }
constexpr DecodeError format(std::string_view message) { return DecodeError::format(message); }

// Zigzag position j -> natural (row-major) position, T.81 Figure A.6.
constexpr std::array<uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Huffman codes of up to this many bits are answered by one table look-up.
constexpr int kFastBits = 9;

struct JpegHuffmanTable {
  std::vector<uint8_t> values;
  std::array<int32_t, 18> maxcode{};  // an undefined table is all zeros, which fails every code
  std::array<int32_t, 17> valptr{};
  std::array<int32_t, 17> mincode{};
  // For each kFastBits-bit prefix: (code length << 8) | symbol when the canonical procedure ends on a valid
  // symbol within those bits, else 0 and the slow path runs (and reports the error, if any).
  std::array<uint16_t, 1 << kFastBits> fast{};
  // For AC tables, each kFastBits-bit prefix whose code and magnitude bits both fit in it: the coefficient
  // value << 16 | run << 8 | bits used (code length plus magnitude size), so one look-up yields the whole
  // coefficient. 0 where the prefix holds anything else (end of block, a run of sixteen zeros, a longer code
  // or magnitude), and decode_symbol then runs as usual.
  std::array<int32_t, 1 << kFastBits> fast_ac{};

  void build_fast_table() {
    for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
      fast[prefix] = 0;
      int32_t code = static_cast<int32_t>(prefix >> (kFastBits - 1));
      for (int l = 1; l <= kFastBits; ++l) {
        if (code <= maxcode[l]) {
          const int64_t index = int64_t{valptr[l]} + code - mincode[l];
          if (index >= 0 && index < static_cast<int64_t>(values.size()))
            fast[prefix] = static_cast<uint16_t>((l << 8) | values[static_cast<size_t>(index)]);
          break;
        }
        if (l == kFastBits) break;
        code = 2 * code + static_cast<int32_t>((prefix >> (kFastBits - 1 - l)) & 1);
      }
    }
  }

  void build_fast_ac_table();
};

struct JpegComponent {
  uint8_t id = 0;
  uint64_t h = 1;
  uint64_t v = 1;
  uint64_t quant = 0;
  uint64_t dc_table = 0;
  uint64_t ac_table = 0;
  int64_t predictor = 0;  // 64 bits: a hostile stream of maximal DC differences cannot overflow it
};

using QuantTable = std::array<uint16_t, 64>;

// MSB-first bit reader over entropy-coded data with byte stuffing. At a marker it supplies zero bytes and
// stays put, past the end it supplies zero bytes: running out of data is never an error here.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint32_t peek16() {
    if (bits_ < 16) refill();
    return static_cast<uint32_t>(acc_ >> 48);
  }
  // The next n bits without consuming them; n <= 16.
  uint32_t peek(int n) {
    if (bits_ < n) refill();
    return static_cast<uint32_t>(acc_ >> (64 - n));
  }
  void skip(int n) {
    acc_ <<= n;
    bits_ -= n;
  }
  uint32_t bits(int n) {
    if (n == 0) return 0;
    if (bits_ < n) refill();
    const auto value = static_cast<uint32_t>(acc_ >> (64 - n));
    skip(n);
    return value;
  }

  // Drops the bits left in the current byte, then moves past the next RSTn marker (any n), or to the last
  // byte when none follows; with fewer than two bytes left the position stays.
  void restart() {
    size_t pos = consumed_position();
    if (size_ - pos >= 2) {
      size_t i = pos;
      for (; i + 1 < size_; ++i) {
        if (data_[i] == 0xFF && data_[i + 1] >= 0xD0 && data_[i + 1] <= 0xD7) break;
      }
      pos = (i + 1 < size_) ? i + 2 : size_ - 1;
    }
    pos_ = pos;
    acc_ = 0;
    bits_ = 0;
    loaded_ = 0;
    start_ = pos;
  }

 private:
  // Tops the buffer up to 57..64 bits. Where the next eight bytes hold no 0xFF, and so no stuffing and no
  // marker, the whole bytes that fit are loaded as one word; the result is the same as loading them one by
  // one, which the loop below does everywhere else.
  void refill() {
    if (size_ - pos_ >= 8) {
      uint64_t word;
      std::memcpy(&word, data_ + pos_, sizeof word);
      word = __builtin_bswap64(word);  // the first byte in the most significant place
      // A byte of ~word is zero exactly where the data has 0xFF; the test may also flag a byte before such
      // a byte (borrows run that way), which only sends a clean word down the slow path.
      const uint64_t inverted = ~word;
      const bool has_ff = ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
      if (!has_ff) {
        const int take = (64 - bits_) >> 3;  // 1..8 bytes
        const int taken_bits = 8 * take;
        const uint64_t bytes = taken_bits == 64 ? word : word >> (64 - taken_bits);
        acc_ |= bytes << (64 - bits_ - taken_bits);
        for (int i = 0; i < take; ++i) ends_[(loaded_ + static_cast<uint64_t>(i)) & 15] = pos_ + static_cast<size_t>(i) + 1;
        pos_ += static_cast<size_t>(take);
        bits_ += taken_bits;
        loaded_ += static_cast<uint64_t>(take);
        return;
      }
    }
    while (bits_ <= 56) {
      uint64_t byte = 0;
      if (pos_ < size_) {
        const uint8_t b = data_[pos_];
        if (b != 0xFF) {
          byte = b;
          ++pos_;
        } else if (pos_ + 1 >= size_) {
          byte = 0xFF;
          ++pos_;
        } else if (data_[pos_ + 1] == 0x00) {
          byte = 0xFF;
          pos_ += 2;
        }  // else a marker: a zero byte, and the position does not move
      }
      acc_ |= byte << (56 - bits_);
      bits_ += 8;
      ends_[loaded_ & 15] = pos_;
      ++loaded_;
    }
  }

  // The position just after the byte that holds the next unread bit (or after the last fully read byte).
  size_t consumed_position() const {
    const uint64_t unread_whole_bytes = static_cast<uint64_t>(bits_) / 8;
    const uint64_t touched = loaded_ - unread_whole_bytes;
    return touched == 0 ? start_ : ends_[(touched - 1) & 15];
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t start_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
  uint64_t loaded_ = 0;
  std::array<size_t, 16> ends_{};  // position after each recently loaded byte (the buffer holds at most 8)
};

constexpr int kBadCode = -1;   // no code of up to 16 bits matches
constexpr int kBadTable = -2;  // the code points past the table's values

DecodeError symbol_error(int code) {
  return format(code == kBadCode ? "bad Huffman code" : "bad Huffman table");
}

// The next symbol (0..255), or kBadCode / kBadTable.
ORVL_HOT int decode_symbol(BitReader& reader, const JpegHuffmanTable& table) {
  const uint32_t peek = reader.peek16();
  const uint16_t hit = table.fast[peek >> (16 - kFastBits)];
  if (hit != 0) {
    reader.skip(hit >> 8);
    return hit & 0xFF;
  }
  int32_t code = static_cast<int32_t>(peek >> 15);
  int l = 1;
  while (code > table.maxcode[l]) {
    if (l == 16) return kBadCode;
    code = 2 * code + static_cast<int32_t>((peek >> (15 - l)) & 1);
    ++l;
  }
  const int64_t index = int64_t{table.valptr[l]} + code - table.mincode[l];
  if (index < 0 || index >= static_cast<int64_t>(table.values.size())) return kBadTable;
  reader.skip(l);
  return table.values[static_cast<size_t>(index)];
}

ORVL_HOT int32_t extend(uint32_t r, int s) {
  return r < (1u << (s - 1)) ? static_cast<int32_t>(r) - (1 << s) + 1 : static_cast<int32_t>(r);
}

void JpegHuffmanTable::build_fast_ac_table() {
  for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
    fast_ac[prefix] = 0;
    const uint16_t hit = fast[prefix];
    if (hit == 0) continue;
    const int length = hit >> 8;
    const int run = (hit & 0xFF) >> 4;
    const int size = hit & 15;
    if (size == 0 || length + size > kFastBits) continue;
    const uint32_t magnitude = (prefix >> (kFastBits - length - size)) & ((1u << size) - 1);
    const int32_t value = extend(magnitude, size);
    fast_ac[prefix] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | (run << 8) | (length + size);
  }
}

using Vec8 = float __attribute__((vector_size(32)));
using Vec8i = int32_t __attribute__((vector_size(32)));

// T[x][u] = C(u) / 2 * cos((2x + 1) u pi / 16), built from 32-bit float cosines as the definition states.
struct IdctTable {
  Vec8 by_column[8];  // by_column[u][x] = T[x][u]
  IdctTable() {
    for (int x = 0; x < 8; ++x) {
      for (int u = 0; u < 8; ++u) {
        const float angle = static_cast<float>((2 * x + 1) * u) * 3.1415927f * 0.0625f;
        const float t = (u == 0 ? 0.35355338f : 0.5f) * std::cos(angle);
        by_column[u][x] = t;
      }
    }
  }
};

// Round half away from zero and clamp to 0..255, eight at a time. Values are clamped to [-1, 256] first so
// the conversion to int is defined; that cannot change the clamped result.
ORVL_HOT Vec8i round_clamped(const Vec8& value) {
  const Vec8 lo = Vec8{} - 1.0f;
  const Vec8 hi = Vec8{} + 256.0f;
  Vec8 v = value < lo ? lo : value;
  v = v > hi ? hi : v;
  Vec8i t = __builtin_convertvector(v, Vec8i);  // truncates toward zero
  const Vec8 frac = v - __builtin_convertvector(t, Vec8);
  t += (frac >= 0.5f) & 1;
  t -= (frac <= -0.5f) & 1;
  const Vec8i zero = {};
  const Vec8i max = Vec8i{} + 255;
  t = t < zero ? zero : t;
  return t > max ? max : t;
}

// The samples of one block row, rounded and clamped. The sample bytes are kept as floats (every byte value
// is exact in a float), so the colour conversion reads them without widening.
ORVL_HOT void store_rounded(const Vec8& value, float* out) {
  const Vec8 samples = __builtin_convertvector(round_clamped(value), Vec8);
  std::memcpy(out, &samples, sizeof samples);
}

// coefficients: natural order; rows_used / columns_used: bit i set when row / column i holds a non-zero
// coefficient. Writes the 8 x 8 samples at out with the given stride.
//
// Both passes keep the definition's order of summation (v ascending, then u ascending) and only leave out
// terms whose coefficient is zero, which cannot change a float sum. The column pass produces t transposed
// (tt[u] holds t[0..7][u]) so that each of its terms and each term of the row pass is one broadcast scalar
// times a column of T.
ORVL_HOT void inverse_dct(const IdctTable& table, const float* coefficients, unsigned rows_used,
                          unsigned columns_used, float* out, size_t stride) {
  alignas(32) float tt[8][8];
  // Columns: t[y][u] = sum over v of T[y][v] F[v][u], eight y at once.
  for (unsigned us = columns_used; us != 0; us &= us - 1) {
    const int u = __builtin_ctz(us);
    Vec8 sum = {};
    for (unsigned vs = rows_used; vs != 0; vs &= vs - 1) {
      const int v = __builtin_ctz(vs);
      sum += coefficients[8 * v + u] * table.by_column[v];
    }
    std::memcpy(tt[u], &sum, sizeof sum);
  }
  // Rows: s(x, y) = sum over u of T[x][u] t[y][u], eight x at once.
  const Vec8 bias = Vec8{} + 128.0f;
  for (int y = 0; y < 8; ++y) {
    Vec8 sum = {};
    for (unsigned us = columns_used; us != 0; us &= us - 1) {
      const int u = __builtin_ctz(us);
      sum += tt[u][y] * table.by_column[u];
    }
    store_rounded(sum + bias, out + static_cast<size_t>(y) * stride);
  }
}

struct ScanTables {
  const std::array<QuantTable, 4>& quant;
  const std::array<JpegHuffmanTable, 4>& dc;
  const std::array<JpegHuffmanTable, 4>& ac;
};

// coefficients: 64 zeros on entry, and again on a successful return (only the rows written are cleared).
ORVL_HOT std::expected<void, DecodeError> decode_block(BitReader& reader, JpegComponent& component,
                                                       const ScanTables& tables, const IdctTable& idct,
                                                       float* coefficients, float* out, uint64_t stride) {
  const QuantTable& quant = tables.quant[component.quant];
  const JpegHuffmanTable& dc = tables.dc[component.dc_table];
  const JpegHuffmanTable& ac = tables.ac[component.ac_table];

  const int s = decode_symbol(reader, dc);
  if (s < 0) return std::unexpected(symbol_error(s));
  if (s > 16) return std::unexpected(format("bad DC difference category"));
  if (s > 0) component.predictor += extend(reader.bits(s), s);
  coefficients[0] = static_cast<float>(component.predictor * int64_t{quant[0]});
  unsigned rows_used = 1, columns_used = 1;  // the DC term; a zero one costs nothing extra

  for (int k = 1; k < 64;) {
    if (const int32_t entry = ac.fast_ac[reader.peek(kFastBits)]; entry != 0) {
      const int run = (entry >> 8) & 15;
      if (k + run > 63) return std::unexpected(format("bad AC run"));
      const int natural = kZigzag[static_cast<size_t>(k + run)];
      coefficients[natural] = static_cast<float>((entry >> 16) * quant[static_cast<size_t>(natural)]);
      rows_used |= 1u << (natural >> 3);
      columns_used |= 1u << (natural & 7);
      reader.skip(entry & 0xFF);
      k += run + 1;
      continue;
    }
    const int rs = decode_symbol(reader, ac);
    if (rs < 0) return std::unexpected(symbol_error(rs));
    const int run = rs >> 4;
    const int size = rs & 15;
    if (size > 0) {
      if (k + run > 63) return std::unexpected(format("bad AC run"));
      const int natural = kZigzag[static_cast<size_t>(k + run)];
      const int32_t value = extend(reader.bits(size), size);
      coefficients[natural] = static_cast<float>(value * quant[static_cast<size_t>(natural)]);
      rows_used |= 1u << (natural >> 3);
      columns_used |= 1u << (natural & 7);
      k += run + 1;
    } else if (rs == 0xF0) {
      k += 16;
    } else {
      break;
    }
  }
  inverse_dct(idct, coefficients, rows_used, columns_used, out, stride);
  for (unsigned vs = rows_used; vs != 0; vs &= vs - 1) std::memset(coefficients + 8 * __builtin_ctz(vs), 0, 32);
  return {};
}

uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Rows of a plane kept from the previous band of MCUs: bilinear upsampling reaches at most three plane rows
// back across a band boundary (sampling factors 1..4), so four are always enough.
constexpr uint64_t kCarryRows = 4;

// Where each output column (or row) samples a plane of factor f against the largest factor fmax: the two
// neighbouring plane samples and the weight of the second.
struct Taps {
  std::vector<uint32_t> i0, i1;
  std::vector<float> frac;
  // For half resolution: the even output columns [halves_from, halves_to) whose taps are the regular ones,
  // x = 2k from p[k-1], p[k] at 0.75 and x = 2k + 1 from p[k], p[k+1] at 0.25; they are computed eight at a
  // time from plain loads instead of gathers. Empty otherwise.
  uint64_t halves_from = 0, halves_to = 0;
};

Taps make_taps(uint64_t out_size, uint64_t f, uint64_t fmax) {
  Taps taps;
  taps.i0.resize(out_size);
  taps.i1.resize(out_size);
  taps.frac.resize(out_size);
  const uint64_t last = ceil_div(out_size * f, fmax) - 1;  // the last plane sample the image covers
  for (uint64_t x = 0; x < out_size; ++x) {
    float s = (static_cast<float>(x) + 0.5f) * static_cast<float>(f) / static_cast<float>(fmax) - 0.5f;
    s = std::clamp(s, 0.0f, static_cast<float>(last));
    const auto x0 = static_cast<uint32_t>(std::floor(s));
    taps.i0[x] = x0;
    taps.i1[x] = static_cast<uint32_t>(std::min<uint64_t>(x0 + 1, last));
    taps.frac[x] = s - static_cast<float>(x0);
  }
  if (2 * f == fmax) {
    auto regular = [&](uint64_t x) {
      const uint64_t k = x / 2;
      return x % 2 == 0 ? (k >= 1 && taps.i0[x] == k - 1 && taps.i1[x] == k && taps.frac[x] == 0.75f)
                        : (taps.i0[x] == k && taps.i1[x] == k + 1 && taps.frac[x] == 0.25f);
    };
    uint64_t from = 2;
    while (from < out_size && !regular(from)) from += 2;
    uint64_t to = from;
    while (to + 1 < out_size && regular(to) && regular(to + 1)) to += 2;
    taps.halves_from = from;
    taps.halves_to = to;
  }
  return taps;
}

// One component's samples for the band of MCUs being decoded, with the last kCarryRows rows of the band
// before it above them, and what it takes to sample the component at output pixels.
struct ComponentBand {
  JpegComponent* component = nullptr;
  uint64_t blocks_x = 1, blocks_y = 1;  // blocks of this component per MCU
  uint64_t band_rows = 8;               // plane rows per band of MCUs
  uint64_t stride = 0;
  std::unique_ptr<float[]> rows;        // (kCarryRows + band_rows) x stride samples; written before read
  bool full = true;                     // sampled 1:1, no interpolation
  Taps x, y;
  std::vector<float> top, bottom;       // plane rows y0 and y1 interpolated horizontally
  std::vector<float> row;               // the output row being converted, interpolated vertically
  uint64_t top_row = UINT64_MAX, bottom_row = UINT64_MAX;

  const float* plane_row(uint64_t plane_row_index, uint64_t band) const {
    return rows.get() + (plane_row_index + kCarryRows - band * band_rows) * stride;
  }
};

// Pads a float row so eight-wide loops may run past the width.
inline uint64_t padded(uint64_t width) { return (width + 7) & ~uint64_t{7}; }

ORVL_HOT void horizontal(const ComponentBand& b, const float* src, float* out, uint32_t width) {
  using Vec4 = float __attribute__((vector_size(16)));
  uint64_t x = 0;
  for (; x < b.x.halves_from && x < width; ++x) {
    const float p0 = src[b.x.i0[x]];
    const float p1 = src[b.x.i1[x]];
    out[x] = p0 + (p1 - p0) * b.x.frac[x];
  }
  for (; x + 8 <= b.x.halves_to; x += 8) {
    const uint64_t k = x / 2;
    Vec4 before, here, after;
    std::memcpy(&before, src + k - 1, sizeof before);
    std::memcpy(&here, src + k, sizeof here);
    std::memcpy(&after, src + k + 1, sizeof after);
    const Vec4 even = before + (here - before) * 0.75f;
    const Vec4 odd = here + (after - here) * 0.25f;
    const Vec8 both = __builtin_shufflevector(even, odd, 0, 4, 1, 5, 2, 6, 3, 7);
    std::memcpy(out + x, &both, sizeof both);
  }
  for (; x < width; ++x) {
    const float p0 = src[b.x.i0[x]];
    const float p1 = src[b.x.i1[x]];
    out[x] = p0 + (p1 - p0) * b.x.frac[x];
  }
}

// Prepares output row y of an interpolated component (sample_component for every x) into b.row; full
// components need nothing, they are read from their plane row as they are converted.
ORVL_HOT void sample_row(ComponentBand& b, uint64_t band, uint32_t y, uint32_t width) {
  if (b.full) return;
  const uint64_t y0 = b.y.i0[y], y1 = b.y.i1[y];
  if (y0 != b.top_row) {
    if (y0 == b.bottom_row) {
      b.top.swap(b.bottom);
      std::swap(b.top_row, b.bottom_row);
    } else {
      horizontal(b, b.plane_row(y0, band), b.top.data(), width);
      b.top_row = y0;
    }
  }
  if (y1 != b.bottom_row) {
    horizontal(b, b.plane_row(y1, band), b.bottom.data(), width);
    b.bottom_row = y1;
  }
  const Vec8 fy = Vec8{} + b.y.frac[y];
  for (uint64_t x = 0; x < padded(width); x += 8) {
    Vec8 t, bo;
    std::memcpy(&t, b.top.data() + x, sizeof t);
    std::memcpy(&bo, b.bottom.data() + x, sizeof bo);
    const Vec8 v = t + (bo - t) * fy;
    std::memcpy(b.row.data() + x, &v, sizeof v);
  }
}

// Clamp to 0..255 and drop the fraction, eight at a time.
ORVL_HOT Vec8i truncate_clamped(const Vec8& value) {
  const Vec8 lo = {};
  const Vec8 hi = Vec8{} + 255.0f;
  Vec8 v = value < lo ? lo : value;
  v = v > hi ? hi : v;
  return __builtin_convertvector(v, Vec8i);
}

struct Rgb8 {
  Vec8i r, g, b;
};

// The JFIF equations in 32-bit floats, each result rounded and clamped.
ORVL_HOT Rgb8 ycc_to_rgb(const Vec8& y, const Vec8& c1, const Vec8& c2) {
  const Vec8 cb = c1 - 128.0f;
  const Vec8 cr = c2 - 128.0f;
  return {round_clamped(y + 1.402f * cr), round_clamped(y - 0.344136f * cb - 0.714136f * cr),
          round_clamped(y + 1.772f * cb)};
}

ORVL_HOT void store_rgba(const Rgb8& rgb, uint8_t* out, uint64_t count) {
  // Little-endian words R | G << 8 | B << 16 | 255 << 24 are the bytes R, G, B, A.
  const Vec8i words = rgb.r | (rgb.g << 8) | (rgb.b << 16) | (Vec8i{} + static_cast<int32_t>(0xFF000000u));
  if (count == 8) {
    std::memcpy(out, &words, sizeof words);  // a fixed size: one vector store, not a call
  } else {
    std::memcpy(out, &words, 4 * count);
  }
}

// Converts one output row from the components' sampled values (each `padded(width)` floats).
// Where convert_row reads a component's values along the current row.
struct RowSource {
  const float* values;  // a full-resolution plane row, or the interpolated row
};

ORVL_HOT Vec8 load_source(const RowSource& source, uint64_t x) {
  Vec8 v;
  std::memcpy(&v, source.values + x, sizeof v);
  return v;
}

ORVL_HOT void convert_row(const std::vector<RowSource>& c, uint32_t width, bool adobe, uint8_t transform,
                          uint8_t* out) {
  for (uint64_t x = 0; x < width; x += 8) {
    const uint64_t count = std::min<uint64_t>(8, width - x);
    Rgb8 rgb;
    switch (c.size()) {
      case 1: {
        const Vec8i g = truncate_clamped(load_source(c[0], x));
        rgb = {g, g, g};
        break;
      }
      case 3:
        if (adobe && transform == 0) {
          rgb = {truncate_clamped(load_source(c[0], x)), truncate_clamped(load_source(c[1], x)), truncate_clamped(load_source(c[2], x))};
        } else {
          rgb = ycc_to_rgb(load_source(c[0], x), load_source(c[1], x), load_source(c[2], x));
        }
        break;
      default: {  // 4 components
        const Vec8 k = load_source(c[3], x);
        Vec8 r, g, b;
        if (adobe && transform == 2) {
          // YCCK: the YCC part carries the complement of the inverted inks Adobe stores, so it is
          // complemented back before K applies; taken as it stands the colours come out inverted.
          const Rgb8 cmy = ycc_to_rgb(load_source(c[0], x), load_source(c[1], x), load_source(c[2], x));
          r = 255.0f - __builtin_convertvector(cmy.r, Vec8);
          g = 255.0f - __builtin_convertvector(cmy.g, Vec8);
          b = 255.0f - __builtin_convertvector(cmy.b, Vec8);
        } else {
          r = load_source(c[0], x);
          g = load_source(c[1], x);
          b = load_source(c[2], x);
        }
        rgb = {truncate_clamped(r * k / 255.0f), truncate_clamped(g * k / 255.0f),
               truncate_clamped(b * k / 255.0f)};
        break;
      }
    }
    store_rgba(rgb, out + 4 * x, count);
  }
}

// Decodes the scan band by band (one row of MCUs at a time) and converts each output row as soon as every
// plane row it samples has been decoded, so the planes never exist whole. Built twice, for AVX2 and for the
// x86-64 baseline, and chosen by the process's CPU path (the processor, or ORVL_CPU_BASELINE=1): the
// eight-wide float vectors are one instruction each with AVX2. Both builds compute the same results (no
// fused multiply-add: contraction is off).
ORVL_HOT std::expected<Rgba8Image, DecodeError> decode_scan_body(std::span<const uint8_t> data,
                                                        std::vector<JpegComponent>& components,
                                                        const ScanTables& tables, uint32_t width,
                                                        uint32_t height, uint32_t restart_interval,
                                                        bool adobe, uint8_t transform) {
  static const IdctTable idct;
  const bool single = components.size() == 1;
  uint64_t hmax = 1, vmax = 1;
  for (const auto& c : components) {
    hmax = std::max(hmax, c.h);
    vmax = std::max(vmax, c.v);
  }
  // One component is coded in plain 8 x 8 blocks whatever its factors say.
  const uint64_t mcus_x = ceil_div(width, single ? 8 : 8 * hmax);
  const uint64_t mcus_y = ceil_div(height, single ? 8 : 8 * vmax);

  std::vector<ComponentBand> bands(components.size());
  for (size_t i = 0; i < components.size(); ++i) {
    JpegComponent& c = components[i];
    ComponentBand& b = bands[i];
    b.component = &c;
    b.blocks_x = single ? 1 : c.h;
    b.blocks_y = single ? 1 : c.v;
    b.band_rows = b.blocks_y * 8;
    b.stride = mcus_x * b.blocks_x * 8;
    b.rows.reset(new float[(kCarryRows + b.band_rows) * b.stride]);
    b.full = single || (c.h == hmax && c.v == vmax);
    if (!b.full) {
      b.x = make_taps(width, c.h, hmax);
      b.y = make_taps(height, c.v, vmax);
      b.top.resize(padded(width));
      b.bottom.resize(padded(width));
      b.row.resize(padded(width));
    }
    c.predictor = 0;
  }

  Rgba8Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(uint64_t{width} * height * 4);
  std::vector<RowSource> sources(components.size());

  BitReader reader(data.data(), data.size());
  alignas(32) float coefficients[64] = {};
  uint64_t m = 0;
  uint32_t next_row = 0;  // the next output row to convert
  for (uint64_t band = 0; band < mcus_y; ++band) {
    if (band > 0) {
      for (auto& b : bands) {
        std::memmove(b.rows.get(), b.rows.get() + b.band_rows * b.stride, kCarryRows * b.stride * sizeof(float));
      }
    }
    for (uint64_t mcu_col = 0; mcu_col < mcus_x; ++mcu_col, ++m) {
      if (restart_interval != 0 && m > 0 && m % restart_interval == 0) {
        reader.restart();
        for (auto& c : components) c.predictor = 0;
      }
      for (auto& b : bands) {
        for (uint64_t r = 0; r < b.blocks_y; ++r) {
          for (uint64_t col = 0; col < b.blocks_x; ++col) {
            float* out = b.rows.get() + (kCarryRows + r * 8) * b.stride + (mcu_col * b.blocks_x + col) * 8;
            if (auto ok = decode_block(reader, *b.component, tables, idct, coefficients, out, b.stride); !ok)
              return std::unexpected(ok.error());
          }
        }
      }
    }
    // Convert every output row whose plane rows are all decoded by now.
    const bool last_band = band + 1 == mcus_y;
    for (; next_row < height; ++next_row) {
      bool ready = true;
      for (const auto& b : bands) {
        const uint64_t needed = b.full ? next_row : b.y.i1[next_row];
        if (!last_band && needed >= (band + 1) * b.band_rows) ready = false;
      }
      if (!ready) break;
      for (size_t i = 0; i < bands.size(); ++i) {
        ComponentBand& b = bands[i];
        sample_row(b, band, next_row, width);
        sources[i] = RowSource{b.full ? b.plane_row(next_row, band) : b.row.data()};
      }
      convert_row(sources, width, adobe, transform, image.pixels.data() + uint64_t{next_row} * width * 4);
    }
  }
  return image;
}

std::expected<Rgba8Image, DecodeError> decode_scan_baseline(std::span<const uint8_t> data, std::vector<JpegComponent>& components,
                                                            const ScanTables& tables, uint32_t width, uint32_t height,
                                                            uint32_t restart_interval, bool adobe, uint8_t transform) {
  return decode_scan_body(data, components, tables, width, height, restart_interval, adobe, transform);
}

[[gnu::target("avx2")]] std::expected<Rgba8Image, DecodeError> decode_scan_avx2(
    std::span<const uint8_t> data, std::vector<JpegComponent>& components, const ScanTables& tables, uint32_t width,
    uint32_t height, uint32_t restart_interval, bool adobe, uint8_t transform) {
  return decode_scan_body(data, components, tables, width, height, restart_interval, adobe, transform);
}

std::expected<Rgba8Image, DecodeError> decode_jpeg_scan(std::span<const uint8_t> data, std::vector<JpegComponent>& components,
                                                        const ScanTables& tables, uint32_t width, uint32_t height,
                                                        uint32_t restart_interval, bool adobe, uint8_t transform) {
  // Every wider path (AVX-512) runs the AVX2 build: the decoder has no wider one.
  const auto build = wgpu::process_cpu_path() >= wgpu::CpuPath::Avx2 ? decode_scan_avx2 : decode_scan_baseline;
  return build(data, components, tables, width, height, restart_interval, adobe, transform);
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// What the segments before the scan say.
struct JpegHeaders {
  std::vector<JpegComponent> components;
  std::array<QuantTable, 4> quant{};
  std::array<JpegHuffmanTable, 4> dc{};
  std::array<JpegHuffmanTable, 4> ac{};
  uint32_t width = 0, height = 0;
  uint32_t restart_interval = 0;
  bool adobe = false;
  uint8_t transform = 0;
};

using SegmentResult = std::expected<void, DecodeError>;

// SOF0 and SOF1: the size and the components with their sampling factors.
SegmentResult read_frame(const uint8_t* p, size_t len, const DecodeLimits& limits, JpegHeaders& j) {
  if (len == 0) return std::unexpected(truncated());
  if (p[0] != 8) return std::unexpected(format("12-bit JPEG"));
  if (len < 6) return std::unexpected(truncated());
  j.height = be16(p + 1);
  j.width = be16(p + 3);
  const uint8_t count = p[5];
  if (j.height == 0 || j.width == 0 || (count != 1 && count != 3 && count != 4))
    return std::unexpected(format("bad JPEG frame"));
  if (!limits.admits(j.width, j.height)) return std::unexpected(format("image too large"));
  // A second frame header replaces the first, so only a list of 1, 3 or 4 components reaches the
  // colour conversion.
  j.components.clear();
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + 3 * i;
    if (at + 3 > len) return std::unexpected(truncated());
    JpegComponent c;
    c.id = p[at];
    c.h = p[at + 1] >> 4;
    c.v = p[at + 1] & 15;
    c.quant = p[at + 2] & 3;
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return std::unexpected(format("bad sampling factor"));
    j.components.push_back(std::move(c));
  }
  return {};
}

// DHT: one or more Huffman tables, each with its canonical codes and fast look-up tables.
SegmentResult read_huffman_tables(const uint8_t* p, size_t len, JpegHeaders& j) {
  size_t at = 0;
  while (at < len) {
    if (len - at < 17) return std::unexpected(truncated());
    const uint8_t class_index = p[at];
    size_t total = 0;
    for (int l = 1; l <= 16; ++l) total += p[at + static_cast<size_t>(l)];
    if (len - at - 17 < total) return std::unexpected(truncated());
    JpegHuffmanTable table;
    table.values.assign(p + at + 17, p + at + 17 + total);
    int32_t code = 0, k = 0;
    for (int l = 1; l <= 16; ++l) {
      const int32_t count = p[at + static_cast<size_t>(l)];
      if (count > 0) {
        table.valptr[l] = k;
        table.mincode[l] = code;
        table.maxcode[l] = code + count - 1;
        code += count;
        k += count;
      } else {
        table.maxcode[l] = -1;
      }
      code *= 2;
    }
    table.maxcode[17] = 2'147'483'647;
    table.build_fast_table();
    if (class_index >= 16) table.build_fast_ac_table();
    (class_index >= 16 ? j.ac : j.dc)[class_index & 3] = std::move(table);
    at += 17 + total;
  }
  return {};
}

// DQT: one or more quantisation tables of 8- or 16-bit entries, stored in natural order.
SegmentResult read_quant_tables(const uint8_t* p, size_t len, JpegHeaders& j) {
  size_t at = 0;
  while (at < len) {
    const uint8_t pq_tq = p[at++];
    QuantTable& table = j.quant[pq_tq & 3];
    const bool wide = (pq_tq >> 4) != 0;
    const size_t need = wide ? 128 : 64;
    if (len - at < need) return std::unexpected(truncated());
    for (size_t k = 0; k < 64; ++k) table[kZigzag[k]] = wide ? be16(p + at + 2 * k) : p[at + k];
    at += need;
  }
  return {};
}

// SOS: which tables each component of the one scan uses; every component must be in it.
SegmentResult read_scan_header(const uint8_t* p, size_t len, JpegHeaders& j) {
  if (j.components.empty()) return std::unexpected(format("scan before frame"));
  if (len == 0) return std::unexpected(truncated());
  const size_t count = p[0];
  for (size_t k = 0; k < count; ++k) {
    if (2 + 2 * k >= len) return std::unexpected(truncated());
    const uint8_t selector = p[1 + 2 * k];
    const uint8_t tables = p[2 + 2 * k];
    auto it = std::find_if(j.components.begin(), j.components.end(),
                           [&](const JpegComponent& c) { return c.id == selector; });
    if (it == j.components.end()) return std::unexpected(format("scan names an unknown component"));
    it->dc_table = (tables >> 4) & 3;
    it->ac_table = tables & 3;
  }
  if (count != j.components.size()) return std::unexpected(format("multi-scan sequential JPEG"));
  return {};
}

// One segment other than the scan; every marker not named here is skipped with its payload.
SegmentResult read_segment(uint8_t marker, const uint8_t* p, size_t len, const DecodeLimits& limits, JpegHeaders& j) {
  switch (marker) {
    case 0xC0:
    case 0xC1:
      return read_frame(p, len, limits, j);
    case 0xC2:
      return std::unexpected(format("progressive JPEG is not supported yet"));
    case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB:
    case 0xCD: case 0xCE: case 0xCF:
      return std::unexpected(format("lossless, hierarchical or arithmetic JPEG"));
    case 0xC4:
      return read_huffman_tables(p, len, j);
    case 0xDB:
      return read_quant_tables(p, len, j);
    case 0xDD:
      if (len < 2) return std::unexpected(truncated());
      j.restart_interval = be16(p);
      return {};
    case 0xEE:
      if (len >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
        j.adobe = true;
        j.transform = p[11];
      }
      return {};
    default:
      return {};
  }
}

std::expected<Rgba8Image, DecodeError> decode_jpeg_unguarded(std::span<const uint8_t> data, const DecodeLimits& limits) {
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return std::unexpected(format("not a JPEG"));
  JpegHeaders j;
  const size_t n = data.size();
  size_t pos = 2;
  for (;;) {
    while (pos < n && data[pos] != 0xFF) ++pos;  // garbage between segments is tolerated
    while (pos < n && data[pos] == 0xFF) ++pos;
    if (pos >= n) return std::unexpected(truncated());
    const uint8_t marker = data[pos++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9) return std::unexpected(format("JPEG has no image data"));

    if (n - pos < 2) return std::unexpected(truncated());
    const uint16_t length = be16(&data[pos]);
    if (length < 2 || length - 2u > n - pos - 2) return std::unexpected(truncated());
    const uint8_t* p = &data[pos + 2];
    const size_t len = length - 2u;
    pos += length;

    if (marker == 0xDA) {
      if (auto ok = read_scan_header(p, len, j); !ok) return std::unexpected(ok.error());
      const ScanTables scan_tables{j.quant, j.dc, j.ac};
      return decode_jpeg_scan(data.subspan(pos), j.components, scan_tables, j.width, j.height, j.restart_interval,
                              j.adobe, j.transform);
    }
    if (auto ok = read_segment(marker, p, len, limits, j); !ok) return std::unexpected(ok.error());
  }
}

}  // namespace

std::expected<Rgba8Image, DecodeError> decode_jpeg(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  try {
    return decode_jpeg_unguarded(bytes, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(format("image too large"));
  }
}

}  // namespace orvl::image
