#pragma once
// The call log every registration stand-in appends to: one JSON object per line, written with a single
// append so that stand-ins running at the same time (the detached clean-up command) never interleave.
// The file is named by ORVL_FAKE_LOG; without it nothing is logged.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace orvl::fakes {

inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// {"program": ..., "args": [...], "cwd": ...} plus whatever `extra` holds.
inline void log_call(const std::string& program, int argc, char** argv, nlohmann::json extra = nlohmann::json::object()) {
  const char* log = std::getenv("ORVL_FAKE_LOG");
  if (log == nullptr || *log == '\0') return;
  nlohmann::json entry = nlohmann::json::object();
  entry["program"] = program;
  nlohmann::json args = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) args.push_back(std::string(argv[i]));
  entry["args"] = args;
  std::error_code ec;
  entry["cwd"] = std::filesystem::current_path(ec).string();
  for (auto& [key, value] : extra.items()) entry[key] = value;
  const std::string line = json_text(entry) + "\n";
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace orvl::fakes
