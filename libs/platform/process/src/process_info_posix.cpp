// What Linux says about a running process, read from /proc.

#include "orvl/platform/process_info.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace orvl::platform {
namespace {

std::filesystem::path proc_entry(uint32_t pid, const char* name) {
  return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

// The " (deleted)" the system appends to the link of an executable that was removed while it runs.
constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

std::optional<uint32_t> process_owner(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  // The "Uid:" line of status lists the real, effective, saved and file-system ids; the real one is first.
  std::ifstream status(proc_entry(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    uint64_t uid = 0;
    if (fields >> uid && uid <= UINT32_MAX) return static_cast<uint32_t>(uid);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> process_executable(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink(proc_entry(pid, "exe"), ec);
  if (ec || target.empty()) return std::nullopt;
  std::string text = target.string();
  if (text.ends_with(kDeletedSuffix)) text.resize(text.size() - kDeletedSuffix.size());
  return std::filesystem::path(text);
}

uint32_t current_user() { return static_cast<uint32_t>(::getuid()); }

}  // namespace orvl::platform
