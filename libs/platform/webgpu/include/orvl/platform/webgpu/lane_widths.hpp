// Included once in each unit that wants its loops at every width, so it has no include guard.
// Compiles the pixel loops of the file named by ORVL_LANE_LOOPS at every lane width in one unit
// (lane_width.hpp, once per width): for loops small enough that one unit of all three widths compiles
// quickly. Larger ones take a unit per width and include lane_width.hpp themselves.

#define ORVL_LANES 4
#include "orvl/platform/webgpu/lane_width.hpp"
#undef ORVL_LANES

#define ORVL_LANES 8
#include "orvl/platform/webgpu/lane_width.hpp"
#undef ORVL_LANES

#define ORVL_LANES 16
#include "orvl/platform/webgpu/lane_width.hpp"
#undef ORVL_LANES

#undef ORVL_LANE_LOOPS
