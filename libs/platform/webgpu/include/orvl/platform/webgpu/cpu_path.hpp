#pragma once
// Which instruction set the CPU device's wide loops (its blending and the shader twins' span loops) use.
// Every path gives the same bits; a narrower one than the processor's widest can be forced through the
// environment so that a machine with AVX-512 still exercises the AVX2 and the baseline loops:
//   ORVL_CPU_BASELINE=1     the baseline (SSE2, four lanes), on every x86-64 processor
//   ORVL_CPU_BASELINE=avx2  AVX2 at most (eight lanes), where the processor has it
// Any other value, or none, leaves the processor's widest path.

#include <cstdint>

namespace orvl::wgpu {

// Ordered from the narrowest: a path runs on every processor that runs a wider one.
enum class CpuPath : uint8_t {
  Baseline,  // SSE2 only: the four-lane loops
  Avx2,      // the eight-lane loops
  Avx512,    // the sixteen-lane loops (AVX-512 F, BW, DQ and VL)
};

// The environment variable that caps the path: "1" at the baseline, "avx2" at AVX2.
inline constexpr const char* kCpuBaselineVariable = "ORVL_CPU_BASELINE";

// The path for a processor whose widest is `processor_widest` and the variable's value (null when unset).
CpuPath cpu_path_for(CpuPath processor_widest, const char* baseline_variable);

// This processor's path, decided once per process from the processor and ORVL_CPU_BASELINE.
CpuPath process_cpu_path();

// The path a device runs when asked for `wanted`: the processor's widest, at most `wanted`.
CpuPath usable_cpu_path(CpuPath wanted);

}  // namespace orvl::wgpu
