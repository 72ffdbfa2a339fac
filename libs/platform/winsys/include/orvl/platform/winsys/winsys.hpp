#pragma once
// The window calls the launcher makes on windows it may not own (its own main window, a mirrored phone's
// window of another process): find a top-level window by its exact title, re-parent it, change its style,
// move and size it, show and hide it, give it a shaped region, restore it and bring it to the front.
//
// On Windows each is the Win32 call of the same name (src/winsys_win32.cpp); the style words and flags
// below are Win32's own. On X11 they are done with Xlib (src/winsys_x11.cpp, src/find_x11.cpp), and the
// Win32 style bits are kept as window properties and mapped to their nearest X11 meaning. There, every
// thread talks to the X server over its own connection, opened on its first call from $DISPLAY, so
// threads never share Xlib state. A window may vanish at any moment (it belongs to another process):
// the X errors that causes are caught and turn into a false or empty result, never into an exit.
// Without a display every call reports failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvl/platform/winsys/region.hpp"

namespace orvl::winsys {

// An X window id, or an HWND on Windows; 0 is no window.
using WindowHandle = uint64_t;

// Style words, in the bit layout the launcher's window code speaks. Only the bits below mean something
// here; others are kept as they are written.
inline constexpr int kGwlStyle = -16;
inline constexpr int kGwlExStyle = -20;
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsVisible = 0x10000000;     // mapped
inline constexpr uint32_t kWsClipSiblings = 0x04000000;
inline constexpr uint32_t kWsClipChildren = 0x02000000;  // always true of X windows
inline constexpr uint32_t kWsCaption = 0x00C00000;       // decorated by the window manager
inline constexpr uint32_t kWsThickFrame = 0x00040000;
inline constexpr uint32_t kWsOverlappedWindow = 0x00CF0000;
inline constexpr uint32_t kWsExToolWindow = 0x00000080;  // kept off task bars and pagers

// Flags of set_window_pos.
inline constexpr uint32_t kSwpNoSize = 0x0001;
inline constexpr uint32_t kSwpNoMove = 0x0002;
inline constexpr uint32_t kSwpNoZOrder = 0x0004;
inline constexpr uint32_t kSwpNoActivate = 0x0010;
inline constexpr uint32_t kSwpFrameChanged = 0x0020;
inline constexpr uint32_t kSwpShowWindow = 0x0040;
inline constexpr uint32_t kSwpHideWindow = 0x0080;

// Whether this thread has a display connection (opening it on first use).
bool display_available();
// Closes this thread's connection now (the next call opens a new one). A thread's connection is otherwise
// closed when the thread ends; a connection must be closed before its server goes away, or Xlib ends the
// process.
void close_thread_connection();

// Top-level windows whose title (_NET_WM_NAME, else WM_NAME) is exactly `title`, the topmost first. A window
// inside a window manager's frame counts as top-level; windows re-parented into other clients do not.
std::vector<WindowHandle> find_windows(std::string_view title);
// The topmost of them, or 0.
WindowHandle find_window(std::string_view title);

bool is_window(WindowHandle window);
// Mapped, with every ancestor mapped.
bool is_window_visible(WindowHandle window);
[[nodiscard]] std::optional<std::string> window_title(WindowHandle window);
// The process id the window's owner published (_NET_WM_PID).
[[nodiscard]] std::optional<uint32_t> window_pid(WindowHandle window);
// The window's parent (a frame, a client or the root), 0 when it is gone.
WindowHandle window_parent(WindowHandle window);
WindowHandle root_window();

struct Geometry {
  int32_t x = 0, y = 0;        // relative to the parent's inside
  uint32_t width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};
[[nodiscard]] std::optional<Geometry> window_geometry(WindowHandle window);

// The style words (kGwlStyle, kGwlExStyle). Reading derives the bits from the window as it is (mapped,
// child, decorated) on top of what was last written; writing applies the bits that mean something here
// and returns the previous word (0 when the window is gone).
uint32_t get_window_long(WindowHandle window, int index);
uint32_t set_window_long(WindowHandle window, int index, uint32_t value);

// Makes `child` a child window of `parent` at (0, 0). A window managed by the window manager is withdrawn
// from it first, so the manager lets go of it instead of pulling it back into its frame.
bool set_parent(WindowHandle child, WindowHandle parent);

// Moves, sizes, stacks, shows or hides a window. `insert_after` 0 puts it above its siblings (other values
// leave the stacking alone on X11). X has no zero-sized windows: there, sizes below 1 become 1.
bool set_window_pos(WindowHandle window, WindowHandle insert_after, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t flags);

// Shapes the window: it shows and takes input only inside `region` (window coordinates). A null region
// makes it rectangular again.
bool set_window_region(WindowHandle window, const Region* region);
// The window's shape as the server holds it, none when it has no shape of its own.
[[nodiscard]] std::optional<std::vector<RegionRect>> window_region(WindowHandle window);

// De-iconifies a window and takes it out of the maximised state.
bool restore_window(WindowHandle window);
// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW); without one, raises it and gives it
// the input focus.
bool set_foreground_window(WindowHandle window);

uint32_t current_process_id();

}  // namespace orvl::winsys
