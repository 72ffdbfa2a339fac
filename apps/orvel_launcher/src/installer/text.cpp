#include "installer/text.hpp"

#include "orvl/platform/strings/utf8.hpp"
#include "orvl/platform/strings/system_text.hpp"

namespace orvl::installer {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const platform::Utf8Char c = platform::decode_utf8(text, i);
    if (c.valid) out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

std::optional<std::string> path_text(const std::filesystem::path& path) {
  // Text only when the text names this very path again: not for bytes that are no UTF-8 (POSIX) nor for a
  // lone surrogate (Windows).
  std::string text = platform::utf8_from_path(path);
  if (!platform::is_valid_utf8(text) || platform::path_from_utf8(text) != path) return std::nullopt;
  return text;
}

}  // namespace orvl::installer
