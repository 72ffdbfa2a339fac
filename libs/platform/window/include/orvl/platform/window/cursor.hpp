#pragma once
// The pointer shapes a window shows. A header of its own so that the toolkit names the shape it wants in
// the window's own terms without taking in the window layer.

#include <cstdint>

namespace orvl::window {

enum class CursorIcon : uint8_t { Default, Pointer, Text, Grab, Grabbing, NotAllowed, EwResize };

}  // namespace orvl::window
