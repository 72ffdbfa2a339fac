// Which processes count as a running launcher: by their program's name and their owner, read from the
// system for real child processes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "main/running_instance.hpp"
#include "orvl/platform/process.hpp"
#include "orvl/platform/process_info.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::main {
namespace {

namespace fs = std::filesystem;

TEST(LauncherExecutable, IsKnownByItsName) {
  struct Case {
    const char* path;
    bool launcher;
  };
  const Case cases[] = {
      {"/work/build/apps/orvel_launcher/orvl-launcher", true},
      {"/home/u/.local/share/Orvel/Launcher/orvl-launcher.exe", true},
      {"/home/u/.local/share/Orvel/Launcher/orvl-launcher.old.exe", true},
      {"/home/u/Downloads/orvl-launcher (1).exe", true},
      {"orvl-launcher", true},
      {"/usr/bin/xterm", false},
      {"/opt/orvl-launcher/bin/other", false},  // the folder's name does not count
      {"/usr/bin/my-orvl-launcher", false},
      {"/usr/bin/ORVL-LAUNCHER", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_launcher_executable(c.path), c.launcher) << c.path;
}

TEST(RunningLauncher, IsAProcessOfThisUserRunningALauncherProgram) {
  // A copy of a harmless program under a launcher's name, and one under another name.
  const orvl::testing::TempDir temp("orvl-main-test");
  const fs::path& dir = temp.path();
  const fs::path sleeper = platform::find_on_path("sleep").value();
  fs::copy_file(sleeper, dir / "orvl-launcher", fs::copy_options::overwrite_existing);
  fs::copy_file(sleeper, dir / "sleep", fs::copy_options::overwrite_existing);
  const auto sleep_command = [&](const char* name) {
    platform::Command c;
    c.program = (dir / name).string();
    c.args = {"30"};
    return c;
  };
  auto launcher = platform::spawn(sleep_command("orvl-launcher"));
  auto other = platform::spawn(sleep_command("sleep"));
  ASSERT_TRUE(launcher.has_value());
  ASSERT_TRUE(other.has_value());
  const auto launcher_pid = static_cast<uint32_t>(launcher->pid());
  const uint32_t me = platform::current_user();

  EXPECT_EQ(platform::process_owner(launcher_pid), me);
  EXPECT_TRUE(is_running_launcher(launcher_pid, me));
  EXPECT_FALSE(is_running_launcher(launcher_pid, me + 1)) << "another user's launcher";
  EXPECT_FALSE(is_running_launcher(static_cast<uint32_t>(other->pid()), me));
  EXPECT_FALSE(is_running_launcher(static_cast<uint32_t>(::getpid()), me)) << "the test program";
  EXPECT_FALSE(is_running_launcher(0, me));

  // Renamed while it runs (as an update does to the running copy): still a launcher under its new name.
  fs::rename(dir / "orvl-launcher", dir / "orvl-launcher.old.exe");
  EXPECT_TRUE(is_running_launcher(launcher_pid, me));
  // Removed while it runs: the system keeps the old path.
  fs::remove(dir / "orvl-launcher.old.exe");
  EXPECT_TRUE(is_running_launcher(launcher_pid, me));

  // Once ended and collected, it is nobody.
  launcher->kill();
  launcher->wait();
  EXPECT_FALSE(is_running_launcher(launcher_pid, me));
  other->kill();
  other->wait();
}

TEST(HostTitle, IsThePrefixAndTheProcessId) { EXPECT_EQ(host_window_title(4711), "ORVL_LAUNCHER_HOST_4711"); }

}  // namespace
}  // namespace orvl::main
