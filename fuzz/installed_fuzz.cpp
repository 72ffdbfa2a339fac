// An app's installed.json, which the app folder's owner (and whatever the app itself writes there) controls.
// A record that reads must be written back to a form that reads as the same record.

#include "catalog/records_json.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto metadata = catalog::parse_installed_metadata(fuzz::as_text(data, size));
  if (!metadata) return 0;
  const std::string stored = catalog::write_installed_metadata(*metadata);
  auto back = catalog::parse_installed_metadata(stored);
  fuzz::require(back.has_value(), "a read record, written again, reads back", back ? "" : back.error());
  fuzz::require(*back == *metadata, "the written record reads back as the same one");
  return 0;
}
