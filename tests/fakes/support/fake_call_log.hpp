#pragma once
// The call log every registration stand-in appends to: one JSON object per line, written with a single
// append so that stand-ins running at the same time (the detached clean-up command) never interleave.
// The file is named by ORVL_FAKE_LOG; without it nothing is logged.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_system.hpp"

namespace orvl::fakes {

inline std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// {"program": ..., "args": [...], "cwd": ...} plus whatever `extra` holds.
inline void log_call(const std::string& program, const std::vector<std::string>& args,
                     nlohmann::json extra = nlohmann::json::object()) {
  const std::optional<std::string> log = env("ORVL_FAKE_LOG");
  if (!log || log->empty()) return;
  nlohmann::json entry = nlohmann::json::object();
  entry["program"] = program;
  entry["args"] = args;
  std::error_code ec;
  entry["cwd"] = utf8_text(std::filesystem::current_path(ec));
  for (auto& [key, value] : extra.items()) entry[key] = value;
  append(utf8_path(*log), json_text(entry) + "\n");
}

}  // namespace orvl::fakes
