// The hand-off file deeplink_ipc.json, which any program of this user can write for the running launcher to
// read. A command that reads names a usable app id and, written again by a second launcher, reads the same.

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "deeplink/deeplink.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto command = deeplink::read_hand_off(fuzz::as_text(data, size));
  if (!command) return 0;
  fuzz::require(catalog::is_valid_app_id(command->app_id), "the app id is one path component",
                command->app_id);
  const auto again = deeplink::read_hand_off(catalog::write_deeplink_command(*command));
  fuzz::require(again.has_value() && *again == *command, "a taken command, written again, reads the same",
                command->app_id);
  return 0;
}
