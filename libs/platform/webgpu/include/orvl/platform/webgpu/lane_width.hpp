// Included once for each lane width it is compiled at, so it has no include guard.
// Compiles the pixel loops of the file named by ORVL_LANE_LOOPS (found on the include path) at the lane
// width ORVL_LANES, in a namespace of that width: lanes4 for every x86-64 processor (SSE2), lanes8 for AVX2,
// lanes16 for AVX-512 (F, BW, DQ and VL: what CpuPath::Avx512 asks of the processor). The loops see the lane
// vectors of lanes.hpp for that width, and only the functions defined here are compiled for its instruction
// set: a unit compiled with -mavx2 as a whole would also build the inline functions it shares with the
// other units (the standard library's among them) for AVX2, and the linker may keep that copy for all.
// The caller picks between the widths by its CpuPath.

#if ORVL_LANES == 16
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
// GCC 12's AVX-512 intrinsics start from "undefined" vectors initialised with themselves, which the
// uninitialised-use warnings report once inlined here (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace lanes16 {
#elif ORVL_LANES == 8
#pragma GCC push_options
#pragma GCC target("avx2")
namespace lanes8 {
#elif ORVL_LANES == 4
namespace lanes4 {
#else
#error "the pixel loops run four (SSE2), eight (AVX2) or sixteen (AVX-512) lanes"
#endif

#include "orvl/platform/webgpu/lanes.hpp"
#include ORVL_LANE_LOOPS

}  // namespace lanes<ORVL_LANES>

#if ORVL_LANES == 16
#pragma GCC diagnostic pop
#endif
#if ORVL_LANES != 4
#pragma GCC pop_options
#endif
