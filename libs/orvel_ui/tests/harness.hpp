#pragma once
// A window-less harness: a Ui with the embedded fonts only, input helpers for one frame each, and a frame
// runner that calls begin_frame, the build function and end_frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvel_ui/brand.hpp"
#include "orvel_ui/toast.hpp"
#include "orvel_ui/ui.hpp"
#include "orvel_ui/widgets.hpp"

namespace orvl::ui::test {

// The Ui only reads the texture rectangles, so no pixels are needed.
inline IconAtlas blank_atlas() {
  IconAtlas atlas;
  for (uint32_t i = 0; i < kIconCount; ++i) atlas.uvs[i] = icon_cell_uv(i);
  return atlas;
}

// One frame's input, by what the user did during it.
inline FrameInput idle_at(float x, float y) { return {{x, y}, 0, false, false, false}; }
inline FrameInput moved(float x, float y) { return idle_at(x, y); }
inline FrameInput press(float x, float y) { return {{x, y}, 0, true, false, true}; }
inline FrameInput hold(float x, float y) { return {{x, y}, 0, false, false, true}; }
inline FrameInput release(float x, float y) { return {{x, y}, 0, false, true, false}; }
// Down and up within one frame.
inline FrameInput tap(float x, float y) { return {{x, y}, 0, true, true, false}; }
inline FrameInput wheel(float x, float y, float dy) { return {{x, y}, dy, false, false, false}; }
inline FrameInput outside() { return idle_at(-1, -1); }

class UiTest : public ::testing::Test {
 protected:
  Ui ui = new_ui(blank_atlas(), {.system_fonts = false});
  float width = 800, height = 600, scale = 1, dt = 1.0f / 60.0f;

  void frame(FrameInput in, const std::function<void(Ui&)>& build = {}) {
    begin_frame(ui, in, width, height, scale, dt);
    if (build) build(ui);
    end_frame(ui);
  }

  // Layer contents of the frame just built.
  const DrawLayer& layer(std::size_t n) const { return ui.draw_list.layers.at(n); }
};

inline ::testing::AssertionResult rect_near(Rect got, Rect want, float tol = 1e-3f) {
  if (std::abs(got.x - want.x) <= tol && std::abs(got.y - want.y) <= tol && std::abs(got.w - want.w) <= tol &&
      std::abs(got.h - want.h) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.w << ", " << got.h
                                       << ") want (" << want.x << ", " << want.y << ", " << want.w << ", " << want.h
                                       << ")";
}

}  // namespace orvl::ui::test
