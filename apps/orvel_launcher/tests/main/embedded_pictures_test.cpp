// The embedded pictures through the project's own decoder, the phone frame's screen opening against the
// pane's layout, and what start-up does when a picture is damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "main/embedded_pictures.hpp"

namespace orvl::main {
namespace {

struct Size {
  uint32_t width, height;
};
// By Picture value.
constexpr Size kSizes[kPictureCount] = {{602, 1268}, {240, 505}, {1440, 216}, {63, 63}, {76, 17}, {256, 256}};

const uint8_t* pixel(const image::Rgba8Image& img, uint32_t x, uint32_t y) {
  return &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
}

TEST(EmbeddedPictures, EachDecodesAtItsSizeAndShowsSomething) {
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    SCOPED_TRACE(i);
    const std::span<const uint8_t> bytes = embedded_pictures()[i];
    // PNG, 8-bit RGBA (colour type 6 at byte 25 of the header chunk).
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], 6);
    auto img = image::decode_image(bytes);
    ASSERT_TRUE(img.has_value()) << image::to_string(img.error());
    EXPECT_EQ(img->width, kSizes[i].width);
    EXPECT_EQ(img->height, kSizes[i].height);
    std::size_t opaque = 0;
    for (std::size_t p = 3; p < img->pixels.size(); p += 4) opaque += img->pixels[p] == 255;
    EXPECT_GT(opaque, img->pixels.size() / 4 / 10) << "mostly empty";
  }
}

// Length of the transparent run through the middle of a line of pixels, found from its centre outward.
struct TransparentRun {
  uint32_t first = 0, last = 0;
};
template <typename At>
TransparentRun transparent_run(uint32_t length, At alpha_at) {
  TransparentRun r{length / 2, length / 2};
  while (r.first > 0 && alpha_at(r.first - 1) == 0) --r.first;
  while (r.last + 1 < length && alpha_at(r.last + 1) == 0) ++r.last;
  return r;
}

TEST(EmbeddedPictures, PhoneFrameOpensExactlyWhereThePaneDrawsTheScreen) {
  auto img = image::decode_image(embedded_pictures()[static_cast<std::size_t>(Picture::PhoneFrame)]);
  ASSERT_TRUE(img.has_value());
  // The pane fits the picture (Contain) into a body 0.47534516 wide per unit of height and puts the screen
  // at x 0.048962656, y 0.021696253, w 0.89626557, h 0.956213 of the body. The picture is a little
  // narrower than that body, so it spans the body's height: the body is 602.74 wide around it.
  const double body_w = 1268 * 0.47534516, inset = (body_w - 602) / 2;
  const double x0 = 0.048962656 * body_w - inset, x1 = x0 + 0.89626557 * body_w;
  const double y0 = 0.021696253 * 1268, y1 = y0 + 0.956213 * 1268;
  ASSERT_EQ(pixel(*img, 301, 634)[3], 0) << "the screen is not open";
  const TransparentRun across = transparent_run(img->width, [&](uint32_t x) { return pixel(*img, x, 634)[3]; });
  const TransparentRun down = transparent_run(img->height, [&](uint32_t y) { return pixel(*img, 301, y)[3]; });
  // A pixel is fully clear when it lies wholly inside the opening: from ceil(x0) to floor(x1) - 1.
  EXPECT_NEAR(across.first, std::ceil(x0), 1.0);
  EXPECT_NEAR(across.last + 1, std::floor(x1), 1.0);
  EXPECT_NEAR(down.first, std::ceil(y0), 1.0);
  EXPECT_NEAR(down.last + 1, std::floor(y1), 1.0);
  // The body around the opening is solid, so nothing of the page shows beside the mirrored phone.
  EXPECT_EQ(pixel(*img, static_cast<uint32_t>(x0) - 3, 634)[3], 255);
  EXPECT_EQ(pixel(*img, static_cast<uint32_t>(x1) + 3, 634)[3], 255);
  EXPECT_EQ(pixel(*img, 301, static_cast<uint32_t>(y0) - 3)[3], 255);
  EXPECT_EQ(pixel(*img, 301, static_cast<uint32_t>(y1) + 3)[3], 255);
  // The opening's corners are rounded with radius 0.07219917 of the body (43.5 px): the screen's own
  // corner pixel is body, a point well inside the curve is open.
  EXPECT_EQ(pixel(*img, static_cast<uint32_t>(x0) + 2, static_cast<uint32_t>(y0) + 2)[3], 255);
  EXPECT_EQ(pixel(*img, static_cast<uint32_t>(x0) + 16, static_cast<uint32_t>(y0) + 16)[3], 0);
}

// Records uploads and answers with handles numbered in upload order; `refuse` makes an upload fail.
struct Uploads {
  std::vector<Size> sizes;
  std::vector<image::Rgba8Image> images;
  std::optional<std::size_t> refuse;
  ui::ImageUploader uploader() {
    return [this](const image::Rgba8Image& img) -> std::optional<ImageHandle> {
      const std::size_t n = sizes.size();
      sizes.push_back({img.width, img.height});
      images.push_back(img);
      if (refuse == n) return std::nullopt;
      return ImageHandle{static_cast<uint32_t>(n), img.width, img.height};
    };
  }
};

std::optional<Size> size_of(const std::optional<ImageHandle>& h) {
  if (!h) return std::nullopt;
  return Size{h->width, h->height};
}
bool operator==(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }

std::array<std::optional<ImageHandle>, kPictureCount> slots(const StartPictures& p) {
  return {p.phone_frame, p.phone, p.banner, p.logo, p.wordmark, p.icon};
}

TEST(StartPictures, UploadsAllSixInOrder) {
  Uploads u;
  const auto handles = slots(upload_start_pictures(u.uploader()));
  ASSERT_EQ(u.sizes.size(), kPictureCount);
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(u.sizes[i] == kSizes[i]);
    ASSERT_TRUE(handles[i].has_value());
    EXPECT_EQ(handles[i]->index, i);
  }
}

struct DamageCase {
  const char* name;
  Picture damaged;
  bool truncate;  // cut the file short rather than spoil its signature
};

class DamagedPicture : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPicture, IsAbsentExceptTheBannerWhichIsDrawn) {
  const DamageCase& c = GetParam();
  PictureSources sources = embedded_pictures();
  std::vector<uint8_t> spoiled(sources[static_cast<std::size_t>(c.damaged)].begin(),
                               sources[static_cast<std::size_t>(c.damaged)].end());
  if (c.truncate)
    spoiled.resize(spoiled.size() / 2);
  else
    spoiled[1] ^= 0xff;
  sources[static_cast<std::size_t>(c.damaged)] = spoiled;
  Uploads u;
  const auto handles = slots(upload_start_pictures(u.uploader(), sources));
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    SCOPED_TRACE(i);
    if (i != static_cast<std::size_t>(c.damaged)) {
      EXPECT_TRUE(size_of(handles[i]) == kSizes[i]);
    } else if (c.damaged == Picture::Banner) {
      EXPECT_TRUE(size_of(handles[i]) == (Size{640, 180}));
      const image::Rgba8Image drawn = banner_fallback();
      EXPECT_EQ(u.images.at(i).pixels, drawn.pixels);
    } else {
      EXPECT_FALSE(handles[i].has_value());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, DamagedPicture,
                         ::testing::Values(DamageCase{"BannerSignature", Picture::Banner, false},
                                           DamageCase{"BannerTruncated", Picture::Banner, true},
                                           DamageCase{"PhoneFrame", Picture::PhoneFrame, true},
                                           DamageCase{"Logo", Picture::Logo, false},
                                           DamageCase{"Icon", Picture::Icon, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StartPictures, AFailedUploadLeavesOnlyThatPictureAbsent) {
  Uploads u;
  u.refuse = static_cast<std::size_t>(Picture::Phone);
  const auto handles = slots(upload_start_pictures(u.uploader()));
  EXPECT_FALSE(handles[1].has_value());
  EXPECT_TRUE(size_of(handles[2]) == kSizes[2]);
  EXPECT_EQ(handles[2]->index, 2u);
}

TEST(BannerFallback, PaintsItsSixShapesInOrder) {
  const image::Rgba8Image img = banner_fallback();
  ASSERT_EQ(img.width, 640u);
  ASSERT_EQ(img.height, 180u);
  struct Probe {
    uint32_t x, y;
    uint8_t r, g, b;
  };
  // Straight colours over what lies under them: 0.067, 0.071, 0.086 is 17, 18, 22; the panel 24, 25, 30;
  // the accent bar 0.86 of (0.22, 0.74, 0.97) over the panel; the button 0.88 of 0.15/0.165 over it.
  const Probe probes[] = {
      {5, 5, 17, 18, 22},        // background
      {181, 19, 17, 18, 22},     // the panel's rounded corner leaves the background
      {390, 150, 24, 25, 30},    // panel
      {246, 38, 52, 166, 216},   // accent bar
      {268, 97, 37, 37, 40},     // button
      {170, 97, 17, 18, 22},     // left of the panel
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    const uint8_t* px = pixel(img, p.x, p.y);
    EXPECT_NEAR(px[0], p.r, 1);
    EXPECT_NEAR(px[1], p.g, 1);
    EXPECT_NEAR(px[2], p.b, 1);
    EXPECT_EQ(px[3], 255);
  }
  // The two text lines are lighter than the panel and the first lighter than the second.
  EXPECT_GT(pixel(img, 300, 55)[0], pixel(img, 300, 69)[0]);
  EXPECT_GT(pixel(img, 300, 69)[0], 24);
}

TEST(WindowIcon, IsTheProgramIconElseTheDrawnBrandIcon) {
  const auto icon = window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);

  const std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 0, 1, 2};
  const auto fallback = window_icon(garbage);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->width, kFallbackWindowIconSide);
  EXPECT_EQ(fallback->rgba, ui::rasterize_brand_icon(kFallbackWindowIconSide).pixels);
}

}  // namespace
}  // namespace orvl::main
