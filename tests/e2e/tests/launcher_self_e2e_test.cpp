// The launcher's own setup beyond the first run: updating itself from the header's "Update" pill, and a
// deep link handed to the standalone setup window while it runs, which the installed copy then opens.
#include <filesystem>
#include <fstream>

#include "launcher_session.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::e2e {
namespace {
namespace fs = std::filesystem;

using LauncherItself = LauncherSession;

// Appended to the installed copy, so the test can tell it from the update (both are the same build).
constexpr std::string_view kOldCopyMark = "\nthe copy installed before the update\n";

TEST_F(LauncherItself, UpdateFromTheHeaderSwapsTheInstalledCopy) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  const fs::path folder = world->base() / "Launcher";
  std::ofstream(folder / "orvl-launcher.exe", std::ios::binary | std::ios::app) << kOldCopyMark;
  ASSERT_TRUE(launch());

  const ScreenRect header = view().area(view().width() - 160, 0, 160, 60);
  ASSERT_TRUE(wait_for_look(*desktop, header, "header-update-pill", kLookLimit));
  click(view().header_pill());  // "Update v0.3.1"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-launcher-update", kLookLimit));
  click(view().wizard_primary(false));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-launcher-update", kLookLimit));
  click(view().wizard_primary(false));  // "Install Now"

  // The release is downloaded and put in place; the replaced copy stays beside it under the old name.
  EXPECT_TRUE(wait_until([&] { return world->requested("/files/orvl-launcher-0.3.1.exe"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-finish-launcher-update", kLookLimit));
  const auto installed = platform::read_file(folder / "orvl-launcher.exe");
  const auto old_copy = platform::read_file(folder / "orvl-launcher.old.exe");
  const auto release = platform::read_file(DemoWorld::launcher_program());
  ASSERT_TRUE(installed && old_copy && release);
  EXPECT_TRUE(*installed == *release) << "the installed copy is not the served release";
  EXPECT_TRUE(old_copy->ends_with(kOldCopyMark)) << "the old copy is not the one installed before";
  EXPECT_FALSE(fs::exists(folder / "orvl-launcher-update.exe"));
  std::error_code ec;
  EXPECT_NE(fs::status(folder / "orvl-launcher.exe", ec).permissions() & fs::perms::owner_exec, fs::perms::none);
  // An update from the main window starts nothing: this launcher goes on running.
  EXPECT_TRUE(world->processes_running("orvl-launcher.exe").empty());

  click(view().wizard_primary(false));  // "Finish"
  // The new version is the current one: the pill offers a sync instead of the update.
  EXPECT_TRUE(wait_for_look(*desktop, header, "header-after-update", kLookLimit));
  EXPECT_FALSE(launcher->try_wait().has_value());
}

TEST_F(LauncherItself, DeepLinkHandedToTheSetupWindowOpensInTheInstalledCopy) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false}));
  ASSERT_TRUE(launch({}, 540, 420));
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));

  // The setup window is titled "ORVL" too: the second start hands the link over and ends. The setup window
  // takes the link but keeps setting the launcher up: another app's setup in its place would leave the
  // launcher uninstalled.
  ASSERT_NO_FATAL_FAILURE(hand_link_over("orvl://install/dev.orvl.mirel"));
  EXPECT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));
  click(view().wizard_primary(true));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-options", kLookLimit));
  click(view().wizard_primary(true));  // "Install Now"

  // The installed copy takes over and opens the link's wizard; the setup process has ended.
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_TRUE(wait_until([&] { return !world->processes_running("orvl-launcher.exe").empty(); }, kWindowLimit));
  // The X server may give the new window the ended setup window's id, so it is told apart by its size.
  ASSERT_TRUE(find_window(1080, 680));
  park_pointer();
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
  EXPECT_FALSE(fs::exists(world->base() / "deeplink_ipc.json"));
}

}  // namespace
}  // namespace orvl::e2e
