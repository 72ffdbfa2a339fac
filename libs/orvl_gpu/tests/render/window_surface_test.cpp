// The renderer on a real window: frames reach the screen through the window surface, with the colours in
// the right channels (on a private X server, or under Wine on the tree's own).
#include <gtest/gtest.h>

#include <chrono>

#include <orvl/platform/window/window.hpp>
#include <orvl_gpu/render/frame.hpp>
#include <orvl_gpu/render/window_surface.hpp>

#include "window_pixels.hpp"

namespace orvl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Painter : window::ApplicationHandler {
  window::Window window;
  Renderer renderer;
  TextEngine text = new_text_engine({.system_fonts = false});
  DrawList list = new_draw_list();
  int drawn = 0;
  Clock::time_point deadline = Clock::now() + 5s;

  Painter(window::Window w, const IconAtlas& atlas)
      : window(std::move(w)), renderer(create_renderer(window, window.inner_size().width, window.inner_size().height, atlas)) {}

  void window_event(window::ActiveEventLoop&, window::WindowId, const window::WindowEvent& e) override {
    if (auto* r = std::get_if<window::Resized>(&e)) resize_surface(renderer, r->size.width, r->size.height);
    if (!std::holds_alternative<window::RedrawRequested>(e)) return;
    clear_draw_list(list);
    const float w = static_cast<float>(renderer.config.width), h = static_cast<float>(renderer.config.height);
    RectIn red;
    red.rect = {0, 0, w / 2, h};
    red.fill = {1, 0, 0, 1};
    red.bounds = kNoClip;
    push_rect(list, red);
    if (render_frame(renderer, list, text, {0, 0, 1, 1}) == FrameOutcome::Drawn) ++drawn;
  }
  void about_to_wait(window::ActiveEventLoop& loop) override {
    // A few frames, so the server has shown one whatever the window manager's timing.
    if (drawn >= 5 || Clock::now() > deadline) {
      loop.exit();
      return;
    }
    window.request_redraw();
    loop.set_control_flow(window::ControlFlow::wait_until(Clock::now() + 16ms));
  }
};

TEST(WindowSurface, FramesReachTheWindow) {
  auto display = orvl::testing::TestDisplay::start();
  ASSERT_NE(display, nullptr);
  auto loop = window::EventLoop::create();
  ASSERT_TRUE(loop) << loop.error();
  window::WindowAttributes attributes;
  attributes.title = "orvl renderer window test";
  attributes.inner_size = {200, 120};
  auto win = loop->create_window(attributes);
  ASSERT_TRUE(win) << win.error();

  IconAtlas atlas;
  atlas.pixels.assign(std::size_t{kIconAtlasWidth} * kIconAtlasHeight * 4, 0);
  Painter painter(*win, atlas);
  EXPECT_EQ(painter.renderer.config.format, wgpu::TextureFormat::BGRA8Unorm);  // the linear one of the two
  win->request_redraw();
  ASSERT_TRUE(loop->run(painter));
  ASSERT_GE(painter.drawn, 1);

  const window::NativeWindow native = win->native();
  using Rgb = std::array<unsigned, 3>;
  EXPECT_EQ(orvl::testing::window_pixel(*display, native, 20, 60), (Rgb{255, 0, 0}));   // the rect
  EXPECT_EQ(orvl::testing::window_pixel(*display, native, 180, 60), (Rgb{0, 0, 255}));  // the clear colour
}

}  // namespace
}  // namespace orvl
