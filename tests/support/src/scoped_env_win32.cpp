/*
 * This is the Windows form of ScopedEnv. Names and values are converted from UTF-8 to wide strings
 * and written to the process environment. Each prior value is read through platform::env_var
 * before the change, so the destructor can restore them in reverse order.
 */
#include <windows.h>

#include "orvl/platform/strings/system_text.hpp"
#include "orvl/platform/strings/wide.hpp"
#include "orvl/testing/scoped_env.hpp"

namespace orvl::testing {
namespace {

// The process's environment block, which the program reads (platform::env_var) and child processes get.
void put(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = platform::wide_from_utf8(name);
  // The else branch passes nullptr, which deletes the variable, so an empty value stays a set but
  // empty variable.
  if (value) ::SetEnvironmentVariableW(wide_name.c_str(), platform::wide_from_utf8(*value).c_str());
  else ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
}

}  // namespace

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  saved_.emplace_back(name, platform::env_var(name.c_str()));
  put(name, value);
  return *this;
}

}  // namespace orvl::testing
