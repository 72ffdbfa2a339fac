/*
 * Chooses the catalog URL: ORVL_CATALOG_URL when it holds valid UTF-8, else the built-in default.
 */
#include "catalog/endpoints.hpp"

#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/utf8.hpp"

namespace orvl::catalog {
std::string configured_catalog_url() {
  auto value = platform::env_var("ORVL_CATALOG_URL");
  if (value && platform::is_valid_utf8(*value)) return *value;
  return kDefaultCatalogUrl;
}

}  // namespace orvl::catalog
