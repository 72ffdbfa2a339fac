// fs_blit's loop: a texture drawn over the whole target.
// Compiled once per lane width (lane_width.hpp).
#pragma once

#include "full_loops.hpp"

SpanWritten native_fs_blit(const FragmentSpan& s) { return native_fs_full<FullPass::Blit>(s); }
