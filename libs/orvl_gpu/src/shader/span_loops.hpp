// The span loops of the module's fragment entry points at each lane width, one per entry point, for
// shader.cpp's table. The loops of each part (rect_loops.hpp, mask_loops.hpp, ...) compile at each width in a
// unit of their own (shader.cmake): one unit of them all took four minutes and 2.5 GB to compile.
#pragma once

#include "orvl/platform/webgpu/native.hpp"

namespace orvl::shader {

#define ORVL_SPAN_LOOPS(lanes)                                       \
  namespace lanes {                                                  \
  wgpu::SpanWritten native_fs_rect(const wgpu::FragmentSpan& s);     \
  wgpu::SpanWritten native_fs_path(const wgpu::FragmentSpan& s);     \
  wgpu::SpanWritten native_fs_icon(const wgpu::FragmentSpan& s);     \
  wgpu::SpanWritten native_fs_glyph(const wgpu::FragmentSpan& s);    \
  wgpu::SpanWritten native_fs_image(const wgpu::FragmentSpan& s);    \
  wgpu::SpanWritten native_fs_blit(const wgpu::FragmentSpan& s);     \
  wgpu::SpanWritten native_fs_down(const wgpu::FragmentSpan& s);     \
  wgpu::SpanWritten native_fs_up(const wgpu::FragmentSpan& s);       \
  wgpu::SpanWritten native_fs_blur(const wgpu::FragmentSpan& s);     \
  }
ORVL_SPAN_LOOPS(lanes4)
ORVL_SPAN_LOOPS(lanes8)
ORVL_SPAN_LOOPS(lanes16)
#undef ORVL_SPAN_LOOPS

}  // namespace orvl::shader
