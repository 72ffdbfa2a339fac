/*
 * Picks a device-frame id for a phone model from an ordered table of lower-case pieces: the first
 * rule with any piece found in the model wins, else the built-in frame. It also shortens a serial
 * for display by its characters, not bytes.
 */
#include "android/frames.hpp"

#include <array>
#include <initializer_list>

#include "orvl/platform/strings/ascii_case.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::android {
namespace {

// One rule maps several spellings, with spaces or underscores, to the same frame id.
struct FrameRule {
  std::initializer_list<std::string_view> pieces;  // any one of them, found anywhere in the lower-case model
  std::string_view frame_id;
};

// Most specific first: "pixel 9 pro" has to be tried before "pixel 9", which would also match it.
const std::array<FrameRule, 8> kFrameRules = {{
    {{"pixel 9 pro", "pixel_9_pro"}, "pixel_9_pro"},
    {{"pixel 9", "pixel_9"}, "pixel_9"},
    {{"pixel 8 pro", "pixel_8_pro"}, "pixel_8_pro"},
    {{"pixel 8", "pixel_8"}, "pixel_8"},
    {{"pixel 7 pro", "pixel_7_pro"}, "pixel_7_pro"},
    {{"pixel 7", "pixel_7"}, "pixel_7"},
    {{"pixel 6", "pixel_6"}, "pixel_6"},
    {{"s24", "s23", "galaxy"}, "galaxy_s24"},
}};

}  // namespace

std::string_view device_frame_for_model(const std::optional<std::string>& model) {
  // No model stands in as "Pixel 10", which no rule matches, so it falls to kBuiltInFrameId. The
  // case-folding makes "PIXEL 8" match "pixel 8".
  const std::string lower = platform::to_ascii_lower(model ? *model : std::string_view("Pixel 10"));
  for (const FrameRule& rule : kFrameRules)
    for (std::string_view piece : rule.pieces)
      if (lower.find(piece) != std::string::npos) return rule.frame_id;
  return kBuiltInFrameId;
}

std::string_view device_frame_for_model(const AndroidDevice& device) {
  return device_frame_for_model(device.model);
}

std::string short_serial(std::string_view serial) {
  std::vector<std::size_t> starts = platform::utf8_char_starts(serial);
  // Counting character starts keeps a multi-byte character whole. "emulator-5554" has 13 starts,
  // and starts[8] gives "-5554" behind the marker.
  if (starts.size() < 7) return std::string(serial);
  return "\xE2\x80\xA6" + std::string(serial.substr(starts[starts.size() - 5]));
}

}  // namespace orvl::android
