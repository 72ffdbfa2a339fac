// A server's header lines and its "Content-Length". A line splits into a name and a value without the
// blanks around them; a size is read only from digits (one "+" before them), exactly as written.

#include <string>

#include "fuzz_check.hpp"
#include "orvl/platform/net/http_headers.hpp"

using namespace orvl;

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::as_text(data, size);
  if (auto header = platform::parse_header_line(line)) {
    const auto [name, value] = *header;
    fuzz::require(name.find(':') == std::string_view::npos, "the name ends at the first colon");
    for (const std::string_view part : {name, value}) {
      fuzz::require(part.empty() || (!is_blank(part.front()) && !is_blank(part.back())),
                    "name and value carry no blanks around them");
    }
    if (auto n = platform::parse_content_length(value)) {
      std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      fuzz::require(*n > 0 && std::to_string(*n) == digits, "a size is the number written");
    }
  } else {
    fuzz::require(line.find(':') == std::string_view::npos, "only a line without a colon has no header");
  }
  return 0;
}
