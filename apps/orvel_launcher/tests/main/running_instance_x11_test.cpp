// Finding the running launcher by its window on a private X server: a window titled "ORVL" counts only
// when the process that published it runs a launcher program of this user. The stand-in scrcpy opens a
// window with any title and publishes its process id; copied under a launcher's name it plays a launcher.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "main/running_instance.hpp"
#include "orvl/platform/process.hpp"
#include "orvl/platform/winsys/winsys.hpp"
#include "orvl/testing/fakes.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "orvl/testing/xserver.hpp"

namespace orvl::main {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RunningLauncherX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = orvl::testing::XServer::start();
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override {
    for (auto& c : children_) c.kill(), c.wait();
    winsys::close_thread_connection();
    server_.reset();
  }
  // Starts a copy of the window program under `name` with a window titled `title`; waits for the window.
  winsys::WindowHandle open_window(const std::string& name, const std::string& title) {
    fs::copy_file(orvl::testing::fakes_dir() / "scrcpy", dir_ / name, fs::copy_options::overwrite_existing);
    platform::Command command;
    command.program = (dir_ / name).string();
    command.args = {"--window-title", title};
    auto child = platform::spawn(command);
    EXPECT_TRUE(child.has_value());
    if (!child) return 0;
    const auto pid = static_cast<uint32_t>(child->pid());
    children_.push_back(std::move(*child));
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      for (winsys::WindowHandle w : winsys::find_windows(title))
        if (winsys::window_pid(w) == pid) return w;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no window from " << name;
    return 0;
  }

  std::unique_ptr<orvl::testing::XServer> server_;
  const orvl::testing::TempDir temp_{"orvl-main-x11"};
  const fs::path dir_ = temp_.path();
  std::vector<platform::Child> children_;
};

TEST_F(RunningLauncherX11, AStrangersWindowNamedLikeOursIsNotTheLauncher) {
  ASSERT_NE(open_window("scrcpy", "ORVL"), 0u);
  EXPECT_EQ(find_running_launcher(), 0u);
}

TEST_F(RunningLauncherX11, TheLaunchersWindowIsFoundBesideAStrangers) {
  ASSERT_NE(open_window("scrcpy", "ORVL"), 0u);
  // A launcher whose window is still under its temporary title is not a target yet.
  ASSERT_NE(open_window("orvl-launcher.exe", host_window_title(1)), 0u);
  EXPECT_EQ(find_running_launcher(), 0u);
  const winsys::WindowHandle launcher = open_window("orvl-launcher", "ORVL");
  ASSERT_NE(launcher, 0u);
  EXPECT_EQ(find_running_launcher(), launcher);
}

}  // namespace
}  // namespace orvl::main
