#pragma once
// The phone scenarios' common ground: where the phone pane puts the mirrored screen and its buttons, and a
// session that connects a plugged phone through the connect prompt and checks the mirror that follows.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "launcher_session.hpp"

namespace orvl::e2e {

// The demo phones of tests/e2e/demo/phone: "plugged" and "unauthorized" use the first, "other" the second.
inline constexpr const char* kSerial = "0A281FDD4000AB";
inline constexpr const char* kOtherSerial = "R5CT30XYZAB";

inline bool adb_was_called_with(const DemoWorld& world, const std::vector<std::string>& args) {
  const auto calls = world.adb_calls();
  return std::find(calls.begin(), calls.end(), args) != calls.end();
}

// How often the launcher has asked adb for the device list so far.
inline std::size_t device_listings(const DemoWorld& world) {
  const auto calls = world.adb_calls();
  return static_cast<std::size_t>(
      std::count(calls.begin(), calls.end(), std::vector<std::string>{"devices", "-l"}));
}

// Where the phone pane puts the phone in a window of W x H logical pixels at scale 1, once the pane is
// wholly in, with the split at its start value 0.66.
struct PaneLayout {
  explicit PaneLayout(double W = 1080, double H = 680) {
    pane_w = std::round(0.34 * W);
    pane_x = W - pane_w;
    const double area_h = std::max(H - 192, 180.0), area_w = std::max(pane_w - 40, 120.0);
    constexpr double aspect = 0.47534516;  // the phone body's width over its height
    if (area_w < area_h * aspect) {
      frame_w = area_w;
      frame_h = area_w / aspect;
    } else {
      frame_w = area_h * aspect;
      frame_h = area_h;
    }
    frame_x = pane_x + (pane_w - frame_w) / 2;
    frame_y = 104 + (area_h - frame_h) / 2;
  }
  double pane_x = 0, pane_w = 0;  // the pane, right of the catalog body
  double frame_x = 0, frame_y = 0, frame_w = 0, frame_h = 0;  // the phone's body
  ScreenRect screen() const {
    return {static_cast<int>(std::lround(frame_x + 0.048962656 * frame_w)),
            static_cast<int>(std::lround(frame_y + 0.021696253 * frame_h)),
            static_cast<int>(std::lround(0.89626557 * frame_w)), static_cast<int>(std::lround(0.956213 * frame_h))};
  }
  // The centre of navigation column k and of hardware column k, in window pixels. The rows are at least
  // as wide as four "Power" buttons with their padlock need (about 273 at scale 1).
  double rows_w() const { return std::min(std::max({frame_w, 228.0, kRowsForLabels}), pane_w - 40); }
  static constexpr double kRowsForLabels = 273;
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
  // Connects the offered phone through the prompt (which must look like `prompt_reference`) and checks the
  // mirror: scrcpy runs for `serial`, its window sits in the launcher's at the pane's screen area with
  // rounded corners, and the pane's upper part looks like `pane_reference`. Leaves `embedded` set.
  void connect_and_check_mirror(const std::string& prompt_reference = "connect-prompt",
                                const std::string& serial = kSerial,
                                const std::string& pane_reference = "phone-pane") {
    park_pointer();
    ASSERT_TRUE(wait_for_look(*desktop, view().prompt(), prompt_reference, kLookLimit));
    const std::size_t starts_before = world->scrcpy_starts().size();
    click(view().prompt_connect());

    // scrcpy runs for the phone under the embedding title, and its window moves into the launcher's.
    ASSERT_TRUE(wait_until([&] { return world->scrcpy_starts().size() > starts_before; }, kWindowLimit));
    const auto start = world->scrcpy_starts().back();
    ASSERT_GE(start.size(), 3u);
    EXPECT_EQ(start[1], "--serial");
    EXPECT_EQ(start[2], serial);
    // Connecting wakes the phone up.
    EXPECT_TRUE(wait_until([&] {
      return adb_was_called_with(*world, {"-s", serial, "shell", "input", "keyevent", "224"});
    }, kWindowLimit));
    const int scrcpy_pid = std::atoi(start[0].c_str());
    ASSERT_TRUE(wait_until([&] {
      embedded.clear();
      for (WindowHandle w : desktop->child_windows(window, "ORVL_SCRCPY_EMBED_"))
        if (winsys::window_pid(w) == static_cast<uint32_t>(scrcpy_pid)) embedded.push_back(w);
      return !embedded.empty();
    }, kWindowLimit));
    const PaneLayout pane = layout();
    const ScreenRect expected = pane.screen();
    std::optional<ScreenRect> at;
    EXPECT_TRUE(wait_until([&] {
      at = desktop->screen_rect(embedded.front());
      return at && std::abs(at->x - view().inside().x - expected.x) <= 1 && std::abs(at->y - view().inside().y - expected.y) <= 1 &&
             std::abs(at->width - expected.width) <= 1 && std::abs(at->height - expected.height) <= 1 &&
             winsys::is_window_visible(embedded.front());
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
    EXPECT_TRUE(wait_for_look(*desktop, pane_area(), pane_reference, kLookLimit));
    view().set_pane_width(pane.pane_w);
  }

  // The pane in this window, and its upper part: the title, the status line and the phone's screen.
  PaneLayout layout() { return PaneLayout(view().width(), view().height()); }
  ScreenRect pane_area() { return view().area(layout().pane_x, 60, layout().pane_w, 480); }

  // Makes the window 1080 x 1420 logical pixels (on a desktop 1500 high), tall enough for the Android bridge
  // card below the four demo cards; true once it is drawn at that size.
  bool make_tall() {
    desktop->resize(window, 1080, 1420);
    if (!wait_until([&] { return refresh_view() && view().inside().height == 1420; }, kWindowLimit)) return false;
    // Drawn at the new size: the bridge card's foot is no longer the window's blank background.
    return wait_until([&] {
      const ScreenRect card = bridge_card();
      const auto c = average_colour(desktop->screenshot(), {card.x, card.y + card.height - 30, card.width, 20});
      return c.r + c.g + c.b < 3 * 128;
    }, kWindowLimit);
  }
  // The bridge heading and card below the last card, and the card's buttons ("Refresh" at the right end,
  // "Connect" or "Disconnect" left of it).
  ScreenRect bridge_card() { return view().area(view().content_x(), view().card_top(4), view().content_w(), 110); }
  ScreenPoint bridge_button(double from_refresh) {
    const double refresh_x = view().content_x() + 16 + std::max(view().content_w() - 32, 0.0) - 92;
    return view().at(refresh_x - 8 - from_refresh, view().card_top(4) + 26 + 41);
  }
  ScreenPoint bridge_connect() { return bridge_button(94 / 2.0); }
  ScreenPoint bridge_disconnect() { return bridge_button(102 / 2.0); }

  // The scrcpy windows embedded in the launcher's window now.
  std::vector<WindowHandle> embedded_windows() const { return desktop->child_windows(window, "ORVL_SCRCPY_EMBED_"); }

  std::vector<WindowHandle> embedded;  // the mirror window found by connect_and_check_mirror
};

}  // namespace orvl::e2e
