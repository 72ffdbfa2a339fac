#include "main/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/render/window_surface.hpp>

#include "deeplink/deeplink.hpp"
#include "installer/desktop_entries.hpp"
#include "installer/registration.hpp"
#include "installer/setup.hpp"
#include "installer/uninstall.hpp"
#include "launcher/exit.hpp"
#include "launcher/system_window.hpp"
#include "main/centre.hpp"
#include "main/mode.hpp"
#include "main/embedded_pictures.hpp"
#include "main/running_instance.hpp"
#include "worker/worker.hpp"

namespace orvl::main {

void stop(const std::string& message) {
  std::fputs((message + "\n").c_str(), stderr);
  std::fflush(nullptr);
  // Threads may be running (the worker is never joined): no static destructors under them.
  std::_Exit(1);
}

window::WindowAttributes launcher_window_attributes(bool standalone, std::string title,
                                                    std::optional<window::Icon> icon) {
  window::WindowAttributes a;
  a.title = std::move(title);
  a.inner_size = standalone ? kWizardWindowSize : kMainWindowSize;
  if (!standalone) a.min_inner_size = kMainWindowMinSize;
  a.resizable = !standalone;
  a.decorations = !standalone;
  a.icon = std::move(icon);
  a.app_class = installer::kLauncherWindowClass;
  return a;
}

launcher::WizardState launcher_setup_wizard() {
  launcher::WizardState w;
  w.app_id = kLauncherAppId;
  w.name = launcher::kLauncherName;
  w.version = launcher::kLauncherVersion;
  w.to_phone = false;
  w.desktop_shortcut = w.start_menu_shortcut = w.register_protocol = w.launch_on_finish = true;
  w.succeeded = false;
  w.step = launcher::WizardStep::Welcome;
  return w;
}

std::vector<WorkerJob> first_jobs(const launcher::LauncherState& state) {
  std::vector<WorkerJob> jobs;
  jobs.emplace_back(job::SyncCatalog{state.catalog_url});
  jobs.emplace_back(job::PollDevices{});
  for (const AppRecord& app : state.apps)
    if (app.logo_url || app.thumbnail_url) jobs.emplace_back(job::FetchAppMedia{app.id, app.logo_url, app.thumbnail_url});
  return jobs;
}

namespace {

// Destroys what the window's loop used, in the order their ties need: the mirror first (its child and
// thread refer to the window), then the renderer (its surface draws into the window), the toolkit, and
// the window last.
void tear_down(launcher::LauncherApp& app) {
  app.mirror.reset();
  { const Renderer gone = std::move(app.renderer); }
  { const ui::Ui gone = std::move(app.ui); }
  app.window.reset();
}

}  // namespace

namespace {

// The starts that end without a window: an uninstall switch, or a link handed to the launcher already
// running. True when the process is done.
bool ran_without_window(const StartDecision& start) {
  switch (start.mode) {
    case ProcessMode::UninstallRun:
      installer::uninstall_from_command_line(*start.uninstall_app_id);
      return true;
    case ProcessMode::HandOffRun:
      // A failed write loses the link; the running launcher still comes to the front.
      (void)deeplink::write_deeplink_ipc(*start.link);
      winsys::restore_window(start.running_window);
      winsys::set_foreground_window(start.running_window);
      return true;
    case ProcessMode::MainWindow:
    case ProcessMode::StandaloneWizard:
      break;
  }
  return false;
}

// The window, made under the temporary title by which its handle is found, then titled for good.
struct OpenedWindow {
  window::Window win;
  winsys::WindowHandle hwnd;
};

OpenedWindow open_launcher_window(window::EventLoop& loop, bool standalone) {
  const std::string host_title = host_window_title(winsys::current_process_id());
  auto created = loop.create_window(launcher_window_attributes(standalone, host_title, window_icon()));
  if (!created) stop("failed to create launcher window: " + created.error());
  window::Window win = std::move(*created);
  win.request_redraw();
  if (standalone) {
    if (const auto monitor = win.current_monitor()) win.set_outer_position(centred_position(*monitor, win.outer_size()));
  }
  // The window layer knows its own window; the temporary title is still set for whoever looks for it.
  winsys::WindowHandle hwnd = win.native().x11_window;
  if (hwnd == 0) hwnd = winsys::find_window(host_title);
  win.set_title(kMainWindowTitle);
  return {std::move(win), hwnd};
}

// Everything the loop runs on: renderer, pictures, toolkit, state, the worker (with its first jobs) and
// the mirror. The icon atlas's pixels go on return: the renderer and the toolkit hold their own copies.
std::unique_ptr<launcher::LauncherApp> build_launcher_app(OpenedWindow opened, bool standalone, BrandCache& brands,
                                                          DecodedPictures decoded) {
  window::Window& win = opened.win;
  const window::PhysicalSize size = win.inner_size();
  const auto scale = static_cast<float>(win.scale_factor());
  IconAtlas atlas = load_icon_atlas();
  Renderer renderer = create_renderer(win, size.width, size.height, atlas);
  const ui::ImageUploader upload = [&renderer](const image::Rgba8Image& img) { return upload_image(renderer, img); };
  std::optional<ui::BrandTextures> brand = brands.for_scale(upload, scale);
  const StartPictures pictures = upload_start_pictures(upload, std::move(decoded));
  ui::Ui toolkit = ui::new_ui(atlas);
  launcher::LauncherState state = launcher::new_launcher_state(pictures.phone_frame, pictures.phone, pictures.banner);
  state.logo_image = pictures.logo;
  state.wordmark_image = pictures.wordmark;
  state.icon_image = pictures.icon;
  state.standalone = standalone;

  auto channels = worker::spawn_worker();
  if (!channels) stop(channels.error());
  mirror::MirrorHandle mirror = mirror::start_phone_mirror(opened.hwnd);
  for (WorkerJob& job : first_jobs(state)) (void)channels->jobs.send(std::move(job));

  const auto now = std::chrono::steady_clock::now();
  return std::make_unique<launcher::LauncherApp>(launcher::LauncherApp{
      .ui = std::move(toolkit),
      .job_tx = std::move(channels->jobs),
      .msg_rx = std::move(channels->messages),
      .renderer = std::move(renderer),
      .state = std::move(state),
      .input = {},
      .last_frame = now,
      .last_link_poll = now,
      .window = std::make_shared<launcher::SystemWindow>(std::move(win), opened.hwnd),
      .mirror = std::move(mirror),
      .hwnd = opened.hwnd,
      .mouse = {-1, -1},
      .brand = brand,
      .mouse_down = false,
      .cursor = window::CursorIcon::Default,
      .hooks = {},
      .exit_requested = false,
  });
}

}  // namespace

int launcher_main(const FrameBuilder& build_frame) {
  const StartDecision start = decide_start({
      .uninstall_switch = [] { return installer::parse_uninstall_arg(); },
      .register_launcher = [] { installer::ensure_launcher_registered(); },
      .deep_link = [] { return deeplink::parse_deeplink_args(); },
      .running_launcher = [] { return find_running_launcher(); },
      .setup_needed = [] { return installer::setup_needed(); },
  });
  if (ran_without_window(start)) return 0;
  const bool standalone = start.mode == ProcessMode::StandaloneWizard;

  // The pictures decode while the window, the renderer and the fonts are being made.
  std::future<DecodedPictures> decoding = std::async(std::launch::async, [] { return decode_pictures(); });
  auto loop = window::EventLoop::create();
  if (!loop) stop("failed to create the event loop: " + loop.error());
  OpenedWindow opened = open_launcher_window(*loop, standalone);
  const window::WindowId window_id = opened.win.id();
  BrandCache brands;
  std::unique_ptr<launcher::LauncherApp> app =
      build_launcher_app(std::move(opened), standalone, brands, decoding.get());

  if (start.link)
    open_link(*app, *start.link);
  else if (standalone)
    app->state.wizard = launcher_setup_wizard();

  LauncherHandler handler(*app, window_id, build_frame, [] { return deeplink::take_deeplink_ipc(); },
                          std::move(brands));
  const auto ran = loop->run(handler);
  if (!ran) stop("event loop terminated with an error: " + ran.error());
  tear_down(*app);
  launcher::end_launcher_process(*app, 0);
  return 0;
}

}  // namespace orvl::main
