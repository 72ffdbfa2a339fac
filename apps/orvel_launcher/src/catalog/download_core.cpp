#include "catalog/download_core.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "catalog/paths.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/sha256.hpp"
#include "orvl/platform/strings/ascii_case.hpp"

namespace orvl::catalog {
namespace {

std::string os_error(int error) { return std::generic_category().message(error); }

// A rename's failure: an errno value (a test's fault rule, or the system's on POSIX) reads as os_error
// does; a Windows code as the system words it.
std::string rename_error_text(const std::error_code& ec) {
  return ec.category() == std::generic_category() ? os_error(ec.value()) : ec.message();
}

// The temporary file while it is being written; removed unless it was moved into place.
class TempFile {
 public:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFile() {
    file_ = platform::FileHandle();  // closed before the removal, which Windows refuses for an open file
    std::error_code ignored;
    if (!kept_) std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::expected<void, std::string> create() {
    if (const int injected = platform::injected_file_fault(platform::FileOp::kCreate, path_)) {
      kept_ = true;
      return std::unexpected(os_error(injected));
    }
    auto file = platform::create_file_for_writing(path_);
    if (!file) {
      kept_ = true;  // not ours to remove: we never created it
      return std::unexpected(os_error(file.error()));
    }
    file_ = std::move(*file);
    return {};
  }

  std::expected<void, std::string> write_all(const std::uint8_t* data, std::size_t size) {
    if (const int injected = platform::injected_file_fault(platform::FileOp::kWrite, path_))
      return std::unexpected(write_failure_text(injected));
    if (auto ok = platform::write_all(file_, std::span<const std::uint8_t>(data, size)); !ok)
      return std::unexpected(write_failure_text(ok.error()));
    return {};
  }

  // Flushed to disk before the rename, so the destination is never a torn file after a crash.
  std::expected<void, std::string> finish() {
    if (const int injected = platform::injected_file_fault(platform::FileOp::kSync, path_)) {
      file_ = platform::FileHandle();
      return std::unexpected(write_failure_text(injected));
    }
    if (auto ok = platform::flush_and_close(file_); !ok) return std::unexpected(write_failure_text(ok.error()));
    return {};
  }

  void keep() { kept_ = true; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::FileHandle file_;
  bool kept_ = false;
};

}  // namespace

std::uint64_t stated_size_ceiling(std::uint64_t stated_size) {
  if (stated_size == 0) return UINT64_MAX;
  // A catalog's figure may be rounded or a build behind the file it describes: a quarter more and a
  // megabyte of slack, so only a body far off its description is cut.
  const std::uint64_t margin = stated_size / 4 + (1u << 20);
  return stated_size > UINT64_MAX - margin ? UINT64_MAX : stated_size + margin;
}

std::string write_failure_text(int error) {
  switch (platform::classify_write_failure(error)) {
    case platform::WriteFailure::kDiskFull:
      return "the disk is full (" + os_error(error) + ")";
    case platform::WriteFailure::kQuotaUsedUp:
      return "the disk quota is used up (" + os_error(error) + ")";
    case platform::WriteFailure::kOther:
      break;
  }
  return os_error(error);
}

std::filesystem::path downloading_path(const std::filesystem::path& destination) {
  std::filesystem::path temp = destination;
  temp.replace_extension("downloading");
  return temp;
}

std::expected<void, std::string> download_to_file(std::string_view url, const std::filesystem::path& destination,
                                                  const platform::HttpOptions& http,
                                                  const ChunkObserver& on_chunk,
                                                  const std::optional<std::string>& expected_sha256,
                                                  std::uint64_t max_bytes, std::uint64_t stated_size) {
  // A base folder made here is the user's alone, as everywhere else; a failure shows up when the file is
  // created.
  if (destination.has_parent_path()) (void)create_program_dirs(destination.parent_path());

  auto response = platform::http_get(url, http);
  if (!response) return std::unexpected("Download request failed: " + response.error());
  // A 204, a redirect without a usable Location or any other non-200 answer carries no file: saving its
  // body would install an error page or an empty file as the program.
  if (response->status() != 200)
    return std::unexpected("Download request failed: the server answered HTTP " + std::to_string(response->status()));

  std::optional<std::uint64_t> total;
  if (auto header = response->header("content-length")) total = parse_content_length(*header);
  std::string too_long = "Read error: the body is larger than " + std::to_string(max_bytes) + " bytes";
  if (const std::uint64_t ceiling = stated_size_ceiling(stated_size); ceiling < max_bytes) {
    max_bytes = ceiling;
    too_long = "Read error: the body is larger than " + std::to_string(max_bytes) + " bytes (the catalog states " +
               std::to_string(stated_size) + " bytes)";
  }
  if (total && *total > max_bytes) return std::unexpected(too_long);
  const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  // The space there is now is the most the body may take: an endless body fails here, before the disk is
  // full for every other program too.
  const std::optional<std::uint64_t> room = platform::free_disk_bytes(folder);
  if (total && room && *total > *room)
    return std::unexpected("Write error: the disk is full (" + std::to_string(*total) + " bytes announced, " +
                           std::to_string(*room) + " bytes free)");

  TempFile temp(downloading_path(destination));
  if (auto ok = temp.create(); !ok) return std::unexpected("Failed to create file: " + ok.error());

  const bool check_digest = expected_sha256.has_value() && !expected_sha256->empty();
  platform::Sha256 digest;
  std::vector<std::uint8_t> buffer(platform::kHttpChunkSize);
  std::uint64_t received = 0;
  for (;;) {
    auto n = response->read(buffer);
    if (!n) return std::unexpected("Read error: " + n.error());
    if (*n == 0) break;
    if (*n > max_bytes - received) return std::unexpected(too_long);
    if (room && *n > *room - received)
      return std::unexpected("Write error: the disk is full (the body is larger than the " + std::to_string(*room) +
                             " bytes free)");
    if (total && *n > *total - received)
      return std::unexpected("Read error: the body is longer than its Content-Length of " + std::to_string(*total) +
                             " bytes");
    if (auto ok = temp.write_all(buffer.data(), *n); !ok) return std::unexpected("Write error: " + ok.error());
    if (check_digest) digest.update(std::span<const std::uint8_t>(buffer.data(), *n));
    received += *n;
    if (on_chunk) on_chunk(received, total);
  }
  if (auto ok = temp.finish(); !ok) return std::unexpected("Write error: " + ok.error());
  if (received == 0) return std::unexpected("Download request failed: the server answered HTTP 200 with an empty body");

  if (check_digest) {
    const std::string actual = platform::to_hex(digest.finish());
    if (!platform::equals_ignoring_ascii_case(actual, *expected_sha256))
      return std::unexpected("Checksum mismatch: expected " + *expected_sha256 + ", got " + actual);
  }

  // The rename replaces the destination in one step: it is never missing, even when the move fails.
  std::error_code ec;
  platform::rename_path(temp.path(), destination, ec);
  if (ec) return std::unexpected("Rename error: " + rename_error_text(ec));
  temp.keep();
  // The rename itself reaches the disk with the folder's entry.
  platform::sync_folder(folder);
  return {};
}

}  // namespace orvl::catalog
