// The demo phone: offered when plugged in, mirrored inside the window at the pane's screen area with its
// rounded shape, its keys and rotation sent through adb, and no scrcpy left once the window is closed.
#include <algorithm>
#include <cmath>

#include "launcher_session.hpp"

namespace orvl::e2e {
namespace {


constexpr const char* kSerial = "0A281FDD4000AB";

bool adb_was_called_with(const DemoWorld& world, const std::vector<std::string>& args) {
  const auto calls = world.adb_calls();
  return std::find(calls.begin(), calls.end(), args) != calls.end();
}

// The phone pane's screen area of a 1080 x 680 window at scale 1 with the split at its start value 0.66.
struct PaneLayout {
  double pane_x = 1080 - std::round(0.34 * 1080);
  double pane_w = std::round(0.34 * 1080);
  double frame_h = 680 - 60 - 88 - 44;             // the phone area's height
  double frame_w = frame_h * 0.47534516;
  double frame_x = pane_x + (pane_w - frame_w) / 2;
  double frame_y = 104;
  ScreenRect screen() const {
    return {static_cast<int>(std::lround(frame_x + 0.048962656 * frame_w)),
            static_cast<int>(std::lround(frame_y + 0.021696253 * frame_h)),
            static_cast<int>(std::lround(0.89626557 * frame_w)), static_cast<int>(std::lround(0.956213 * frame_h))};
  }
  // The centre of navigation column k and of hardware column k, in window pixels.
  double rows_w() const { return std::min(std::max(frame_w, 228.0), pane_w - 40); }
  double rows_x() const { return pane_x + (pane_w - rows_w()) / 2; }
  ScreenPoint nav(int k) const {
    const double t = (rows_w() - 12) / 3;
    return {static_cast<int>(rows_x() + k * (t + 6) + t / 2), static_cast<int>(frame_y + frame_h + 12 + 15)};
  }
  ScreenPoint hardware(int k) const {
    const double q = (rows_w() - 18) / 4;
    return {static_cast<int>(rows_x() + k * (q + 6) + q / 2), static_cast<int>(frame_y + frame_h + 12 + 36 + 13)};
  }
};

class Phone : public LauncherSession {
 protected:
  // Connects the plugged phone through the prompt and checks the mirror: scrcpy runs for the phone, its
  // window sits in the launcher's at the pane's screen area with rounded corners, and the pane shows it.
  void connect_and_check_mirror() {
    const ScreenRect dialog = view().area((1080 - 420) / 2.0, (680 - 196) / 2.0, 420, 196);
    ASSERT_TRUE(wait_for_look(*desktop, dialog, "connect-prompt", kLookLimit));
    click(view().prompt_connect());

    // scrcpy runs for the phone under the embedding title, and its window moves into the launcher's.
    ASSERT_TRUE(wait_until([&] { return !world->scrcpy_starts().empty(); }, kWindowLimit));
    const auto start = world->scrcpy_starts().front();
    ASSERT_GE(start.size(), 3u);
    EXPECT_EQ(start[1], "--serial");
    EXPECT_EQ(start[2], kSerial);
    std::vector<WindowHandle> embedded;
    ASSERT_TRUE(wait_until([&] { return !(embedded = desktop->child_windows(window, "ORVL_SCRCPY_EMBED_")).empty(); },
                           kWindowLimit));
    const PaneLayout pane;
    const ScreenRect expected = pane.screen();
    std::optional<ScreenRect> at;
    EXPECT_TRUE(wait_until([&] {
      at = desktop->screen_rect(embedded.front());
      return at && std::abs(at->x - view().inside().x - expected.x) <= 1 && std::abs(at->y - view().inside().y - expected.y) <= 1 &&
             std::abs(at->width - expected.width) <= 1 && std::abs(at->height - expected.height) <= 1;
    }, kWindowLimit)) << "embedded at " << (at ? at->x - view().inside().x : -1) << "," << (at ? at->y - view().inside().y : -1)
                      << " " << (at ? at->width : -1) << "x" << (at ? at->height : -1) << ", expected " << expected.x << ","
                      << expected.y << " " << expected.width << "x" << expected.height;
    // Its shape has rounded corners: the top-left pixel is cut away, the middle is in.
    auto region = winsys::window_region(embedded.front());
    ASSERT_TRUE(region && !region->empty());
    auto holds = [&](int x, int y) {
      return std::any_of(region->begin(), region->end(), [&](const winsys::RegionRect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      });
    };
    EXPECT_FALSE(holds(0, 0));
    EXPECT_TRUE(holds(expected.width / 2, expected.height / 2));
    // The upper part of the pane: a toast may still stand over its foot.
    EXPECT_TRUE(wait_for_look(*desktop, view().area(pane.pane_x, 60, pane.pane_w, 480), "phone-pane", kLookLimit));
    save_readme_picture(*desktop, view().inside(), "phone-pane", 60);
  }
};

TEST_F(Phone, ConnectMirrorsInThePaneAndClosingLeavesNoScrcpy) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());
  desktop->request_close(window);
  std::optional<platform::ExitStatus> status;
  EXPECT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(wait_until([&] { return world->processes_running("scrcpy").empty(); }, kWindowLimit));
}

TEST_F(Phone, PaneButtonsSendKeysAndRotation) {
  ASSERT_NO_FATAL_FAILURE(begin({.phone = "plugged"}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(connect_and_check_mirror());
  // The start-up sync's toast stands over the navigation row at first, and takes the presses there.
  ASSERT_TRUE(wait_for_no_toast());
  const PaneLayout pane;
  const ScreenRect inside = view().inside();
  desktop->click(inside.x + pane.nav(1).x, inside.y + pane.nav(1).y);  // "Home"
  EXPECT_TRUE(wait_until([&] { return adb_was_called_with(*world, {"-s", kSerial, "shell", "input", "keyevent", "3"}); },
                         kWindowLimit));
  desktop->click(inside.x + pane.hardware(2).x, inside.y + pane.hardware(2).y);  // "Rotate"
  EXPECT_TRUE(wait_until([&] {
    return adb_was_called_with(*world, {"-s", kSerial, "shell", "settings", "put", "system", "user_rotation", "1"});
  }, kWindowLimit));
}

}  // namespace
}  // namespace orvl::e2e
