// The handler on a real window under a private X server with a window manager: the standalone wizard's
// window as start-up makes it (borderless, centred, renamed to "ORVL" and known by its own handle), frames
// presented through the window's surface while nothing happens, real pointer input in the next frame, and
// the window manager's close stopping the mirror and ending the loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <orvel_ui/widgets.hpp>
#include <orvl_gpu/render/window_surface.hpp>

#include "../launcher/launcher_fixture.hpp"
#include "launcher/system_window.hpp"
#include "main/centre.hpp"
#include "main/frame_loop.hpp"
#include "main/embedded_pictures.hpp"
#include "main/running_instance.hpp"
#include "main/startup.hpp"
#include "orvl/testing/xserver.hpp"

// Last: its macros (None, Success, ...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace orvl::main {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the launcher's handler and ends the loop when `done` holds or the time is up.
struct Bounded final : window::ApplicationHandler {
  LauncherHandler& inner;
  std::function<bool()> done;
  Clock::time_point deadline;
  bool closed = false;  // the window manager asked the window to close
  explicit Bounded(LauncherHandler& h) : inner(h) {}
  void window_event(window::ActiveEventLoop& loop, window::WindowId id, const window::WindowEvent& e) override {
    closed = closed || std::holds_alternative<window::CloseRequested>(e);
    inner.window_event(loop, id, e);
  }
  void about_to_wait(window::ActiveEventLoop& loop) override {
    inner.about_to_wait(loop);
    if ((done && done()) || Clock::now() >= deadline) loop.exit();
  }
};

TEST(FrameLoopX11, StandaloneWindowRunsItsLoopOnARealDisplay) {
  auto server = orvl::testing::XServer::start({.window_manager = true});
  ASSERT_NE(server, nullptr);
  launcher::testing::LauncherRig rig;  // private folders, a mirror that finds no scrcpy
  launcher::LauncherApp& app = *rig.app;

  auto loop = window::EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  const std::string host_title = host_window_title(winsys::current_process_id());
  auto created = loop->create_window(launcher_window_attributes(true, host_title, window_icon()));
  ASSERT_TRUE(created.has_value()) << created.error();
  window::Window win = *created;
  const auto monitor = win.current_monitor();
  ASSERT_TRUE(monitor.has_value());
  const window::PhysicalPosition centre = centred_position(*monitor, win.outer_size());
  win.set_outer_position(centre);
  const winsys::WindowHandle own = win.native().x11_window;
  ASSERT_NE(own, 0u);
  win.set_title(kMainWindowTitle);

  app.renderer = create_renderer(win, win.inner_size().width, win.inner_size().height, launcher::testing::test_atlas());
  app.window = std::make_shared<launcher::SystemWindow>(win, own);
  app.state.standalone = true;
  app.hooks.now = nullptr;  // the real clock
  app.last_frame = app.last_link_poll = Clock::now();

  int frames = 0;
  ui::FrameInput last_input;
  LauncherHandler handler(
      app, win.id(),
      [&](ui::Ui& ui, launcher::LauncherState&, const std::optional<ui::BrandTextures>&) {
        ++frames;
        last_input = ui.input;
        ui::draw_rect(ui, {10, 10, 100, 60}, ui::RectStyle{});
        return launcher::ActionList{};
      },
      [] { return std::optional<DeepLinkCommand>(); }, BrandCache{});
  Bounded bounded(handler);
  const auto run = [&](std::chrono::milliseconds limit, std::function<bool()> done) {
    bounded.done = std::move(done);
    bounded.deadline = Clock::now() + limit;
    ASSERT_TRUE(loop->run(bounded).has_value());
  };

  // Left alone, the loop keeps drawing and presenting frames.
  run(10s, [&] { return frames >= 5; });
  EXPECT_GE(frames, 5);
  EXPECT_FALSE(app.renderer.uploaded.empty()) << "the brand textures were made for the first frame";
  EXPECT_EQ(win.inner_size(), (window::PhysicalSize{540, 420}));
  run(5s, [&] { return win.outer_position() == centre; });
  EXPECT_EQ(win.outer_position(), centre);
  // Known by its own handle under its final title (the mirror embeds into it; hand-offs find it).
  EXPECT_EQ(winsys::find_window("ORVL"), own);

  // Real pointer motion shows in a following frame.
  ASSERT_EQ(std::system(("xdotool mousemove --window " + std::to_string(own) + " 200 300 >/dev/null 2>&1").c_str()), 0);
  run(10s, [&] { return last_input.pointer.x == 200 && last_input.pointer.y == 300; });
  EXPECT_FLOAT_EQ(last_input.pointer.x, 200);
  EXPECT_FLOAT_EQ(last_input.pointer.y, 300);

  // The window manager's close: the mirror is told to stop and the loop ends by itself.
  mirror::request_mirror_serial(*app.mirror, "R58N123");
  Display* x = XOpenDisplay(server->display().c_str());
  ASSERT_NE(x, nullptr);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = own;
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, own, False, NoEventMask, &close);
  XFlush(x);
  XCloseDisplay(x);
  run(10s, nullptr);
  EXPECT_TRUE(bounded.closed);
  EXPECT_EQ(rig.mirror_request(), std::nullopt);

  { const Renderer gone = std::move(app.renderer); }
  app.window.reset();
  winsys::close_thread_connection();
}

}  // namespace
}  // namespace orvl::main
