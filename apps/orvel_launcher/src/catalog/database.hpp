#pragma once
// The local catalog database (launcher_db.json) and the operations on catalog lists.

#include <expected>
#include <string>
#include <vector>

#include "common/records.hpp"

namespace orvl::catalog {

// The largest catalog body, and the largest local database, that is read: a catalog is a few dozen records,
// so anything this large is not one and must not fill the memory.
inline constexpr std::size_t kMaxCatalogBytes = 32u << 20;

// The built-in catalog: exactly one record, built anew on every call.
std::vector<AppRecord> default_catalog();

// The stored database in normalised form (reserved records removed, the built-in record's gaps filled),
// or the built-in catalog with updated_at 0 when the file is missing, unreadable or larger than
// kMaxCatalogBytes, and (without reading or writing it) when it lies in a base folder owned by another user. Writes the normalised form back when its bytes differ from the file's; a failure to
// write is ignored.
DatabaseCache load_catalog_database();

// Writes the database (pretty JSON) atomically to database_path(), creating its folder when needed; a
// database whose text is larger than kMaxCatalogBytes is refused and the file left as it is, so that what
// is saved can always be loaded again. A file
// that already holds exactly these bytes is left alone: the device poll loads the database every few
// seconds, and rewriting an unchanged file each time costs the disk for nothing.
[[nodiscard]] std::expected<void, std::string> save_catalog_database(const DatabaseCache& cache);

// Remove, in place and keeping the order of the rest, the launcher's and the hidden record / the hidden
// record alone.
void drop_reserved_records(std::vector<AppRecord>& records);
void drop_hidden_records(std::vector<AppRecord>& records);

}  // namespace orvl::catalog
