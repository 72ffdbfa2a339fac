// fs_down's loop: the blur chain's 2:1 reductions.
// Compiled once per lane width (lane_width.hpp).
#pragma once

#include "full_loops.hpp"

SpanWritten native_fs_down(const FragmentSpan& s) { return native_fs_full<FullPass::Down>(s); }
