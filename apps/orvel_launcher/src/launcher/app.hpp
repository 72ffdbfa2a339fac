#pragma once
// The application record: everything the event-loop handler owns for the whole run of the window.

#include <chrono>
#include <memory>
#include <optional>

#include <orvel_ui/brand.hpp>
#include <orvel_ui/ui.hpp>
#include <orvl_gpu/geometry.hpp>
#include <orvl_gpu/render/renderer.hpp>

#include "mirror/mirror.hpp"
#include "common/protocol.hpp"
#include "launcher/host.hpp"
#include "launcher/state.hpp"

namespace orvl::launcher {

struct LauncherApp {
  ui::Ui ui;                                   // the toolkit context of the window
  JobSender job_tx;                            // sends jobs to the worker
  MessageReceiver msg_rx;                      // the worker's news
  Renderer renderer;                           // GPU renderer of the window; receives picture uploads
  LauncherState state;                         // the run's state
  ui::FrameInput input;                        // collected since the last frame: wheel_y, pressed, released
  std::chrono::steady_clock::time_point last_frame;      // when the last frame was drawn
  std::chrono::steady_clock::time_point last_link_poll;  // when the hand-off file was last looked for
  std::shared_ptr<LauncherWindow> window;      // the window of this process
  std::optional<mirror::MirrorHandle> mirror;  // the phone mirror; emptied (which stops scrcpy) only on exit
  mirror::WindowHandle hwnd = 0;              // the window's own native handle, 0 when not found
  Point mouse{-1, -1};                         // pointer in physical pixels; (-1, -1) while outside
  std::optional<ui::BrandTextures> brand;      // brand mark and icon for the current scale factor
  bool mouse_down = false;                     // the left button is held
  window::CursorIcon cursor = window::CursorIcon::Default;  // the cursor last applied to the window
  LauncherHooks hooks;                         // clock, detached start, process end
  // An action or the window close ended the process. Only a test's exit hook returns, so only tests see
  // it set; the frame loop stops applying actions once it is.
  bool exit_requested = false;
};

}  // namespace orvl::launcher
