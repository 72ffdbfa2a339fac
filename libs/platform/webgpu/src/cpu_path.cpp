// The one place that asks the processor what it offers.

#include "orvl/platform/webgpu/cpu_path.hpp"

#include <cstdlib>
#include <cstring>

namespace orvl::wgpu {

namespace {

bool processor_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();  // may run among the static constructors, before the library's own
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace

CpuPath cpu_path_for(bool processor_has_avx2, const char* baseline_variable) {
  const bool forced = baseline_variable && std::strcmp(baseline_variable, "1") == 0;
  return processor_has_avx2 && !forced ? CpuPath::Avx2 : CpuPath::Baseline;
}

CpuPath process_cpu_path() {
  static const CpuPath path = cpu_path_for(processor_has_avx2(), std::getenv(kCpuBaselineVariable));
  return path;
}

CpuPath usable_cpu_path(CpuPath wanted) {
  return wanted == CpuPath::Avx2 && processor_has_avx2() ? CpuPath::Avx2 : CpuPath::Baseline;
}

}  // namespace orvl::wgpu
