// A command-line argument, which any web page can make the system pass as an orvl:// link. An accepted link
// names an app id that is one path component a folder entry can hold, and it survives the hand-off to the
// running launcher: the reader of the hand-off file takes exactly the command the link gave.

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "deeplink/deeplink.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto command = deeplink::parse_deeplink_arg(fuzz::as_text(data, size));
  if (!command) return 0;
  fuzz::require(catalog::is_valid_app_id(command->app_id), "the app id is one path component",
                command->app_id);
  fuzz::require(command->app_id.size() <= deeplink::kMaxAppIdBytes, "the app id fits a folder entry");
  const auto handed = deeplink::read_hand_off(catalog::write_deeplink_command(*command));
  fuzz::require(handed.has_value() && *handed == *command, "the hand-off carries the link's command",
                command->app_id);
  return 0;
}
