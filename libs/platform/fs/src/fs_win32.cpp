// The file library on the Win32 calls. Paths reach the system as UTF-16 (path::c_str()), never through the
// ANSI code page.
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "fs_internal.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/strings/wide.hpp"

namespace orvl::platform {
namespace {

using detail::describe;
using detail::describe_errno;

// The system's own words for a Win32 error, in UTF-8 and without the closing full stop and line break.
std::string win32_message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? utf8_from_wide(std::wstring_view(text, n)) : std::string();
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                              message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "Win32 error " + std::to_string(error);
  return message;
}

std::string describe_win32(const std::filesystem::path& path, DWORD error) {
  return describe(path, win32_message(error));
}

struct HandleCloser {
  void operator()(HANDLE h) const noexcept {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle make_handle(HANDLE h) { return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// The current user's SID, read once from the process token.
const std::vector<unsigned char>& current_user_sid() {
  static const std::vector<unsigned char> sid = [] {
    std::vector<unsigned char> out;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
      const DWORD length = ::GetLengthSid(user);
      out.assign(static_cast<unsigned char*>(user), static_cast<unsigned char*>(user) + length);
    }
    ::CloseHandle(token);
    return out;
  }();
  return sid;
}

// Whether the open file's owner is the current user; none with the Win32 error when it cannot be read.
std::expected<bool, DWORD> owned_by_current_user(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                         nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) return std::unexpected(status);
  const auto& mine = current_user_sid();
  const bool same = owner && !mine.empty() && ::IsValidSid(owner) &&
                    ::EqualSid(owner, const_cast<unsigned char*>(mine.data()));
  ::LocalFree(descriptor);
  return same;
}

std::expected<std::string, std::string> read_fd(int fd, std::size_t limit, const std::filesystem::path& path) {
  std::string content;
  char buffer[65536];
  while (true) {
    const int n = ::_read(fd, buffer, sizeof buffer);
    if (n < 0) return std::unexpected(describe_errno(path, errno));
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limit) return std::unexpected(describe(path, "file too large"));
  }
  return content;
}

std::size_t size_of(int fd) {
  LARGE_INTEGER size{};
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return ::GetFileSizeEx(handle, &size) ? static_cast<std::size_t>(size.QuadPart) : 0;
}

// Whether a process runs the program in this file: the system then refuses to open it for writing with
// ERROR_SHARING_VIOLATION however it is shared, while any other file can at least be opened.
bool mapped_as_program(const std::filesystem::path& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// MoveFileExW as rename_path takes it: the fault rule first, then the move, replacing and written through.
void move_replacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  ec.clear();
  if (const int injected = injected_file_fault(FileOp::kRename, to)) {
    ec = std::error_code(injected, std::generic_category());
    return;
  }
  // A reader that has the target open at this moment makes the system refuse the replacement for as long
  // as it holds it; the program's readers hold a file only for one read, so a short wait lets it through.
  // A running program is refused for good, and so is anything else after about half a second.
  const ULONGLONG give_up = ::GetTickCount64() + 500;
  while (true) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD error = ::GetLastError();
    const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!busy || ::GetTickCount64() > give_up || mapped_as_program(to)) {
      ec = std::error_code(static_cast<int>(error), std::system_category());
      return;
    }
    ::Sleep(1);
  }
}

}  // namespace

unsigned long current_process_id() { return ::GetCurrentProcessId(); }

std::optional<std::filesystem::path> current_exe_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;  // longer than any path the system allows
    buffer.resize(buffer.size() * 2);
  }
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const uint8_t> bytes) {
  if (!path.has_filename()) return std::unexpected(describe(path, "not a file name"));
  if (const int injected = injected_file_fault(FileOp::kCreate, path))
    return std::unexpected(describe_errno(path, injected));

  // A fresh name beside the target (CREATE_NEW never reuses a leftover), so the move stays on one volume.
  Handle file;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temp = detail::temporary_beside(path, ::GetCurrentProcessId());
    file = make_handle(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && ::GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(describe_win32(temp, ::GetLastError()));
  }
  if (!file) return std::unexpected(describe_win32(temp, ERROR_FILE_EXISTS));

  auto fail = [&](std::string why) -> std::expected<void, std::string> {
    file.reset();
    ::DeleteFileW(temp.c_str());
    return std::unexpected(std::move(why));
  };
  if (const int injected = injected_file_fault(FileOp::kWrite, path)) return fail(describe_errno(temp, injected));
  for (std::size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr))
      return fail(describe_win32(temp, ::GetLastError()));
    done += written;
  }
  if (const int injected = injected_file_fault(FileOp::kSync, path)) return fail(describe_errno(temp, injected));
  if (!::FlushFileBuffers(file.get())) return fail(describe_win32(temp, ::GetLastError()));
  file.reset();
  std::error_code ec;
  move_replacing(temp, path, ec);
  if (ec) {
    return fail(describe(path, ec.category() == std::generic_category() ? std::strerror(ec.value())
                                                                       : win32_message(static_cast<DWORD>(ec.value()))));
  }
  return {};
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::_close(fd_);
}

int FileHandle::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Opens `path` for reading as a disk file that is no folder; with `follow_links` false a reparse point in
// the last component (a symbolic link, a junction) is refused rather than followed.
std::expected<Handle, std::string> open_disk_file_as_is(const std::filesystem::path& path, bool follow_links) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle file = make_handle(::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, flags, nullptr));
  if (!file) return std::unexpected(describe_win32(path, ::GetLastError()));
  // Pipes, consoles and devices (\\.\pipe\..., CON, NUL) are not files the program keeps.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(describe(path, "not a regular file"));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(describe_win32(path, ::GetLastError()));
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return std::unexpected(describe(path, "not a regular file"));
  return file;
}

// The same, as a reader of the program's files: a test's fault rule may refuse it.
std::expected<Handle, std::string> open_disk_file(const std::filesystem::path& path, bool follow_links) {
  if (const int injected = injected_file_fault(FileOp::kOpenForReading, path))
    return std::unexpected(describe_errno(path, injected));
  return open_disk_file_as_is(path, follow_links);
}

std::expected<FileHandle, std::string> to_descriptor(Handle file, const std::filesystem::path& path) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) return std::unexpected(describe_errno(path, errno));
  (void)file.release();  // the descriptor owns the handle now
  return FileHandle(fd);
}

}  // namespace

namespace detail {

std::optional<std::uintmax_t> owned_regular_file_size(const std::filesystem::path& path) {
  auto file = open_disk_file_as_is(path, false);
  if (!file) return std::nullopt;
  const auto owned = owned_by_current_user(file->get());
  LARGE_INTEGER size{};
  if (!owned || !*owned || !::GetFileSizeEx(file->get(), &size)) return std::nullopt;
  return static_cast<std::uintmax_t>(size.QuadPart);
}

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;  // no REPLACE_EXISTING
}

}  // namespace detail

namespace {

// The errno value callers of the writing calls tell failures apart by, for the system's codes they meet.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_CANT_ACCESS_FILE:  // a reparse point the open would not pass
      return ELOOP;
    default:
      return EIO;
  }
}

}  // namespace

std::expected<FileHandle, int> create_file_for_writing(const std::filesystem::path& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a link or junction at `path` is opened as itself, never followed; it
  // is then refused below rather than truncated.
  Handle file = make_handle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
  if (!file) return std::unexpected(errno_for(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(errno_for(::GetLastError()));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return std::unexpected(ELOOP);
  if (::GetFileType(file.get()) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::unexpected(EISDIR);
  // Emptied only now that it is known to be a plain file.
  if (!::SetEndOfFile(file.get())) return std::unexpected(errno_for(::GetLastError()));
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_WRONLY | _O_BINARY);
  if (fd < 0) return std::unexpected(errno);
  (void)file.release();  // the descriptor owns the handle now
  return FileHandle(fd);
}

std::expected<void, int> write_all(const FileHandle& file, std::span<const uint8_t> bytes) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(file.get()));
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(EBADF);
  const uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, data, chunk, &written, nullptr)) return std::unexpected(errno_for(::GetLastError()));
    data += written;
    size -= written;
  }
  return {};
}

std::expected<void, int> flush_and_close(FileHandle& file) {
  const int fd = file.release();
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  const bool flushed = h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h);
  const int flush_error = h == INVALID_HANDLE_VALUE ? EBADF : errno_for(::GetLastError());
  const int closed = ::_close(fd);
  const int close_error = errno;
  if (!flushed) return std::unexpected(flush_error);
  if (closed != 0) return std::unexpected(close_error);
  return {};
}

WriteFailure classify_write_failure(int error) {
  return error == ENOSPC ? WriteFailure::kDiskFull : WriteFailure::kOther;
}

std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& folder) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return static_cast<std::uint64_t>(available.QuadPart);
}

std::expected<FileHandle, std::string> open_regular_file(const std::filesystem::path& path, bool follow_links) {
  auto file = open_disk_file(path, follow_links);
  if (!file) return std::unexpected(file.error());
  return to_descriptor(std::move(*file), path);
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  if (size_of(file->get()) > max_bytes) return std::unexpected(describe(path, "file too large"));
  return read_fd(file->get(), max_bytes, path);
}

std::expected<std::string, std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto file = open_disk_file(path, false);
  if (!file) return std::unexpected(file.error());
  const auto owned = owned_by_current_user(file->get());
  if (!owned) return std::unexpected(describe_win32(path, owned.error()));
  if (!*owned) return std::unexpected(describe(path, "not owned by the current user"));
  auto fd = to_descriptor(std::move(*file), path);
  if (!fd) return std::unexpected(fd.error());
  if (size_of(fd->get()) > max_bytes) return std::unexpected(describe(path, "file too large"));
  return read_fd(fd->get(), max_bytes, path);
}

std::expected<void, std::string> check_owned_folder(const std::filesystem::path& folder) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders; READ_CONTROL is all the owner query needs.
  Handle handle = make_handle(::CreateFileW(folder.c_str(), READ_CONTROL,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(describe_win32(folder, error));
  }
  const auto owned = owned_by_current_user(handle.get());
  if (!owned) return std::unexpected(describe_win32(folder, owned.error()));
  if (!*owned) return std::unexpected(describe(folder, "owned by another user"));
  return {};
}

std::expected<void, std::string> create_dirs(const std::filesystem::path& path, mode_t) {
  // The drive or share ("C:\", "\\server\share\") is never made; each folder below it is.
  std::filesystem::path prefix = path.root_path();
  for (const auto& part : path.relative_path()) {
    prefix /= part;
    if (part.empty()) continue;
    if (const int injected = injected_file_fault(FileOp::kMakeFolder, prefix))
      return std::unexpected(describe_errno(prefix, injected));
    if (::CreateDirectoryW(prefix.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (error == ERROR_ALREADY_EXISTS && folder) continue;
    if (error == ERROR_ALREADY_EXISTS || (attributes != INVALID_FILE_ATTRIBUTES && !folder))
      return std::unexpected(describe_win32(prefix, ERROR_DIRECTORY));
    return std::unexpected(describe_win32(prefix, error));
  }
  return {};
}

// MOVEFILE_WRITE_THROUGH has written every move of this library through already.
void sync_folder(const std::filesystem::path&) {}

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  move_replacing(from, to, ec);
}

void replace_program_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  move_replacing(from, to, ec);
  if (!ec || ec.category() != std::system_category() || ec.value() != ERROR_ACCESS_DENIED) return;
  // Refused: `to` is mapped by a running process. Renaming it is allowed, so it goes aside first.
  DWORD attributes = ::GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  std::filesystem::path aside;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name(".");
    name += to.filename().native();
    name += ".tmp-running-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt);
    aside = to.parent_path() / name;
    if (::MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) break;
    if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS) return;  // ec stays
    aside.clear();
  }
  if (aside.empty()) return;
  move_replacing(from, to, ec);
  if (!ec) return;
  // The new file could not follow: the old one goes back, so there is always a program at `to`.
  ::MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

namespace {
// A FILETIME (100 ns steps since 1601) as nanoseconds since 1970, the system clock's epoch.
std::int64_t unix_ns(LARGE_INTEGER t) { return (t.QuadPart - 116'444'736'000'000'000LL) * 100; }
}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  // Attributes only: the file is not opened for reading, and writers and renamers are not held up.
  Handle file = make_handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(file.get(), &info) ||
      !::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  FileStamp stamp;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  stamp.modified_ns = unix_ns(basic.LastWriteTime);
  stamp.changed_ns = unix_ns(basic.ChangeTime);
  return stamp;
}

}  // namespace orvl::platform
