// What the per-user folders share on both systems; user_folders_posix.cpp and user_folders_win32.cpp map
// the folders themselves.
#include "catalog/user_folders.hpp"

#include "orvl/platform/fs.hpp"

namespace orvl::catalog {

std::optional<std::filesystem::path> desktop_dir_from_tool(std::string_view printed,
                                                          const std::optional<std::filesystem::path>& home) {
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.remove_suffix(1);
  if (printed.empty()) return std::nullopt;
  std::filesystem::path folder = platform::path_from_utf8(printed);
  if (!folder.is_absolute() || (home && folder == *home)) return std::nullopt;
  return folder;
}

}  // namespace orvl::catalog
