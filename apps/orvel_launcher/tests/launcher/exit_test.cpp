/*
 * Checks how end_launcher_process ends the launcher on a LauncherRig, whose hooks put a fake
 * clock, a scripted swap flag and recorded exits in place of the real process. The first test
 * covers the wait for a launcher swap before the exit. The second covers a running phone mirror:
 * its child process must be killed and reaped before the exit hook runs.
 */
#include "launcher/exit.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "launcher_fixture.hpp"

namespace orvl::launcher::testing {
namespace {

using namespace std::chrono_literals;

TEST(ExitTest, WaitsWhileTheLauncherSwapRunsThenEnds) {
  struct Case {
    const char* name;
    int busy_polls;  // the swap flag reads true this many times
    std::chrono::milliseconds waited;
  };
  // The fake clock moves only through the sleep hook, so the elapsed time is the total of all
  // waits. Five busy polls take 5 × kSwapWaitStep. A swap that never clears stops at
  // kSwapWaitLimit however many polls remain.
  const Case cases[] = {
      {"no swap: ends at once", 0, 0ms},
      {"a short swap is waited for", 5, 5 * kSwapWaitStep},
      {"a swap that never ends is waited for at most the limit", 1000000, kSwapWaitLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    rig.hooks_log.swap_busy_polls = c.busy_polls;
    const auto start = rig.hooks_log.now;
    end_launcher_process(*rig.app, 3);
    // Every case still exits once with code 3, hides the window once and marks the exit as
    // requested, whether or not it waited.
    EXPECT_EQ(rig.hooks_log.now - start, c.waited);
    EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{3});
    EXPECT_EQ(rig.window->log.hides, 1);
    EXPECT_TRUE(rig.app->exit_requested);
  }
}

TEST(ExitTest, TheMirroredProcessIsKilledAndReapedBeforeTheEnd) {
  LauncherRig rig;
  auto platform = std::make_shared<mirror::testing::FakePlatform>(rig.world());
  const mirror::ScrcpyLocation scrcpy{"/opt/scrcpy/scrcpy", std::nullopt};
  rig.app->mirror = mirror::start_phone_mirror(0, platform, [scrcpy] { return std::optional(scrcpy); });
  mirror::request_mirror_serial(*rig.app->mirror, "A");
  // The mirror starts its child on its own thread, so this polls for up to 2500 × 2 ms for the
  // first spawn before reading its pid.
  for (int i = 0; i < 2500 && rig.world()->spawn_count() == 0; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(rig.world()->spawn_count(), 1u);
  const uint32_t pid = rig.world()->last_pid();

  // The exit hook looks at the world as it is when the process would end.
  std::vector<uint32_t> killed_at_exit, waited_at_exit;
  // This replaces the rig's recording exit hook. It copies the kill and wait lists under the
  // world's mutex, so they show the state at the moment the process would end, not after it.
  rig.app->hooks.exit_process = [&](int) {
    std::lock_guard lock(rig.world()->mutex);
    killed_at_exit = rig.world()->killed;
    waited_at_exit = rig.world()->waited;
  };
  end_launcher_process(*rig.app, 0);
  // Ending the process also drops the app's mirror.
  EXPECT_FALSE(rig.app->mirror);
  EXPECT_EQ(killed_at_exit, std::vector<uint32_t>{pid});
  EXPECT_EQ(waited_at_exit, std::vector<uint32_t>{pid});
}

}  // namespace
}  // namespace orvl::launcher::testing
