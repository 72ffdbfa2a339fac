#include "line_breaks.hpp"

#include <linebreak.h>

#include <mutex>

namespace orvl::platform::text {

std::vector<bool> breaks_allowed_after(std::string_view paragraph) {
  static std::once_flag once;
  std::call_once(once, [] { init_linebreak(); });
  std::vector<char> brks(paragraph.size());
  set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(paragraph.data()), paragraph.size(), nullptr, brks.data());
  std::vector<bool> out(paragraph.size());
  for (std::size_t i = 0; i < brks.size(); ++i) out[i] = brks[i] == LINEBREAK_ALLOWBREAK;
  return out;
}

}  // namespace orvl::platform::text
