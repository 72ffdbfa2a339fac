// DEFLATE decoding: differential against zlib on its own output (levels, strategies, flushes,
// mutated streams), plus hand-made streams for each error and edge case.
#include "deflate_writer.hpp"

#include <orvl_gpu/image/inflate.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <string>
#include <variant>

namespace orvl::image {
namespace {

using testing::BitWriter;
using testing::canonical_codes;
using testing::dynamic_header;
using testing::dynamic_tables;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Raw DEFLATE (no zlib framing) with the given settings; `flush_every` > 0 inserts full flushes,
// which leave empty stored blocks in the middle of the stream.
std::vector<uint8_t> zlib_deflate(std::span<const uint8_t> data, int level, int strategy, size_t flush_every = 0) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // Each full flush costs at most a few bytes of block headers and an empty stored block.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 64 + (flush_every ? (data.size() / flush_every + 1) * 16 : 0));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  size_t done = 0;
  while (done < data.size()) {
    const size_t piece = flush_every ? std::min(flush_every, data.size() - done) : data.size() - done;
    z.next_in = const_cast<Bytef*>(data.data() + done);
    z.avail_in = static_cast<uInt>(piece);
    done += piece;
    EXPECT_EQ(deflate(&z, done == data.size() ? Z_NO_FLUSH : Z_FULL_FLUSH), Z_OK);
  }
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's raw inflate; nullopt unless the stream ends properly.
std::optional<std::vector<uint8_t>> zlib_inflate(std::span<const uint8_t> stream, size_t max_out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  std::vector<uint8_t> out(max_out);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = ::inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Inputs of different character: noise, text-like, long runs and a mix with far repeats.
std::vector<uint8_t> sample_data(int kind, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(size);
  switch (kind) {
    case 0:
      for (auto& b : d) b = static_cast<uint8_t>(rng());
      break;
    case 1: {
      const std::string_view words[] = {"the ", "launcher ", "draws ", "pixels ", "on ", "every ", "frame\n", "a "};
      size_t i = 0;
      while (i < size)
        for (char c : words[rng() % 8])
          if (i < size) d[i++] = static_cast<uint8_t>(c);
      break;
    }
    case 2:
      for (size_t i = 0; i < size;) {
        const auto v = static_cast<uint8_t>(rng() % 4);
        for (size_t n = rng() % 600; n-- && i < size;) d[i++] = v;
      }
      break;
    default:
      for (size_t i = 0; i < size; ++i) {
        if (i > 40000 && rng() % 3 == 0) {
          d[i] = d[i - 32768 + rng() % 8];  // references near the window's far end
        } else {
          d[i] = static_cast<uint8_t>("abcdefgh"[rng() % 8] + (rng() % 16 == 0 ? 64 : 0));
        }
      }
  }
  return d;
}

TEST(Inflate, MatchesZlibAcrossLevelsStrategiesAndData) {
  const int levels[] = {0, 1, 6, 9};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const size_t sizes[] = {0, 1, 259, 70000, 200000};
  uint32_t seed = 1;
  for (int kind = 0; kind < 4; ++kind)
    for (size_t size : sizes)
      for (int level : levels)
        for (int strategy : strategies) {
          if (size == 200000 && level != 6 && strategy != Z_DEFAULT_STRATEGY) continue;  // keeps the run short
          SCOPED_TRACE("kind " + std::to_string(kind) + " size " + std::to_string(size) + " level " +
                       std::to_string(level) + " strategy " + std::to_string(strategy));
          const auto data = sample_data(kind, size, seed++);
          const auto stream = zlib_deflate(data, level, strategy);
          // A false, small hint must not matter: the output grows as needed.
          for (uint64_t hint : {uint64_t{0}, uint64_t{size}}) {
            auto out = inflate(stream, hint);
            ASSERT_TRUE(out.has_value()) << to_string(out.error());
            ASSERT_EQ(*out, data);
          }
        }
}

TEST(Inflate, MatchesZlibWithFlushesAndTrailingBytes) {
  const auto data = sample_data(3, 150000, 7);
  for (size_t flush : {size_t{1}, size_t{1000}, size_t{65535}}) {
    auto stream = zlib_deflate(data, 6, Z_DEFAULT_STRATEGY, flush);
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});  // bytes after the final block are ignored
    auto out = inflate(stream, data.size());
    ASSERT_TRUE(out.has_value()) << to_string(out.error());
    EXPECT_EQ(*out, data);
  }
}

// Every strict prefix of a valid stream lacks bits the decoder needs: always Truncated, never a
// Format error made up from missing bits.
TEST(Inflate, EveryPrefixOfAValidStreamIsTruncated) {
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    std::vector<uint8_t> data = sample_data(1, 3000, 3);
    const auto more = sample_data(3, 3000, 4);
    data.insert(data.end(), more.begin(), more.end());
    auto stream = zlib_deflate(data, 9, strategy, 2500);  // dynamic or fixed blocks and stored flush blocks
    for (size_t n = 0; n < stream.size(); ++n) {
      auto out = inflate(std::span(stream.data(), n), data.size());
      ASSERT_FALSE(out.has_value()) << "prefix " << n;
      ASSERT_EQ(out.error(), DecodeError::truncated()) << "prefix " << n << ": " << to_string(out.error());
    }
  }
}

// Wherever zlib accepts a damaged stream, the output must be the same; elsewhere no crash.
TEST(Inflate, MutatedStreamsAgreeWithZlibWhenZlibAccepts) {
  std::mt19937 rng(99);
  const auto data = sample_data(1, 20000, 11);
  const auto stream = zlib_deflate(data, 6, Z_DEFAULT_STRATEGY);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    auto damaged = stream;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
      damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    const auto theirs = zlib_inflate(damaged, 1 << 20);
    const auto ours = inflate(damaged, data.size(), 1 << 20);
    if (theirs) {
      ++accepted;
      ASSERT_TRUE(ours.has_value()) << "round " << round << ": " << to_string(ours.error());
      ASSERT_EQ(*ours, *theirs) << "round " << round;
    }
  }
  EXPECT_GT(accepted, 0);
}

struct StreamCase {
  const char* name;
  std::vector<uint8_t> stream;
  std::variant<std::vector<uint8_t>, DecodeError> expected;
};

std::vector<StreamCase> hand_made_streams() {
  std::vector<StreamCase> cases;
  const DecodeError truncated = DecodeError::truncated();
  auto fixed = [](bool final_block) {
    BitWriter w;
    w.bits(final_block ? 1 : 0, 1).bits(1, 2);
    return w;
  };

  cases.push_back({"empty stored block", BitWriter().bits(1, 1).bits(0, 2).byte(0).byte(0).byte(0xFF).byte(0xFF).bytes(),
                   std::vector<uint8_t>{}});
  cases.push_back({"stored NLEN equal to LEN", BitWriter().bits(1, 1).bits(0, 2).byte(5).byte(0).byte(5).byte(0).bytes(),
                   DecodeError::format("stored block length check")});
  cases.push_back({"stored block data cut short",
                   BitWriter().bits(1, 1).bits(0, 2).byte(3).byte(0).byte(0xFC).byte(0xFF).byte('a').bytes(), truncated});
  cases.push_back({"stored length fields cut short", BitWriter().bits(1, 1).bits(0, 2).byte(3).byte(0).byte(0xFC).bytes(),
                   truncated});
  {
    // A compressed block leaves 3 + 8 + 7 = 18 bits: the stored block starts on the next byte.
    BitWriter w = fixed(false);
    w.fixed_symbol('a').fixed_symbol(256).bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xFD).byte(0xFF).byte('b').byte('c');
    cases.push_back({"stored block after a compressed one", w.bytes(), bytes_of("abc")});
  }
  {
    BitWriter w = fixed(true);
    w.fixed_symbol('x').fixed_symbol(285).fixed_distance(0).fixed_symbol(256);
    cases.push_back({"distance 1, length 258", w.bytes(), std::vector<uint8_t>(259, 'x')});
  }
  {
    // Length 10 (symbol 264) at distance 3 overlaps the bytes it produces.
    BitWriter w = fixed(true);
    w.fixed_symbol('a').fixed_symbol('b').fixed_symbol('c').fixed_symbol(264).fixed_distance(2).fixed_symbol(256);
    cases.push_back({"overlapping copy", w.bytes(), bytes_of("abcabcabcabca")});
  }
  {
    // Distance symbol 29 with all 13 extra bits set: 24577 + 8191 = 32768, the farthest reach.
    BitWriter w = fixed(true);
    for (int i = 0; i < 32768; ++i) w.fixed_symbol(i % 256);
    w.fixed_symbol(257).fixed_distance(29).bits(8191, 13).fixed_symbol(256);
    std::vector<uint8_t> want(32771);
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint8_t>(i % 256);
    cases.push_back({"distance 32768", w.bytes(), want});
  }
  {
    BitWriter w = fixed(true);
    w.fixed_symbol(286);
    cases.push_back({"fixed symbol 286", w.bytes(), DecodeError::format("bad length code")});
  }
  {
    BitWriter w = fixed(true);
    w.fixed_symbol(287);
    cases.push_back({"fixed symbol 287", w.bytes(), DecodeError::format("bad length code")});
  }
  for (unsigned d : {30u, 31u}) {
    BitWriter w = fixed(true);
    w.fixed_symbol('a').fixed_symbol(257).fixed_distance(d).bits(0, 16);
    cases.push_back({d == 30 ? "fixed distance 30" : "fixed distance 31", w.bytes(), DecodeError::format("bad distance code")});
  }
  {
    // Distance symbol 4 is 5 or 6; 5 reaches one byte before the first.
    BitWriter w = fixed(true);
    for (char c : std::string_view("abcd")) w.fixed_symbol(static_cast<unsigned>(c));
    w.fixed_symbol(257).fixed_distance(4).bits(0, 1).fixed_symbol(256);
    cases.push_back({"distance before the start", w.bytes(), DecodeError::format("distance before the start")});
  }
  {
    BitWriter w = fixed(true);
    for (char c : std::string_view("abcd")) w.fixed_symbol(static_cast<unsigned>(c));
    w.fixed_symbol(257).fixed_distance(3).fixed_symbol(256);  // distance 4: the very first byte
    cases.push_back({"distance equal to the output", w.bytes(), bytes_of("abcdabc")});
  }
  cases.push_back({"reserved block type", BitWriter().bits(1, 1).bits(3, 2).bits(0, 8).bytes(),
                   DecodeError::format("reserved block type")});
  {
    BitWriter w = fixed(false);
    w.fixed_symbol('a').fixed_symbol(256);
    cases.push_back({"no final block", w.bytes(), truncated});
  }
  {
    BitWriter w = fixed(true);
    w.fixed_symbol('a');
    cases.push_back({"ends in the middle of a block", w.bytes(), truncated});
  }
  {
    BitWriter w = fixed(true);
    w.fixed_symbol('a').fixed_symbol(257);  // a length code with no distance after it
    cases.push_back({"ends before a distance", w.bytes(), truncated});
  }
  {
    BitWriter w = fixed(true);
    w.fixed_symbol('a').fixed_symbol(256).byte(0xFF).byte(0x00).byte(0x17);
    cases.push_back({"bytes after the final block", w.bytes(), bytes_of("a")});
  }
  cases.push_back({"empty input", {}, truncated});

  // Dynamic blocks; the header writes code-length symbol s as the 5-bit code s.
  {
    BitWriter w;
    dynamic_header(w, true, 257, 1).code(16, 5).bits(0, 2).bits(0, 32);
    cases.push_back({"repeat with no length", w.bytes(), DecodeError::format("repeat with no length")});
  }
  {
    BitWriter w;
    dynamic_header(w, true, 257, 1).code(18, 5).bits(127, 7).code(18, 5).bits(127, 7).bits(0, 32);
    cases.push_back({"code lengths overrun", w.bytes(), DecodeError::format("code lengths overrun")});
  }
  {
    // 1 + 138 + 118 zeros fill the 257 literal/length lengths; 3 more zeros pass the 2 distance ones.
    BitWriter w;
    dynamic_header(w, true, 257, 2).code(1, 5).code(18, 5).bits(127, 7).code(18, 5).bits(107, 7);
    w.code(17, 5).bits(0, 3).bits(0, 32);
    cases.push_back({"zero run past both parts", w.bytes(), DecodeError::format("code lengths overrun")});
  }
  {
    // A repeat runs on from the literal/length lengths into the distance lengths: after 97 zeros,
    // 'a' = 2 and 157 zeros, symbol 255 = 2 is repeated 4 times, onto 256, 257 and distances 0, 1.
    BitWriter w;
    dynamic_header(w, true, 258, 2).code(18, 5).bits(86, 7).code(2, 5).code(18, 5).bits(127, 7).code(18, 5).bits(8, 7);
    w.code(2, 5).code(16, 5).bits(1, 2);
    // Codes: 'a' 00, 255 01, 256 10, 257 11; distance 0 is 00. 'a', then length 3 at distance 1.
    w.code(0, 2).code(3, 2).code(0, 2).code(2, 2);
    cases.push_back({"repeat across the two parts", w.bytes(), bytes_of("aaaa")});
  }
  {
    // An incomplete literal/length code: 'a' = 0, end of block = 10, and 11 matches nothing.
    std::vector<uint8_t> lit(257, 0);
    lit['a'] = 1;
    lit[256] = 2;
    const std::vector<uint8_t> dist = {0};
    BitWriter ok;
    dynamic_tables(ok, true, lit, dist);
    ok.code(0, 1).code(0, 1).code(2, 2);
    cases.push_back({"incomplete code decodes what it covers", ok.bytes(), bytes_of("aa")});
    BitWriter bad;
    dynamic_tables(bad, true, lit, dist);
    bad.code(0, 1).code(3, 2).bits(0, 16);
    cases.push_back({"bits that match no code", bad.bytes(), DecodeError::format("bad Huffman code")});
    BitWriter cut;
    dynamic_tables(cut, true, lit, dist);
    cut.code(0, 1).code(3, 2);  // fewer than 15 bits left: the code might still have gone on
    cases.push_back({"no-code pattern at the end", cut.bytes(), truncated});
  }
  {
    // HLIT 288 gives symbols 286 and 287 real codes; using one is still an error.
    std::vector<uint8_t> lit(288, 0);
    lit[256] = 1;
    lit[286] = 1;
    BitWriter w;
    dynamic_tables(w, true, lit, std::vector<uint8_t>{1});
    w.code(1, 1).bits(0, 16);
    cases.push_back({"dynamic symbol 286", w.bytes(), DecodeError::format("bad length code")});
  }
  {
    // HDIST 32 gives distance symbol 31 a code.
    std::vector<uint8_t> lit(258, 0);
    lit['a'] = 2;
    lit[256] = 2;
    lit[257] = 2;
    std::vector<uint8_t> dist(32, 0);
    dist[0] = 1;
    dist[31] = 1;
    BitWriter w;
    dynamic_tables(w, true, lit, dist);
    const auto codes = canonical_codes(lit);
    w.code(codes['a'], 2).code(codes[257], 2).code(1, 1).bits(0, 16);
    cases.push_back({"dynamic distance 31", w.bytes(), DecodeError::format("bad distance code")});
  }
  {
    // Over-subscribed: three 1-bit codes; the first two take both patterns, the third never matches.
    std::vector<uint8_t> lit(257, 0);
    lit['p'] = 1;
    lit['q'] = 1;
    lit[256] = 1;
    BitWriter w;
    dynamic_tables(w, true, lit, std::vector<uint8_t>{0});
    w.code(1, 1).code(0, 1).code(1, 1).bits(0, 40);
    // No end of block is reachable: the decoder runs until the input ends.
    cases.push_back({"over-subscribed code", w.bytes(), truncated});
  }
  {
    // Codes longer than the first-level table: 'z' sits at length 15 behind 14 other lengths.
    std::vector<uint8_t> lit(257, 0);
    for (unsigned s = 0; s < 14; ++s) lit['a' + s] = static_cast<uint8_t>(s + 1);
    lit['z'] = 15;
    lit[256] = 15;
    std::vector<uint8_t> dist(30, 0);
    dist[0] = 1;
    dist[29] = 15;
    dist[28] = 15;
    BitWriter w;
    dynamic_tables(w, true, lit, dist);
    const auto codes = canonical_codes(lit);
    w.code(codes['z'], 15).code(codes['n'], 14).code(codes['a'], 1).code(codes[256], 15);
    cases.push_back({"15-bit codes", w.bytes(), bytes_of("zna")});
  }
  return cases;
}

TEST(Inflate, HandMadeStreams) {
  for (const StreamCase& c : hand_made_streams()) {
    SCOPED_TRACE(c.name);
    auto out = inflate(c.stream, 16);
    if (const auto* want = std::get_if<std::vector<uint8_t>>(&c.expected)) {
      ASSERT_TRUE(out.has_value()) << to_string(out.error());
      EXPECT_EQ(*out, *want);
      // zlib agrees on every stream it accepts (it refuses incomplete and over-long codes).
      if (auto theirs = zlib_inflate(c.stream, 1 << 16)) {
        EXPECT_EQ(*theirs, *want);
      }
    } else {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(to_string(out.error()), to_string(std::get<DecodeError>(c.expected)));
    }
  }
}

TEST(Inflate, NothingIsRememberedBetweenCalls) {
  BitWriter w;
  w.bits(1, 1).bits(1, 2).fixed_symbol(257).fixed_distance(0).fixed_symbol(256);
  ASSERT_TRUE(inflate(bytes_of(std::string("\x01\x01\x00\xfe\xffx", 6)), 1).has_value());
  auto out = inflate(w.bytes(), 8);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message, "distance before the start");
}

TEST(Inflate, OutputLimitStopsLargeExpansion) {
  // 1 literal and 400 matches of 258: about 100 KiB from a hundred-odd bytes.
  BitWriter w;
  w.bits(1, 1).bits(1, 2).fixed_symbol('x');
  for (int i = 0; i < 400; ++i) w.fixed_symbol(285).fixed_distance(0);
  w.fixed_symbol(256);
  const auto stream = w.bytes();
  const size_t full = 1 + 400 * 258;
  auto all = inflate(stream, 0, full);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), full);
  auto cut = inflate(stream, 0, full - 1);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().message, "output larger than expected");
  // The same limit holds for stored data.
  auto stored = inflate(bytes_of(std::string("\x01\x03\x00\xfc\xff" "abc", 8)), 0, 2);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message, "output larger than expected");
}

TEST(Inflate, HugeHintReservesOnlyWhatTheInputCanProduce) {
  // A 5-byte stream can make at most 5 x 1032 bytes, so a hint of a terabyte must not be honoured.
  auto out = inflate(bytes_of(std::string("\x01\x00\x00\xff\xff", 5)), uint64_t{1} << 40);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->empty());
  EXPECT_LE(out->capacity(), 5 * kInflateMaxRatio + 4096);
}

TEST(Adler32, MatchesZlib) {
  const auto data = sample_data(0, 100000, 5);
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{5552}, size_t{5553}, size_t{65536}, size_t{100000}}) {
    const auto expected = ::adler32(1, data.data(), static_cast<uInt>(n));
    EXPECT_EQ(adler32(std::span(data.data(), n)), expected) << n;
  }
  std::vector<uint8_t> ones(200000, 0xFF);  // largest sums: the modulo must come in time
  EXPECT_EQ(adler32(ones), ::adler32(1, ones.data(), static_cast<uInt>(ones.size())));
}

}  // namespace
}  // namespace orvl::image
