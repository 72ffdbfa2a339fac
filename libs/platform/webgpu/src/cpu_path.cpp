// The one place that asks the processor what it offers.

#include "orvl/platform/webgpu/cpu_path.hpp"
#include "orvl/platform/strings/system_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvl::wgpu {

namespace {

// The widest path this processor (and its operating system) runs.
CpuPath processor_cpu_path() {
  static const CpuPath widest = [] {
    __builtin_cpu_init();  // may run among the static constructors, before the library's own
    // (libgcc counts an AVX-512 feature only where the operating system saves the registers it needs.)
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return avx512 ? CpuPath::Avx512 : avx2 ? CpuPath::Avx2 : CpuPath::Baseline;
  }();
  return widest;
}

}  // namespace

CpuPath cpu_path_for(CpuPath processor_widest, const char* baseline_variable) {
  CpuPath cap = CpuPath::Avx512;
  if (baseline_variable && std::strcmp(baseline_variable, "1") == 0) cap = CpuPath::Baseline;
  if (baseline_variable && std::strcmp(baseline_variable, "avx2") == 0) cap = CpuPath::Avx2;
  return std::min(processor_widest, cap);
}

CpuPath process_cpu_path() {
  static const std::optional<std::string> baseline = platform::env_var(kCpuBaselineVariable);
  static const CpuPath path = cpu_path_for(processor_cpu_path(), baseline ? baseline->c_str() : nullptr);
  return path;
}

CpuPath usable_cpu_path(CpuPath wanted) { return std::min(wanted, processor_cpu_path()); }

}  // namespace orvl::wgpu
