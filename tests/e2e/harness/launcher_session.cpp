#include "launcher_session.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace orvl::e2e {

void LauncherSession::SetUp() {
  std::error_code ec;
  // The program is always built with the tests, so its absence is a broken build, not a reason to skip.
  ASSERT_TRUE(std::filesystem::exists(DemoWorld::launcher_program(), ec))
      << DemoWorld::launcher_program() << " is missing: build orvl-launcher";
}

void LauncherSession::begin(const DemoWorld::Options& world_options, const Desktop::Options& desktop_options) {
  scale = desktop_options.dpi / 96.0;
  desktop = Desktop::start(desktop_options);
  ASSERT_TRUE(desktop) << "no private X server with openbox";
  world = std::make_unique<DemoWorld>(world_options);
  ASSERT_EQ(world->error(), "");
}

bool LauncherSession::launch(std::vector<std::string> args, double logical_w, double logical_h) {
  launcher = world->start_launcher(std::move(args));
  if (!launcher) return false;
  return find_window(logical_w, logical_h);
}

void LauncherSession::hand_link_over(const std::string& link) {
  auto second = world->start_launcher({link});
  ASSERT_TRUE(second);
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = second->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_EQ(winsys::find_windows("ORVL").size(), 1u);
  // Taken by the running process's next poll.
  ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(world->base() / "deeplink_ipc.json"); }, kWindowLimit));
}

bool LauncherSession::find_window(double logical_w, double logical_h, std::optional<WindowHandle> not_this) {
  const int w = static_cast<int>(std::lround(logical_w * scale)), h = static_cast<int>(std::lround(logical_h * scale));
  std::optional<ScreenRect> inside;
  const bool found = wait_until([&] {
    for (WindowHandle candidate : winsys::find_windows("ORVL")) {
      if (not_this && candidate == *not_this) continue;
      inside = desktop->screen_rect(candidate);
      if (inside && inside->width == w && inside->height == h) {
        window = candidate;
        return true;
      }
    }
    return false;
  }, kWindowLimit);
  if (!found) {
    // What there was instead, for the failing test's log.
    for (WindowHandle candidate : winsys::find_windows("ORVL")) {
      const auto r = desktop->screen_rect(candidate);
      std::fprintf(stderr, "a window \"ORVL\" %#lx%s: %dx%d (expected %dx%d)\n", static_cast<unsigned long>(candidate),
                   not_this && candidate == *not_this ? " (the one left out)" : "", r ? r->width : -1,
                   r ? r->height : -1, w, h);
    }
    return false;
  }
  view_.emplace(*inside, scale);
  // Drawn: the middle of the window is no longer the server's black.
  return wait_until([&] {
    const auto shot = desktop->screenshot();
    const auto c = average_colour(shot, {inside->centre_x() - 10, inside->centre_y() - 10, 20, 20});
    return c.r + c.g + c.b > 3;
  }, kWindowLimit);
}

bool LauncherSession::refresh_view() {
  auto inside = desktop->screen_rect(window);
  if (!inside) return false;
  view_.emplace(*inside, scale);
  return true;
}

bool LauncherSession::resize(int width, int height) {
  desktop->resize(window, width, height);
  if (!wait_until([&] { return refresh_view() && view_->inside().width == width && view_->inside().height == height; },
                  kWindowLimit))
    return false;
  // The bottom right corner is new whichever way the window grew (the page's background there is not black).
  const ScreenRect& inside = view_->inside();
  return wait_until([&] {
    const auto c = average_colour(desktop->screenshot(), {inside.x + inside.width - 30, inside.y + inside.height - 30, 20, 20});
    return c.r + c.g + c.b > 3;
  }, kWindowLimit);
}

bool LauncherSession::wait_for_no_toast(std::chrono::milliseconds limit) {
  // A toast shows its accent bar, bright on the toast's dark panel, a few pixels left of its texts; without
  // a toast both places are the same page background (a card's edge is further left).
  const ScreenRect bar = view().toast_accent_bar();
  const ScreenRect beside{bar.x + bar.width + static_cast<int>(std::lround(4 * scale)), bar.y, bar.width, bar.height};
  int clear_in_a_row = 0;
  return wait_until([&] {
    const auto shot = desktop->screenshot();
    const AverageColour a = average_colour(shot, bar), b = average_colour(shot, beside);
    const bool toast = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60;
    clear_in_a_row = toast ? 0 : clear_in_a_row + 1;
    return clear_in_a_row >= 2;
  }, limit);
}

void LauncherSession::TearDown() {
  if (world) world->end_processes();
  if (launcher) {
    launcher->kill();
    launcher->wait();
  }
}

}  // namespace orvl::e2e
