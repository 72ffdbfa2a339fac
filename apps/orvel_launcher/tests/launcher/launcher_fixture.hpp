#pragma once
// A whole LauncherApp without a display: the renderer on an offscreen surface of the CPU device, a mirror
// started on a scripted platform (no scrcpy is ever found), a window that records what it is asked, and
// hooks that record process ends and starts. The job channel's far end stays here, so a test reads every
// job that was sent; LOCALAPPDATA and PATH point at private folders with the stand-in programs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/render/renderer.hpp>

#include "../mirror/fake_platform.hpp"
#include "catalog/installed.hpp"
#include "catalog/paths.hpp"
#include "orvl/testing/fake_registration.hpp"
#include "launcher/app.hpp"

namespace orvl::launcher::testing {

namespace fs = std::filesystem;

// Everything the launcher asked of its window, in order.
class RecordingWindow final : public LauncherWindow {
 public:
  struct Log {
    int redraws = 0;
    std::vector<bool> decorations;
    std::vector<bool> resizable;
    std::vector<window::PhysicalSize> inner_sizes;
    std::vector<window::CursorIcon> cursors;
    int drags = 0;
    int raises = 0;
    int hides = 0;
    int exits = 0;
  };
  double scale = 1.0;
  window::PhysicalSize size{540, 420};
  Log log;

  void request_redraw() override { ++log.redraws; }
  window::PhysicalSize inner_size() const override { return size; }
  double scale_factor() const override { return scale; }
  void set_decorations(bool on) override { log.decorations.push_back(on); }
  void set_resizable(bool on) override { log.resizable.push_back(on); }
  void request_inner_size(window::PhysicalSize s) override { log.inner_sizes.push_back(s); }
  void set_cursor(window::CursorIcon icon) override { log.cursors.push_back(icon); }
  void drag_window() override { ++log.drags; }
  void restore_and_raise() override { ++log.raises; }
  void hide() override { ++log.hides; }
  void request_exit() override { ++log.exits; }
};

// What the process hooks were asked.
struct HookLog {
  std::vector<int> exits;                     // exit codes, in order
  std::vector<platform::Command> starts;      // detached starts, in order
  bool start_fails = false;                   // every start reports a failure
  int swap_polls = 0;                         // times the swap flag was read
  int swap_busy_polls = 0;                    // the flag reads true this many times, then false
  std::chrono::steady_clock::time_point now{};  // the clock; each sleep advances it
};

// The shared picture atlas, loaded once for all tests of the process.
inline const IconAtlas& test_atlas() {
  static const IconAtlas atlas = load_icon_atlas();
  return atlas;
}

inline Renderer offscreen_renderer() {
  wgpu::Instance instance = create_gpu_instance();
  wgpu::OffscreenSurfaceDescriptor desc;
  desc.formats = {wgpu::TextureFormat::RGBA8Unorm};
  auto surface = instance.create_surface(desc);
  if (!surface) throw std::runtime_error("no offscreen surface");
  std::optional<Renderer> renderer = init_renderer(instance, *surface, 64, 64, test_atlas());
  if (!renderer) throw std::runtime_error("no CPU device");
  return std::move(*renderer);
}

class LauncherRig {
 public:
  const std::shared_ptr<mirror::testing::FakeWorld>& world() const { return world_; }

  LauncherRig() {
    auto [jobs_tx, jobs_rx] = make_channel<WorkerJob>();
    auto [msgs_tx, msgs_rx] = make_channel<WorkerMessage>();
    jobs_ = std::move(jobs_rx);
    messages = std::move(msgs_tx);
    window = std::make_shared<RecordingWindow>();
    auto platform = std::make_shared<mirror::testing::FakePlatform>(world_);
    app = std::make_unique<LauncherApp>(LauncherApp{
        .ui = ui::new_ui(test_atlas(), {.system_fonts = false}),
        .job_tx = std::move(jobs_tx),
        .msg_rx = std::move(msgs_rx),
        .renderer = offscreen_renderer(),
        .state = new_launcher_state(std::nullopt, std::nullopt, std::nullopt),
        .input = {},
        .last_frame = {},
        .last_link_poll = {},
        .window = window,
        .mirror = mirror::start_phone_mirror(0, platform, [] { return std::optional<mirror::ScrcpyLocation>(); }),
        .hwnd = 0,
        .mouse = {-1, -1},
        .brand = std::nullopt,
        .mouse_down = false,
        .cursor = window::CursorIcon::Default,
        .hooks = {},
        .exit_requested = false,
    });
    LauncherHooks& hooks = app->hooks;
    hooks.now = [this] { return hooks_log.now; };
    hooks.sleep = [this](std::chrono::milliseconds d) { hooks_log.now += d; };
    hooks.exit_process = [this](int code) { hooks_log.exits.push_back(code); };
    hooks.start_detached = [this](const platform::Command& c) -> std::expected<void, std::string> {
      hooks_log.starts.push_back(c);
      if (hooks_log.start_fails) return std::unexpected("cannot start");
      return {};
    };
    hooks.swap_in_progress = [this] {
      ++hooks_log.swap_polls;
      if (hooks_log.swap_busy_polls == 0) return false;
      --hooks_log.swap_busy_polls;
      return true;
    };
  }

  LauncherState& state() { return app->state; }

  // Every job sent since the last call, in order.
  std::vector<WorkerJob> jobs() {
    std::vector<WorkerJob> out;
    while (auto job = jobs_.try_recv()) out.push_back(std::move(*job));
    return out;
  }

  // The serial the mirror was last asked for.
  std::optional<std::string> mirror_request() {
    auto& shared = *app->mirror->shared();
    std::lock_guard lock(shared.serial_mutex);
    return shared.requested_serial;
  }

  // Marks an app as installed on this PC with a present executable.
  static void install(const std::string& app_id, const std::string& version) {
    const InstalledMetadata metadata{app_id, version, app_id + ".exe", 1700000000, "Cloudflare D1 Release"};
    const catalog::AppId id = *catalog::AppId::from_text(app_id);
    ASSERT_TRUE(catalog::save_installed_metadata(id, metadata));
    std::ofstream(catalog::app_dir(id) / (app_id + ".exe")) << "exe";
  }

  // Declared first: the environment (private LOCALAPPDATA and PATH) is in place before the state loads
  // the local catalog, and is restored last.
  fakes::FakeRegistration env;

 private:
  std::shared_ptr<mirror::testing::FakeWorld> world_ = std::make_shared<mirror::testing::FakeWorld>();
  JobReceiver jobs_;

 public:
  MessageSender messages;
  std::shared_ptr<RecordingWindow> window;
  HookLog hooks_log;
  std::unique_ptr<LauncherApp> app;
};

}  // namespace orvl::launcher::testing
