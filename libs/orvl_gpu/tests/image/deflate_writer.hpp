#pragma once
// Hand-made DEFLATE streams for the tests: a bit writer in the stream's bit order and the canonical
// codes of a list of code lengths, so a test can spell out exactly the bits it means.

#include <cstdint>
#include <span>
#include <vector>

namespace orvl::image::testing {

class BitWriter {
 public:
  // `n` bits of `value`, least significant first (header fields and extra bits); bits past the 32 of the
  // value are zero (a shift by 32 or more would be undefined).
  BitWriter& bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bit(i < 32 ? (value >> i) & 1u : 0u);
    return *this;
  }
  // A Huffman code of `length` bits, most significant first.
  BitWriter& code(uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit(i < 32 ? (value >> i) & 1u : 0u);
    return *this;
  }
  BitWriter& align() {
    count_ = (count_ + 7) / 8 * 8;
    return *this;
  }
  BitWriter& byte(uint8_t b) {
    align();
    bytes_.push_back(b);
    count_ += 8;
    return *this;
  }
  // A literal/length symbol of the fixed code.
  BitWriter& fixed_symbol(unsigned s) {
    if (s < 144) return code(0x30 + s, 8);
    if (s < 256) return code(0x190 + (s - 144), 9);
    if (s < 280) return code(s - 256, 7);
    return code(0xC0 + (s - 280), 8);
  }
  BitWriter& fixed_distance(unsigned s) { return code(s, 5); }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  void bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | b << (count_ % 8));
    ++count_;
  }
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// Canonical codes (RFC 1951 3.2.2) of the given lengths; 0 for symbols without a code.
inline std::vector<uint32_t> canonical_codes(std::span<const uint8_t> lengths) {
  uint32_t counts[16] = {};
  for (uint8_t l : lengths) ++counts[l];
  counts[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (unsigned n = 1; n < 16; ++n) {
    code = (code + counts[n - 1]) << 1;
    next[n] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

// Starts a dynamic block (BFINAL, BTYPE 2) with HLIT, HDIST and all 19 code-length codes of length 5,
// so code-length symbol s is written as the 5-bit code s. Returns the writer for the lengths.
inline BitWriter& dynamic_header(BitWriter& w, bool final_block, unsigned hlit, unsigned hdist) {
  w.bits(final_block ? 1 : 0, 1).bits(2, 2).bits(hlit - 257, 5).bits(hdist - 1, 5).bits(19 - 4, 4);
  for (int i = 0; i < 19; ++i) w.bits(5, 3);
  return w;
}

// A whole dynamic block header: the literal/length and distance lengths written one symbol each.
inline void dynamic_tables(BitWriter& w, bool final_block, std::span<const uint8_t> lit,
                           std::span<const uint8_t> dist) {
  dynamic_header(w, final_block, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()));
  for (uint8_t l : lit) w.code(l, 5);
  for (uint8_t l : dist) w.code(l, 5);
}

}  // namespace orvl::image::testing
