// The mirror loop turn by turn against a scripted world: when scrcpy starts, stops and restarts, what is
// embedded and placed, and what the UI thread's rectangle does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "mirror/mirror.hpp"
#include "fake_platform.hpp"

namespace orvl::mirror {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::FakeWorld;

constexpr WindowHandle kMain = 0x500;
const std::string kTitle = "ORVL_SCRCPY_EMBED_77";
const ScrcpyLocation kScrcpy{"/opt/scrcpy/scrcpy", "/opt/scrcpy"};

// A handle whose own thread finds no scrcpy and ends at once, with a loop over its slots that the test
// turns by hand.
struct Rig {
  std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(world);
  MirrorHandle handle;
  MirrorLoop loop;

  explicit Rig(WindowHandle main = kMain)
      : handle(start_phone_mirror(main, platform, [] { return std::optional<ScrcpyLocation>(); })),
        loop(handle.shared(), platform, main, kScrcpy, kTitle) {}

  void request(std::optional<std::string> serial) { request_mirror_serial(handle, std::move(serial)); }
  // The window of the latest scrcpy appears.
  void window_appears(WindowHandle w) { world->show_window(w, kTitle, world->last_pid()); }
};

TEST(MirrorLoopTest, IdleUntilASerialIsRequested) {
  Rig rig;
  EXPECT_EQ(rig.loop.turn(), 100ms);
  EXPECT_EQ(rig.loop.turn(), 100ms);
  EXPECT_EQ(rig.world->spawn_count(), 0u);
  EXPECT_EQ(rig.world->clipped, (std::vector<WindowHandle>{kMain}));
  rig.request(std::nullopt);  // none while idle: nothing
  EXPECT_EQ(rig.loop.turn(), 100ms);
  EXPECT_EQ(rig.world->spawn_count(), 0u);
}

TEST(MirrorLoopTest, StartsScrcpySearchesEmbedsAndWatches) {
  Rig rig;
  set_mirror_rect(rig.handle, EmbedRect{10, 20, 240, 538, 20, true});
  rig.request("R5CT1");
  EXPECT_EQ(rig.loop.turn(), 12ms);  // started; the window is not there yet
  ASSERT_EQ(rig.world->spawn_count(), 1u);
  const platform::Command& c = rig.world->spawned[0];
  EXPECT_EQ(c.program, "/opt/scrcpy/scrcpy");
  EXPECT_EQ(c.working_dir, std::filesystem::path("/opt/scrcpy"));
  EXPECT_EQ(c.args, (std::vector<std::string>{"--serial", "R5CT1", "--window-title", kTitle, "--window-borderless",
                                              "--window-x", "-3000", "--window-y", "-3000", "--window-width", "240",
                                              "--window-height", "538", "--max-size", "800", "--video-bit-rate",
                                              "4M", "--max-fps", "60", "--stay-awake", "--no-audio"}));
  EXPECT_EQ(c.creation_flags, 0x08000000u);
  EXPECT_FALSE(rig.handle.running());
  EXPECT_EQ(rig.loop.turn(), 12ms);

  rig.window_appears(0x9001);
  EXPECT_EQ(rig.loop.turn(), 40ms);
  EXPECT_TRUE(rig.handle.running());
  EXPECT_EQ(rig.handle.window(), 0x9001u);
  ASSERT_EQ(rig.world->embeds.size(), 1u);
  EXPECT_EQ(rig.world->embeds[0], (std::pair<WindowHandle, WindowHandle>{0x9001, kMain}));
  ASSERT_EQ(rig.world->places.size(), 1u);
  EXPECT_EQ(rig.world->places[0].second, (EmbedRect{10, 20, 240, 538, 20, true}));

  // Live: watched, never placed again by the thread, and the same request twice restarts nothing.
  rig.request("R5CT1");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.loop.turn(), 40ms);
  EXPECT_EQ(rig.world->spawn_count(), 1u);
  EXPECT_EQ(rig.world->place_count(), 1u);
}

TEST(MirrorLoopTest, AnotherSerialReplacesTheRunningScrcpy) {
  Rig rig;
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  ASSERT_TRUE(rig.handle.running());
  const uint32_t first = rig.world->last_pid();

  rig.request("B");
  rig.loop.turn();
  EXPECT_EQ(rig.world->killed, (std::vector<uint32_t>{first}));
  EXPECT_EQ(rig.world->waited, (std::vector<uint32_t>{first}));
  EXPECT_FALSE(rig.handle.running());
  EXPECT_EQ(rig.handle.window(), 0u);
  ASSERT_EQ(rig.world->spawn_count(), 2u);
  EXPECT_EQ(rig.world->spawned[1].args[1], "B");
  EXPECT_EQ(rig.loop.current(), "B");
}

TEST(MirrorLoopTest, NoneStopsScrcpyWithinOneTurn) {
  Rig rig;
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  rig.request(std::nullopt);
  EXPECT_EQ(rig.loop.turn(), 100ms);
  EXPECT_FALSE(rig.handle.running());
  EXPECT_EQ(rig.world->killed.size(), 1u);
  EXPECT_EQ(rig.loop.turn(), 100ms);
  EXPECT_EQ(rig.world->spawn_count(), 1u);
}

TEST(MirrorLoopTest, RestartsScrcpyAfterItExits) {
  Rig rig;
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  const uint32_t first = rig.world->last_pid();
  rig.world->exit_process(first);  // phone unplugged
  EXPECT_EQ(rig.loop.turn(), 400ms);
  EXPECT_FALSE(rig.handle.running());
  EXPECT_EQ(rig.world->spawn_count(), 1u);
  rig.loop.turn();  // the restart
  EXPECT_EQ(rig.world->spawn_count(), 2u);
  rig.window_appears(0x9002);
  rig.loop.turn();
  EXPECT_TRUE(rig.handle.running());
  EXPECT_EQ(rig.handle.window(), 0x9002u);
}

TEST(MirrorLoopTest, OnlyTheChildsOwnWindowIsTaken) {
  Rig rig;
  rig.request("A");
  rig.loop.turn();
  rig.world->show_window(0x7777, kTitle, 4242);  // same title, another process
  EXPECT_EQ(rig.loop.turn(), 12ms);
  EXPECT_TRUE(rig.world->embeds.empty());
  EXPECT_FALSE(rig.handle.running());
}

TEST(MirrorLoopTest, WithoutAMainWindowTheWindowIsPlacedButNotEmbedded) {
  Rig rig(0);
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  EXPECT_TRUE(rig.world->embeds.empty());
  EXPECT_TRUE(rig.world->clipped.empty());
  EXPECT_EQ(rig.world->place_count(), 1u);
  EXPECT_TRUE(rig.handle.running());
}

TEST(MirrorLoopTest, AFailedStartKeepsSearchingWithoutRetrying) {
  Rig rig;
  rig.world->spawn_fails = true;
  rig.request("A");
  EXPECT_EQ(rig.loop.turn(), 12ms);
  EXPECT_EQ(rig.loop.turn(), 12ms);
  EXPECT_EQ(rig.world->spawn_count(), 1u);
  EXPECT_FALSE(rig.handle.running());
  rig.world->spawn_fails = false;
  rig.request("B");  // a new request tries again
  rig.loop.turn();
  EXPECT_EQ(rig.world->spawn_count(), 2u);
}

TEST(MirrorLoopTest, AWindowThatVanishesIsSearchedForAgain) {
  Rig rig;
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  rig.world->destroy_window(0x9001);
  EXPECT_EQ(rig.loop.turn(), 12ms);
  EXPECT_FALSE(rig.handle.running());
  EXPECT_EQ(rig.handle.window(), 0u);
  rig.window_appears(0x9003);
  EXPECT_EQ(rig.loop.turn(), 40ms);
  EXPECT_EQ(rig.handle.window(), 0x9003u);
  EXPECT_EQ(rig.world->spawn_count(), 1u);
}

TEST(MirrorRectTest, PlacedOnlyWhenSomethingChanged) {
  Rig rig;
  const EmbedRect r{10, 20, 240, 538, 20, true};
  set_mirror_rect(rig.handle, r);  // nothing embedded yet: only stored
  EXPECT_EQ(rig.world->place_count(), 0u);
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  ASSERT_EQ(rig.world->place_count(), 1u);  // the thread, with the stored rectangle
  EXPECT_EQ(rig.world->places[0].second, r);

  // The UI's first call for a window places it once; the same rectangle every frame after does nothing.
  for (int i = 0; i < 5; ++i) set_mirror_rect(rig.handle, r);
  EXPECT_EQ(rig.world->place_count(), 2u);
  struct Change {
    EmbedRect rect;
  } changes[] = {{{11, 20, 240, 538, 20, true}},   // moved
                 {{11, 20, 240, 538, 21, true}},   // only the corner radius
                 {{11, 20, 240, 538, 21, false}},  // only hidden
                 {{11, 20, 240, 538, 21, true}}};
  size_t expected = 2;
  for (const Change& c : changes) {
    set_mirror_rect(rig.handle, c.rect);
    set_mirror_rect(rig.handle, c.rect);
    ASSERT_EQ(rig.world->place_count(), ++expected);
    EXPECT_EQ(rig.world->places.back().second, c.rect);
  }
}

TEST(MirrorRectTest, ARestartedWindowIsPlacedAgainWithTheSameRectangle) {
  Rig rig;
  const EmbedRect r{10, 20, 240, 538, 20, true};
  rig.request("A");
  rig.loop.turn();
  rig.window_appears(0x9001);
  rig.loop.turn();
  set_mirror_rect(rig.handle, r);
  rig.world->exit_process(rig.world->last_pid());
  rig.loop.turn();
  rig.loop.turn();
  rig.window_appears(0x9002);
  rig.loop.turn();
  const size_t before = rig.world->place_count();
  set_mirror_rect(rig.handle, r);
  ASSERT_EQ(rig.world->place_count(), before + 1);
  EXPECT_EQ(rig.world->places.back().first, 0x9002u);
  set_mirror_rect(rig.handle, r);
  EXPECT_EQ(rig.world->place_count(), before + 1);
}

// The real thread: it serves requests on its own and ends, killing scrcpy, when the handle goes.
TEST(MirrorThreadTest, DestroyingTheHandleKillsScrcpyAndEndsTheThread) {
  auto world = std::make_shared<FakeWorld>();
  auto platform = std::make_shared<FakePlatform>(world);
  {
    MirrorHandle h = start_phone_mirror(kMain, platform, [] { return std::optional<ScrcpyLocation>(kScrcpy); });
    request_mirror_serial(h, "A");
    for (int i = 0; i < 500 && world->spawn_count() == 0; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(world->spawn_count(), 1u);
    world->show_window(0x9001, mirror_window_title(winsys::current_process_id()), world->last_pid());
    for (int i = 0; i < 500 && !h.running(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(h.running());
  }
  std::lock_guard l(world->mutex);
  EXPECT_EQ(world->killed, (std::vector<uint32_t>{100}));
  EXPECT_EQ(world->waited, (std::vector<uint32_t>{100}));
}

// No thread can be made (the user may own no more processes): the program ends with its message and
// without running the exit handlers and static destructors that would pull the worker's state away from
// under it. Run in a child under an unprivileged user, for whom the process limit holds.
TEST(MirrorThreadTest, NoThreadEndsTheProgramWithoutItsExitHandlers) {
  auto world = std::make_shared<FakeWorld>();
  auto platform = std::make_shared<FakePlatform>(world);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit none{0, 0};
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(77);
    std::atexit([] { ::_exit(3); });
    MirrorHandle h = start_phone_mirror(kMain, platform, [] { return std::optional<ScrcpyLocation>(); });
    ::_exit(77);  // a thread was made after all: nothing to learn here
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the process limit does not stop threads here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace orvl::mirror
