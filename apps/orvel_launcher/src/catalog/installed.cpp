#include "catalog/installed.hpp"

#include <system_error>

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {

std::optional<InstalledMetadata> load_installed_metadata(const AppId& app_id) {
  const std::filesystem::path folder = app_dir(app_id);
  const auto bytes = platform::read_file(folder / kInstalledFileName);
  if (!bytes) return std::nullopt;
  auto record = parse_installed_metadata(*bytes);
  if (!record) return std::nullopt;
  // The name must stay inside the app folder: "../x" or an absolute path would make any file on the disk
  // count as this app's executable (and be what a launch starts).
  if (!is_single_path_component(record->executable_name)) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(folder / record->executable_name, ec)) return std::nullopt;
  return std::move(*record);
}

std::expected<void, std::string> save_installed_metadata(const AppId& app_id, const InstalledMetadata& metadata) {
  const std::filesystem::path folder = app_dir(app_id);
  if (auto made = create_program_dirs(folder); !made) return made;
  return platform::write_file_atomic(folder / kInstalledFileName, write_installed_metadata(metadata));
}

}  // namespace orvl::catalog
