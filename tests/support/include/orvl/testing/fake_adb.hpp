#pragma once
// Test harness for the fake adb: a private folder with a scenario and a call log, and the environment set so
// that the product's adb look-up (ANDROID_HOME/platform-tools) lands on the fake. The environment is put back
// when the harness goes away.
//
//   orvl::fakes::FakeAdb adb;
//   adb.scenario("call devices -l\nout List of devices attached\n");
//   ... run product code ...
//   EXPECT_EQ(adb.calls()[0], (std::vector<std::string>{"devices", "-l"}));

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvl/testing/fakes.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::fakes {

class FakeAdb {
 public:
  FakeAdb() {
    set_env("ANDROID_HOME", sdk_dir().string());
    unset_env("ANDROID_SDK_ROOT");
    set_env("ORVL_FAKE_ADB_SCENARIO", scenario_path().string());
    set_env("ORVL_FAKE_ADB_LOG", log_path().string());
    scenario("");
  }
  FakeAdb(const FakeAdb&) = delete;
  FakeAdb& operator=(const FakeAdb&) = delete;

  // The SDK folder whose platform-tools hold the fake, and the fake program itself.
  static std::filesystem::path sdk_dir() { return orvl::testing::fake_adb_sdk_dir(); }
  static std::filesystem::path program() { return sdk_dir() / "platform-tools" / "adb"; }

  // Replaces the scenario (format: the comment at the top of fake_adb.cpp).
  void scenario(const std::string& text) const {
    std::ofstream(scenario_path(), std::ios::binary | std::ios::trunc) << text;
  }
  // The argument lists of every call so far, oldest first.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> result;
    std::ifstream in(log_path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) result.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
    return result;
  }
  void clear_calls() const { std::filesystem::remove(log_path()); }

  // A folder of the test's own, removed with the harness.
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path scenario_path() const { return dir_ / "adb-scenario.txt"; }
  std::filesystem::path log_path() const { return dir_ / "adb-calls.log"; }

  // Sets or unsets a variable until the harness goes away.
  void set_env(const std::string& name, const std::string& value) { env_.set(name, value); }
  void unset_env(const std::string& name) { env_.unset(name); }

 private:
  orvl::testing::TempDir dir_{"orvl-fake-adb"};
  orvl::testing::ScopedEnv env_;
};

}  // namespace orvl::fakes
