// The phone's battery report ("dumpsys battery"), read after the lossy conversion as the device poll reads
// it. A level read from it is a percentage.

#include "android/adb_text.hpp"
#include "android/device_parse.hpp"
#include "fuzz_check.hpp"
#include "orvl/platform/strings/utf8.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto battery = android::parse_battery(platform::lossy_utf8(fuzz::as_text(data, size)));
  if (battery) fuzz::require(battery->level <= 100, "the level is a percentage");
  return 0;
}
