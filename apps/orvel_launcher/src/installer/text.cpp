#include "installer/text.hpp"

#include "orvl/platform/strings/utf8.hpp"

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
  const std::string& native = path.native();
  if (!platform::is_valid_utf8(native)) return std::nullopt;
  return native;
}

}  // namespace orvl::installer
