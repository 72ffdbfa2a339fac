#include "mirror/mirror.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "orvl/platform/fs.hpp"

namespace orvl::mirror {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sleeps of the loop.
constexpr auto kIdleSleep = 100ms;        // nothing requested
constexpr auto kRestartSleep = 400ms;     // scrcpy exited; started again on the next turn
constexpr auto kLiveSleep = 40ms;         // the embedded window still exists, or was just embedded
constexpr auto kSearchSleep = 12ms;       // the window has not appeared yet

constexpr std::string_view kPackagePrefix = "Genymobile.scrcpy";

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A folder's entries in name order; empty when it cannot be listed. Entries that cannot be read are left
// out.
std::vector<fs::directory_entry> list(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(*it);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return out;
}

ScrcpyLocation at(fs::path program) {
  auto folder = program.parent_path();
  return {std::move(program), std::move(folder)};
}

class SystemProcess final : public MirrorProcess {
 public:
  explicit SystemProcess(platform::Child child) : child_(std::move(child)) {}
  uint32_t pid() const override { return static_cast<uint32_t>(child_.pid()); }
  bool exited() override { return child_.try_wait().has_value(); }
  void kill() override { child_.kill(); }
  void wait() override { child_.wait(); }

 private:
  platform::Child child_;
};

class SystemPlatform final : public MirrorPlatform {
 public:
  std::expected<std::unique_ptr<MirrorProcess>, std::string> spawn(const platform::Command& command) override {
    auto child = platform::spawn(command);
    if (!child) return std::unexpected(child.error());
    return std::make_unique<SystemProcess>(std::move(*child));
  }
  WindowHandle find_window(const std::string& title, uint32_t owner_pid) override {
    return find_mirror_window(title, owner_pid);
  }
  bool is_window(WindowHandle window) override { return winsys::is_window(window); }
  void embed(WindowHandle child, WindowHandle parent) override { embed_mirror_window(child, parent); }
  void place(WindowHandle window, const EmbedRect& rect) override { place_mirror_window(window, rect); }
  void clip_children(WindowHandle main_window) override {
    winsys::set_window_long(main_window, winsys::kGwlStyle,
                            winsys::get_window_long(main_window, winsys::kGwlStyle) | winsys::kWsClipChildren);
  }
};

// The worker thread already runs when the mirror's thread is made: static destructors must not run under
// it, so the process ends without them.
[[noreturn]] void fail_to_spawn_thread() {
  std::fputs("failed to spawn thread\n", stderr);
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

std::string mirror_window_title(uint32_t process_id) { return "ORVL_SCRCPY_EMBED_" + std::to_string(process_id); }

std::optional<ScrcpyLocation> locate_scrcpy(const std::optional<fs::path>& local_app_data, const ScrcpyProbe& probe) {
  if (local_app_data) {
    const fs::path winget = *local_app_data / "Microsoft" / "WinGet";
    for (const auto& package : list(winget / "Packages")) {
      const std::string name = platform::utf8_from_path(package.path().filename());
      if (!name.starts_with(kPackagePrefix)) continue;
      if (const fs::path direct = package.path() / kScrcpyFileName; file_exists(direct)) return at(direct);
      for (const auto& sub : list(package.path())) {
        std::error_code ec;
        if (!sub.is_directory(ec)) continue;
        if (const fs::path nested = sub.path() / kScrcpyFileName; file_exists(nested)) return at(nested);
      }
    }
    if (const fs::path link = winget / "Links" / kScrcpyFileName; file_exists(link)) return at(link);
  }
  if (probe && probe()) return ScrcpyLocation{fs::path(kScrcpyFileName), std::nullopt};
  return std::nullopt;
}

std::optional<ScrcpyLocation> locate_scrcpy() {
  std::optional<fs::path> local;
  if (auto v = platform::env_var("LOCALAPPDATA")) local = platform::path_from_utf8(*v);
  return locate_scrcpy(local, [] {
    platform::Command probe;
    probe.program = std::string(kScrcpyFileName);
    probe.args = {"--version"};
    probe.creation_flags = 0;  // the one start that may show a console
    probe.capture_output = true;
    // It only has to print its version; a hung one must not hold the start (or the shutdown) of the mirror.
    probe.time_limit = std::chrono::seconds(5);
    return platform::run(probe).has_value();  // started and ended at all: whatever its exit status
  });
}

platform::Command scrcpy_command(const ScrcpyLocation& where, const std::string& serial, const std::string& title) {
  platform::Command c;
  c.program = platform::utf8_from_path(where.program);
  c.args = {"--serial",       serial, "--window-title",  title, "--window-borderless",
            "--window-x",     "-3000", "--window-y",     "-3000", "--window-width",
            "240",            "--window-height", "538",  "--max-size", "800",
            "--video-bit-rate", "4M",  "--max-fps",      "60",   "--stay-awake",
            "--no-audio"};
  c.working_dir = where.working_dir;
  c.creation_flags = platform::kCreateNoWindow;
  c.capture_output = false;  // standard streams inherited
  return c;
}

std::shared_ptr<MirrorPlatform> system_mirror_platform() { return std::make_shared<SystemPlatform>(); }

// ---- the loop ----

MirrorLoop::MirrorLoop(std::shared_ptr<MirrorShared> shared, std::shared_ptr<MirrorPlatform> platform,
                       WindowHandle main_window, ScrcpyLocation scrcpy, std::string title)
    : shared_(std::move(shared)),
      platform_(std::move(platform)),
      main_window_(main_window),
      scrcpy_(std::move(scrcpy)),
      title_(std::move(title)) {}

std::chrono::milliseconds MirrorLoop::turn() {
  std::optional<std::string> requested;
  {
    std::lock_guard lock(shared_->serial_mutex);
    requested = shared_->requested_serial;
  }
  if (requested && requested == current_) return watch();
  if (!requested && !current_) return kIdleSleep;

  stop_child();
  if (!requested) {
    current_.reset();
    return kIdleSleep;
  }

  // A start that fails leaves the slot empty and is not retried until the request changes.
  if (auto child = platform_->spawn(scrcpy_command(scrcpy_, *requested, title_))) {
    std::lock_guard lock(shared_->process_mutex);
    shared_->mirror_process = std::move(*child);
  }
  current_ = requested;
  known_ = 0;
  return watch();
}

std::chrono::milliseconds MirrorLoop::watch() {
  if (child_exited()) {
    shared_->mirror_window = 0;
    shared_->running = false;
    // The serial is still asked for: the next turn stops what is left of the child and starts it again.
    current_.reset();
    known_ = 0;
    return kRestartSleep;
  }
  if (known_ != 0 && platform_->is_window(known_)) return kLiveSleep;

  shared_->mirror_window = 0;
  shared_->running = false;
  const uint32_t pid = child_pid();
  const WindowHandle found = pid != 0 ? platform_->find_window(title_, pid) : 0;
  if (found == 0) return kSearchSleep;
  if (main_window_ != 0) platform_->embed(found, main_window_);
  EmbedRect rect;
  {
    std::lock_guard lock(shared_->rect_mutex);
    rect = shared_->target_rect;
  }
  platform_->place(found, rect);
  shared_->mirror_window = found;  // the handle before the flag
  shared_->running = true;
  known_ = found;
  return kLiveSleep;
}

void MirrorLoop::stop_child() {
  std::unique_ptr<MirrorProcess> child;
  {
    std::lock_guard lock(shared_->process_mutex);
    child = std::move(shared_->mirror_process);
  }
  if (child) {
    child->kill();
    child->wait();
  }
  shared_->mirror_window = 0;
  shared_->running = false;
}

bool MirrorLoop::child_exited() {
  std::lock_guard lock(shared_->process_mutex);
  return shared_->mirror_process && shared_->mirror_process->exited();
}

uint32_t MirrorLoop::child_pid() {
  std::lock_guard lock(shared_->process_mutex);
  return shared_->mirror_process ? shared_->mirror_process->pid() : 0;
}

// ---- the handle ----

MirrorHandle start_phone_mirror(WindowHandle main_window) {
  return start_phone_mirror(main_window, system_mirror_platform(), [] { return locate_scrcpy(); });
}

MirrorHandle start_phone_mirror(WindowHandle main_window, std::shared_ptr<MirrorPlatform> platform,
                                std::function<std::optional<ScrcpyLocation>()> locate) {
  MirrorHandle h;
  h.shared_ = std::make_shared<MirrorShared>();
  h.platform_ = platform;
  h.last_applied_ = std::make_unique<MirrorHandle::Applied>();
  if (main_window != 0) platform->clip_children(main_window);
  try {
    h.thread_ = std::thread([shared = h.shared_, platform, main_window, locate = std::move(locate)] {
      const auto scrcpy = locate();
      // Without scrcpy the thread ends: requests are stored but never served.
      if (!scrcpy) return;
      MirrorLoop loop(shared, platform, main_window, *scrcpy, mirror_window_title(winsys::current_process_id()));
      for (;;) {
        const auto pause = loop.turn();
        std::unique_lock lock(shared->stop_mutex);
        if (shared->stop_cv.wait_for(lock, pause, [&] { return shared->stop; })) return;
      }
    });
  } catch (const std::system_error&) {
    fail_to_spawn_thread();
  }
  return h;
}

void request_mirror_serial(MirrorHandle& mirror, std::optional<std::string> serial) {
  std::lock_guard lock(mirror.shared_->serial_mutex);
  if (mirror.shared_->requested_serial != serial) mirror.shared_->requested_serial = std::move(serial);
}

void set_mirror_rect(MirrorHandle& mirror, const EmbedRect& rect) {
  {
    std::lock_guard lock(mirror.shared_->rect_mutex);
    mirror.shared_->target_rect = rect;
  }
  const WindowHandle window = mirror.shared_->mirror_window.load();
  if (window == 0) return;
  std::lock_guard lock(mirror.last_applied_->mutex);
  // A new window (scrcpy restarted) is placed again even when the rectangle stayed the same: the thread's
  // one placement may have come before scrcpy settled its window.
  if (rect != mirror.last_applied_->rect || window != mirror.last_applied_->window) {
    mirror.platform_->place(window, rect);
    mirror.last_applied_->rect = rect;
    mirror.last_applied_->window = window;
  }
}

void MirrorHandle::stop() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->stop_mutex);
    shared_->stop = true;
  }
  shared_->stop_cv.notify_all();
  if (thread_.joinable()) thread_.join();
  std::unique_ptr<MirrorProcess> child;
  {
    std::lock_guard lock(shared_->process_mutex);
    child = std::move(shared_->mirror_process);
  }
  if (child) {
    child->kill();
    child->wait();  // SIGKILL'd: collected at once, so no zombie is left behind
  }
  shared_->mirror_window = 0;
  shared_->running = false;
}

MirrorHandle& MirrorHandle::operator=(MirrorHandle&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
    platform_ = std::move(other.platform_);
    last_applied_ = std::move(other.last_applied_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

MirrorHandle::~MirrorHandle() { stop(); }

}  // namespace orvl::mirror
