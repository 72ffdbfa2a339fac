// The local database launcher_db.json, as any program of this user (or a damaged disk) may leave it. What
// reads must write back to a form that reads as the same database and is written the same way again: the
// database is rewritten only when its bytes change, so a form that drifts would be written on every poll.

#include "catalog/records_json.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto cache = catalog::parse_database_cache(fuzz::as_text(data, size));
  if (!cache) return 0;
  const std::string stored = catalog::write_database_cache(*cache);
  auto back = catalog::parse_database_cache(stored);
  fuzz::require(back.has_value(), "a read database, written again, reads back", back ? "" : back.error());
  fuzz::require(*back == *cache, "the written database reads back as the same one");
  fuzz::require(catalog::write_database_cache(*back) == stored, "writing it again gives the same bytes");
  return 0;
}
