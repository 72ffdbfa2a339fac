// Brand textures are made once per scale factor and found again when the scale comes back.
#include <gtest/gtest.h>

#include "main/brand_cache.hpp"

namespace orvl::main {
namespace {

TEST(BrandCache, MakesOncePerScaleAndReusesNearbyScales) {
  int uploads = 0;
  bool refuse = false;
  const ui::ImageUploader upload = [&](const image::Rgba8Image& img) -> std::optional<ImageHandle> {
    if (refuse) return std::nullopt;
    return ImageHandle{static_cast<uint32_t>(uploads++), img.width, img.height};
  };
  BrandCache cache;
  const auto at1 = cache.for_scale(upload, 1.0f);
  ASSERT_TRUE(at1.has_value());
  EXPECT_EQ(uploads, 2);  // wordmark and icon
  EXPECT_EQ(at1->large.width, 48u);

  // Within 0.01: the same textures, nothing uploaded.
  const auto near1 = cache.for_scale(upload, 1.005f);
  ASSERT_TRUE(near1.has_value());
  EXPECT_EQ(near1->small.index, at1->small.index);
  EXPECT_EQ(uploads, 2);

  const auto at125 = cache.for_scale(upload, 1.25f);
  ASSERT_TRUE(at125.has_value());
  EXPECT_EQ(at125->large.width, 60u);
  EXPECT_EQ(uploads, 4);

  // Back to 1: the first pair again.
  const auto again = cache.for_scale(upload, 1.0f);
  EXPECT_EQ(again->large.index, at1->large.index);
  EXPECT_EQ(uploads, 4);
  EXPECT_EQ(cache.size(), 2u);

  // A failed upload keeps nothing, so the next call for that scale tries again.
  refuse = true;
  EXPECT_FALSE(cache.for_scale(upload, 2.0f).has_value());
  refuse = false;
  const auto at2 = cache.for_scale(upload, 2.0f);
  ASSERT_TRUE(at2.has_value());
  EXPECT_EQ(at2->large.width, 96u);
  EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
}  // namespace orvl::main
