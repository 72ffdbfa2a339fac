#include "catalog/download_core.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "catalog/paths.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/sha256.hpp"
#include "orvl/platform/strings/ascii_case.hpp"

namespace orvl::catalog {
namespace {

std::string os_error(int error) { return std::system_category().message(error); }

// The temporary file while it is being written; removed unless it was moved into place.
class TempFile {
 public:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::expected<void, std::string> create() {
    if (const int injected = platform::injected_file_fault(platform::FileOp::kCreate, path_)) {
      kept_ = true;
      return std::unexpected(os_error(injected));
    }
    // No link is followed: truncating through a planted link would clobber some other file.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
      kept_ = true;  // not ours to remove: we never created it
      return std::unexpected(os_error(errno));
    }
    return {};
  }

  std::expected<void, std::string> write_all(const std::uint8_t* data, std::size_t size) {
    if (const int injected = platform::injected_file_fault(platform::FileOp::kWrite, path_))
      return std::unexpected(write_failure_text(injected));
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(write_failure_text(errno));
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }

  // Flushed to disk before the rename, so the destination is never a torn file after a crash.
  std::expected<void, std::string> finish() {
    const int injected = platform::injected_file_fault(platform::FileOp::kSync, path_);
    int rc = injected != 0 ? -1 : ::fsync(fd_);
    int fsync_error = injected != 0 ? injected : errno;
    int closed = ::close(fd_);
    int close_error = errno;
    fd_ = -1;
    if (rc != 0) return std::unexpected(write_failure_text(fsync_error));
    if (closed != 0) return std::unexpected(write_failure_text(close_error));
    return {};
  }

  void keep() { kept_ = true; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Bytes the user may still write on the disk that holds `folder`; none when it cannot be told.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

}  // namespace

std::uint64_t stated_size_ceiling(std::uint64_t stated_size) {
  if (stated_size == 0) return UINT64_MAX;
  // A catalog's figure may be rounded or a build behind the file it describes: a quarter more and a
  // megabyte of slack, so only a body far off its description is cut.
  const std::uint64_t margin = stated_size / 4 + (1u << 20);
  return stated_size > UINT64_MAX - margin ? UINT64_MAX : stated_size + margin;
}

std::string write_failure_text(int error) {
  if (error == ENOSPC) return "the disk is full (" + os_error(error) + ")";
  if (error == EDQUOT) return "the disk quota is used up (" + os_error(error) + ")";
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
  const std::optional<std::uint64_t> room = free_bytes(folder);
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

  // rename() replaces the destination in one step: it is never missing, even when the move fails.
  if (const int injected = platform::injected_file_fault(platform::FileOp::kRename, destination))
    return std::unexpected("Rename error: " + os_error(injected));
  if (::rename(temp.path().c_str(), destination.c_str()) != 0)
    return std::unexpected("Rename error: " + os_error(errno));
  temp.keep();
  // The rename itself reaches the disk with the folder's entry.
  if (int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace orvl::catalog
