#pragma once
// One end-to-end scenario's whole setting: a private desktop, the demo world, and the launcher started in
// it, with its window found and its layout known. Scenarios build on it and read the world's logs and files.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo_world.hpp"
#include "desktop.hpp"
#include "launcher_view.hpp"
#include "reference.hpp"
#include "wait.hpp"

namespace orvl::e2e {

using namespace std::chrono_literals;

// Generous limits: the launcher draws on the CPU, and a 2-core run shares it with other scenarios.
inline constexpr auto kWindowLimit = 30s;
inline constexpr auto kLookLimit = 20s;

class LauncherSession : public ::testing::Test {
 protected:
  // Skips the scenario while the launcher is not built.
  void SetUp() override;
  // Starts the desktop and the world; a scenario calls it first, in ASSERT_NO_FATAL_FAILURE.
  void begin(const DemoWorld::Options& world_options, const Desktop::Options& desktop_options = {});
  // Starts the launcher with `args`; true once its window titled "ORVL" has the expected inside size (in
  // logical pixels) and is drawn.
  bool launch(std::vector<std::string> args = {}, double logical_w = 1080, double logical_h = 680);
  // The launcher's window as it is now (the first start's, or one found again after a hand-over). `not_this`
  // leaves out a window that is still there; a window id of an ended process may come back for a new one.
  bool find_window(double logical_w, double logical_h, std::optional<WindowHandle> not_this = std::nullopt);

  void click(ScreenPoint p) const { desktop->click(p.x, p.y); }
  // Moves the pointer onto the page's left margin, where nothing reacts to it: a look taken next shows no
  // control hovered by where the last click left the pointer.
  void park_pointer() const { desktop->move_pointer(view_->inside().x + 2, view_->inside().y + 300); }
  // True once no toast stands at the bottom right (two screenshots in a row): a toast takes the presses over
  // it, and leaves 3.2 s after it came unless the pointer rests on it, so the pointer must be elsewhere.
  bool wait_for_no_toast(std::chrono::milliseconds limit = kLookLimit);
  // Rests the pointer on the newest toast's texts, as a person reading it does: its countdown stops while
  // the pointer is there, so a slow screenshot still finds it (its close button shows meanwhile).
  void rest_pointer_on_toast() const {
    const ScreenRect t = view_->toast();
    desktop->move_pointer(t.x + t.width / 3, t.centre_y());
  }
  // Starts a second launcher with `link` while this one runs and checks the hand-over: the second process
  // ends with success, one window titled "ORVL" stays, and the running process takes the hand-off file.
  // Call it in ASSERT_NO_FATAL_FAILURE.
  void hand_link_over(const std::string& link);
  // Reads the window's place again (after it was moved or resized).
  bool refresh_view();
  // Resizes the window's inside to width x height pixels; true once it has that size and the launcher has
  // drawn at it. Until then the part the window grew by shows the server's black, and a press there misses
  // what the launcher has not laid out yet.
  bool resize(int width, int height);
  LauncherView& view() { return *view_; }

  void TearDown() override;

  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<DemoWorld> world;
  std::optional<platform::Child> launcher;
  WindowHandle window = 0;
  double scale = 1.0;

 private:
  std::optional<LauncherView> view_;
};

}  // namespace orvl::e2e
