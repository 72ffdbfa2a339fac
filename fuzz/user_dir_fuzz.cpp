// What "xdg-user-dir DESKTOP" prints picks the folder desktop entries are written to. A folder is taken
// only when it is absolute and not the home folder, and it is the printed text less its line ends.

#include <string>

#include "catalog/user_folders.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view printed = fuzz::as_text(data, size);
  const std::optional<std::filesystem::path> home = std::filesystem::path("/home/u");
  const auto folder = catalog::desktop_dir_from_tool(printed, home);
  if (!folder) return 0;
  fuzz::require(folder->is_absolute(), "the desktop folder is absolute");
  fuzz::require(*folder != *home, "the home folder itself is never the desktop");
  const std::string& text = folder->native();
  fuzz::require(printed.starts_with(text), "the folder is the printed text");
  for (const char c : printed.substr(text.size()))
    fuzz::require(c == '\n' || c == '\r', "only line ends are dropped");
  fuzz::require(!text.empty() && text.back() != '\n' && text.back() != '\r', "no line end is kept");
  return 0;
}
