/*
 * Builds SDL colour cursors for the open and closed hand from 16-row character art.
 * make_hand_cursor picks one table, paints it pixel by pixel into a temporary 32-bit RGBA surface,
 * and turns that surface into a cursor.
 */
#include "cursors.hpp"

#include <cstdint>
#include <cstring>

namespace orvl::window::detail {
namespace {

constexpr const char* kOpenHand[16] = {
    "       ##       ", "   ## #..###    ", "  #..##..#..#   ", "  #..##..#..# # ",
    "   #..#..#..##.#", "   #..#..#..#..#", " ## #.......#..#", "#..##..........#",
    "#...#.........# ", " #............# ", "  #...........# ", "  #..........#  ",
    "   #.........#  ", "    #.......#   ", "     #......#   ", "     ########   ",
};
constexpr const char* kClosedHand[16] = {
    "                ", "                ", "                ", "    ## ## ##    ",
    "   #..#..#..##  ", "   #.........#.#", "    #..........#", "   ##..........#",
    "  #............#", "  #...........# ", "   #..........# ", "    #.........# ",
    "     #.......#  ", "      #......#  ", "      ########  ", "                ",
};

}  // namespace

SDL_Cursor* make_hand_cursor(bool closed) {
  const auto& art = closed ? kClosedHand : kOpenHand;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) return nullptr;
  for (int y = 0; y < 16; ++y) {
    // Rows start pitch bytes apart, which may be more than 16 x 4; within a row each pixel takes
    // four bytes.
    auto* row = reinterpret_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < 16; ++x) {
      const char c = art[y][x];
      // '.' becomes opaque white (255, 255, 255, 255), '#' becomes opaque black (0, 0, 0, 255),
      // and ' ' becomes fully transparent.
      const uint8_t v = c == '.' ? 255 : 0;
      const uint8_t a = c == ' ' ? 0 : 255;
      const uint8_t px[4] = {v, v, v, a};
      std::memcpy(row + x * 4, px, 4);
    }
  }
  // The hot spot is (8, 8). The surface is freed whether or not SDL made the cursor, and nullptr
  // reaches the caller on failure.
  SDL_Cursor* cursor = SDL_CreateColorCursor(s, 8, 8);
  SDL_FreeSurface(s);
  return cursor;
}

}  // namespace orvl::window::detail
