#include <orvl_gpu/icons/icon_atlas.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include "orvl/testing/fixtures.hpp"

extern "C" const unsigned char orvl_icons_png[];
extern "C" const std::size_t orvl_icons_png_size;

namespace orvl {
namespace {

TEST(IconUv, CellsInThirtyTwoBitArithmetic) {
  const IconAtlas atlas = load_icon_atlas();
  struct Case {
    IconIndex index;
    UvRect uv;
  };
  const Case cases[] = {
      {0, {0, 0, 0.25f, 0.083333336f}},
      {5, {0.25f, 96.0f / 1152, 0.5f, 192.0f / 1152}},
      {44, {0, 0.9166667f, 0.25f, 1}},
      {45, {0.25f, 0.9166667f, 0.5f, 1}},
      {46, {0.5f, 0.9166667f, 0.75f, 1}},   // past the table: the empty cell
      {255, {0.5f, 0.9166667f, 0.75f, 1}},
  };
  for (const Case& c : cases) {
    const UvRect uv = icon_uv(atlas, c.index);
    EXPECT_EQ(uv.u0, c.uv.u0) << int(c.index);
    EXPECT_EQ(uv.v0, c.uv.v0) << int(c.index);
    EXPECT_EQ(uv.u1, c.uv.u1) << int(c.index);
    EXPECT_EQ(uv.v1, c.uv.v1) << int(c.index);
  }
}

// The committed atlas: the size the program expects, white everywhere, one icon in each of the first 46
// cells, nothing in the last two, and no icon touching its cell's edge (the sampler's bilinear taps would
// pull a neighbour's pixels into a small icon).
TEST(IconAtlasFile, CommittedAtlasIsWellFormed) {
  const IconAtlas atlas = load_icon_atlas();
  ASSERT_EQ(atlas.width, 384u);
  ASSERT_EQ(atlas.height, 1152u);
  ASSERT_EQ(atlas.pixels.size(), 384u * 1152u * 4u);
  for (std::size_t i = 0; i < atlas.pixels.size(); i += 4) {
    ASSERT_EQ(atlas.pixels[i], 255) << i / 4;
    ASSERT_EQ(atlas.pixels[i + 1], 255) << i / 4;
    ASSERT_EQ(atlas.pixels[i + 2], 255) << i / 4;
  }
  for (uint32_t cell = 0; cell < 48; ++cell) {
    const uint32_t x0 = (cell % 4) * 96, y0 = (cell / 4) * 96;
    uint64_t inside = 0, edge = 0;
    for (uint32_t y = 0; y < 96; ++y) {
      for (uint32_t x = 0; x < 96; ++x) {
        const uint8_t a = atlas.pixels[((y0 + y) * 384 + x0 + x) * 4 + 3];
        inside += a;
        if (x == 0 || y == 0 || x == 95 || y == 95) edge += a;
      }
    }
    EXPECT_EQ(edge, 0u) << "cell " << cell;
    if (cell < kIconCount)
      EXPECT_GT(inside, 255u * 300) << "cell " << cell << " is nearly empty";
    else
      EXPECT_EQ(inside, 0u) << "cell " << cell << " should be empty";
  }
}

TEST(IconAtlasFile, EmbeddedBytesAreTheCommittedFile) {
  const std::vector<uint8_t> file = orvl::testing::read_bytes(ORVL_SOURCE_DIR "/assets/icons.png");
  ASSERT_EQ(file.size(), orvl_icons_png_size);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), orvl_icons_png));
}

using IconAtlasDeathTest = ::testing::Test;

TEST_F(IconAtlasDeathTest, UndecodableAtlasStopsWithTheDecodeError) {
  const std::vector<uint8_t> half(orvl_icons_png, orvl_icons_png + orvl_icons_png_size / 2);
  // A matcher, not a regular expression: the Windows build's gtest has only the simple syntax, with no
  // alternatives or groups.
  using ::testing::AllOf;
  using ::testing::AnyOf;
  using ::testing::HasSubstr;
  using ::testing::StartsWith;
  EXPECT_EXIT(load_icon_atlas_from(half), ::testing::ExitedWithCode(1),
              AnyOf(StartsWith("assets/icons.png decodes: Truncated\n"),
                    AllOf(StartsWith("assets/icons.png decodes: Format(\""), HasSubstr("\")\n"))));
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_EXIT(load_icon_atlas_from(junk), ::testing::ExitedWithCode(1), "^assets/icons.png decodes: ");
}

TEST_F(IconAtlasDeathTest, WrongSizeStopsWithBothSizesAndTheBakeCommand) {
  const std::vector<uint8_t> small = orvl::testing::read_bytes(ORVL_ICONS_TESTDATA "/wrong_size.png");
  ASSERT_FALSE(small.empty());
  EXPECT_EXIT(load_icon_atlas_from(small), ::testing::ExitedWithCode(1),
              "assets/icons.png is out of date: run tools/icons/bake_icons\n  left: \\(8, 4\\)\n right: "
              "\\(384, 1152\\)");
}

}  // namespace
}  // namespace orvl
