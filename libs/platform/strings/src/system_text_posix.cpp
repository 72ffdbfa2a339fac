#include <cstdlib>
#include <fstream>
#include <sstream>

#include "orvl/platform/strings/system_text.hpp"

namespace orvl::platform {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> command_line_arguments() {
  // argv as the kernel keeps it: each argument ends in a NUL byte, the first is the program.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string all = bytes.str();
  std::vector<std::string> args;
  std::size_t start = all.find('\0');
  if (start == std::string::npos) return args;
  for (++start; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace orvl::platform
