#pragma once
// Cursor pictures SDL has no system cursor for (open and closed hand), drawn as small bitmaps.
#include <SDL2/SDL.h>

namespace orvl::window::detail {
// 16 x 16, '#' outline, '.' fill, ' ' clear; hot spot at the centre.
SDL_Cursor* make_hand_cursor(bool closed);
}  // namespace orvl::window::detail
