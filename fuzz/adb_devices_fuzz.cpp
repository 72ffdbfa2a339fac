// adb's device list ("adb devices -l"), read after the lossy conversion as the device poll reads it. Every
// device has a serial and a state that are single words; the serial is never the daemon's "*" note.

#include "android/adb_text.hpp"
#include "android/device_parse.hpp"
#include "fuzz_check.hpp"
#include "orvl/platform/strings/utf8.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = platform::lossy_utf8(fuzz::as_text(data, size));
  for (const AndroidDevice& device : android::parse_device_list(text)) {
    fuzz::require(!device.serial.empty() && android::split_words(device.serial).size() == 1,
                  "a serial is one word", device.serial);
    fuzz::require(device.serial != "*", "the daemon's note is not a device");
    fuzz::require(android::split_words(device.state).size() == 1, "a state is one word", device.state);
    fuzz::require(!device.model || device.model->find('_') == std::string::npos, "a model shows blanks for _");
    fuzz::require(!device.battery, "the list itself carries no battery");
  }
  return 0;
}
