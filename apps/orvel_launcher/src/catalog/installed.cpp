#include "catalog/installed.hpp"

#include <system_error>

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::catalog {

namespace {

// The name must stay inside the app folder: "../x" or an absolute path would make any file on the disk
// count as this app's executable (and be what a launch starts).
std::optional<InstalledMetadata> with_executable(const std::filesystem::path& folder,
                                                 std::optional<InstalledMetadata> record) {
  if (!record || !is_single_path_component(record->executable_name)) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(folder / record->executable_name, ec)) return std::nullopt;
  return record;
}

std::optional<InstalledMetadata> read_record(const std::filesystem::path& file) {
  const auto bytes = platform::read_file(file);
  if (!bytes) return std::nullopt;
  auto record = parse_installed_metadata(*bytes);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace

std::optional<InstalledMetadata> load_installed_metadata(const AppId& app_id) {
  const std::filesystem::path folder = app_dir(app_id);
  return with_executable(folder, read_record(folder / kInstalledFileName));
}

std::optional<InstalledMetadata> load_installed_metadata_in(const std::filesystem::path& folder,
                                                            InstalledFileMemo& memo) {
  const std::filesystem::path file = folder / kInstalledFileName;
  // Taken before the read: a change landing during the read leaves the file with another stamp, so the
  // next call reads again.
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
  if (!stamp) {
    memo = {};
    return std::nullopt;  // nothing readable there: read_file would refuse it as well
  }
  if (memo.stamp != stamp) {
    memo.record = read_record(file);
    // Only a record is kept: a failed read (an unreadable file, a refusal a test arranged) is tried again.
    memo.stamp = memo.record && platform::stamp_is_settled(*stamp) ? stamp : std::nullopt;
  } else if (platform::injected_file_fault(platform::FileOp::kOpenForReading, file) != 0) {
    return std::nullopt;
  }
  return with_executable(folder, memo.record);
}

std::expected<void, std::string> save_installed_metadata(const AppId& app_id, const InstalledMetadata& metadata) {
  const std::filesystem::path folder = app_dir(app_id);
  if (auto made = create_program_dirs(folder); !made) return made;
  return platform::write_file_atomic(folder / kInstalledFileName, write_installed_metadata(metadata));
}

}  // namespace orvl::catalog
