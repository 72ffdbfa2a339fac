// The first run from the build folder: the borderless setup window installs the launcher into the profile
// and hands over to the installed copy. Also at a scale of 1.25, where every control is 1.25 times larger.
#include <filesystem>

#include "launcher_session.hpp"

namespace orvl::e2e {
namespace {
namespace fs = std::filesystem;

using Standalone = LauncherSession;

TEST_F(Standalone, FirstRunInstallsTheLauncherAndHandsOverToTheInstalledCopy) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false}));
  ASSERT_TRUE(launch({}, 540, 420));
  // The wizard names the version its install puts in place: the catalog's release, once it has arrived.
  ASSERT_TRUE(wait_until([&] { return world->requested("/apps"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));

  // The window has no frame: its top band drags it. A busy machine may let the program read the press
  // late, and only motions after the window manager took the pointer move the window, so the pointer stirs
  // by a pixel at its end point until the window has come along, and is released there.
  const ScreenRect before = view().inside();
  desktop->press(before.x + 140, before.y + 20);
  desktop->move_pointer(before.x + 200, before.y + 60);
  int stir = 0;
  ASSERT_TRUE(wait_until([&] {
    desktop->move_pointer(before.x + 240, before.y + 80 + (stir ^= 1));
    return refresh_view() && view().inside().x == before.x + 100;
  }, kWindowLimit)) << "the window is at " << view().inside().x << ", was at " << before.x;
  desktop->move_pointer(before.x + 240, before.y + 80);
  desktop->release();
  ASSERT_TRUE(wait_until([&] { return refresh_view() && view().inside().y == before.y + 60; }, kWindowLimit))
      << "the window is at " << view().inside().y << ", was at " << before.y;
  EXPECT_EQ(view().inside().x, before.x + 100);

  click(view().wizard_primary(true));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-options", kLookLimit));
  click(view().wizard_primary(true));  // "Install Now"

  // The installed copy starts from the profile and this process ends.
  const fs::path installed = world->base() / "Launcher" / "orvl-launcher.exe";
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_TRUE(fs::exists(installed));
  EXPECT_TRUE(wait_until([&] { return !world->processes_running("orvl-launcher.exe").empty(); }, kWindowLimit));
  // The setup's window is gone with its process. Its id says nothing: the X server gives the next client the
  // freed slot, so the installed copy's window may well carry the same id.
  ASSERT_TRUE(find_window(1080, 680));
  EXPECT_TRUE(wait_for_look(*desktop, view().card_text(0), "main-first-card", kLookLimit));
}

TEST_F(Standalone, CancelEndsTheSetupAndInstallsNothing) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false}));
  ASSERT_TRUE(launch({}, 540, 420));
  // The wizard names the version its install puts in place: the catalog's release, once it has arrived.
  ASSERT_TRUE(wait_until([&] { return world->requested("/apps"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome", kLookLimit));
  click(view().wizard_secondary(true, kContinueWidth));  // "Cancel"
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_FALSE(fs::exists(world->base() / "Launcher"));
}

TEST_F(Standalone, ClicksLandOnTheControlsAtScale125) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false}, {.dpi = 120}));
  ASSERT_TRUE(launch({}, 540, 420));
  ASSERT_TRUE(wait_until([&] { return world->requested("/apps"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome-125", kLookLimit));
  click(view().wizard_primary(true));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-options-125", kLookLimit));
  click(view().wizard_secondary(true, kInstallNowWidth));  // "Back"
  ASSERT_TRUE(wait_for_look(*desktop, view().inside(), "standalone-welcome-125-after-back", kLookLimit));
  click(view().wizard_secondary(true, kContinueWidth));  // "Cancel"
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
}

}  // namespace
}  // namespace orvl::e2e
