#pragma once
// Placing the standalone wizard's window in the middle of its monitor.

#include "orvl/platform/window/window.hpp"

namespace orvl::main {

// The outer position that centres a window of `outer` size on the whole monitor (not its work area): per
// axis the monitor's position plus max(0, (monitor size - window size) / 2), the half rounded toward zero.
// A window larger than the monitor sits at the monitor's top-left corner.
window::PhysicalPosition centred_position(const window::MonitorInfo& monitor, window::PhysicalSize outer);

}  // namespace orvl::main
