// The processors this process may run on, on Windows: its affinity mask (within its processor group),
// which a job object or "start /affinity" narrows below the machine's count.

#include "internal.hpp"

#include <algorithm>
#include <bit>
#include <thread>

// After the device's own header: windows.h defines `near` and `far` as macros.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orvl::wgpu::detail {

uint32_t usable_cpus() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<uint32_t>(std::popcount(static_cast<unsigned long long>(process)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace orvl::wgpu::detail
