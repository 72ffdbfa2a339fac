#pragma once
// Finding the launcher that already runs, to hand a deep link to it. Its window is titled "ORVL"; since any
// program can give a window that title, a window counts only when the process that published it
// (_NET_WM_PID) belongs to this user and runs a launcher executable. Otherwise a stranger's window could
// swallow the link (and be raised) while no launcher ever sees it.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "orvl/platform/winsys/winsys.hpp"

namespace orvl::main {

// The running launcher's window title (also the standalone wizard's).
inline constexpr std::string_view kMainWindowTitle = "ORVL";
// The title the window carries right after it is made, before it finds its own handle: this prefix and
// the process id in decimal.
inline constexpr std::string_view kHostTitlePrefix = "ORVL_LAUNCHER_HOST_";

// Every launcher executable's file name begins with this: the build ("orvl-launcher"), the installed copy
// ("orvl-launcher.exe"), a copy renamed aside by an update while it runs ("orvl-launcher.old.exe"), and a
// downloaded copy however the browser numbered it ("orvl-launcher (1).exe").
inline constexpr std::string_view kLauncherExePrefix = "orvl-launcher";

// Whether a program file is a launcher, by its name.
bool is_launcher_executable(const std::filesystem::path& program);

// Whether the process runs as `user` and its program is a launcher.
bool is_running_launcher(uint32_t pid, uint32_t user);

// The topmost window titled "ORVL" that belongs to a running launcher of this user, or 0.
winsys::WindowHandle find_running_launcher();

// "ORVL_LAUNCHER_HOST_" and the process id.
std::string host_window_title(uint32_t pid);

}  // namespace orvl::main
