/*
 * Converts between UTF-8 strings and std::filesystem::path, choosing at compile time between
 * systems whose names are bytes and systems whose names are UTF-16 units. Where names are bytes,
 * the bytes pass through unchanged even when ill-formed. Where names are UTF-16, ill-formed input
 * is first made lossy, and the way back decodes surrogate pairs itself.
 */
#include <type_traits>

#include "orvl/platform/strings/system_text.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::platform {
namespace {

// True where a path's native units are char, as on POSIX; false where they are wide units.
constexpr bool kByteNames = std::is_same_v<std::filesystem::path::value_type, char>;

std::u8string as_u8(std::string_view text) { return std::u8string(text.begin(), text.end()); }

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  // A path built from a u8string reads its bytes as UTF-8; the input is made lossy only where it
  // will be converted to UTF-16.
  if (kByteNames || is_valid_utf8(text)) return std::filesystem::path(as_u8(text));
  return std::filesystem::path(as_u8(lossy_utf8(text)));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  if constexpr (kByteNames) {
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
  } else {
    // UTF-16 code units, read here rather than by u8string(), which throws on a lone surrogate.
    const auto& units = path.native();
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      const auto unit = static_cast<char32_t>(units[i]) & 0xFFFF;
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const char32_t next = i + 1 < units.size() ? static_cast<char32_t>(units[i + 1]) & 0xFFFF : 0;
      if (high && next >= 0xDC00 && next <= 0xDFFF) {
        // A surrogate pair combines into one code point; D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = U+1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
      } else {
        append_utf8(out, unit);  // a lone surrogate comes out as U+FFFD
      }
    }
    return out;
  }
}

}  // namespace orvl::platform
