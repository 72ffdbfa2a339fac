// Brand icon and wordmark: sizes per scale, a few pixels of known colour, the uploader.
#include <cmath>
#include <limits>

#include "harness.hpp"

namespace orvl::ui::test {
namespace {

using Px = std::array<uint8_t, 4>;
Px pixel(const image::Rgba8Image& img, uint32_t x, uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

TEST(UiBrand, IconPixels) {
  const image::Rgba8Image icon = rasterize_brand_icon(256);
  ASSERT_EQ(icon.width, 256u);
  ASSERT_EQ(icon.pixels.size(), 256u * 256u * 4u);
  EXPECT_EQ(pixel(icon, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(icon, 128, 20), (Px{9, 9, 11, 255}));
  EXPECT_EQ(pixel(icon, 128, 4), (Px{39, 39, 42, 255}));
  EXPECT_EQ(pixel(icon, 90, 180), (Px{244, 244, 245, 255}));  // inside the slanted bar
  EXPECT_EQ(rasterize_brand_icon(0).width, 1u);
}

TEST(UiBrand, MarkAndWordmarkSizes) {
  struct Case {
    uint8_t variant;
    uint32_t n, w;
  };
  const Case cases[] = {{0, 84, 78}, {1, 26, 156}, {1, 33, 198}, {0, 0, 1}, {7, 84, 502}};
  for (const Case& c : cases) {
    const image::Rgba8Image m = rasterize_brand_mark(c.variant, c.n);
    EXPECT_EQ(m.width, c.w) << int(c.variant) << " " << c.n;
    EXPECT_EQ(m.height, std::max(c.n, 1u));
  }
  const image::Rgba8Image mark = rasterize_brand_mark(0, 84);
  EXPECT_EQ(pixel(mark, 20, 50)[3], 255);   // first part at its design place
  EXPECT_EQ(pixel(mark, 60, 70)[3], 255);   // second part
  EXPECT_EQ(pixel(mark, 70, 10)[3], 0);     // no background
  const image::Rgba8Image word = rasterize_brand_mark(1, 84);
  EXPECT_EQ(pixel(word, 120, 40), (Px{39, 39, 42, 255}));  // the separator bar
  EXPECT_EQ(pixel(word, 100, 40)[3], 0);
  // Each letter has ink within its range and the gaps between letters are empty.
  const auto column_ink = [&](uint32_t x) {
    int ink = 0;
    for (uint32_t y = 0; y < 84; ++y) ink += pixel(word, x, y)[3] > 128;
    return ink;
  };
  for (uint32_t x : {160u, 258u, 346u, 442u}) EXPECT_GT(column_ink(x), 10) << x;
  for (uint32_t x : {246u, 334u, 430u}) EXPECT_EQ(column_ink(x), 0) << x;
  EXPECT_EQ(pixel(word, 198, 42)[3], 0);  // the counter of the O
}

TEST(UiBrand, TexturesAreUploadedForTheScale) {
  struct Case {
    float scale;
    uint32_t small_w, small_h, large;
  };
  const Case cases[] = {{1, 156, 26, 48}, {1.25f, 198, 33, 60}, {0, 6, 1, 1},
                        {std::numeric_limits<float>::quiet_NaN(), 6, 1, 1}};
  for (const Case& c : cases) {
    std::vector<image::Rgba8Image> uploaded;
    const ImageUploader upload = [&](const image::Rgba8Image& img) -> std::optional<ImageHandle> {
      uploaded.push_back(img);
      return ImageHandle{static_cast<uint32_t>(uploaded.size() - 1), img.width, img.height};
    };
    const std::optional<BrandTextures> b = make_brand_textures(upload, c.scale);
    ASSERT_TRUE(b);
    ASSERT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(b->small.width, c.small_w) << c.scale;
    EXPECT_EQ(b->small.height, c.small_h);
    EXPECT_EQ(b->large.width, c.large);
    EXPECT_EQ(b->large.height, c.large);
    EXPECT_EQ(b->small.index, 0u);
    EXPECT_EQ(b->large.index, 1u);
  }
  // A refused upload gives no textures.
  EXPECT_FALSE(make_brand_textures([](const image::Rgba8Image&) { return std::optional<ImageHandle>{}; }, 1));
  // A scale far outside anything a screen reports is drawn at 16, within the device's texture limit, and
  // the record keeps the scale it was asked for so the application does not rebuild it every frame.
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  const std::optional<BrandTextures> huge = make_brand_textures(
      [&](const image::Rgba8Image& img) -> std::optional<ImageHandle> {
        sizes.emplace_back(img.width, img.height);
        return ImageHandle{0, img.width, img.height};
      },
      1e30f);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->scale, 1e30f);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], (std::pair<uint32_t, uint32_t>{2487, 416}));
  EXPECT_EQ(sizes[1], (std::pair<uint32_t, uint32_t>{768, 768}));
}

TEST(UiBrand, RebuildThreshold) {
  EXPECT_FALSE(brand_needs_rebuild(1.0f, 1.01f));
  EXPECT_TRUE(brand_needs_rebuild(1.0f, 1.02f));
  EXPECT_TRUE(brand_needs_rebuild(1.0f, std::numeric_limits<float>::quiet_NaN()));
}

}  // namespace
}  // namespace orvl::ui::test
