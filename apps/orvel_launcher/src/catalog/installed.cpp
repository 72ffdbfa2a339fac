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
bool usable_executable_name(const std::optional<InstalledMetadata>& record) {
  return record && is_single_path_component(record->executable_name);
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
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
  auto record = read_record(folder / kInstalledFileName);
  if (!usable_executable_name(record) || !entry_exists(folder / record->executable_name)) return std::nullopt;
  return record;
}

std::optional<InstalledMetadata> load_installed_metadata_under(const std::filesystem::path& base, const AppId& app_id,
                                                               InstalledFileMemo& memo) {
  if (memo.file.empty() || memo.base != base.native()) {
    memo = {};
    memo.base = base.native();
    memo.file = app_dir_under(base, app_id) / kInstalledFileName;
  }
  // Taken before the read: a change landing during the read leaves the file with another stamp, so the
  // next call reads again.
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(memo.file);
  if (!stamp) {
    memo.stamp.reset();
    memo.record.reset();
    return std::nullopt;  // nothing readable there: read_file would refuse it as well
  }
  if (memo.stamp != stamp) {
    memo.record = read_record(memo.file);
    // Only a record is kept: a failed read (an unreadable file, a refusal a test arranged) is tried again.
    memo.stamp = memo.record && platform::stamp_is_settled(*stamp) ? stamp : std::nullopt;
    memo.executable = usable_executable_name(memo.record)
                          ? memo.file.parent_path() / memo.record->executable_name
                          : std::filesystem::path();
  } else if (platform::injected_file_fault(platform::FileOp::kOpenForReading, memo.file) != 0) {
    return std::nullopt;
  }
  if (memo.executable.empty() || !entry_exists(memo.executable)) return std::nullopt;
  return memo.record;
}

std::expected<void, std::string> save_installed_metadata(const AppId& app_id, const InstalledMetadata& metadata) {
  const std::filesystem::path folder = app_dir(app_id);
  if (auto made = create_program_dirs(folder); !made) return made;
  return platform::write_file_atomic(folder / kInstalledFileName, write_installed_metadata(metadata));
}

}  // namespace orvl::catalog
