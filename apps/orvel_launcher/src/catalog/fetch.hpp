#pragma once
// The catalog fetch and the sync that answers from the endpoint or, failing that, the local database.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/download_core.hpp"
#include "common/records.hpp"
#include "common/protocol.hpp"

namespace orvl::catalog {

// One GET of the catalog endpoint (whole-request limit of five seconds): status 200 and a JSON array of
// records expected, the hidden record removed. Errors: "Network error: ", "Server returned HTTP " or
// "Invalid JSON response: " followed by the cause.
[[nodiscard]]
std::expected<std::vector<AppRecord>, std::string> fetch_catalog(std::string_view url,
                                                                 const NetLimits& limits = {});

// The sync itself: the fetched catalog with the launcher's release taken out (and saved as the local
// database), or the local database's apps when the fetch fails.
CatalogSnapshot sync_catalog_snapshot(std::string_view url, const NetLimits& limits = {});

// The SyncCatalog job: sends exactly one Catalog message.
void sync_catalog(std::string_view url, const MessageSender& messages, const NetLimits& limits = {});

// Sends exactly one Catalog message: the snapshot `make` returns or, when it throws, the local database
// offline (the built-in catalog when even that cannot be read). The UI waits for this answer, so a sync
// never ends without one.
void send_catalog_snapshot(const MessageSender& messages, const std::function<CatalogSnapshot()>& make);

}  // namespace orvl::catalog
