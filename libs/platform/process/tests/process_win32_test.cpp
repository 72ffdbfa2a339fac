// What only Windows does: a job object that ends the tree of a hung tool, and the search path's and the
// environment's own rules.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "orvl/platform/process.hpp"

namespace fs = std::filesystem;
using orvl::platform::Command;

namespace {

fs::path private_folder() {
  std::random_device random;
  const fs::path dir =
      fs::temp_directory_path() / ("orvl-process-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(dir);
  return dir;
}

// True once the process has ended (or is gone), waiting up to 30 s: the deadline only keeps a broken
// build from hanging CI.
bool ends(DWORD pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  const bool ended = ::WaitForSingleObject(h, 30'000) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return ended;
}

bool running(DWORD pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool still = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return still;
}

DWORD wait_for_pid_file(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  DWORD pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

}  // namespace

// A tool that hangs while a helper it started sleeps: a kill, and a run's time limit, end the helper too
// (the tool itself has ended once kill's wait, or the run, returns).
TEST(ProcessWin32, EndingAToolEndsWhatItStarted) {
  const fs::path dir = private_folder();
  for (const bool timed_out : {false, true}) {
    SCOPED_TRACE(timed_out ? "time-out" : "kill");
    const fs::path pid_file = dir / (timed_out ? "helper-a" : "helper-b");
    Command c;
    c.program = ORVL_ARGV_ECHO;
    c.args = {"--hang-with-helper", pid_file.string()};
    DWORD helper = 0;
    if (timed_out) {
      // Long enough for the tool to start its helper and name it, even under an emulator.
      c.time_limit = std::chrono::milliseconds(3000);
      auto r = orvl::platform::run(c);
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().find("did not finish within 3000 ms"), std::string::npos) << r.error();
      ASSERT_TRUE(fs::exists(pid_file));
      helper = wait_for_pid_file(pid_file);
    } else {
      auto child = orvl::platform::spawn(c);
      ASSERT_TRUE(child) << child.error();
      helper = wait_for_pid_file(pid_file);
      ASSERT_TRUE(running(helper));
      child->kill();
      EXPECT_TRUE(child->wait().signaled);
    }
    ASSERT_NE(helper, 0u);
    EXPECT_TRUE(ends(helper));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Names on PATH are found with ".exe", PATH is split at ';', and a variable set for the child replaces
// ours whatever the case of its name.
TEST(ProcessWin32, SearchPathAndEnvironmentNames) {
  const fs::path dir = private_folder();
  fs::copy_file(ORVL_ARGV_ECHO, dir / "orvl-echo-copy.exe");
  std::ofstream(dir / "orvl-script.cmd") << "@echo hi";
  std::wstring old(32768, L'\0');
  old.resize(::GetEnvironmentVariableW(L"PATH", old.data(), static_cast<DWORD>(old.size())));
  ::SetEnvironmentVariableW(L"PATH", (L"C:\\orvl-nonexistent;" + dir.wstring() + L";" + old).c_str());
  EXPECT_EQ(orvl::platform::find_on_path("orvl-echo-copy"), dir / "orvl-echo-copy.exe");
  EXPECT_EQ(orvl::platform::find_on_path("orvl-echo-copy.exe"), dir / "orvl-echo-copy.exe");
  EXPECT_FALSE(orvl::platform::find_on_path("orvl-script"));  // a batch file would run through cmd
  EXPECT_FALSE(orvl::platform::find_on_path("orvl-nothing"));
  Command c;
  c.program = "orvl-echo-copy";
  c.args = {"--env", "PATH"};
  c.env = {{"Path", "replaced"}};
  // The child's own PATH is the one given; the program is found on it.
  auto r = orvl::platform::run(c);
  EXPECT_FALSE(r);  // the replaced PATH no longer holds the program
  c.env = {{"Path", dir.string()}};
  r = orvl::platform::run(c);
  ::SetEnvironmentVariableW(L"PATH", old.c_str());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, dir.string() + std::string(1, '\0'));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
