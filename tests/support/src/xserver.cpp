/*
 * Starts a private headless X display for GUI tests. Xvfb is launched with its standard streams on
 * /dev/null and reports the display number it chose through a pipe. DISPLAY then points at that
 * display for the object's lifetime. An optional openbox window manager is started and probed
 * until it actually frames newly mapped windows. The destructor stops openbox and then Xvfb, each
 * with SIGTERM, escalating to SIGKILL after about two seconds.
 */
#include "orvl/testing/xserver.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvl::testing {
namespace {

// Runs args[0], looked up through PATH. stdin, stdout and stderr go to /dev/null, except that
// stderr stays attached when ORVL_TEST_XSERVER_VERBOSE is set. keep_fd becomes the child's fd 3.
// The call returns -1 if spawning fails.
pid_t spawn_program(std::vector<std::string> args, int keep_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_CLOEXEC keeps this descriptor out of the child except where dup2 copies it onto fds 0 to 2.
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, devnull, 0);
  posix_spawn_file_actions_adddup2(&actions, devnull, 1);
  if (std::getenv("ORVL_TEST_XSERVER_VERBOSE") == nullptr) posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  return rc == 0 ? pid : -1;
}

// Polls every 10 ms for up to 200 tries, about two seconds, then kills the process outright.
// Resetting pid to -1 makes a second call a no-op.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// True once a window manager has set the _NET_SUPPORTING_WM_CHECK property on the root window;
// only one window ID is read.
bool wm_ready(Display* d) {
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool ok = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                     &items, &after, &data) == Success &&
                  items > 0;
  if (data != nullptr) XFree(data);
  return ok;
}

}  // namespace

std::unique_ptr<XServer> XServer::start(const Options& options) {
  std::unique_ptr<XServer> server(new XServer);
  int fds[2];
  // Both ends are close-on-exec; only the write end reaches Xvfb, and only as the dup2'd fd 3.
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // Xvfb writes the display number it chose to fd 3 once it accepts connections.
  server->xvfb_ = spawn_program({"Xvfb", "-displayfd", "3", "-screen", "0",
                                 std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
                                 "-nolisten", "tcp", "-noreset"},
                                fds[1]);
  // The parent drops its copy of the write end, so the read end sees end-of-file if Xvfb exits
  // without reporting.
  close(fds[1]);
  if (server->xvfb_ <= 0) {
    close(fds[0]);
    std::fprintf(stderr, "cannot start Xvfb\n");
    return nullptr;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads until a newline, end-of-file, a read error or 20 seconds have passed. Each poll waits at
  // most 100 ms, and partial reads are appended.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  // An empty number after stripping line endings means no report arrived in time. Returning
  // releases server, whose destructor stops Xvfb.
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not report a display\n");
    return nullptr;
  }
  // A report of "5\n" gives ":5". DISPLAY holds this value until the server is destroyed, so
  // openbox and the tests connect to this display.
  server->display_ = ":" + number;
  server->display_env_.set("DISPLAY", server->display_);

  if (options.window_manager) {
    // openbox inherits the DISPLAY set above, because spawn_program passes environ.
    server->wm_ = spawn_program({"openbox", "--sm-disable"});
    if (server->wm_ <= 0) {
      std::fprintf(stderr, "cannot start openbox\n");
      // Returning here also destroys server, which stops Xvfb and restores DISPLAY.
      return nullptr;
    }
    Display* d = XOpenDisplay(server->display_.c_str());
    bool ready = false;
    const auto wm_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // If XOpenDisplay failed, d is null, ready stays false, every probe is skipped and start
    // reports failure.
    while (d != nullptr && std::chrono::steady_clock::now() < wm_deadline) {
      if ((ready = wm_ready(d))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // openbox announces itself before it handles map requests, and drops the ones that arrive meanwhile.
    // It is ready once a probe window's map request (not a direct map, which its start-up scan would pick
    // up as well) ends with the probe in a frame.
    if (ready) {
      ready = false;
      while (!ready && std::chrono::steady_clock::now() < wm_deadline) {
        // Each round uses a fresh 10x10 window, so a map request lost in an earlier round cannot
        // count.
        Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d, probe);
        XSync(d, False);
        XWindowAttributes a{};
        XGetWindowAttributes(d, probe, &a);
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        // If the map took effect at once with the root as parent, openbox did not intercept it.
        // That round then fails without waiting and a new probe is tried.
        const bool direct = a.map_state == IsViewable && XQueryTree(d, probe, &root, &parent, &kids, &n) != 0 &&
                            parent == root;
        if (kids != nullptr) XFree(kids);
        // Otherwise waits up to 15 times 20 ms for openbox to reparent the probe into a frame,
        // which makes its parent something other than the root.
        for (int i = 0; i < 15 && !direct && !ready; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          kids = nullptr;
          if (XQueryTree(d, probe, &root, &parent, &kids, &n) != 0) ready = parent != root;
          if (kids != nullptr) XFree(kids);
        }
        // The probe is destroyed every round, so failed attempts leave no windows behind.
        XDestroyWindow(d, probe);
        XSync(d, False);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (d != nullptr) XCloseDisplay(d);
    if (!ready) {
      std::fprintf(stderr, "openbox did not take the screen\n");
      return nullptr;
    }
  }
  return server;
}

XServer::~XServer() {
  // Processes are stopped in the reverse of their start order.
  stop(wm_);
  stop(xvfb_);
}

}  // namespace orvl::testing
