// Raw DEFLATE decoding with two-level lookup tables: one table read resolves a whole code (and a
// length's extra bits come from the same 64-bit buffer), and a fast loop runs without bounds checks
// while at least 8 input bytes and one longest match of output room remain. Near the ends of the
// buffers a checked loop takes over, so that every missing bit is reported as Truncated exactly where
// a bit-at-a-time decoder would stop.
#include <orvl_gpu/image/inflate.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

namespace orvl::image {
namespace {

// ---- Table entries -------------------------------------------------------------------------
// One 32-bit word: bits 0-3 the codeword length in bits (for a subtable link: the subtable's index
// width), bits 4-7 the extra bits that follow the code, bits 8-10 what the code means, bits 16-31
// a literal byte, a length or distance base, or a subtable's offset.
enum EntryKind : uint32_t {
  kLiteral = 0,      // value is the byte (also the plain symbol of the code-length alphabet)
  kMatch = 1,        // value is a length or distance base, extra bits follow
  kEndOfBlock = 2,   // symbol 256
  kSubtable = 3,     // value is the subtable's offset, the length field its index width
  kNoCode = 4,       // the bits match no code
  kBadLength = 5,    // literal/length symbols 286 and 287
  kBadDistance = 6,  // distance symbols 30 and 31
};

constexpr uint32_t make_entry(uint32_t kind, uint32_t value, uint32_t extra, uint32_t length) {
  return value << 16 | kind << 8 | extra << 4 | length;
}
constexpr uint32_t entry_length(uint32_t e) { return e & 0xF; }
constexpr uint32_t entry_extra(uint32_t e) { return (e >> 4) & 0xF; }
constexpr uint32_t entry_kind(uint32_t e) { return (e >> 8) & 0x7; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }

// Codes are at most 15 bits long (RFC 1951 3.2.7).
constexpr unsigned kMaxCodeLength = 15;
// An unmatched pattern is only known to be bad after all 15 bits have been read.
constexpr uint32_t kNoCodeEntry = make_entry(kNoCode, 0, 0, kMaxCodeLength);

// Root widths: 11 bits covers nearly every literal/length code of real encoders in one read while the
// table (8 KiB) stays in L1; distance codes are fewer and shorter, so 8 bits; code-length codes are
// at most 7 bits long (3-bit lengths), so one 7-bit table needs no subtables.
constexpr unsigned kLitRootBits = 11;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kPrecodeRootBits = 7;

// Alphabet sizes: HLIT reaches 257 + 31 = 288 and HDIST 1 + 31 = 32; 19 code-length symbols.
constexpr unsigned kMaxLitSymbols = 288;
constexpr unsigned kMaxDistSymbols = 32;
constexpr unsigned kPrecodeSymbols = 19;

// Every subtable holds at least one code longer than the root, so an alphabet of N symbols needs at
// most N subtables of at most 2^(15 - root) entries each.
constexpr size_t kLitTableSize = (size_t{1} << kLitRootBits) + (size_t{kMaxLitSymbols} << (kMaxCodeLength - kLitRootBits));
constexpr size_t kDistTableSize =
    (size_t{1} << kDistRootBits) + (size_t{kMaxDistSymbols} << (kMaxCodeLength - kDistRootBits));
constexpr size_t kPrecodeTableSize = size_t{1} << kPrecodeRootBits;

// RFC 1951 3.2.5: bases and extra bits of length symbols 257-285 and distance symbols 0-29.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which code-length code lengths are stored (RFC 1951 3.2.7).
constexpr std::array<uint8_t, kPrecodeSymbols> kPrecodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

uint32_t lit_symbol_entry(unsigned s) {
  if (s < 256) return make_entry(kLiteral, s, 0, 0);
  if (s == 256) return make_entry(kEndOfBlock, 0, 0, 0);
  if (s <= 285) return make_entry(kMatch, kLengthBase[s - 257], kLengthExtra[s - 257], 0);
  return make_entry(kBadLength, 0, 0, 0);
}
uint32_t dist_symbol_entry(unsigned s) {
  if (s < 30) return make_entry(kMatch, kDistBase[s], kDistExtra[s], 0);
  return make_entry(kBadDistance, 0, 0, 0);
}
uint32_t plain_symbol_entry(unsigned s) { return make_entry(kLiteral, s, 0, 0); }

constexpr uint32_t reverse_bits(uint32_t code, unsigned n) {
  uint32_t r = 0;
  for (unsigned i = 0; i < n; ++i) r |= ((code >> i) & 1u) << (n - 1 - i);
  return r;
}

// Builds the lookup table of a canonical code from one length (0..15, 0 = no code) per symbol.
// Codes are assigned in order of length and then symbol; an over-subscribed code keeps the codes
// that fit and drops the rest (they could never be matched), an incomplete one leaves kNoCode entries
// that fail only when the input actually reaches them.
template <class SymbolEntry>
void build_table(std::span<const uint8_t> lengths, unsigned root, uint32_t* table, SymbolEntry symbol_entry) {
  std::array<uint16_t, kMaxCodeLength + 1> counts{};
  for (uint8_t len : lengths) ++counts[len];
  counts[0] = 0;
  std::array<uint16_t, kMaxCodeLength + 2> offsets{};
  for (unsigned n = 1; n <= kMaxCodeLength; ++n) offsets[n + 1] = static_cast<uint16_t>(offsets[n] + counts[n]);
  std::array<uint16_t, kMaxLitSymbols> sorted{};
  for (unsigned s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);

  unsigned max_length = 0;
  for (unsigned n = 1; n <= kMaxCodeLength; ++n)
    if (counts[n] != 0) max_length = n;
  const unsigned sub_bits = max_length > root ? max_length - root : 0;
  const size_t root_size = size_t{1} << root;
  std::fill(table, table + root_size, kNoCodeEntry);
  size_t next_subtable = root_size;

  uint32_t code = 0;  // canonical code, most significant bit first
  unsigned index = 0;
  for (unsigned n = 1; n <= kMaxCodeLength; ++n, code <<= 1) {
    for (unsigned k = 0; k < counts[n]; ++k, ++code, ++index) {
      if (code >= (uint32_t{1} << n)) return;  // over-subscribed: nothing further is reachable
      const uint32_t e = symbol_entry(sorted[index]) | n;
      const uint32_t rev = reverse_bits(code, n);  // the stream delivers the first code bit lowest
      if (n <= root) {
        for (size_t i = rev; i < root_size; i += size_t{1} << n) table[i] = e;
        continue;
      }
      const uint32_t prefix = rev & ((uint32_t{1} << root) - 1);
      if (entry_kind(table[prefix]) != kSubtable) {
        std::fill(table + next_subtable, table + next_subtable + (size_t{1} << sub_bits), kNoCodeEntry);
        table[prefix] = make_entry(kSubtable, static_cast<uint32_t>(next_subtable - root_size), 0, sub_bits);
        next_subtable += size_t{1} << sub_bits;
      }
      uint32_t* sub = table + root_size + entry_value(table[prefix]);
      for (size_t i = rev >> root; i < (size_t{1} << sub_bits); i += size_t{1} << (n - root)) sub[i] = e;
    }
  }
}

struct Tables {
  std::array<uint32_t, kLitTableSize> lit;
  std::array<uint32_t, kDistTableSize> dist;
};

// The fixed code of RFC 1951 3.2.6 never changes, so it is built once and shared read-only.
const Tables& fixed_tables() {
  static const Tables tables = [] {
    Tables t{};
    std::array<uint8_t, kMaxLitSymbols> lit{};
    std::fill(lit.begin(), lit.begin() + 144, uint8_t{8});
    std::fill(lit.begin() + 144, lit.begin() + 256, uint8_t{9});
    std::fill(lit.begin() + 256, lit.begin() + 280, uint8_t{7});
    std::fill(lit.begin() + 280, lit.end(), uint8_t{8});
    // All 32 five-bit patterns belong to the fixed distance code; 30 and 31 are invalid symbols,
    // so they fail as "bad distance code" rather than as bits that match no code.
    std::array<uint8_t, 32> dist{};
    dist.fill(5);
    build_table(lit, kLitRootBits, t.lit.data(), lit_symbol_entry);
    build_table(dist, kDistRootBits, t.dist.data(), dist_symbol_entry);
    return t;
  }();
  return tables;
}

// ---- Input bits ------------------------------------------------------------------------------
// Bits come least significant first. The 64-bit buffer holds `count` valid bits; bits above them
// may hold copies of the bytes at `in` (a wide refill loads ahead), which later refills OR in again
// unchanged, so they never corrupt anything.
struct BitReader {
  const uint8_t* in;
  const uint8_t* end;
  uint64_t buffer = 0;
  unsigned count = 0;

  // A refill that cannot run out: loads 8 bytes and keeps the whole bytes that fit (56..63 bits).
  void refill_wide() {
    uint64_t word;
    std::memcpy(&word, in, 8);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    buffer |= word << count;
    in += (63 - count) >> 3;
    count |= 56;
  }
  void refill() {
    if (end - in >= 8) {
      refill_wide();
      return;
    }
    while (count <= 56 && in < end) {
      buffer |= uint64_t{*in++} << count;
      count += 8;
    }
  }
  uint32_t peek(unsigned n) const { return static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1)); }
  void drop(unsigned n) {
    buffer >>= n;
    count -= n;
  }
  // Checked read of n <= 32 bits; false when the input ends first.
  bool read(unsigned n, uint32_t& value) {
    if (count < n) refill();
    if (count < n) return false;
    value = peek(n);
    drop(n);
    return true;
  }
};

constexpr DecodeError kTruncated = DecodeError::truncated();
constexpr DecodeError kBadHuffmanCode = DecodeError::format("bad Huffman code");
constexpr DecodeError kBadLengthCode = DecodeError::format("bad length code");
constexpr DecodeError kBadDistanceCode = DecodeError::format("bad distance code");
constexpr DecodeError kDistanceTooFar = DecodeError::format("distance before the start");
constexpr DecodeError kOutputTooLarge = DecodeError::format("output larger than expected");

// ---- Output ----------------------------------------------------------------------------------
// The longest match (258) plus what a copy in 16-byte steps may write past its end: with this much
// room a token needs no bounds check.
constexpr size_t kOutputSlack = 258 + 32;

struct Output {
  std::vector<uint8_t> bytes;  // size is the allocated room; `pos` bytes are produced
  size_t pos = 0;
  size_t max_output;  // produced bytes beyond this fail

  size_t fast_limit() const { return bytes.size() - kOutputSlack; }
  // Makes room for `need` more bytes plus the slack; false when that would pass max_output.
  bool reserve(size_t need) {
    if (pos > max_output || need > max_output - pos) return false;
    if (bytes.size() - pos >= need + kOutputSlack) return true;
    const size_t cap = max_output + kOutputSlack;  // max_output is clamped far below SIZE_MAX
    size_t grown = bytes.size() > cap / 2 ? cap : bytes.size() * 2;
    grown = std::clamp(grown, pos + need + kOutputSlack, cap);
    bytes.resize(grown);
    return true;
  }
};

inline void copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t w;
  std::memcpy(&w, src, 8);
  std::memcpy(dst, &w, 8);
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, 16);
  std::memcpy(dst, v, 16);
}

// Appends `length` bytes from `distance` back; the caller guarantees kOutputSlack bytes of room.
inline void copy_match(uint8_t* dst, size_t distance, size_t length) {
  const uint8_t* src = dst - distance;
  uint8_t* const stop = dst + length;
  if (distance >= 16) {
    // Each 16-byte read lies wholly in bytes already written, so overlapping matches come out right.
    // Most matches are short: the first 16 bytes are copied without a test.
    copy16(dst, src);
    dst += 16;
    src += 16;
    while (dst < stop) {
      copy16(dst, src);
      dst += 16;
      src += 16;
    }
  } else if (distance >= 8) {
    copy8(dst, src);
    copy8(dst + 8, src + 8);
    dst += 16;
    src += 16;
    while (dst < stop) {
      copy8(dst, src);
      dst += 8;
      src += 8;
    }
  } else if (distance == 1 || distance == 2 || distance == 4) {
    // A run of one byte, or of a two- or four-byte pixel: the period spread over a word by one
    // multiplication, stored from a register 16 bytes at a time.
    uint64_t unit = 0;
    std::memcpy(&unit, src, distance);
    const uint64_t spread = distance == 1 ? 0x0101010101010101ull : distance == 2 ? 0x0001000100010001ull : 0x0000000100000001ull;
    const uint64_t pattern = unit * spread;
    do {
      std::memcpy(dst, &pattern, 8);
      std::memcpy(dst + 8, &pattern, 8);
      dst += 16;
    } while (dst < stop);
  } else {
    // Distances 3, 5, 6 and 7: the period is laid into 16 bytes, which are stored at steps of the
    // largest multiple of the distance up to 16.
    uint8_t period[16];
    for (size_t i = 0; i < 16; ++i) period[i] = src[i % distance];
    const size_t step = 16 - 16 % distance;
    do {
      std::memcpy(dst, period, 16);
      dst += step;
    } while (dst < stop);
  }
}

// Resolves a subtable link with the bits behind the root.
inline uint32_t lookup(const uint32_t* table, unsigned root, uint64_t bits) {
  uint32_t e = table[bits & ((uint64_t{1} << root) - 1)];
  if (entry_kind(e) == kSubtable) [[unlikely]]
    e = table[(size_t{1} << root) + entry_value(e) + ((bits >> root) & ((uint64_t{1} << entry_length(e)) - 1))];
  return e;
}

// Decodes one Huffman-coded block up to its end-of-block symbol.
std::optional<DecodeError> decode_huffman_block(BitReader& br, const Tables& t, Output& out) {
  const uint32_t* lit = t.lit.data();
  const uint32_t* dist = t.dist.data();
  for (;;) {
    // Fast loop: one wide refill gives at least 56 bits, and the longest token takes 48
    // (15-bit length code, 5 extra bits, 15-bit distance code, 13 extra bits). The reader and the
    // output cursor live in locals here: stores through a byte pointer could alias any memory, so
    // fields of a struct would be reloaded after every output byte.
    if (br.end - br.in >= 8 && out.pos <= std::min(out.fast_limit(), out.max_output)) {
      uint8_t* const base = out.bytes.data();
      uint8_t* op = base + out.pos;
      uint8_t* const op_limit = base + std::min(out.fast_limit(), out.max_output);
      const uint8_t* in = br.in;
      const uint8_t* const in_limit = br.end - 8;
      uint64_t bitbuf = br.buffer;
      unsigned bitcount = br.count;
      std::optional<DecodeError> result;
      bool block_done = false;
      while (in <= in_limit && op <= op_limit) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
        bitbuf |= word << bitcount;
        in += (63 - bitcount) >> 3;
        bitcount |= 56;

        // Literals are looked up in the root table only: a literal behind a subtable link takes the
        // slower path below, which keeps the common case to one load and one test per byte.
        constexpr uint64_t kLitRootMask = (uint64_t{1} << kLitRootBits) - 1;
        uint32_t e = lit[bitbuf & kLitRootMask];
        if (entry_kind(e) == kLiteral) [[likely]] {
          // Up to three literals fit in one refill: 56 bits cover three 15-bit codes.
          bitbuf >>= entry_length(e);
          bitcount -= entry_length(e);
          *op++ = static_cast<uint8_t>(entry_value(e));
          e = lit[bitbuf & kLitRootMask];
          if (entry_kind(e) != kLiteral) continue;
          bitbuf >>= entry_length(e);
          bitcount -= entry_length(e);
          *op++ = static_cast<uint8_t>(entry_value(e));
          e = lit[bitbuf & kLitRootMask];
          if (entry_kind(e) != kLiteral) continue;
          bitbuf >>= entry_length(e);
          bitcount -= entry_length(e);
          *op++ = static_cast<uint8_t>(entry_value(e));
          continue;
        }
        if (entry_kind(e) == kSubtable) [[unlikely]] {
          e = lit[(size_t{1} << kLitRootBits) + entry_value(e) +
                  ((bitbuf >> kLitRootBits) & ((uint64_t{1} << entry_length(e)) - 1))];
          if (entry_kind(e) == kLiteral) {
            bitbuf >>= entry_length(e);
            bitcount -= entry_length(e);
            *op++ = static_cast<uint8_t>(entry_value(e));
            continue;
          }
        }
        if (entry_kind(e) != kMatch) [[unlikely]] {
          if (entry_kind(e) == kEndOfBlock) {
            bitbuf >>= entry_length(e);
            bitcount -= entry_length(e);
            block_done = true;
          } else {
            result = entry_kind(e) == kBadLength ? kBadLengthCode : kBadHuffmanCode;
          }
          break;
        }
        bitbuf >>= entry_length(e);
        bitcount -= entry_length(e);
        const size_t length = entry_value(e) + (bitbuf & ((uint64_t{1} << entry_extra(e)) - 1));
        bitbuf >>= entry_extra(e);
        bitcount -= entry_extra(e);
        const uint32_t d = lookup(dist, kDistRootBits, bitbuf);
        if (entry_kind(d) != kMatch) [[unlikely]] {
          result = entry_kind(d) == kBadDistance ? kBadDistanceCode : kBadHuffmanCode;
          break;
        }
        bitbuf >>= entry_length(d);
        bitcount -= entry_length(d);
        const size_t distance = entry_value(d) + (bitbuf & ((uint64_t{1} << entry_extra(d)) - 1));
        bitbuf >>= entry_extra(d);
        bitcount -= entry_extra(d);
        if (distance > static_cast<size_t>(op - base)) [[unlikely]] {
          result = kDistanceTooFar;
          break;
        }
        copy_match(op, distance, length);
        op += length;
      }
      br.in = in;
      br.buffer = bitbuf;
      br.count = bitcount;
      out.pos = static_cast<size_t>(op - base);
      if (result) return result;
      if (block_done) return std::nullopt;
    }

    // Checked step: one token near the end of the input or of the output room.
    if (!out.reserve(0)) return kOutputTooLarge;
    br.refill();
    uint32_t e = lookup(lit, kLitRootBits, br.buffer);
    if (entry_length(e) > br.count) return kTruncated;
    br.drop(entry_length(e));
    switch (entry_kind(e)) {
      case kLiteral:
        out.bytes[out.pos++] = static_cast<uint8_t>(entry_value(e));
        continue;
      case kEndOfBlock:
        return std::nullopt;
      case kBadLength:
        return kBadLengthCode;
      case kMatch:
        break;
      default:
        return kBadHuffmanCode;
    }
    uint32_t extra = 0;
    if (!br.read(entry_extra(e), extra)) return kTruncated;
    const size_t length = entry_value(e) + extra;
    br.refill();
    const uint32_t d = lookup(dist, kDistRootBits, br.buffer);
    if (entry_length(d) > br.count) return kTruncated;
    br.drop(entry_length(d));
    if (entry_kind(d) == kBadDistance) return kBadDistanceCode;
    if (entry_kind(d) != kMatch) return kBadHuffmanCode;
    if (!br.read(entry_extra(d), extra)) return kTruncated;
    const size_t distance = entry_value(d) + extra;
    if (distance > out.pos) return kDistanceTooFar;
    copy_match(out.bytes.data() + out.pos, distance, length);
    out.pos += length;
  }
}

// Reads the code lengths of a dynamic block's header and builds its two tables.
std::optional<DecodeError> read_dynamic_tables(BitReader& br, Tables& t) {
  uint32_t hlit = 0, hdist = 0, hclen = 0;
  if (!br.read(5, hlit) || !br.read(5, hdist) || !br.read(4, hclen)) return kTruncated;
  hlit += 257;
  hdist += 1;
  hclen += 4;

  std::array<uint8_t, kPrecodeSymbols> precode_lengths{};
  for (uint32_t i = 0; i < hclen; ++i) {
    uint32_t v = 0;
    if (!br.read(3, v)) return kTruncated;
    precode_lengths[kPrecodeOrder[i]] = static_cast<uint8_t>(v);
  }
  std::array<uint32_t, kPrecodeTableSize> precode{};
  build_table(precode_lengths, kPrecodeRootBits, precode.data(), plain_symbol_entry);

  std::array<uint8_t, kMaxLitSymbols + kMaxDistSymbols> lengths{};
  const uint32_t total = hlit + hdist;
  for (uint32_t i = 0; i < total;) {
    br.refill();
    const uint32_t e = precode[br.peek(kPrecodeRootBits)];
    if (entry_length(e) > br.count) return kTruncated;
    br.drop(entry_length(e));
    if (entry_kind(e) == kNoCode) return kBadHuffmanCode;
    const uint32_t symbol = entry_value(e);
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat = 0;
    if (symbol == 16) {
      if (i == 0) return DecodeError::format("repeat with no length");
      value = lengths[i - 1];
      if (!br.read(2, repeat)) return kTruncated;
      repeat += 3;
    } else if (symbol == 17) {
      if (!br.read(3, repeat)) return kTruncated;
      repeat += 3;
    } else {
      if (!br.read(7, repeat)) return kTruncated;
      repeat += 11;
    }
    if (repeat > total - i) return DecodeError::format("code lengths overrun");
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  build_table(std::span(lengths.data(), hlit), kLitRootBits, t.lit.data(), lit_symbol_entry);
  build_table(std::span(lengths.data() + hlit, hdist), kDistRootBits, t.dist.data(), dist_symbol_entry);
  return std::nullopt;
}

std::optional<DecodeError> copy_stored_block(BitReader& br, Output& out) {
  // Skip to the byte boundary and hand back the whole bytes still in the buffer.
  br.drop(br.count & 7);
  br.in -= br.count >> 3;
  br.buffer = 0;
  br.count = 0;
  if (br.end - br.in < 4) return kTruncated;
  const uint32_t len = uint32_t{br.in[0]} | uint32_t{br.in[1]} << 8;
  const uint32_t nlen = uint32_t{br.in[2]} | uint32_t{br.in[3]} << 8;
  br.in += 4;
  if ((len ^ nlen) != 0xFFFF) return DecodeError::format("stored block length check");
  if (static_cast<size_t>(br.end - br.in) < len) return kTruncated;
  if (!out.reserve(len)) return kOutputTooLarge;
  if (len != 0) std::memcpy(out.bytes.data() + out.pos, br.in, len);
  out.pos += len;
  br.in += len;
  return std::nullopt;
}

std::optional<DecodeError> inflate_into(std::span<const uint8_t> input, Output& out) {
  BitReader br{input.data(), input.data() + input.size()};
  std::optional<Tables> dynamic;  // built on first use: stored-only streams never pay for it
  for (;;) {
    uint32_t final_block = 0, type = 0;
    if (!br.read(1, final_block) || !br.read(2, type)) return kTruncated;
    std::optional<DecodeError> error;
    switch (type) {
      case 0:
        error = copy_stored_block(br, out);
        break;
      case 1:
        error = decode_huffman_block(br, fixed_tables(), out);
        break;
      case 2:
        if (!dynamic) dynamic.emplace();
        error = read_dynamic_tables(br, *dynamic);
        if (!error) error = decode_huffman_block(br, *dynamic, out);
        break;
      default:
        return DecodeError::format("reserved block type");
    }
    if (error) return error;
    if (out.pos > out.max_output) return kOutputTooLarge;
    if (final_block) return std::nullopt;
  }
}

}  // namespace

std::expected<std::vector<uint8_t>, DecodeError> inflate(std::span<const uint8_t> input, uint64_t size_hint,
                                                         uint64_t max_output) {
  // No input can make more than kInflateMaxRatio bytes per byte, so neither the hint nor the limit
  // needs to go beyond that; clamping also keeps the size arithmetic far from overflow.
  const uint64_t possible = std::min<uint64_t>(input.size(), uint64_t{1} << 40) * kInflateMaxRatio;
  Output out;
  out.max_output = static_cast<size_t>(std::min(max_output, possible));
  try {
    out.bytes.resize(static_cast<size_t>(std::min<uint64_t>(size_hint, possible)) + kOutputSlack);
    if (auto error = inflate_into(input, out)) return std::unexpected(*error);
    out.bytes.resize(out.pos);
  } catch (const std::bad_alloc&) {
    return std::unexpected(DecodeError::format("out of memory"));
  } catch (const std::length_error&) {
    return std::unexpected(DecodeError::format("out of memory"));
  }
  return std::move(out.bytes);
}

uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler) {
  // 65521 is the largest prime below 2^16; 5552 bytes is the longest run whose sums cannot overflow
  // 32 bits before the modulo (RFC 1950 and zlib's NMAX).
  constexpr uint32_t kBase = 65521;
  constexpr size_t kMaxRun = 5552;
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left != 0) {
    size_t run = std::min(left, kMaxRun);
    left -= run;
    for (; run >= 8; run -= 8, p += 8) {
      // Unrolled: b gains every intermediate a, which is 8a + (8 p0 + 7 p1 + ... + 1 p7).
      b += 8 * a + 8u * p[0] + 7u * p[1] + 6u * p[2] + 5u * p[3] + 4u * p[4] + 3u * p[5] + 2u * p[6] + p[7];
      a += uint32_t{p[0]} + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7];
    }
    for (; run != 0; --run) {
      a += *p++;
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

}  // namespace orvl::image
