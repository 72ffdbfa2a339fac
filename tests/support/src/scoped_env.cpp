/*
 * Sets or removes environment variables through POSIX setenv and unsetenv, and records each
 * variable's prior value first, so that destruction can put every one of them back.
 */
#include "orvl/testing/scoped_env.hpp"

#include <stdlib.h>

namespace orvl::testing {

namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

}  // namespace

ScopedEnv::~ScopedEnv() {
  // Walking newest-first means a variable changed twice ends at its value before the first change.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  const char* old = ::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  put(name, value);
  return *this;
}

}  // namespace orvl::testing
