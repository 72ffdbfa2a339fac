#pragma once
// The event-loop handler of the launcher's window. Input events only update the input collected for the
// next frame (or the renderer) and ask for a redraw; a redraw builds and draws one whole frame from the
// state; the about-to-wait call is the loop's clock: it looks for a handed-off link at most every 250 ms,
// drains the worker's news, asks for a redraw when there was news or 16 ms have passed, and wakes again
// 16 ms later. Keyboard input is not handled. A press or release is taken by a frame at the place where it
// happened: should the pointer move before the next frame, that frame is drawn at once, before the move.

#include <chrono>
#include <functional>
#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>

#include "common/records.hpp"
#include "launcher/action.hpp"
#include "launcher/app.hpp"
#include "main/brand_cache.hpp"
#include "orvl/platform/window/window.hpp"

namespace orvl::main {

inline constexpr std::chrono::milliseconds kLinkPollInterval{250};  // between looks for a handed-off link
inline constexpr std::chrono::milliseconds kRedrawInterval{16};     // a redraw at least this often
inline constexpr std::chrono::milliseconds kWakeDelay{16};          // after each about-to-wait call
inline constexpr float kMaxFrameTime = 0.1f;   // seconds; animations do not jump after a stall
inline constexpr float kWheelLinePixels = 40;  // one wheel notch
inline constexpr float kDragBandHeight = 48;   // logical pixels at the top of the standalone wizard

// Builds the whole interface of one frame and returns its actions in push order.
using FrameBuilder =
    std::function<launcher::ActionList(ui::Ui& ui, launcher::LauncherState& state, const std::optional<ui::BrandTextures>& brand)>;
// Takes a handed-off link when one is waiting.
using TakeLink = std::function<std::optional<DeepLinkCommand>()>;

// The wizard action a link asks for.
launcher::Action link_action(const DeepLinkCommand& link);

// A link arrived (handed off by another process, or on this one's command line): the window comes to the
// front and the link's wizard opens. While this process is the standalone setup wizard the launcher's own
// setup stays on screen: the link is kept and passed on when setup ends.
void open_link(launcher::LauncherApp& app, DeepLinkCommand link);

class LauncherHandler final : public window::ApplicationHandler {
 public:
  // `brands` holds the textures made at start-up, so they are not made again.
  LauncherHandler(launcher::LauncherApp& app, window::WindowId main_window, FrameBuilder build_frame, TakeLink take_link,
                  BrandCache brands);

  void window_event(window::ActiveEventLoop& loop, window::WindowId id, const window::WindowEvent& event) override;
  void about_to_wait(window::ActiveEventLoop& loop) override;

  // One frame (a redraw of the main window).
  void draw_frame();

 private:
  void on_window_event(window::ActiveEventLoop& loop, const window::WindowEvent& event);
  // The pointer's new place; a button change still waiting for its frame is first drawn where it happened.
  void move_pointer(Point to);
  // The brand textures for the window's scale, when they were made for another one.
  void follow_scale(float scale);
  ui::ImageUploader uploader();

  launcher::LauncherApp& app_;
  window::WindowId main_window_;
  FrameBuilder build_frame_;
  TakeLink take_link_;
  BrandCache brands_;
};

}  // namespace orvl::main
