#pragma once
// Raw DEFLATE (RFC 1951) decoding of a whole buffer, and the Adler-32 checksum of zlib framing.
// Stateless: every call starts from nothing, and a back reference may reach any byte produced by
// the same call (not only the last 32 KiB).

#include <orvl_gpu/image/decode.hpp>

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <vector>

namespace orvl::image {

// No cap on the output: only the caller's memory bounds it.
inline constexpr uint64_t kInflateUnlimited = std::numeric_limits<uint64_t>::max();

// Decodes blocks until the one marked final and returns everything produced; bytes after the final
// block are ignored. `size_hint` is the room the caller wants in the result's capacity (it may
// exceed `max_output` when the caller reuses the buffer for more): the buffer starts at that size,
// but never above what the input can expand to, so a false hint cannot reserve memory the data
// does not back. Once the output passes `max_output` bytes the call fails with the Format
// error "output larger than expected". A failed allocation is the Format error "out of memory".
// Errors: Truncated when a needed bit is missing; Format "reserved block type",
// "stored block length check", "repeat with no length", "code lengths overrun",
// "bad Huffman code", "bad length code", "bad distance code", "distance before the start".
[[nodiscard]]
std::expected<std::vector<uint8_t>, DecodeError> inflate(std::span<const uint8_t> input,
                                                         uint64_t size_hint,
                                                         uint64_t max_output = kInflateUnlimited);

// Adler-32 of RFC 1950 (sums modulo 65521, sum1 starting at 1), continued from `adler`.
uint32_t adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

// The most a DEFLATE stream can expand: a 258-byte match coded in two 1-bit codes, 4 per byte.
inline constexpr uint64_t kInflateMaxRatio = 1032;

}  // namespace orvl::image
