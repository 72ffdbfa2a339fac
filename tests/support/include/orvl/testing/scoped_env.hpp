#pragma once
// Environment variables set or removed for the life of a value. Whatever was there before (a value, an
// empty value or no variable at all) comes back when the value goes, newest change first, so a variable
// changed twice ends as it was before the first change.
//
//   orvl::testing::ScopedEnv env("LOCALAPPDATA", dir.path().string());
//   env.unset("XDG_DATA_HOME").set("HOME", "");
//   ... run product code ...

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvl::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // Sets `name` to `value`, or removes it when there is no value.
  ScopedEnv(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets `name` to `value` (removes it when there is no value) until this value goes.
  ScopedEnv& set(const std::string& name, const std::optional<std::string>& value);
  ScopedEnv& unset(const std::string& name) { return set(name, std::nullopt); }

 private:
  // Each change's variable and what it held before the change (none: it was not set).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace orvl::testing
