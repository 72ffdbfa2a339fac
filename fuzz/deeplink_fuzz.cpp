// A command-line argument, which any web page can make the system pass as an orvl:// link. An accepted link
// names a non-empty app id; one that is a path component a folder entry can hold survives the hand-off to
// the running launcher (the reader of the hand-off file takes exactly the command the link gave), and any
// other is refused by that reader.

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "deeplink/deeplink.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto command = deeplink::parse_deeplink_arg(fuzz::as_text(data, size));
  if (!command) return 0;
  fuzz::require(!command->app_id.empty(), "a link names an app id");
  const bool usable = catalog::is_valid_app_id(command->app_id) && command->app_id.size() <= deeplink::kMaxAppIdBytes;
  fuzz::require(deeplink::is_usable_app_id(command->app_id) == usable, "usable means one path component that fits",
                command->app_id);
  const auto handed = deeplink::read_hand_off(catalog::write_deeplink_command(*command));
  if (usable) {
    fuzz::require(handed.has_value() && *handed == *command, "the hand-off carries the link's command",
                  command->app_id);
  } else {
    fuzz::require(!handed.has_value(), "the hand-off refuses an unusable id", command->app_id);
  }
  return 0;
}
