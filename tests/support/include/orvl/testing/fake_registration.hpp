#pragma once
// Test harness for the registration stand-ins (reg, powershell, ie4uinit.exe, cmd, cargo): a private folder
// holding the call log, the fake registry and the user's folders (the Windows ones and a private home),
// with the environment pointed at them and
// the stand-ins' folder (fakes_dir()) first on PATH. Everything is put back when the harness goes away.
//
//   orvl::fakes::FakeRegistration env;
//   ... run product code ...
//   EXPECT_EQ(env.calls()[0].args, (std::vector<std::string>{"add", "HKCU\\...", ...}));

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvl/testing/fakes.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::fakes {

struct LoggedCall {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  nlohmann::json entry;  // the whole log line, with what the stand-in adds
};

class FakeRegistration {
 public:
  FakeRegistration() {
    for (const char* sub : {"local", "profile/Desktop", "roaming"}) std::filesystem::create_directories(dir_ / sub);
    set_env("ORVL_FAKE_LOG", log_path().string());
    set_env("ORVL_FAKE_REGISTRY", registry_path().string());
    set_env("LOCALAPPDATA", local_app_data().string());
    set_env("USERPROFILE", user_profile().string());
    set_env("APPDATA", app_data().string());
    // The desktop's own folders too, so that nothing a test runs reaches the real user's menus and links.
    std::filesystem::create_directories(home());
    set_env("HOME", home().string());
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS",
                            "XDG_CONFIG_DIRS"}) {
      unset_env(var);
    }
    unset_env("ORVL_FAKE_CARGO_STDERR");
    const char* path = ::getenv("PATH");
    set_env("PATH", orvl::testing::fakes_dir().string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  FakeRegistration(const FakeRegistration&) = delete;
  FakeRegistration& operator=(const FakeRegistration&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path log_path() const { return dir_ / "calls.log"; }
  std::filesystem::path registry_path() const { return dir_ / "registry.json"; }
  std::filesystem::path local_app_data() const { return dir_ / "local"; }
  std::filesystem::path user_profile() const { return dir_ / "profile"; }
  std::filesystem::path app_data() const { return dir_ / "roaming"; }
  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path desktop() const { return user_profile() / "Desktop"; }
  std::filesystem::path start_menu() const {
    return app_data() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "ORVL";
  }

  // Sets (or with none removes) a variable until the harness goes away.
  void set_env(const std::string& name, const std::optional<std::string>& value) { env_.set(name, value); }
  void unset_env(const std::string& name) { env_.unset(name); }

  // Every logged call so far, in order.
  std::vector<LoggedCall> calls() const {
    std::vector<LoggedCall> out;
    std::ifstream in(log_path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      auto entry = nlohmann::json::parse(line);
      out.push_back({entry["program"].get<std::string>(), entry["args"].get<std::vector<std::string>>(),
                     entry["cwd"].get<std::string>(), entry});
    }
    return out;
  }
  // The calls as "program arg arg ..." lines with each argument in [brackets], easy to read in a failure.
  std::vector<std::string> call_lines() const {
    std::vector<std::string> out;
    for (const auto& call : calls()) {
      std::string line = call.program;
      for (const auto& arg : call.args) line += " [" + arg + "]";
      out.push_back(line);
    }
    return out;
  }
  void clear_calls() const { std::ofstream(log_path(), std::ios::trunc); }

  // The first call of `program`, waiting up to `limit` for a detached one to show up.
  std::optional<LoggedCall> wait_for_call(const std::string& program, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      for (auto& call : calls()) {
        if (call.program == program) return call;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The registry file as the fake reg keeps it (an empty object before any write).
  nlohmann::ordered_json registry() const {
    std::ifstream in(registry_path());
    if (!in) return nlohmann::ordered_json::object();
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) return nlohmann::ordered_json::object();
    return nlohmann::ordered_json::parse(ss.str());
  }
  void set_registry(const nlohmann::ordered_json& keys) const { std::ofstream(registry_path()) << keys.dump(2); }

  // A sorted listing of every entry under `folder`, relative to it ("" when it does not exist).
  static std::vector<std::string> listing(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      out.push_back(std::filesystem::relative(it->path(), folder, ec).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  orvl::testing::TempDir dir_{"orvl-fake-reg"};
  orvl::testing::ScopedEnv env_;
};

}  // namespace orvl::fakes
