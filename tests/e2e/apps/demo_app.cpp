// A desktop build of a demo app: opens a window titled with the app's name that says what it is, and
// records that it ran, so a person trying the demo sees the launch and a test can read it back.
//
// The record is one line appended to ORVL_DEMO_RUN_LOG (else "demo-runs.log" in the current folder, which
// the launcher makes the app's own folder): the app id, the process id and the current folder, tab-separated.
// ORVL_DEMO_EXIT_AFTER_MS makes it close by itself after that many milliseconds.
//
// Built once per demo app with ORVL_DEMO_APP_ID, ORVL_DEMO_APP_NAME and ORVL_DEMO_VERSION defined; with
// ORVL_DEMO_BALLAST_BYTES the program carries that many bytes more, for a download large enough to watch.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef ORVL_DEMO_BALLAST_BYTES
// Not all zero, so it is stored in the file rather than reserved at load time.
extern "C" const unsigned char orvl_demo_ballast[ORVL_DEMO_BALLAST_BYTES] = {1};
#endif

namespace {

void record_run() {
  const char* log = std::getenv("ORVL_DEMO_RUN_LOG");
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  const std::string line = std::string(ORVL_DEMO_APP_ID) + "\t" + std::to_string(getpid()) + "\t" + cwd + "\n";
  const int fd = ::open(log != nullptr && *log ? log : "demo-runs.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());  // one write keeps lines whole between processes
  (void)ignored;
  ::close(fd);
}

long exit_after_ms() {
  const char* text = std::getenv("ORVL_DEMO_EXIT_AFTER_MS");
  if (text == nullptr) return -1;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && v >= 0 ? v : -1;
}

}  // namespace

int main() {
  record_run();
#ifdef ORVL_DEMO_BALLAST_BYTES
  if (orvl_demo_ballast[0] != 1) return 3;  // keeps the ballast from being dropped as unused
#endif
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs(ORVL_DEMO_APP_NAME ": cannot open the display\n", stderr);
    return 1;
  }
  const std::string title = std::string(ORVL_DEMO_APP_NAME) + " " ORVL_DEMO_VERSION " (demo build)";
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 80, 80, 420, 120, 0, 0, 0x20242c);
  XStoreName(d, w, title.c_str());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom close_atom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &close_atom, 1);
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  XMapWindow(d, w);
  XFlush(d);

  const GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0xe8ecf4);
  // "fixed" is built into every X server, so the text shows even where no font package is installed.
  if (XFontStruct* font = XLoadQueryFont(d, "fixed")) XSetFont(d, gc, font->fid);
  const std::string lines[] = {title, "A demo desktop build from the demo catalog.", "It ran: close this window to end it."};

  const long limit = exit_after_ms();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose && e.xexpose.count == 0) {
        int y = 34;
        for (const auto& line : lines) {
          XDrawString(d, w, gc, 20, y, line.c_str(), static_cast<int>(line.size()));
          y += 28;
        }
        XFlush(d);
      } else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == close_atom) {
        XCloseDisplay(d);
        return 0;
      }
    }
    int timeout = -1;
    if (limit >= 0) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (elapsed >= limit) return 0;
      timeout = static_cast<int>(limit - elapsed);
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, timeout) < 0) return 1;
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return 1;
  }
}
