// The uninstall switch among the program's arguments (NUL-separated here), which anyone who starts the
// program chooses. A switch names an id without the blanks and quotes around it, and never an empty one.

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "installer/uninstall.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  std::vector<std::string> argv{"orvl-launcher"};
  for (std::size_t start = 0;;) {
    const auto end = input.find('\0', start);
    argv.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const auto id = installer::parse_uninstall_args(argv);
  if (!id) return 0;
  fuzz::require(!id->empty(), "a switch never names an empty id");
  fuzz::require(id->front() != '"' && id->back() != '"', "the quotes around an id are dropped");
  fuzz::require(*id == "dev.orvl.launcher" || input.find(*id) != std::string_view::npos,
                "the id is text of the arguments");
  // The program's own place is never read as the switch.
  argv[0] = "--uninstall=x";
  argv.resize(1);
  fuzz::require(!installer::parse_uninstall_args(argv), "the program's own name is not a switch");
  return 0;
}
