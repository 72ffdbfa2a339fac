// The whole mirror on a private X server with a window manager: the real thread starts the stand-in
// scrcpy from the search path, finds its window, embeds it into a window-layer host window and shapes it;
// the UI side moves and hides it; a scrcpy that exits is started again and its new window embedded.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mirror/mirror.hpp"
#include "orvl/platform/window/window.hpp"
#include "orvl/platform/winsys/winsys.hpp"
#include "orvl/testing/fakes.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "orvl/testing/xserver.hpp"

namespace orvl::mirror {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The host: clears itself and hands the pane rectangle to the mirror every frame, as the launcher does.
struct Host : window::ApplicationHandler {
  window::Window win;
  MirrorHandle* mirror = nullptr;
  EmbedRect pane;
  std::function<bool()> done;
  Clock::time_point deadline;

  explicit Host(window::Window w) : win(std::move(w)) {}
  void window_event(window::ActiveEventLoop&, window::WindowId, const window::WindowEvent& e) override {
    if (std::holds_alternative<window::RedrawRequested>(e)) {
      if (SDL_Surface* s = SDL_GetWindowSurface(win.sdl_window())) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0x1b, 0x1d, 0x24));
        SDL_UpdateWindowSurface(win.sdl_window());
      }
    }
  }
  void about_to_wait(window::ActiveEventLoop& loop) override {
    set_mirror_rect(*mirror, pane);
    if ((done && done()) || Clock::now() >= deadline) return loop.exit();
    win.request_redraw();
    loop.set_control_flow(window::ControlFlow::wait_until(Clock::now() + 16ms));
  }
};

class MirrorX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = orvl::testing::XServer::start({.window_manager = true}).release();
    ASSERT_NE(server_, nullptr);
    // scrcpy comes from the search path: no WinGet folders.
    const char* path = std::getenv("PATH");
    suite_env_ = new orvl::testing::ScopedEnv("LOCALAPPDATA", std::nullopt);
    suite_env_->set("PATH", orvl::testing::fakes_dir().string() + ":" + (path ? path : ""));
  }
  static void TearDownTestSuite() {
    winsys::close_thread_connection();
    delete suite_env_;
    delete server_;
  }
  void SetUp() override {
    env_.set("ORVL_FAKE_SCRCPY_LOG", log_.string()).unset("ORVL_FAKE_SCRCPY_EXIT_AFTER_MS");
    auto loop = window::EventLoop::create();
    ASSERT_TRUE(loop.has_value()) << loop.error();
    loop_.emplace(std::move(*loop));
    window::WindowAttributes a;
    a.title = "ORVL";
    a.inner_size = {800, 640};
    auto w = loop_->create_window(a);
    ASSERT_TRUE(w.has_value()) << w.error();
    host_.emplace(*w);
    host_->win.request_redraw();
  }
  void TearDown() override {
    host_.reset();
    loop_.reset();
  }

  bool run_until(std::function<bool()> done, std::chrono::milliseconds limit = 10s) {
    host_->done = std::move(done);
    host_->deadline = Clock::now() + limit;
    EXPECT_TRUE(loop_->run(*host_).has_value());
    return host_->done();
  }

  std::vector<std::vector<std::string>> log_lines() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::stringstream ss(line);
      for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
      out.push_back(fields);
    }
    return out;
  }

  void screenshot(const char* name) {
    if (const char* dir = std::getenv("ORVL_TEST_SCREENSHOT_DIR"))
      std::system(("import -window root " + std::string(dir) + "/" + name + ".png").c_str());
  }

  static orvl::testing::XServer* server_;
  static orvl::testing::ScopedEnv* suite_env_;  // the search path and LOCALAPPDATA for the whole suite
  const orvl::testing::TempDir temp_{"orvl-scrcpy"};
  const fs::path log_ = temp_ / "scrcpy.log";
  std::optional<window::EventLoop> loop_;
  std::optional<Host> host_;
  orvl::testing::ScopedEnv env_;  // the stand-in's settings for one test
};

orvl::testing::XServer* MirrorX11Test::server_ = nullptr;
orvl::testing::ScopedEnv* MirrorX11Test::suite_env_ = nullptr;

TEST_F(MirrorX11Test, EmbedsShapesMovesHidesAndStops) {
  const WindowHandle host = host_->win.native().x11_window;
  MirrorHandle mirror = start_phone_mirror(host);
  host_->mirror = &mirror;
  host_->pane = EmbedRect{40, 30, 240, 538, 20, true};
  request_mirror_serial(mirror, "FAKE123");
  ASSERT_TRUE(run_until([&] { return mirror.running(); }));
  const WindowHandle phone = mirror.window();

  // Started once, with the exact command line, and it is that process's window that was taken.
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::string> expected_args{
      "--serial", "FAKE123", "--window-title", mirror_window_title(winsys::current_process_id()),
      "--window-borderless", "--window-x", "-3000", "--window-y", "-3000", "--window-width", "240",
      "--window-height", "538", "--max-size", "800", "--video-bit-rate", "4M", "--max-fps", "60",
      "--stay-awake", "--no-audio"};
  EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()), expected_args);
  EXPECT_EQ(std::to_string(*winsys::window_pid(phone)), lines[0][0]);

  // A child of the host at the pane, shaped as a phone screen, left alone by the window manager.
  run_until([] { return false; }, 400ms);

  EXPECT_EQ(winsys::window_parent(phone), host);
  EXPECT_TRUE(winsys::is_window_visible(phone));
  EXPECT_EQ(winsys::window_geometry(phone), (winsys::Geometry{40, 30, 240, 538}));
  auto shape = winsys::window_region(phone);
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(*shape, mirror_region(240, 538, 20).rectangles());
  EXPECT_EQ(winsys::find_window(mirror_window_title(winsys::current_process_id())), 0u);
  screenshot("mirror-embedded");

  // The pane moves and shrinks: the UI side follows within the frame.
  host_->pane = EmbedRect{300, 60, 200, 420, 12, true};
  ASSERT_TRUE(run_until([&] { return winsys::window_geometry(phone) == winsys::Geometry{300, 60, 200, 420}; }, 3s));
  EXPECT_EQ(*winsys::window_region(phone), mirror_region(200, 420, 12).rectangles());

  // Not visible: hidden; visible again: shown.
  host_->pane.visible = false;
  ASSERT_TRUE(run_until([&] { return !winsys::is_window_visible(phone); }, 3s));
  host_->pane.visible = true;
  ASSERT_TRUE(run_until([&] { return winsys::is_window_visible(phone); }, 3s));

  // No serial: scrcpy is killed and the flag drops.
  request_mirror_serial(mirror, std::nullopt);
  ASSERT_TRUE(run_until([&] { return !mirror.running() && !winsys::is_window(phone); }, 5s));
  EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(MirrorX11Test, AnExitedScrcpyIsStartedAgainAndItsNewWindowPlaced) {
  env_.set("ORVL_FAKE_SCRCPY_EXIT_AFTER_MS", "1200");
  const WindowHandle host = host_->win.native().x11_window;
  MirrorHandle mirror = start_phone_mirror(host);
  host_->mirror = &mirror;
  host_->pane = EmbedRect{20, 20, 240, 538, 20, true};
  request_mirror_serial(mirror, "FAKE123");
  ASSERT_TRUE(run_until([&] { return mirror.running(); }));
  // It exits by itself; the flag drops and a new scrcpy brings a new window at the same pane. (The server
  // may give the new window the old one's id, so it is told apart by its process.)
  ASSERT_TRUE(run_until([&] { return !mirror.running(); }, 5s));
  env_.unset("ORVL_FAKE_SCRCPY_EXIT_AFTER_MS");
  ASSERT_TRUE(run_until([&] { return mirror.running() && log_lines().size() >= 2; }, 10s));
  const auto lines = log_lines();
  const WindowHandle second = mirror.window();
  EXPECT_EQ(std::to_string(winsys::window_pid(second).value_or(0)), lines.back()[0]);
  EXPECT_NE(lines[0][0], lines.back()[0]);
  ASSERT_TRUE(run_until([&] { return winsys::window_geometry(second) == winsys::Geometry{20, 20, 240, 538}; }, 3s));
  EXPECT_EQ(winsys::window_parent(second), host);
  EXPECT_TRUE(winsys::is_window_visible(second));
}

}  // namespace
}  // namespace orvl::mirror
