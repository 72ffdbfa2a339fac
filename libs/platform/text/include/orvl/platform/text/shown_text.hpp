#pragma once
// The part of a text worth laying out for a screen. Shaping costs grow with the square of a cluster's
// length (one letter under thousands of combining marks), and a text read from outside (a catalog's name
// or description) can be any length, while no window shows more than a few thousand characters of one
// text. So a text is cut after kMaxShownChars characters, and a run of marks keeps only its first
// kMaxMarksPerCluster (the stream-safe limit of Unicode's normalization annex: no real script stacks
// more), before it is shaped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvl::platform::text {

inline constexpr std::size_t kMaxShownChars = 4096;
inline constexpr std::size_t kMaxMarksPerCluster = 30;

struct ByteRange {
  std::size_t start = 0, end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct ShownText {
  std::string text;                // what is laid out
  std::vector<ByteRange> dropped;  // byte ranges of the original left out, in order; the cut-off tail last

  // Where a byte offset of the original text lands in `text` (an offset inside a dropped range lands
  // where that range was).
  std::size_t map(std::size_t offset) const;
};

// None when the text is laid out whole, which is the ordinary case. A cut never falls inside a character,
// nor between a base character and its marks unless that cluster starts the text.
std::optional<ShownText> shown_text(std::string_view text, std::size_t max_chars = kMaxShownChars);

}  // namespace orvl::platform::text
