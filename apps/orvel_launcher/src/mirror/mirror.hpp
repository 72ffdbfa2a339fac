#pragma once
// The phone mirror: a thread of its own that runs scrcpy for the serial the UI asks for, finds scrcpy's
// window by a title unique to this launcher process, embeds it into the main window, and restarts scrcpy
// when it exits. The UI thread talks to it only through the guarded slots of MirrorHandle and never waits
// for it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mirror/embed.hpp"
#include "mirror/embed_rect.hpp"
#include "orvl/platform/process.hpp"

namespace orvl::mirror {

// scrcpy's file name: the program carries the host's executable suffix.
#ifdef _WIN32
inline constexpr std::string_view kScrcpyFileName = "scrcpy.exe";
#else
inline constexpr std::string_view kScrcpyFileName = "scrcpy";
#endif

// The title scrcpy is told to use: "ORVL_SCRCPY_EMBED_" and the process id in decimal.
std::string mirror_window_title(uint32_t process_id);

// Where scrcpy was found, and the folder it is started in (none for the bare name on the search path).
struct ScrcpyLocation {
  std::filesystem::path program;
  std::optional<std::filesystem::path> working_dir;
  friend bool operator==(const ScrcpyLocation&, const ScrcpyLocation&) = default;
};

// Looks in the WinGet package folders under `local_app_data` (a folder whose name begins with
// "Genymobile.scrcpy", the program directly inside it or one folder down), then in WinGet's Links folder,
// then asks `probe` whether scrcpy starts from the search path. Folders are looked at in name order.
using ScrcpyProbe = std::function<bool()>;
[[nodiscard]]
std::optional<ScrcpyLocation> locate_scrcpy(const std::optional<std::filesystem::path>& local_app_data,
                                            const ScrcpyProbe& probe);
// The real look-up: LOCALAPPDATA, and "scrcpy --version" run and waited for.
[[nodiscard]] std::optional<ScrcpyLocation> locate_scrcpy();

// The exact scrcpy command line for a serial, with the process properties scrcpy is started with.
platform::Command scrcpy_command(const ScrcpyLocation& where, const std::string& serial, const std::string& title);

// A started scrcpy as the mirror sees it.
class MirrorProcess {
 public:
  virtual ~MirrorProcess() = default;
  virtual uint32_t pid() const = 0;
  // True once the process has ended (its exit collected); false while it runs or when that is unknown.
  virtual bool exited() = 0;
  virtual void kill() = 0;  // failures ignored; nothing happens once the exit is collected
  virtual void wait() = 0;  // likewise
};

// Everything the mirror does to the world, so the loop can be driven without processes or a display.
// `place` is called from both threads.
class MirrorPlatform {
 public:
  virtual ~MirrorPlatform() = default;
  [[nodiscard]]
  virtual std::expected<std::unique_ptr<MirrorProcess>, std::string> spawn(const platform::Command& command) = 0;
  virtual WindowHandle find_window(const std::string& title, uint32_t owner_pid) = 0;
  virtual bool is_window(WindowHandle window) = 0;
  virtual void embed(WindowHandle child, WindowHandle parent) = 0;
  virtual void place(WindowHandle window, const EmbedRect& rect) = 0;
  // Children of the main window clip its drawing (always so on X11).
  virtual void clip_children(WindowHandle main_window) = 0;
};
// Real processes and X11 windows.
std::shared_ptr<MirrorPlatform> system_mirror_platform();

// The slots shared by the UI thread and the mirror thread. Each lock is taken alone.
struct MirrorShared {
  std::mutex serial_mutex;
  std::optional<std::string> requested_serial;  // what the UI wants mirrored; none: no mirror
  std::mutex rect_mutex;
  EmbedRect target_rect;  // where the embedded window should be
  std::mutex process_mutex;
  std::unique_ptr<MirrorProcess> mirror_process;  // the running scrcpy
  std::atomic<WindowHandle> mirror_window{0};     // the embedded window; 0 when none
  std::atomic<bool> running{false};               // true while a window is embedded

  // Ends the thread when the handle goes (the thread sleeps on this, so it wakes at once).
  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stop = false;
};

// The mirror thread's loop, one turn at a time; each turn says how long to sleep before the next.
class MirrorLoop {
 public:
  MirrorLoop(std::shared_ptr<MirrorShared> shared, std::shared_ptr<MirrorPlatform> platform,
             WindowHandle main_window, ScrcpyLocation scrcpy, std::string title);
  std::chrono::milliseconds turn();
  const std::optional<std::string>& current() const { return current_; }

 private:
  std::chrono::milliseconds watch();
  void stop_child();
  bool child_exited();
  uint32_t child_pid();

  std::shared_ptr<MirrorShared> shared_;
  std::shared_ptr<MirrorPlatform> platform_;
  WindowHandle main_window_;
  ScrcpyLocation scrcpy_;
  std::string title_;
  std::optional<std::string> current_;  // the serial being served
  WindowHandle known_ = 0;              // the window embedded last
};

class MirrorHandle {
 public:
  MirrorHandle(MirrorHandle&&) noexcept = default;
  MirrorHandle& operator=(MirrorHandle&&) noexcept;
  // Stops the mirror: ends the thread and kills the running scrcpy.
  ~MirrorHandle();

  bool running() const { return shared_->running.load(); }
  WindowHandle window() const { return shared_->mirror_window.load(); }
  // The slots, for driving a MirrorLoop by hand.
  const std::shared_ptr<MirrorShared>& shared() const { return shared_; }

 private:
  friend MirrorHandle start_phone_mirror(WindowHandle, std::shared_ptr<MirrorPlatform>,
                                         std::function<std::optional<ScrcpyLocation>()>);
  friend void request_mirror_serial(MirrorHandle&, std::optional<std::string>);
  friend void set_mirror_rect(MirrorHandle&, const EmbedRect&);
  MirrorHandle() = default;
  void stop();

  struct Applied {
    std::mutex mutex;
    EmbedRect rect;           // what the UI thread placed last
    WindowHandle window = 0;  // and on which window
  };
  std::shared_ptr<MirrorShared> shared_;
  std::shared_ptr<MirrorPlatform> platform_;
  std::unique_ptr<Applied> last_applied_;
  std::thread thread_;
};

// Starts the mirror thread for the main window (0 when it is not known: then the scrcpy window is placed
// but not re-parented). Ends the program with "failed to spawn thread" when no thread can be made.
MirrorHandle start_phone_mirror(WindowHandle main_window);
MirrorHandle start_phone_mirror(WindowHandle main_window, std::shared_ptr<MirrorPlatform> platform,
                                std::function<std::optional<ScrcpyLocation>()> locate);

// Asks for a serial to be mirrored, or for none; the same request twice changes nothing.
void request_mirror_serial(MirrorHandle& mirror, std::optional<std::string> serial);

// Called by the UI thread every redraw with the phone pane's rectangle: stored for the thread, and the
// embedded window is moved at once when the rectangle or the window changed since the last call.
void set_mirror_rect(MirrorHandle& mirror, const EmbedRect& rect);

}  // namespace orvl::mirror
