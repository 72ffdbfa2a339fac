#pragma once
// Which instruction set the CPU device's wide loops (its blending and the shader twins' span loops) use.
// Both paths give the same bits; the baseline one runs on every x86-64 processor and can be forced so
// that a machine with AVX2 still exercises it.

#include <cstdint>

namespace orvl::wgpu {

enum class CpuPath : uint8_t {
  Baseline,  // SSE2 only
  Avx2,      // the eight-lane loops
};

// The environment variable that forces the baseline path when set to "1".
inline constexpr const char* kCpuBaselineVariable = "ORVL_CPU_BASELINE";

// The path for a processor with or without AVX2 and the variable's value (null when unset).
CpuPath cpu_path_for(bool processor_has_avx2, const char* baseline_variable);

// This processor's path, decided once per process from the processor and ORVL_CPU_BASELINE.
CpuPath process_cpu_path();

// The path a device runs when asked for `wanted`: AVX2 only where the processor has it.
CpuPath usable_cpu_path(CpuPath wanted);

}  // namespace orvl::wgpu
