/*
 * Decides from the running executable's path whether setup is needed, matching folder names
 * case-insensitively with either slash style.
 */
#include "installer/setup.hpp"

#include <system_error>

#include "catalog/paths.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::installer {
namespace fs = std::filesystem;

bool setup_needed_for(const std::optional<fs::path>& running_exe) {
  const fs::path installed = catalog::launcher_exe_path();
  std::error_code ec;
  const bool not_installed = !fs::exists(installed, ec);
  if (!running_exe) return not_installed;
  const std::string text = platform::to_ascii_lower(platform::utf8_from_path(*running_exe));
  // This is checked first, so a copy under a downloads folder needs setup even when the launcher
  // is installed.
  if (text.find("\\downloads\\") != std::string::npos || text.find("/downloads/") != std::string::npos) return true;
  if (text.find("\\target\\") != std::string::npos || text.find("/target/") != std::string::npos) return not_installed;
  // Compared as paths, without the lowercasing used above.
  if (*running_exe == installed) return false;
  return not_installed;
}

bool setup_needed() { return setup_needed_for(platform::current_exe_path()); }

}  // namespace orvl::installer
