// The catalog endpoint's body, which any server on the way can write. A list that reads must survive being
// kept as the local database: the database written from it reads back as the same records, and writing
// those again gives the same bytes (else the next start would lose the catalog or rewrite it every poll).

#include "catalog/records_json.hpp"
#include "fuzz_check.hpp"

using namespace orvl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto records = catalog::parse_app_record_list(fuzz::as_text(data, size));
  if (!records) return 0;
  const DatabaseCache cache{0, std::move(*records)};
  const std::string stored = catalog::write_database_cache(cache);
  auto back = catalog::parse_database_cache(stored);
  fuzz::require(back.has_value(), "a read catalog, once stored, reads back", back ? "" : back.error());
  fuzz::require(*back == cache, "the stored catalog reads back as the same records");
  fuzz::require(catalog::write_database_cache(*back) == stored, "writing it again gives the same bytes");
  return 0;
}
