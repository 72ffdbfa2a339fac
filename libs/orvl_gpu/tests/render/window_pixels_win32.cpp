// On Windows: the desktop the program runs on (under Wine, the tree's own X server), and the window's
// pixels read back through its device context.
#include "window_pixels.hpp"

#include <windows.h>

namespace orvl::testing {

std::unique_ptr<TestDisplay> TestDisplay::start() { return std::make_unique<TestDisplay>(); }

std::optional<std::array<unsigned, 3>> window_pixel(const TestDisplay&, const window::NativeWindow& window, int x,
                                                    int y) {
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(window.handle));
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return std::nullopt;
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  if (c == CLR_INVALID) return std::nullopt;
  return std::array<unsigned, 3>{GetRValue(c), GetGValue(c), GetBValue(c)};
}

}  // namespace orvl::testing
