// The CPU device's worker threads follow the processors the process may use (its affinity mask), not the
// machine's count: each case runs a child process narrowed with sched_setaffinity and counts the threads
// its device starts.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "orvl/platform/webgpu/webgpu.hpp"

namespace orvl::wgpu {
namespace {

std::size_t threads_of_this_process() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// In a child narrowed to the first `cpus` processors of this process's mask: the threads a device with the
// default thread count starts, or -1 when the mask could not be set.
int device_threads_on(int cpus) {
  cpu_set_t mine, narrowed;
  CPU_ZERO(&narrowed);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return -1;
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cpus; ++c)
    if (CPU_ISSET(c, &mine)) CPU_SET(c, &narrowed), ++taken;
  const pid_t child = fork();
  if (child == 0) {
    if (sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) _exit(255);
    const std::size_t before = threads_of_this_process();
    Instance instance = create_instance({Backends::All, 0, std::nullopt});
    Adapter adapter = *instance.request_adapter().get();
    Device device = *adapter.request_device({}).get();
    _exit(static_cast<int>(threads_of_this_process() - before));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
    return -1;
  return WEXITSTATUS(status);
}

TEST(CpuThreads, DeviceWorkersFollowTheProcessorsTheProcessMayUse) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  const int available = CPU_COUNT(&mine);
  // One processor: the calling thread alone; two and three: one and two workers beside it; more than eight
  // would still stop at eight threads in all.
  for (const int cpus : {1, 2, 3}) {
    if (cpus > available) break;
    EXPECT_EQ(device_threads_on(cpus), cpus - 1) << cpus << " processors";
  }
}

}  // namespace
}  // namespace orvl::wgpu
