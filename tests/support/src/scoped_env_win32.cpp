#include <windows.h>
#include <stdlib.h>

#include "orvl/testing/scoped_env.hpp"

namespace orvl::testing {

namespace {

// Windows keeps two environments: the C runtime's copy, which getenv reads, and the process's own, which
// GetEnvironmentVariable reads and new processes inherit. Both change together. (The runtime's copy cannot
// hold an empty value: there an empty variable reads as none.)
void put(const std::string& name, const std::optional<std::string>& value) {
  _putenv_s(name.c_str(), value ? value->c_str() : "");
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  const char* old = ::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  put(name, value);
  return *this;
}

}  // namespace orvl::testing
