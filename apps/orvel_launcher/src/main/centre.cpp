#include "main/centre.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orvl::main {
namespace {

int32_t centred(int32_t origin, uint32_t monitor, uint32_t window) {
  // In 64 bits: sizes are unsigned 32-bit, and the sum may pass the signed 32-bit range on a far monitor.
  const int64_t spare = std::max<int64_t>(0, (static_cast<int64_t>(monitor) - static_cast<int64_t>(window)) / 2);
  const int64_t at = static_cast<int64_t>(origin) + spare;
  return static_cast<int32_t>(std::min<int64_t>(at, std::numeric_limits<int32_t>::max()));
}

}  // namespace

window::PhysicalPosition centred_position(const window::MonitorInfo& monitor, window::PhysicalSize outer) {
  return {centred(monitor.position.x, monitor.size.width, outer.width),
          centred(monitor.position.y, monitor.size.height, outer.height)};
}

}  // namespace orvl::main
