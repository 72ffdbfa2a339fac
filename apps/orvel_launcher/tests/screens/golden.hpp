#pragma once
// Golden frames: a screen's draw list rendered through the real renderer on the CPU device, offscreen, and
// compared with a committed reference picture (tests/screens/golden/<name>.png, read with our own decoder).
//
// A frame that differs is written to <build>/golden/<name>.png beside a picture of the differing pixels
// (<name>.diff.png), so the change can be looked at. To accept a changed look, run the tests with
// ORVL_UPDATE_GOLDEN=1 in the environment: the references in the source tree are rewritten from the
// frames drawn, and the change is then reviewed like any other (look at every picture before committing).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvl_gpu/icons/icon_atlas.hpp>
#include <orvl_gpu/image/decode.hpp>
#include <orvl_gpu/render/renderer.hpp>
#include <orvel_ui/ui.hpp>

namespace orvl::screens::test {

// How far a frame may stray from its reference: a pixel counts as changed when one of its channels moves
// by more than kChannelTolerance, and the frame fails once more than kChangedPixelShare of its pixels do.
// Rounding inside the rasteriser moves edges by a level or two; a moved widget changes hundreds of pixels.
inline constexpr int kChannelTolerance = 6;
inline constexpr double kChangedPixelShare = 0.0002;

// A renderer on the CPU device drawing into an offscreen surface of a fixed size in physical pixels, with
// a toolkit context over the embedded fonts only (no system fonts, so every machine lays text out alike).
class GoldenCanvas {
 public:
  GoldenCanvas(uint32_t width, uint32_t height);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  ui::Ui& ui() { return *ui_; }
  Renderer& renderer() { return *renderer_; }

  // Uploads a picture for the screens to draw; fails the test when the renderer refuses it.
  ImageHandle upload(const image::Rgba8Image& picture);

  // Builds `frames` frames with the same input at the given scale and 1/60 s per frame (so animations
  // settle), then draws the last one and returns its pixels.
  image::Rgba8Image draw(int frames, ui::FrameInput input, float scale, const std::function<void(ui::Ui&)>& build);
  // Only draws the draw list the Ui holds now (for tests that drive the frames themselves).
  image::Rgba8Image draw_current();

 private:
  uint32_t width_, height_;
  IconAtlas atlas_;
  std::optional<Renderer> renderer_;
  std::unique_ptr<ui::Ui> ui_;
};

// Compares a frame with its committed reference `name` (a file name without extension).
::testing::AssertionResult matches_golden(const image::Rgba8Image& frame, std::string_view name);

// One of the program's embedded pictures (assets/pictures/<file>), decoded; fails the test when it is not
// there or does not decode.
image::Rgba8Image project_picture(std::string_view file);

// PNG bytes of a picture (the format the references are kept in).
std::vector<uint8_t> encode_png(const image::Rgba8Image& picture);

}  // namespace orvl::screens::test
