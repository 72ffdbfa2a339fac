/*
 * Checks the hasher against fixed message and digest pairs, hashed both in one call and in uneven
 * streamed chunks. Also checks that finish restarts the object, that a moved-from object hashes
 * afresh, and that hex parsing accepts either letter case and rejects bad text.
 */
#include "orvl/platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace orvl::platform;

namespace {
// The message and digest pairs published with FIPS 180-4 (NIST's example values) and the standard
// million-'a' vector.
struct Vector {
  std::string message;
  const char* hex;
};
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};
}  // namespace

TEST(Sha256, StandardVectorsWhole) {
  // Only the first 20 characters label a failure, so the million-'a' case stays short.
  for (const auto& v : kVectors) EXPECT_EQ(to_hex(sha256(v.message)), v.hex) << v.message.substr(0, 20);
}

TEST(Sha256, StreamedInUnevenChunksEqualsWhole) {
  for (const auto& v : kVectors) {
    Sha256 h;
    size_t step = 1;
    // The chunk sizes run 1, 8, 57, 7, 50, and so on. The last chunk is cut short by substr, and
    // the empty message feeds nothing at all.
    for (size_t pos = 0; pos < v.message.size(); pos += step, step = step * 7 % 131 + 1) {
      h.update(std::string_view(v.message).substr(pos, step));
    }
    EXPECT_EQ(to_hex(h.finish()), v.hex);
    // finish starts over: the same object gives the empty message's digest next.
    EXPECT_EQ(to_hex(h.finish()), kVectors[0].hex);
  }
}

TEST(Sha256, MovedFromObjectStillWorks) {
  Sha256 a;
  a.update(std::string_view("ab"));
  // b takes over the state that holds "ab", so adding "c" completes "abc".
  Sha256 b = std::move(a);
  b.update(std::string_view("c"));
  EXPECT_EQ(to_hex(b.finish()), kVectors[1].hex);
  a.update(std::string_view("abc"));  // NOLINT: a moved-from hasher starts over rather than crash
  EXPECT_EQ(to_hex(a.finish()), kVectors[1].hex);
}

TEST(Sha256, HexParsing) {
  const auto d = sha256(std::string_view("abc"));
  EXPECT_EQ(digest_from_hex(kVectors[1].hex), d);
  std::string upper = kVectors[1].hex;
  // The cast to unsigned char keeps toupper away from negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(digest_from_hex(upper), d);
  // The bad inputs are the empty string, 63 and 65 characters, a 'g' in the last place, and a
  // space within 64 characters.
  for (std::string bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                          std::string(62, 'a') + " a"}) {
    EXPECT_EQ(digest_from_hex(bad), std::nullopt) << bad;
  }
}
