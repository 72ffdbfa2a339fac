// The launcher's own setup: updating itself from the header's "Update" pill (and starting the update), its
// wizard opened by a link, a first run on a Windows release, and a deep link handed to the standalone setup
// window while it runs, which the installed copy then opens.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "launcher_session.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::e2e {
namespace {
namespace fs = std::filesystem;

class LauncherItself : public LauncherSession {
 protected:
  ScreenRect header() { return view().area(view().width() - 160, 0, 160, 60); }
  // The header's "Update" pill through to the wizard's Finish step, the release downloaded.
  void update_from_the_header() {
    ASSERT_TRUE(wait_for_look(*desktop, header(), "header-update-pill", kLookLimit));
    click(view().header_pill());  // "Update v0.3.1"
    ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-launcher-update", kLookLimit));
    click(view().wizard_primary(false));  // "Continue"
    ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-launcher-update", kLookLimit));
    click(view().wizard_primary(false));  // "Install Now"
    EXPECT_TRUE(wait_until([&] { return world->requested("/files/orvl-launcher-0.3.1.exe"); }, kWindowLimit));
    ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-finish-launcher-update", kLookLimit));
  }
  // The standalone setup window's Continue and Install Now, after which its process ends with success.
  void run_the_setup() {
    click(view().wizard_primary(true));  // "Continue"
    ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-options", kLookLimit));
    click(view().wizard_primary(true));  // "Install Now"
    std::optional<platform::ExitStatus> status;
    ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
    EXPECT_TRUE(status->success());
  }
};

// Appended to the installed copy, so the test can tell it from the update (both are the same build).
constexpr std::string_view kOldCopyMark = "\nthe copy installed before the update\n";

TEST_F(LauncherItself, UpdateFromTheHeaderSwapsTheInstalledCopy) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  const fs::path folder = world->base() / "Launcher";
  std::ofstream(folder / "orvl-launcher.exe", std::ios::binary | std::ios::app) << kOldCopyMark;
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(update_from_the_header());

  // The release is downloaded and put in place; the replaced copy stays beside it under the old name.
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

  click(view().wizard_primary(false));  // "Finish", with "Launch ORVL Launcher when setup exits" left off
  // The header names the program that runs (v0.3.0) and no longer offers the update it has put in place.
  EXPECT_TRUE(wait_for_look(*desktop, header(), "header-after-update", kLookLimit));
  EXPECT_FALSE(launcher->try_wait().has_value());
}

// Ticking "Launch ORVL Launcher when setup exits" runs the update: the new build starts from the Launcher
// folder and the replaced program ends.
TEST_F(LauncherItself, UpdateWithLaunchTickedStartsTheNewBuildAndEndsTheOldOne) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  const WindowHandle old_window = window;
  ASSERT_NO_FATAL_FAILURE(update_from_the_header());
  click(view().wizard_launch_on_finish(false));
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-finish-launcher-update-launch", kLookLimit));
  click(view().wizard_primary(false));  // "Finish"

  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_TRUE(wait_until([&] { return world->processes_running("orvl-launcher.exe").size() == 1; }, kWindowLimit));
  ASSERT_TRUE(find_window(1080, 680, old_window) || find_window(1080, 680));
  EXPECT_EQ(winsys::find_windows("ORVL").size(), 1u);
}

// A link to the launcher itself opens its wizard at the version its install puts in place (the catalog's
// release, v0.3.1), not at an older record of the launcher in the catalog (v0.2.9), and says so at the end.
TEST_F(LauncherItself, LinkToTheLauncherShowsTheVersionItInstalls) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(wait_for_look(*desktop, header(), "header-update-pill", kLookLimit));
  ASSERT_NO_FATAL_FAILURE(hand_link_over("orvl://install/dev.orvl.launcher"));
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-launcher-link", kLookLimit));
  click(view().wizard_primary(false));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-launcher-link", kLookLimit));
  click(view().wizard_primary(false));  // "Install Now"
  EXPECT_TRUE(wait_until([&] { return world->requested("/files/orvl-launcher-0.3.1.exe"); }, kWindowLimit));
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-finish-launcher-link", kLookLimit));
}

// The first run on a catalog whose launcher release is a Windows program (the maker's catalog serves its
// Windows build to every system): the setup installs the running program, as without an offer, says nothing
// alarming and hands over; the handed-over copy does not offer that release again. The launcher's entries
// carry its icon, the window's class and its Uninstall action, which removes it.
TEST_F(LauncherItself, FirstRunWithAWindowsReleaseInstallsTheRunningProgram) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false, .windows_launcher_release = true}));
  ASSERT_TRUE(launch({}, 540, 420));
  ASSERT_TRUE(wait_until([&] { return world->requested("/apps"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));
  ASSERT_NO_FATAL_FAILURE(run_the_setup());
  EXPECT_TRUE(world->requested("/files/orvl-launcher-0.3.1.exe"));
  const fs::path folder = world->base() / "Launcher";
  const auto installed = platform::read_file(folder / "orvl-launcher.exe");
  const auto running = platform::read_file(DemoWorld::launcher_program());
  ASSERT_TRUE(installed && running);
  EXPECT_TRUE(*installed == *running) << "the installed copy is not the program that ran the setup";
  ASSERT_TRUE(find_window(1080, 680));
  EXPECT_TRUE(wait_for_look(*desktop, header(), "header-after-update", kLookLimit));  // "Check Sync", v0.3.0

  // The entries are in the profile's folders only, with the launcher's icon in the icon theme's place.
  const std::string entry_name = "orvl-app-dev.orvl.launcher.desktop";
  const fs::path menu_entry = world->applications_folder() / entry_name;
  ASSERT_TRUE(fs::exists(menu_entry));
  EXPECT_TRUE(fs::exists(world->desktop_folder() / entry_name));
  EXPECT_TRUE(fs::is_empty(world->user_home() / "Desktop"));
  const std::string text = platform::read_file(menu_entry).value_or("");
  EXPECT_NE(text.find("\nIcon=orvl-launcher\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(world->profile() / "xdg/data/icons/hicolor/256x256/apps/orvl-launcher.png"));
  const std::string window_class = desktop->window_class(window);
  EXPECT_FALSE(window_class.empty());
  EXPECT_NE(text.find("\nStartupWMClass=" + window_class + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nCategories="), std::string::npos) << text;
  platform::Command validate;
  validate.program = "desktop-file-validate";
  validate.args = {menu_entry.string()};
  const auto checked = platform::run(validate);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->status.success()) << checked->out << checked->err;

  // The entry's "Uninstall" action, run as the desktop runs it, removes the launcher and its entries.
  const std::string action = "[Desktop Action uninstall]\nName=Uninstall\nExec=";
  const auto at = text.find(action);
  ASSERT_NE(at, std::string::npos) << text;
  std::istringstream exec(text.substr(at + action.size(), text.find('\n', at + action.size()) - at - action.size()));
  std::vector<std::string> words{std::istream_iterator<std::string>(exec), std::istream_iterator<std::string>()};
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], (folder / "orvl-launcher.exe").string());
  EXPECT_EQ(words[1], "--uninstall=dev.orvl.launcher");
  auto uninstall = world->start(words[0], {words[1]});
  ASSERT_TRUE(uninstall);
  ASSERT_TRUE(wait_until([&] { return uninstall->try_wait().has_value(); }, kWindowLimit));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(menu_entry));
  EXPECT_FALSE(fs::exists(world->desktop_folder() / entry_name));
}

TEST_F(LauncherItself, DeepLinkHandedToTheSetupWindowOpensInTheInstalledCopy) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false}));
  ASSERT_TRUE(launch({}, 540, 420));
  ASSERT_TRUE(wait_until([&] { return world->requested("/apps"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));

  // The setup window is titled "ORVL" too: the second start hands the link over and ends. The setup window
  // takes the link but keeps setting the launcher up: another app's setup in its place would leave the
  // launcher uninstalled.
  ASSERT_NO_FATAL_FAILURE(hand_link_over("orvl://install/dev.orvl.mirel"));
  EXPECT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));
  // The installed copy takes over and opens the link's wizard; the setup process has ended.
  ASSERT_NO_FATAL_FAILURE(run_the_setup());
  EXPECT_TRUE(wait_until([&] { return !world->processes_running("orvl-launcher.exe").empty(); }, kWindowLimit));
  // The X server may give the new window the ended setup window's id, so it is told apart by its size.
  ASSERT_TRUE(find_window(1080, 680));
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
  EXPECT_FALSE(fs::exists(world->base() / "deeplink_ipc.json"));
}

}  // namespace
}  // namespace orvl::e2e
