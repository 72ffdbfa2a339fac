#pragma once
// Everything around the launcher in an end-to-end test, as scripts/run sets it up for a person: the demo
// catalog server, a private profile (LOCALAPPDATA, USERPROFILE, APPDATA, XDG folders), the fake adb with the
// demo phone, the fake scrcpy and the registration stand-ins on PATH; and what a test reads back: the
// server's request log, the phones' and scrcpy's call logs, the demo apps' run records and the profile's
// files. Every process started under it carries a session mark in its environment, so the world ends all
// of them (detached launches included) and nothing outlives the test.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvl/platform/process.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::e2e {

// One start of a demo app's desktop build, as it recorded it.
struct DemoRun {
  std::string app_id;
  int pid = 0;
  std::string folder;  // its working folder
};

class DemoWorld {
 public:
  struct Options {
    bool launcher_installed = true;  // a copy of the build in the profile's Launcher folder: no first-run wizard
    std::string phone = "unplugged";  // a scenario of tests/e2e/demo/phone
    std::size_t throttle_bytes_per_s = 1'500'000;  // the large download's pace
    // The launcher's release is a Windows program, as the maker's catalog serves it to every system (else
    // it is this build).
    bool windows_launcher_release = false;
  };
  explicit DemoWorld(const Options& options);
  ~DemoWorld();
  DemoWorld(const DemoWorld&) = delete;
  DemoWorld& operator=(const DemoWorld&) = delete;

  // Empty when the world is ready, else what went wrong.
  const std::string& error() const { return error_; }

  // The built launcher, and the launcher started in this world with `args`.
  static std::filesystem::path launcher_program();
  std::optional<platform::Child> start(const std::filesystem::path& program, std::vector<std::string> args = {});
  std::optional<platform::Child> start_launcher(std::vector<std::string> args = {}) {
    return start(launcher_program(), std::move(args));
  }

  // An app installed as an install of its desktop build leaves it: the demo build `file` of the site (for
  // example "orvl-mirel-0.4.0.exe") as "<id>.exe" in its app folder, and its installed.json at `version`.
  bool install_demo_app(const std::string& app_id, const std::string& file, const std::string& version) const;

  // Plugs the demo phone in another state (a scenario name); the next device poll sees it.
  void phone(const std::string& state) const;

  const std::filesystem::path& profile() const { return profile_.path(); }
  // The user's own home folder (HOME) with its desktop: the profile stands for it, so nothing of the
  // launcher's may land here.
  std::filesystem::path user_home() const { return profile_ / "user-home"; }
  // The profile's desktop folder and its menu entries folder, where the registration goes.
  std::filesystem::path desktop_folder() const { return profile_ / "home" / "Desktop"; }
  std::filesystem::path applications_folder() const { return profile_ / "xdg" / "data" / "applications"; }
  std::filesystem::path base() const { return profile_ / "local" / "Orvel"; }  // the launcher's base folder
  const std::string& origin() const { return origin_; }

  // The server's requests so far, "GET /path status" each.
  std::vector<std::string> requests() const;
  bool requested(const std::string& path) const;
  // The fake adb's calls (arguments each), the fake scrcpy's starts (process id, then the arguments).
  std::vector<std::vector<std::string>> adb_calls() const;
  std::vector<std::vector<std::string>> scrcpy_starts() const;
  std::vector<DemoRun> demo_runs() const;

  // Processes of this world still running (the launcher, its detached starts, scrcpy, demo apps).
  std::vector<int> processes() const;
  std::vector<int> processes_running(const std::string& exe_name) const;
  // Ends every process of this world (SIGKILL), waiting until they are gone.
  void end_processes() const;

 private:
  std::vector<std::pair<std::string, std::string>> environment() const;

  std::string error_;
  orvl::testing::TempDir profile_{"orvl-e2e"};
  std::string mark_;  // the session mark's value
  std::string origin_;
  std::optional<platform::Child> server_;
};

}  // namespace orvl::e2e
