#pragma once
// The maker's two services: the catalog endpoint and the download host.

#include <string>

namespace orvl::catalog {

// HTTPS origin of artifacts, pictures and device frames (no trailing slash).
inline constexpr const char* kDownloadHost = "https://dl.orvl.dev";
// The catalog endpoint used when ORVL_CATALOG_URL is not set.
inline constexpr const char* kDefaultCatalogUrl = "https://api.orvl.dev/v1/apps";

// ORVL_CATALOG_URL when it is set and valid UTF-8 (an empty value included: every sync then answers from
// the local database), else the built-in endpoint.
std::string configured_catalog_url();

}  // namespace orvl::catalog
