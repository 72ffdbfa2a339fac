/*
 * Folds letter case one byte at a time through the single-character to_ascii_lower and
 * to_ascii_upper, so the length never changes and bytes outside ASCII, such as those of É, come
 * through unchanged.
 */
#include "orvl/platform/strings/ascii_case.hpp"

namespace orvl::platform {

std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_lower(c);
  return out;
}

std::string to_ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_ascii_upper(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so texts of different lengths never match; "apk" and "apks"
  // stop here.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace orvl::platform
