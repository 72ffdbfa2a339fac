// The fake scrcpy's window on X11 (see fake_scrcpy.cpp).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_scrcpy_window.hpp"

namespace {

// Writes the value as a UTF8_STRING property of 8-bit units, replacing any earlier value; its
// length is the byte count, not the character count.
void set_utf8(Display* d, Window w, const char* name, const std::string& value) {
  XChangeProperty(d, w, XInternAtom(d, name, False), XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

}  // namespace

// Returns 1 on every path out: no display, time up, a failed poll or a dropped connection.
int orvl::fakes::show_mirror_window(const MirrorWindow& window) {
  const std::string& title = window.title;
  const long x = window.x, y = window.y, width = window.width, height = window.height;
  const bool borderless = window.borderless;
  // A null name makes Xlib use the DISPLAY environment variable.
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs("scrcpy: cannot open the display\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(d);
  // A green phone screen with a light bar at the top where the camera sits, so screenshots show the shape.
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), static_cast<int>(x), static_cast<int>(y),
                                       static_cast<unsigned>(width > 0 ? width : 1),
                                       static_cast<unsigned>(height > 0 ? height : 1), 0, 0, 0x2e8b57);
  XStoreName(d, w, title.c_str());
  set_utf8(d, w, "_NET_WM_NAME", title);
  // Xlib takes format-32 property data as an array of long, so the pid is passed as an unsigned
  // long and not as a 32-bit integer.
  unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  // The zeroed buffer and the size minus one keep the name null-terminated even when gethostname
  // truncates it.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XTextProperty machine{};
  char* host_list[] = {host};
  if (XStringListToTextProperty(host_list, 1, &machine)) {
    XSetWMClientMachine(d, w, &machine);
    XFree(machine.value);
  }
  XClassHint cls{const_cast<char*>("scrcpy"), const_cast<char*>("scrcpy")};
  XSetClassHint(d, w, &cls);
  // Keep the asked-for place: without this hint window managers place new windows themselves.
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = static_cast<int>(x);
  hints.y = static_cast<int>(y);
  hints.width = static_cast<int>(width);
  hints.height = static_cast<int>(height);
  XSetWMNormalHints(d, w, &hints);
  if (borderless) {
    // The first field marks the decorations field as set, and that field is zero, which asks the
    // window manager for no frame.
    long motif[5] = {2, 0, 0, 0, 0};
    Atom a = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, w, a, a, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
  }
  // Expose events drive the redraw of the camera bar; the server paints the green from the
  // window's background pixel.
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  XMapWindow(d, w);
  XFlush(d);

  const GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0xd0f0e0);
  const long exit_after = window.exit_after_ms;
  const auto start = std::chrono::steady_clock::now();
  // Leaving on its own, it lets go of its connection as the real program does (and a leak check sees
  // nothing left behind).
  const auto leave = [&] {
    XFreeGC(d, gc);
    XCloseDisplay(d);
    return 1;
  };
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      // A count of zero marks the last Expose in a series, so the bar is drawn once per series.
      if (e.type == Expose && e.xexpose.count == 0) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        // The bar is a twelfth of the height plus one: at 538 pixels it is 45 pixels tall.
        XFillRectangle(d, w, gc, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height / 12 + 1));
        XFlush(d);
      }
    }
    // -1 makes poll wait without limit. With a 3000 ms limit and 1200 ms elapsed, it waits 1800
    // ms.
    int timeout = -1;
    if (exit_after >= 0) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (elapsed >= exit_after) return leave();
      timeout = static_cast<int>(exit_after - elapsed);
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, timeout) < 0) return leave();
    // A hung-up or failed connection returns without calling leave.
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return 1;
  }
}
