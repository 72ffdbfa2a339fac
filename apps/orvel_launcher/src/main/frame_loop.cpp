#include "main/frame_loop.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include <orvl_gpu/render/frame.hpp>
#include <orvl_gpu/render/renderer.hpp>

#include "deeplink/deeplink.hpp"
#include "mirror/mirror.hpp"
#include "launcher/dispatch.hpp"
#include "launcher/messages.hpp"

namespace orvl::main {

launcher::Action link_action(const DeepLinkCommand& link) {
  return action(link.target == DeepLinkTarget::AndroidApk ? launcher::ActionKind::OpenWizardPhone : launcher::ActionKind::OpenWizardPc,
                link.app_id);
}

void open_link(launcher::LauncherApp& app, DeepLinkCommand link) {
  if (app.window) app.window->restore_and_raise();
  // A link whose id can name no app asks for nothing this window could open.
  if (!deeplink::is_usable_app_id(link.app_id)) return;
  // The standalone window exists to set the launcher itself up; another app's wizard would take its place
  // and the launcher would never be installed. The link waits for the installed copy (or for this window,
  // should it turn into the main window).
  if (app.state.standalone) {
    app.state.standalone_link = std::move(link);
    return;
  }
  dispatch_action(app, link_action(link));
}

LauncherHandler::LauncherHandler(launcher::LauncherApp& app, window::WindowId main_window, FrameBuilder build_frame,
                                 TakeLink take_link, BrandCache brands)
    : app_(app),
      main_window_(main_window),
      build_frame_(std::move(build_frame)),
      take_link_(std::move(take_link)),
      brands_(std::move(brands)) {}

ui::ImageUploader LauncherHandler::uploader() {
  return [this](const image::Rgba8Image& img) { return upload_image(app_.renderer, img); };
}

void LauncherHandler::follow_scale(float scale) {
  if (app_.brand && !ui::brand_needs_rebuild(app_.brand->scale, scale)) return;
  // A failed upload keeps the textures there were: an old scale's brand beats none.
  if (auto made = brands_.for_scale(uploader(), scale)) app_.brand = made;
}

void LauncherHandler::window_event(window::ActiveEventLoop& loop, window::WindowId id,
                                   const window::WindowEvent& event) {
  if (id != main_window_) return;
  on_window_event(loop, event);
}

void LauncherHandler::on_window_event(window::ActiveEventLoop& loop, const window::WindowEvent& event) {
  const bool redraw = std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, window::Resized>) {
          if (e.size.width != 0 && e.size.height != 0) resize_surface(app_.renderer, e.size.width, e.size.height);
          return true;
        } else if constexpr (std::is_same_v<E, window::CloseRequested>) {
          if (app_.mirror) mirror::request_mirror_serial(*app_.mirror, std::nullopt);
          loop.exit();
          return false;
        } else if constexpr (std::is_same_v<E, window::CursorMoved>) {
          move_pointer({static_cast<float>(e.x), static_cast<float>(e.y)});
          return true;
        } else if constexpr (std::is_same_v<E, window::CursorLeft>) {
          move_pointer({-1, -1});
          return true;
        } else if constexpr (std::is_same_v<E, window::MouseWheel>) {
          // Horizontal amounts are dropped; a notch away from the user scrolls toward the top.
          if (const auto* lines = std::get_if<window::LineDelta>(&e.delta))
            app_.input.wheel_y += lines->y * -kWheelLinePixels;
          else
            app_.input.wheel_y += -static_cast<float>(std::get<window::PixelDelta>(e.delta).y);
          return true;
        } else if constexpr (std::is_same_v<E, window::MouseInput>) {
          if (e.button != window::MouseButton::Left) return false;
          if (e.state == window::ButtonState::Pressed) {
            app_.mouse_down = true;
            const float band = kDragBandHeight * static_cast<float>(app_.window->scale_factor());
            if (app_.state.standalone && app_.mouse.y >= 0 && app_.mouse.y <= band) app_.window->drag_window();
            app_.input.pressed = true;
          } else {
            app_.mouse_down = false;
            app_.input.released = true;
          }
          return true;
        } else if constexpr (std::is_same_v<E, window::ScaleFactorChanged>) {
          follow_scale(static_cast<float>(e.scale_factor));
          const window::PhysicalSize size = app_.window->inner_size();
          if (size.width != 0 && size.height != 0) resize_surface(app_.renderer, size.width, size.height);
          return true;
        } else {
          static_assert(std::is_same_v<E, window::RedrawRequested>);
          draw_frame();
          return false;
        }
      },
      event);
  if (redraw) app_.window->request_redraw();
}

void LauncherHandler::move_pointer(Point to) {
  // A press or a release is judged where it happened. When the pointer moves on before the frame that
  // takes it (a quick click-and-go, or a slow frame), that frame is drawn first, at the old place: judged
  // at the new one, the release would miss its button and the click would be lost.
  const bool button_pending = app_.input.pressed || app_.input.released;
  if (button_pending && (to.x != app_.mouse.x || to.y != app_.mouse.y)) draw_frame();
  app_.mouse = to;
}

void LauncherHandler::draw_frame() {
  const window::PhysicalSize size = app_.window->inner_size();
  if (size.width == 0 || size.height == 0) return;  // minimised: no frame, the clock stays

  const auto now = launcher::hook_now(app_.hooks);
  const float dt = std::min(std::chrono::duration<float>(now - app_.last_frame).count(), kMaxFrameTime);
  app_.last_frame = now;

  const auto scale = static_cast<float>(app_.window->scale_factor());
  follow_scale(scale);

  ui::FrameInput input = app_.input;
  input.pointer = app_.mouse;
  input.held = app_.mouse_down;
  app_.input = {};

  ui::begin_frame(app_.ui, input, static_cast<float>(size.width), static_cast<float>(size.height), scale, dt);
  launcher::refresh_pc_installs(app_.state);
  launcher::ActionList actions = build_frame_(app_.ui, app_.state, app_.brand);
  ui::end_frame(app_.ui);

  if (app_.mirror) mirror::set_mirror_rect(*app_.mirror, app_.state.pane_rect);

  if (app_.ui.cursor_kind != app_.cursor) {
    app_.cursor = app_.ui.cursor_kind;
    app_.window->set_cursor(app_.cursor);
  }

  launcher::dispatch_actions(app_, std::move(actions));
  if (app_.exit_requested) return;

  if (render_frame(app_.renderer, app_.ui.draw_list, app_.ui.text_engine, app_.ui.theme.bg) ==
      FrameOutcome::Reconfigure)
    reconfigure_surface(app_.renderer);
}

void LauncherHandler::about_to_wait(window::ActiveEventLoop& loop) {
  bool news = false;
  if (launcher::hook_now(app_.hooks) - app_.last_link_poll >= kLinkPollInterval) {
    app_.last_link_poll = launcher::hook_now(app_.hooks);
    if (std::optional<DeepLinkCommand> link = take_link_()) {
      news = true;
      open_link(app_, std::move(*link));
    }
  }

  const launcher::DrainResult drained = drain_worker_messages(app_);
  if (app_.exit_requested) return loop.exit();
  // The standalone wizard's own install handed over to its finish: nothing more this pass.
  if (drained.ended) return;
  news = news || drained.applied > 0;

  const bool running = app_.mirror && app_.mirror->running();
  if (running != app_.state.mirror_running) {
    app_.state.mirror_running = running;
    app_.window->request_redraw();
  } else if (news || launcher::hook_now(app_.hooks) - app_.last_frame >= kRedrawInterval) {
    app_.window->request_redraw();
  }
  loop.set_control_flow(window::ControlFlow::wait_until(launcher::hook_now(app_.hooks) + kWakeDelay));
}

}  // namespace orvl::main
