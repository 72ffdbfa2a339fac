// The golden-frame harness itself: a frame drawn through the renderer matches its committed reference,
// small rounding differences pass, a moved widget fails and leaves the frame drawn in the build folder.
#include "golden.hpp"

#include <cstdlib>
#include <filesystem>

#include <orvel_ui/widgets.hpp>

namespace orvl::screens::test {
namespace {

// The reference is drawn at 120×48 with the button at x = 8; each test below compares against it.
constexpr const char* kReference = "harness_button";

void button_scene(ui::Ui& u, float x) {
  ui::button(u, "harness_btn", {x, 8, 104, 32}, "Install", icon::kUpload, ui::ButtonStyle::Primary, true);
}

TEST(GoldenHarness, FrameMatchesItsReference) {
  GoldenCanvas canvas(120, 48);
  // The pointer sits at (-1, -1), outside the canvas, so the button is drawn without hover in one
  // frame.
  EXPECT_TRUE(matches_golden(canvas.draw(1, ui::FrameInput{{-1, -1}}, 1.0f, [](ui::Ui& u) { button_scene(u, 8); }),
                             kReference));
}

TEST(GoldenHarness, RoundingDifferencesPassAndMovedWidgetsFail) {
  // These checks expect fixed outcomes against the stored reference, so they are skipped while
  // references are being rewritten.
  if (std::getenv("ORVL_UPDATE_GOLDEN") != nullptr) GTEST_SKIP() << "references are being rewritten";
  GoldenCanvas canvas(120, 48);
  image::Rgba8Image frame = canvas.draw(1, ui::FrameInput{{-1, -1}}, 1.0f, [](ui::Ui& u) { button_scene(u, 8); });
  image::Rgba8Image nudged = frame;
  // The loop steps by 4, so it touches only the first channel of each pixel. Values below 250 rise
  // by kChannelTolerance, and higher values are clamped to 255.
  for (std::size_t i = 0; i < nudged.pixels.size(); i += 4)
    nudged.pixels[i] = static_cast<uint8_t>(nudged.pixels[i] < 250 ? nudged.pixels[i] + kChannelTolerance : 255);
  EXPECT_TRUE(matches_golden(nudged, kReference)) << "a level or two everywhere is rounding";

  const std::filesystem::path drawn = std::filesystem::path(ORVL_BINARY_DIR) / "golden" / "harness_button.png";
  // Removing an earlier file means the existence check below can only pass if this mismatch wrote
  // the file.
  std::filesystem::remove(drawn);
  // Shifting the button 4 px right (x = 12 instead of 8) must count as a real difference, not
  // rounding.
  const image::Rgba8Image moved =
      canvas.draw(1, ui::FrameInput{{-1, -1}}, 1.0f, [](ui::Ui& u) { button_scene(u, 12); });
  EXPECT_FALSE(matches_golden(moved, kReference));
  EXPECT_TRUE(std::filesystem::exists(drawn)) << "the differing frame is left to be looked at";
}

TEST(GoldenHarness, WrongSizeAndMissingReferenceFail) {
  if (std::getenv("ORVL_UPDATE_GOLDEN") != nullptr) GTEST_SKIP() << "references are being rewritten";
  // A 64-wide frame against the 120-wide reference checks the size mismatch.
  GoldenCanvas canvas(64, 48);
  const image::Rgba8Image frame = canvas.draw(1, ui::FrameInput{{-1, -1}}, 1.0f, [](ui::Ui&) {});
  EXPECT_FALSE(matches_golden(frame, kReference));
  EXPECT_FALSE(matches_golden(frame, "no_such_reference"));
  EXPECT_FALSE(matches_golden(image::Rgba8Image{}, kReference));
}

TEST(GoldenHarness, PngRoundTripThroughOurDecoder) {
  image::Rgba8Image picture{3, 2, {}};
  // The 24 bytes fill 3×2 pixels of four channels. The largest value, 23 × 11 = 253, still fits in
  // a byte.
  for (uint8_t i = 0; i < 24; ++i) picture.pixels.push_back(static_cast<uint8_t>(i * 11));
  const auto back = image::decode_image(encode_png(picture));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->pixels, picture.pixels);
}

}  // namespace
}  // namespace orvl::screens::test
