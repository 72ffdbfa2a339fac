#pragma once
// The key of a laid-out text. The text engine makes it, the draw list keeps a copy in each TextDraw and
// the renderer finds the cached layout again with it, so the three share this one definition.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvl {

enum class FontFamily : uint8_t {
  Inter = 0,
  NotoSans = 1,
  FiraMono = 2,
};

// A byte range of a text with a style of its own.
struct StyledSpan {
  uint64_t start = 0;                          // first byte, on a character boundary
  uint64_t end = 0;                            // one past the last byte, on a character boundary
  uint32_t size = 0;                           // font size in quarter pixels; 0 = the text's size
  uint16_t weight = 400;                       // weight class
  FontFamily family = FontFamily::Inter;       //
  std::optional<std::array<uint8_t, 4>> color; // r, g, b, a bytes; absent = the TextDraw's colour
  uint8_t italic = 0;                          // 0 or 1

  bool operator==(const StyledSpan&) const = default;
};

struct LayoutKey {
  std::string text;                      // UTF-8
  std::vector<StyledSpan> spans;         // possibly empty
  uint32_t size = 0;                     // font size in quarter pixels
  uint32_t wrap = 0;                     // 0 = no wrapping, else the quantised wrap width + 1
  uint16_t weight = 400;                 // the weight as asked, before the face mapping
  FontFamily family = FontFamily::Inter; //
  uint8_t italic = 0;                    // 0 or 1

  bool operator==(const LayoutKey&) const = default;
};

}  // namespace orvl
