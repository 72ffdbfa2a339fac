#pragma once
// The window's one shader module: its WGSL text, compiled into the program, and the table of its C++
// twins that the CPU device runs in its place.

#include <string_view>

#include "orvl/platform/webgpu/native.hpp"

namespace orvl::shader {

// The WGSL text of the module (the file orvel.wgsl).
std::string_view wgsl_source();

// The fifteen entry points' native twins: vs_rect, fs_rect, vs_path, fs_path, vs_icon, fs_icon, vs_image,
// fs_image, vs_glyph, fs_glyph, vs_full, fs_blit, fs_down, fs_up, fs_blur.
const wgpu::NativeModule& native_module();

}  // namespace orvl::shader
