#include "orvl/platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "orvl/platform/file_faults.hpp"

namespace orvl::platform {
namespace {

std::string describe(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

std::expected<void, std::string> write_all(int fd, const uint8_t* data, std::size_t size,
                                           const std::filesystem::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe(path, errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::string, std::string> read_fd(int fd, std::size_t limit, const std::filesystem::path& path) {
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(describe(path, errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limit) return std::unexpected(path.string() + ": file too large");
  }
  return content;
}

std::atomic<unsigned> temp_counter{0};

// 0 when the step went well, else its errno; a test's fault rule may fail the step before it is tried.
template <class Call>
int step_error(FileOp op, const std::filesystem::path& path, Call call) {
  if (const int injected = injected_file_fault(op, path)) return injected;
  return call() == 0 ? 0 : errno;
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> current_exe_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const uint8_t> bytes) {
  if (!path.has_filename()) return std::unexpected(path.string() + ": not a file name");
  const std::filesystem::path folder = path.parent_path();
  const std::string base = path.filename().string();

  // A fresh name beside the target: same file system, so the rename is atomic. O_EXCL never reuses a
  // leftover from a crashed run or another writer's temporary file.
  if (const int injected = injected_file_fault(FileOp::kCreate, path)) return std::unexpected(describe(path, injected));
  int fd = -1;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / ("." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(temp_counter.fetch_add(1)));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(describe(temp, errno));
  }
  if (fd < 0) return std::unexpected(describe(temp, EEXIST));

  // Keep the permissions of the file being replaced.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  auto fail = [&](std::string why) -> std::expected<void, std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(why));
  };
  if (const int injected = injected_file_fault(FileOp::kWrite, path)) return fail(describe(temp, injected));
  if (auto written = write_all(fd, bytes.data(), bytes.size(), temp); !written) return fail(written.error());
  if (const int error = step_error(FileOp::kSync, path, [&] { return ::fsync(fd); })) return fail(describe(temp, error));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(describe(temp, errno));
  if (const int error = step_error(FileOp::kRename, path, [&] { return ::rename(temp.c_str(), path.c_str()); }))
    return fail(describe(path, error));

  // Make the rename itself durable; a failure here no longer affects what readers see.
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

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

std::expected<FileHandle, std::string> open_regular_file(const std::filesystem::path& path, bool follow_links) {
  // O_NONBLOCK: a FIFO planted at the path must not hang the open before fstat refuses it.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  if (const int injected = injected_file_fault(FileOp::kOpenForReading, path))
    return std::unexpected(describe(path, injected));
  FileHandle file(::open(path.c_str(), flags));
  if (file.get() < 0) return std::unexpected(describe(path, errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(describe(path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(path.string() + ": not a regular file");
  const int status = ::fcntl(file.get(), F_GETFL);
  if (status >= 0) ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK);
  return file;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  return read_file(path, std::string().max_size() / 2);
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return std::unexpected(describe(path, errno));
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return std::unexpected(path.string() + ": file too large");
  return read_fd(file->get(), max_bytes, path);
}

std::expected<std::string, std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_regular_file(path, false);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return std::unexpected(describe(path, errno));
  if (st.st_uid != ::geteuid()) return std::unexpected(path.string() + ": not owned by the current user");
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return std::unexpected(path.string() + ": file too large");
  return read_fd(file->get(), max_bytes, path);
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  constexpr std::int64_t kNs = 1'000'000'000;
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified_ns = std::int64_t{st.st_mtim.tv_sec} * kNs + st.st_mtim.tv_nsec;
  stamp.changed_ns = std::int64_t{st.st_ctim.tv_sec} * kNs + st.st_ctim.tv_nsec;
  return stamp;
}

bool stamp_is_settled(const FileStamp& stamp) {
  timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const std::int64_t now_ns = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  // A time ahead of the clock (a clock set back, a file from another machine) never counts as settled.
  return now_ns - stamp.changed_ns >= kSettledStampNs && now_ns - stamp.modified_ns >= kSettledStampNs;
}

std::expected<void, std::string> create_dirs(const std::filesystem::path& path, mode_t mode) {
  std::filesystem::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    if (part.empty()) continue;
    const int error = step_error(FileOp::kMakeFolder, prefix, [&] { return ::mkdir(prefix.c_str(), mode); });
    if (error == 0) continue;
    struct stat st {};
    if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return std::unexpected(describe(prefix, error == EEXIST ? ENOTDIR : error));
  }
  return {};
}

namespace {

// True, with `ec` set, when the rule in force fails `op` on `path`.
bool refused(FileOp op, const std::filesystem::path& path, std::error_code& ec) {
  const int injected = injected_file_fault(op, path);
  if (injected == 0) return false;
  ec = std::error_code(injected, std::generic_category());
  return true;
}

}  // namespace

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  if (!refused(FileOp::kRename, to, ec)) std::filesystem::rename(from, to, ec);
}

bool remove_path(const std::filesystem::path& path, std::error_code& ec) {
  return !refused(FileOp::kRemove, path, ec) && std::filesystem::remove(path, ec);
}

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  return !refused(FileOp::kCopy, to, ec) &&
         std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

void hard_link(const std::filesystem::path& target, const std::filesystem::path& link, std::error_code& ec) {
  if (!refused(FileOp::kLink, link, ec)) std::filesystem::create_hard_link(target, link, ec);
}

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
  constexpr auto kFailed = static_cast<std::uintmax_t>(-1);
  ec.clear();
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) {
      ec.clear();
      return 0;
    }
    return kFailed;
  }
  std::uintmax_t removed = 0;
  if (std::filesystem::is_directory(status)) {
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(it->path());
    if (ec) return kFailed;
    for (const auto& entry : entries) {
      const std::uintmax_t below = remove_tree(entry, ec);
      if (ec) return kFailed;
      removed += below;
    }
  }
  if (!remove_path(path, ec) && ec) return kFailed;
  return removed + 1;
}

}  // namespace orvl::platform
