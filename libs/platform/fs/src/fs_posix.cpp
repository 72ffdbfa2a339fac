// The file library on the POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fs_internal.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::platform {
namespace {

using detail::describe;
using detail::describe_errno;

// Loops because write may accept fewer bytes than asked. A call interrupted by a signal (EINTR) is
// retried; any other error stops at once and leaves an unknown part of the data written.
std::expected<void, std::string> write_all(int fd, const uint8_t* data, std::size_t size,
                                           const std::filesystem::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe_errno(path, errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Reads until end of file. The limit is checked after each chunk, so a file that grew since its
// size was checked is refused once it passes `limit`. With a limit of 100 and a file now 150 bytes
// long, the first 150-byte read already fails with "file too large".
std::expected<std::string, std::string> read_fd(int fd, std::size_t limit, const std::filesystem::path& path) {
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe_errno(path, errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limit) return std::unexpected(describe(path, "file too large"));
  }
  return content;
}

// 0 when the step went well, else its errno; a test's fault rule may fail the step before it is tried.
template <class Call>
int step_error(FileOp op, const std::filesystem::path& path, Call call) {
  // An injected fault wins and `call` is never run, so the step has no effect on disk.
  if (const int injected = injected_file_fault(op, path)) return injected;
  return call() == 0 ? 0 : errno;
}

}  // namespace

namespace detail {

std::optional<std::uintmax_t> owned_regular_file_size(const std::filesystem::path& path) {
  struct stat st {};
  // lstat reports a symbolic link as itself, so a link fails S_ISREG even when it points at a file
  // the user owns.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  return static_cast<std::uintmax_t>(st.st_size);
}

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace detail

unsigned long current_process_id() { return static_cast<unsigned long>(::getpid()); }

std::optional<std::filesystem::path> current_exe_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const uint8_t> bytes) {
  // A path such as "dir/" has no file name to write to.
  if (!path.has_filename()) return std::unexpected(describe(path, "not a file name"));
  // For a bare name like "a.txt" this is empty, and sync_folder then syncs ".".
  const std::filesystem::path folder = path.parent_path();

  // A fresh name beside the target: same file system, so the rename is atomic. O_EXCL never reuses a
  // leftover from a crashed run or another writer's temporary file.
  if (const int injected = injected_file_fault(FileOp::kCreate, path))
    return std::unexpected(describe_errno(path, injected));
  int fd = -1;
  std::filesystem::path temp;
  // Only EEXIST moves on to another name. The loop stops as soon as an open succeeds, and after
  // 100 names that all exist it reports EEXIST on the last one.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = detail::temporary_beside(path, static_cast<unsigned long>(::getpid()));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(describe_errno(temp, errno));
  }
  if (fd < 0) return std::unexpected(describe_errno(temp, EEXIST));

  // Keep the permissions of the file being replaced.
  struct stat old {};
  // stat follows a link, so a link to a regular file gives the mode of its target, while the
  // rename replaces the link itself. With no old file, the 0666 requested above stands, less the
  // umask.
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  // Closes the descriptor only while it is still open, because fd is set to -1 right after the
  // close below. The temporary file is removed on every failure, including a failed rename.
  auto fail = [&](std::string why) -> std::expected<void, std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(why));
  };
  if (const int injected = injected_file_fault(FileOp::kWrite, path)) return fail(describe_errno(temp, injected));
  if (auto written = write_all(fd, bytes.data(), bytes.size(), temp); !written) return fail(written.error());
  // fsync comes before the rename so that the target name never points at contents still held only
  // in memory.
  if (const int error = step_error(FileOp::kSync, path, [&] { return ::fsync(fd); }))
    return fail(describe_errno(temp, error));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(describe_errno(temp, errno));
  if (const int error = step_error(FileOp::kRename, path, [&] { return ::rename(temp.c_str(), path.c_str()); }))
    return fail(describe_errno(path, error));

  // Any failure here is ignored; the new contents are already in place under `path`.
  sync_folder(folder);  // the rename itself made durable
  return {};
}

// The self-move check keeps the descriptor from being closed and then taken back as -1.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::expected<FileHandle, int> create_file_for_writing(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail if the last component is a symbolic link, so the link's target
  // is never truncated. An existing file is emptied and keeps its mode; 0644 applies only to a new
  // file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(errno);
  return FileHandle(fd);
}

std::expected<void, int> write_all(const FileHandle& file, std::span<const uint8_t> bytes) {
  const uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(file.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, int> flush_and_close(FileHandle& file) {
  // Released first so that the handle does not close the descriptor again. Both errnos are saved
  // at once because the next call may overwrite errno. The descriptor is closed even when fsync
  // fails, and the fsync error is reported in preference to the close error.
  const int fd = file.release();
  const int synced = ::fsync(fd);
  const int sync_error = errno;
  const int closed = ::close(fd);
  const int close_error = errno;
  if (synced != 0) return std::unexpected(sync_error);
  if (closed != 0) return std::unexpected(close_error);
  return {};
}

WriteFailure classify_write_failure(int error) {
  if (error == ENOSPC) return WriteFailure::kDiskFull;
  // Any errno other than these two counts as kOther.
  if (error == EDQUOT) return WriteFailure::kQuotaUsedUp;
  return WriteFailure::kOther;
}

std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts only the blocks open to unprivileged users. For example, 1000 blocks of 4096
  // bytes give 4,096,000.
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::expected<FileHandle, std::string> open_regular_file(const std::filesystem::path& path, bool follow_links) {
  // O_NONBLOCK: a FIFO planted at the path must not hang the open before fstat refuses it.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  if (const int injected = injected_file_fault(FileOp::kOpenForReading, path))
    return std::unexpected(describe_errno(path, injected));
  FileHandle file(::open(path.c_str(), flags));
  if (file.get() < 0) return std::unexpected(describe_errno(path, errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(describe_errno(path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(describe(path, "not a regular file"));
  // Once the file is known to be regular, later reads block as usual.
  const int status = ::fcntl(file.get(), F_GETFL);
  if (status >= 0) ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK);
  return file;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  // fstat on the open descriptor checks the same file that is read, even if the path is replaced
  // meanwhile.
  if (::fstat(file->get(), &st) != 0) return std::unexpected(describe_errno(path, errno));
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return std::unexpected(describe(path, "file too large"));
  return read_fd(file->get(), max_bytes, path);
}

std::expected<std::string, std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Links are not followed, so the owner checked below belongs to the file itself.
  auto file = open_regular_file(path, false);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return std::unexpected(describe_errno(path, errno));
  if (st.st_uid != ::geteuid()) return std::unexpected(describe(path, "not owned by the current user"));
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return std::unexpected(describe(path, "file too large"));
  return read_fd(file->get(), max_bytes, path);
}

std::expected<void, std::string> check_owned_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // A missing folder passes the check, so callers may go on and create it.
    if (errno == ENOENT) return {};
    return std::unexpected(describe_errno(folder, errno));
  }
  if (st.st_uid != ::geteuid()) return std::unexpected(describe(folder, "owned by another user"));
  return {};
}

std::expected<void, std::string> create_dirs(const std::filesystem::path& path, mode_t mode) {
  std::filesystem::path prefix;
  // An absolute path starts with its root: mkdir("/") fails with EEXIST and is passed as an
  // existing folder. A trailing separator yields an empty part, which is skipped.
  for (const auto& part : path) {
    prefix /= part;
    if (part.empty()) continue;
    const int error = step_error(FileOp::kMakeFolder, prefix, [&] { return ::mkdir(prefix.c_str(), mode); });
    if (error == 0) continue;
    struct stat st {};
    if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // A non-folder already in the way, e.g. a file "x" in "/tmp/x/y", is reported as ENOTDIR
    // rather than EEXIST.
    return std::unexpected(describe_errno(prefix, error == EEXIST ? ENOTDIR : error));
  }
  return {};
}

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  // The injected code is reported in the generic category, and the rename is not tried.
  if (const int injected = injected_file_fault(FileOp::kRename, to)) {
    ec = std::error_code(injected, std::generic_category());
    return;
  }
  std::filesystem::rename(from, to, ec);
}

void sync_folder(const std::filesystem::path& folder) {
  // parent_path of a bare file name is empty, which means the current folder.
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are ignored; syncing here is only an extra step toward durability.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A running program's file is replaced by a rename like any other here: the running process keeps the
// old file's contents through its own reference.
void replace_program_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  rename_path(from, to, ec);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  constexpr std::int64_t kNs = 1'000'000'000;
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  // Seconds and nanoseconds combined, e.g. 2 s and 5 ns give 2,000,000,005. A file replaced by
  // rename shows up as a new inode even when its size and times match.
  stamp.modified_ns = std::int64_t{st.st_mtim.tv_sec} * kNs + st.st_mtim.tv_nsec;
  stamp.changed_ns = std::int64_t{st.st_ctim.tv_sec} * kNs + st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace orvl::platform
