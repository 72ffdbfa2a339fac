// The phone's package list ("pm list packages"), read after the lossy conversion as the device poll reads
// it. Each name comes from one line, so none holds a line break, and there are never more names than lines.

#include "android/adb_text.hpp"
#include "android/device_parse.hpp"
#include "fuzz_check.hpp"
#include "orvl/platform/strings/utf8.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = platform::lossy_utf8(fuzz::as_text(data, size));
  const auto packages = android::parse_package_list(text);
  fuzz::require(packages.size() <= android::split_lines(text).size(), "at most one name per line");
  for (const std::string& name : packages)
    fuzz::require(name.find('\n') == std::string::npos, "a name holds no line feed", name);
  return 0;
}
