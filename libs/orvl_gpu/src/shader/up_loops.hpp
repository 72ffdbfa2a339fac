// fs_up's loop: the blur chain's 1:2 enlargements.
// Compiled once per lane width (lane_width.hpp).
#pragma once

#include "full_loops.hpp"

SpanWritten native_fs_up(const FragmentSpan& s) { return native_fs_full<FullPass::Up>(s); }
