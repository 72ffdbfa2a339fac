// The processors this process may run on, on Linux: its affinity mask, which a container's CPU set, taskset
// or a job scheduler narrows below the machine's count (hardware_concurrency counts every processor).

#include <sched.h>

#include <algorithm>
#include <thread>

#include "internal.hpp"

namespace orvl::wgpu::detail {

uint32_t usable_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A mask wider than cpu_set_t (over 1024 processors) does not fit; the count is then the best there is.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace orvl::wgpu::detail
