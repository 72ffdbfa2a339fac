// Phone model to frame picture, and the shortened serial.

#include "android/frames.hpp"

#include <gtest/gtest.h>

#include "android/device_parse.hpp"

namespace orvl::android {
namespace {

TEST(DeviceFrame, ModelTable) {
  struct Case {
    std::optional<std::string> model;
    std::string_view frame;
  } cases[] = {
      {"Pixel 9 Pro XL", "pixel_9_pro"},
      {"Pixel 9 Pro Fold", "pixel_9_pro"},
      {"Pixel 9", "pixel_9"},
      {"Pixel 9a", "pixel_9"},  // a piece found anywhere counts
      {"Pixel 8 Pro", "pixel_8_pro"},
      {"pixel_8_pro", "pixel_8_pro"},  // the underscore form is known too
      {"Pixel 8a", "pixel_8"},
      {"Pixel 7 Pro", "pixel_7_pro"},
      {"Pixel 7a", "pixel_7"},
      {"PIXEL 6", "pixel_6"},
      {"Pixel 6 Pro", "pixel_6"},
      {"Galaxy S24 Ultra", "galaxy_s24"},
      {"gAlAxY A54", "galaxy_s24"},
      {"SM-S24", "galaxy_s24"},
      {"s23 FE", "galaxy_s24"},
      {"SM-S921B", "pixel_10"},  // the maker's code names are not known
      {"Pixel 10 Pro", "pixel_10"},
      {"Pixel 5", "pixel_10"},
      {"", "pixel_10"},
      {std::nullopt, "pixel_10"},  // read as "Pixel 10"
      {"Pixel\xC2\xA0" "9", "pixel_10"},  // only the ASCII space or underscore separates
      {"PİXEL 9", "pixel_10"},  // non-ASCII letters are not folded
  };
  for (const auto& c : cases) EXPECT_EQ(device_frame_for_model(c.model), c.frame) << c.model.value_or("(none)");
}

TEST(DeviceFrame, ModelFromDeviceList) {
  auto devices = parse_device_list("List of devices attached\nA device model:Pixel_8_Pro\nB device\n");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(device_frame_for_model(devices[0]), "pixel_8_pro");
  EXPECT_EQ(device_frame_for_model(devices[1]), "pixel_10");
}

TEST(ShortSerial, Table) {
  struct Case {
    std::string serial, shown;
  } cases[] = {
      {"", ""},
      {"ABCDEF", "ABCDEF"},
      {"ABCDEFG", "\xE2\x80\xA6" "CDEFG"},
      {"R5CT30ABCDE12", "\xE2\x80\xA6" "CDE12"},
      {"192.168.1.20:5555", "\xE2\x80\xA6" ":5555"},
      // Characters, not bytes: six two-byte letters stay whole, seven are cut between characters.
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA9\xC3\xB1", "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA9\xC3\xB1"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA9" "12", "\xE2\x80\xA6\xC3\x9C\xC3\x9F\xC3\xA9" "12"},
      {"emoji\xF0\x9F\x93\xB1\xF0\x9F\x93\xB1", "\xE2\x80\xA6" "oji\xF0\x9F\x93\xB1\xF0\x9F\x93\xB1"},
  };
  for (const auto& c : cases) EXPECT_EQ(short_serial(c.serial), c.shown) << c.serial;
}

}  // namespace
}  // namespace orvl::android
