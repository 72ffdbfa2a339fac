/*
 * Implements the window calls on X11 through Xlib, with each thread lazily opening its own display
 * connection on first use. Every public call wraps its requests in an ErrorTrap, so X errors from
 * windows that vanished turn into false, nullopt or 0 returns. Those errors reach the trap through
 * one process-wide handler, which records errors on the calling thread's connection and passes all
 * others to the handler it displaced. Style words are kept as CARDINAL properties on the window
 * and turned into Motif decoration hints, mapping, and EWMH type and state. Embedding first
 * withdraws a managed window from the window manager before reparenting it.
 */
#include "orvl/platform/winsys/winsys.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace orvl::winsys {
namespace {

// One connection per thread; opened on first use, closed when the thread ends.
struct Connection {
  // Stays null when XOpenDisplay failed; every public call then returns its failure value.
  Display* display = nullptr;
  // Set on the first attempt so a failed open is not retried on every call;
  // close_thread_connection clears it to allow a new attempt.
  bool tried = false;
  int error_code = 0;  // the first X error since the last trap began; 0 when none
  bool shape = false;  // the server has the SHAPE extension

  // Runs at thread exit; close_thread_connection nulls display first, so a connection is never
  // closed twice.
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

// Being thread_local, error_code is per thread: an error on one thread's connection is never
// charged to another thread's trap.
thread_local Connection tl_connection;

using ErrorHandler = int (*)(Display*, XErrorEvent*);
// Atomic because any thread may reinstall the handler through ensure_handler.
std::atomic<ErrorHandler> g_previous_handler{nullptr};
// Guards against the previous handler calling back into on_x_error for the same error.
thread_local bool tl_in_previous = false;

// Errors on our connections are recorded for the trap that is waiting for them; errors on anybody else's
// connection (the window layer's) go to whoever handled them before us.
int on_x_error(Display* display, XErrorEvent* event) {
  // Only this thread's own connection matches, so errors from other threads' connections or the
  // window layer's connection fall through to the chain.
  if (display == tl_connection.display) {
    // Only the first error is kept; a later error during the same trap does not overwrite it.
    if (tl_connection.error_code == 0) tl_connection.error_code = event->error_code;
    return 0;
  }
  const ErrorHandler previous = g_previous_handler.load();
  // The previous handler may hand the error back to us (SDL chains to the one it found); stop there.
  if (previous == nullptr || tl_in_previous) return 0;
  tl_in_previous = true;
  const int result = previous(display, event);
  tl_in_previous = false;
  return result;
}

// Others (SDL, when it starts and stops) set and reset the process-wide handler; put ours back on top
// before every trap, chaining to whatever is there now.
void ensure_handler() {
  // XSetErrorHandler returns the handler it replaced; when that is already ours, recording it
  // would make on_x_error chain to itself, so the old previous handler is kept.
  const ErrorHandler previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) g_previous_handler = previous;
}

Display* display() {
  Connection& c = tl_connection;
  if (!c.tried) {
    c.tried = true;
    // A null name makes Xlib use the DISPLAY environment variable.
    c.display = XOpenDisplay(nullptr);
    if (c.display != nullptr) {
      // A lost server makes this connection fail its calls instead of ending the process; the window
      // layer's own connection decides what a lost server means for the program.
      XSetIOErrorExitHandler(c.display, [](Display*, void*) {}, nullptr);
      int event_base = 0, error_base = 0;
      // The result gates set_window_region and window_region, which fail outright without SHAPE.
      c.shape = XShapeQueryExtension(c.display, &event_base, &error_base) != 0;
    }
  }
  return c.display;
}

// Collects the X errors of the calls made during its life; ok() syncs with the server first, so every
// request sent so far has been answered.
class ErrorTrap {
 public:
  // Syncing before clearing drains errors from earlier requests, so they are not charged to this
  // trap.
  explicit ErrorTrap(Display* d) : d_(d) {
    ensure_handler();
    XSync(d_, False);
    tl_connection.error_code = 0;
  }
  // The sync makes the server answer every request sent so far, so all their errors are recorded
  // before the check.
  bool ok() {
    XSync(d_, False);
    return tl_connection.error_code == 0;
  }
  // Also runs on early returns; the sync and reset keep late errors from leaking into the next
  // trap.
  ~ErrorTrap() {
    XSync(d_, False);
    tl_connection.error_code = 0;
  }

 private:
  Display* d_;
};

// Passing False creates the atom when it does not exist yet.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A property's raw value; empty when absent or on error.
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;  // 32-bit items come as longs, as Xlib hands them over
  unsigned long items = 0;
};

// The length argument counts 32-bit units, so up to 1<<20 units are read. When a type is requested
// and the property has another, Xlib reports the actual type with no items, which is why callers
// check format and items.
std::optional<Property> get_property(Display* d, Window w, Atom name, Atom type = AnyPropertyType) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, name, 0, 1 << 20, False, type, &actual, &format, &items, &after, &data) !=
          Success ||
      actual == None) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  Property p;
  p.type = actual;
  p.format = format;
  p.items = items;
  // Xlib returns format-32 data as an array of long, so each item takes sizeof(long) bytes; three
  // format-32 items on a 64-bit build are 24 bytes, while format 8 is one byte per item.
  const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
  if (data != nullptr) {
    p.bytes.assign(data, data + items * unit);
    XFree(data);
  }
  return p;
}

std::optional<unsigned long> cardinal(Display* d, Window w, Atom name) {
  auto p = get_property(d, w, name, XA_CARDINAL);
  if (!p || p->format != 32 || p->items < 1) return std::nullopt;
  unsigned long v = 0;
  // Copies the first item; later items are ignored.
  std::memcpy(&v, p->bytes.data(), sizeof v);
  return v;
}

void set_cardinal(Display* d, Window w, Atom name, unsigned long value) {
  // Format-32 data is passed as an array of long, as Xlib expects, even where long is 64 bits.
  XChangeProperty(d, w, name, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}

std::optional<std::string> title_of(Display* d, Window w) {
  // The UTF-8 _NET_WM_NAME wins; otherwise WM_NAME of any 8-bit type is used as raw bytes.
  if (auto p = get_property(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING")); p && p->format == 8)
    return std::string(p->bytes.begin(), p->bytes.end());
  if (auto p = get_property(d, w, XA_WM_NAME); p && p->format == 8)
    return std::string(p->bytes.begin(), p->bytes.end());
  return std::nullopt;
}

// A window manager puts WM_STATE on the clients it manages, so this marks a managed client even
// inside a frame.
bool has_wm_state(Display* d, Window w) { return get_property(d, w, atom(d, "WM_STATE")).has_value(); }

// On failure the result is empty and parent_out is left untouched, so callers must initialise it.
std::vector<Window> children_of(Display* d, Window w, Window* parent_out = nullptr) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) != 0) {
    out.assign(kids, kids + n);
    if (parent_out != nullptr) *parent_out = parent;
  }
  if (kids != nullptr) XFree(kids);
  return out;
}

// A manager is taken to be running when the root names a supporting-check window.
bool wm_running(Display* d) {
  auto check = get_property(d, DefaultRootWindow(d), atom(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  return check && check->items > 0;
}

// Sent to the root with the redirect and notify masks, which is where an EWMH manager listens for
// these requests.
void send_root_message(Display* d, Window w, Atom type, long a0, long a1 = 0, long a2 = 0, long a3 = 0,
                       long a4 = 0) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = a0;
  e.xclient.data.l[1] = a1;
  e.xclient.data.l[2] = a2;
  e.xclient.data.l[3] = a3;
  e.xclient.data.l[4] = a4;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Motif hints: the de-facto way to ask a window manager for (no) decorations.
void set_decorated(Display* d, Window w, bool decorated) {
  // Five longs in the order flags, functions, decorations, input mode, status.
  long hints[5] = {2 /* decorations field valid */, 0, decorated ? 1 : 0, 0, 0};
  Atom motif = atom(d, "_MOTIF_WM_HINTS");
  XChangeProperty(d, w, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

std::optional<bool> decorated(Display* d, Window w) {
  auto p = get_property(d, w, atom(d, "_MOTIF_WM_HINTS"));
  if (!p || p->format != 32 || p->items < 3) return std::nullopt;
  long v[3];
  std::memcpy(v, p->bytes.data(), sizeof v);
  // When the flags lack the decorations bit, the decorations field says nothing, so the answer is
  // unknown.
  if ((v[0] & 2) == 0) return std::nullopt;
  return v[2] != 0;
}

// Any index other than kGwlExStyle, kGwlStyle included, reads and writes _ORVL_STYLE.
const char* style_property(int index) { return index == kGwlExStyle ? "_ORVL_EXSTYLE" : "_ORVL_STYLE"; }

bool is_top_level(Display* d, Window w) {
  Window parent = 0;
  children_of(d, w, &parent);
  // Either a direct child of the root or a client the manager has framed.
  return parent == DefaultRootWindow(d) || has_wm_state(d, w);
}

}  // namespace

bool display_available() { return display() != nullptr; }

void close_thread_search_connection();  // find_x11.cpp

// Resetting tried lets the next call on this thread open a fresh connection.
void close_thread_connection() {
  close_thread_search_connection();
  Connection& c = tl_connection;
  if (c.display != nullptr) XCloseDisplay(c.display);
  c.display = nullptr;
  c.tried = false;
}

WindowHandle root_window() {
  Display* d = display();
  return d != nullptr ? DefaultRootWindow(d) : 0;
}

// Takes the first match in the order find_windows returns.
WindowHandle find_window(std::string_view title) {
  auto all = find_windows(title);
  return all.empty() ? 0 : all.front();
}

bool is_window(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  ErrorTrap trap(d);
  XWindowAttributes a;
  const Status s = XGetWindowAttributes(d, window, &a);
  // The window exists only when both the call succeeded and no error arrived.
  return trap.ok() && s != 0;
}

bool is_window_visible(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  ErrorTrap trap(d);
  XWindowAttributes a;
  const Status s = XGetWindowAttributes(d, window, &a);
  // IsViewable also needs every ancestor mapped, so a mapped child of an unmapped parent reads as
  // hidden.
  return trap.ok() && s != 0 && a.map_state == IsViewable;
}

std::optional<std::string> window_title(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  ErrorTrap trap(d);
  auto t = title_of(d, window);
  if (!trap.ok()) return std::nullopt;
  return t;
}

std::optional<uint32_t> window_pid(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  ErrorTrap trap(d);
  auto pid = cardinal(d, window, atom(d, "_NET_WM_PID"));
  if (!trap.ok() || !pid) return std::nullopt;
  return static_cast<uint32_t>(*pid);
}

WindowHandle window_parent(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return 0;
  ErrorTrap trap(d);
  Window parent = 0;
  children_of(d, window, &parent);
  // An error yields 0 even if children_of already wrote a parent.
  return trap.ok() ? parent : 0;
}

std::optional<Geometry> window_geometry(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  ErrorTrap trap(d);
  XWindowAttributes a;
  if (XGetWindowAttributes(d, window, &a) == 0 || !trap.ok()) return std::nullopt;
  // The position is relative to the parent, which for a managed window is the manager's frame.
  return Geometry{a.x, a.y, static_cast<uint32_t>(a.width), static_cast<uint32_t>(a.height)};
}

// For the style index, a stored value is used as written, otherwise one is derived: an unmanaged
// child becomes kWsChild|kWsClipSiblings, a top-level with no or decorating Motif hints becomes
// kWsOverlappedWindow, one with decorations off becomes kWsPopup. The kWsVisible bit is then
// forced from the map state either way.
uint32_t get_window_long(WindowHandle window, int index) {
  Display* d = display();
  if (d == nullptr || window == 0) return 0;
  ErrorTrap trap(d);
  XWindowAttributes a;
  // This early return leaves the reset to the trap's destructor.
  if (XGetWindowAttributes(d, window, &a) == 0) return 0;
  auto stored = cardinal(d, window, atom(d, style_property(index)));
  uint32_t value = stored ? static_cast<uint32_t>(*stored) : 0;
  if (index == kGwlStyle) {
    const bool top = is_top_level(d, window);
    if (!stored) {
      if (!top) value = kWsChild | kWsClipSiblings;
      else if (decorated(d, window).value_or(true)) value = kWsOverlappedWindow;
      else value = kWsPopup;
    }
    // What the server says about mapping wins over what was written.
    if (a.map_state != IsUnmapped) value |= kWsVisible;
    else value &= ~kWsVisible;
  }
  if (!trap.ok()) return 0;
  return value;
}

uint32_t set_window_long(WindowHandle window, int index, uint32_t value) {
  // Read first, under its own trap, which has finished before this call's trap begins.
  const uint32_t previous = get_window_long(window, index);
  Display* d = display();
  if (d == nullptr || window == 0) return 0;
  ErrorTrap trap(d);
  set_cardinal(d, window, atom(d, style_property(index)), value);
  if (index == kGwlStyle) {
    // For example kWsChild|kWsVisible asks for no frame, because the child bit wins over any
    // caption bit.
    const bool want_frame = (value & kWsChild) == 0 && (value & kWsCaption) != 0;
    // Decorations are rewritten only when a caption, child or popup bit changes, so toggling
    // visibility alone leaves them alone.
    if ((previous ^ value) & (kWsCaption | kWsChild | kWsPopup)) set_decorated(d, window, want_frame);
    // Mapping follows kWsVisible on every style write, whether or not that bit changed.
    if ((value & kWsVisible) != 0) XMapWindow(d, window);
    else XUnmapWindow(d, window);
  } else if (index == kGwlExStyle && ((previous ^ value) & kWsExToolWindow) != 0) {
    const bool tool = (value & kWsExToolWindow) != 0;
    Atom type = atom(d, "_NET_WM_WINDOW_TYPE");
    Atom kind = atom(d, tool ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(d, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&kind), 1);
    Atom state = atom(d, "_NET_WM_STATE");
    Atom skip[2] = {atom(d, "_NET_WM_STATE_SKIP_TASKBAR"), atom(d, "_NET_WM_STATE_SKIP_PAGER")};
    // Only becoming a tool window adds the skip atoms, appending them to the existing state list.
    if (tool)
      XChangeProperty(d, window, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(skip), 2);
  }
  // A failed write returns 0 instead of the previous value.
  return trap.ok() ? previous : 0;
}

bool set_parent(WindowHandle child, WindowHandle parent) {
  Display* d = display();
  if (d == nullptr || child == 0) return false;
  const Window root = DefaultRootWindow(d);
  const Window target = parent != 0 ? parent : root;
  ErrorTrap trap(d);
  XWindowAttributes a;
  if (XGetWindowAttributes(d, child, &a) == 0) return false;
  Window current_parent = 0;
  children_of(d, child, &current_parent);
  if (!trap.ok()) return false;
  // Managed means framed or carrying WM_STATE; an unmanaged root child is reparented directly.
  const bool managed = current_parent != root || has_wm_state(d, child);
  if (managed && target != root && wm_running(d)) {
    // Withdraw it (ICCCM 4.1.4): the manager unmaps it, takes it out of its frame and drops WM_STATE.
    XWithdrawWindow(d, child, DefaultScreen(d));
    // Polls every 5 ms for up to 500 ms; if the manager has not let go by then, the reparent is
    // attempted anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline) {
      XSync(d, False);
      Window p = 0;
      children_of(d, child, &p);
      // XSync just ran, so error_code is already current; checking it directly avoids a second
      // sync through trap.ok().
      if (tl_connection.error_code != 0) return false;
      if (p == root && !has_wm_state(d, child)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The child lands at (0, 0) in its new parent; callers place it afterwards.
  XReparentWindow(d, child, target, 0, 0);
  return trap.ok();
}

bool set_window_pos(WindowHandle window, WindowHandle insert_after, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t flags) {
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  ErrorTrap trap(d);
  XWindowChanges changes{};
  unsigned mask = 0;
  if ((flags & kSwpNoMove) == 0) {
    changes.x = x;
    changes.y = y;
    mask |= CWX | CWY;
  }
  if ((flags & kSwpNoSize) == 0) {
    // X rejects zero sizes, so 0 becomes 1; hiding with width and height 0 leaves a 1 x 1 window.
    changes.width = std::max(1, width);
    changes.height = std::max(1, height);
    mask |= CWWidth | CWHeight;
  }
  // Only a zero insert_after raises to the top; any other value leaves the stacking order
  // unchanged.
  if ((flags & kSwpNoZOrder) == 0 && insert_after == 0) {
    changes.stack_mode = Above;
    mask |= CWStackMode;
  }
  // Unmapping before and mapping after the configure means the move is never seen half done.
  if ((flags & kSwpHideWindow) != 0) XUnmapWindow(d, window);
  if (mask != 0) XConfigureWindow(d, window, mask, &changes);
  if ((flags & kSwpShowWindow) != 0) XMapWindow(d, window);
  return trap.ok();
}

bool set_window_region(WindowHandle window, const Region* region) {
  Display* d = display();
  if (d == nullptr || window == 0 || !tl_connection.shape) return false;
  ErrorTrap trap(d);
  if (region == nullptr) {
    // A None mask removes the bounding shape, so window_region then reports none.
    XShapeCombineMask(d, window, ShapeBounding, 0, 0, None, ShapeSet);
    return trap.ok();
  }
  const auto rects = region->rectangles();
  std::vector<XRectangle> xr;
  xr.reserve(rects.size());
  for (const RegionRect& r : rects) {
    // The X protocol's rectangles are 16-bit; a window is never larger than that.
    xr.push_back(XRectangle{static_cast<short>(std::clamp(r.x, -32768, 32767)),
                            static_cast<short>(std::clamp(r.y, -32768, 32767)),
                            static_cast<unsigned short>(std::clamp(r.width, 0, 65535)),
                            static_cast<unsigned short>(std::clamp(r.height, 0, 65535))});
  }
  // YXBanded promises rectangles sorted by y and then x in bands, the order the region's
  // rectangles come in.
  XShapeCombineRectangles(d, window, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet,
                          YXBanded);
  return trap.ok();
}

std::optional<std::vector<RegionRect>> window_region(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0 || !tl_connection.shape) return std::nullopt;
  ErrorTrap trap(d);
  Bool bounding = False, clip = False;
  int bx = 0, by = 0, cx = 0, cy = 0;
  unsigned bw = 0, bh = 0, cw = 0, ch = 0;
  // When no bounding shape is set, as after set_window_region(nullptr), the result is nullopt
  // rather than one full rectangle.
  if (XShapeQueryExtents(d, window, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch) == 0 ||
      !trap.ok() || !bounding)
    return std::nullopt;
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, window, ShapeBounding, &count, &ordering);
  std::vector<RegionRect> out;
  for (int i = 0; i < count; ++i)
    out.push_back(RegionRect{rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects != nullptr) XFree(rects);
  if (!trap.ok()) return std::nullopt;
  return out;
}

bool restore_window(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  ErrorTrap trap(d);
  XWindowAttributes a;
  if (XGetWindowAttributes(d, window, &a) == 0) return false;
  // Mapping an iconified client asks its manager to bring it back (ICCCM 4.1.4).
  XMapWindow(d, window);
  if (wm_running(d)) {
    // Action 0 removes the named states; the last argument 2 marks the request as made on the
    // user's behalf.
    constexpr long kRemove = 0;
    send_root_message(d, window, atom(d, "_NET_WM_STATE"), kRemove, static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
                      static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ")), 2);
    send_root_message(d, window, atom(d, "_NET_WM_STATE"), kRemove, static_cast<long>(atom(d, "_NET_WM_STATE_HIDDEN")), 0, 2);
  }
  return trap.ok();
}

bool set_foreground_window(WindowHandle window) {
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  ErrorTrap trap(d);
  XWindowAttributes a;
  if (XGetWindowAttributes(d, window, &a) == 0) return false;
  if (wm_running(d)) {
    // Source 2: asked for on the user's behalf (they opened a link meant for this window), which window
    // managers honour without their focus-stealing checks.
    send_root_message(d, window, atom(d, "_NET_ACTIVE_WINDOW"), 2, CurrentTime, 0);
  } else {
    XRaiseWindow(d, window);
    // Focus goes only to a viewable window, since X rejects focusing one that is not viewable.
    if (a.map_state == IsViewable) XSetInputFocus(d, window, RevertToParent, CurrentTime);
  }
  return trap.ok();
}

uint32_t current_process_id() { return static_cast<uint32_t>(getpid()); }

}  // namespace orvl::winsys
