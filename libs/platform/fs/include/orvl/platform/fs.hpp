#pragma once
// Files the program owns: atomic replacement, checked reads, the running executable. One source file per
// system (fs_posix.cpp, fs_win32.cpp) holds the calls; paths cross to and from UTF-8 text only through
// strings/system_text.hpp, which this header brings along (env_var is there too).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/types.h>

#include "orvl/platform/strings/system_text.hpp"

namespace orvl::platform {

// This process's id, as the system numbers processes.
[[nodiscard]] unsigned long current_process_id();

// The full path of the running executable, none when the system cannot say.
[[nodiscard]] std::optional<std::filesystem::path> current_exe_path();

// Replaces `path` with `bytes`: writes a temporary file in the same folder, flushes it to disk and renames
// it over the target (on Windows MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH after
// FlushFileBuffers), so a reader sees either the old file or the new one, never half of it. On failure the
// old file is untouched and the temporary file is gone; the text says what failed. The folder must exist.
[[nodiscard]]
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const uint8_t> bytes);
[[nodiscard]]
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view text);

// An open file descriptor (on Windows a C runtime descriptor over the system's handle), closed when the
// value goes.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) noexcept : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  int get() const noexcept { return fd_; }
  int release() noexcept;

 private:
  int fd_;
};

// How the program opens its own files for reading: without blocking at the open (a FIFO planted at the path
// would otherwise hang the reader) and only when the path names a regular file (on Windows a disk file that
// is no folder: not a pipe, a console or a device). With `follow_links` false a symbolic link (on Windows
// any reparse point: a link or a junction) in the last component is refused too. The handle reads
// normally (blocking).
[[nodiscard]]
std::expected<FileHandle, std::string> open_regular_file(const std::filesystem::path& path, bool follow_links = true);

// A file the program writes itself (a download on its way in): created, or emptied when it is there, for
// writing (mode 0644 before the umask on POSIX), the last component never followed when it is a symbolic
// link (on Windows any reparse point), since truncating through a planted link would clobber some other
// file. Errors here and in the two calls below are errno values (the system's own codes turned into them
// on Windows), so callers can tell a full disk from other failures.
[[nodiscard]] std::expected<FileHandle, int> create_file_for_writing(const std::filesystem::path& path);
// Writes all of `bytes` at the file's position, carrying on after interrupted or short writes.
[[nodiscard]] std::expected<void, int> write_all(const FileHandle& file, std::span<const uint8_t> bytes);
// Flushes what was written to the disk (fsync; on Windows FlushFileBuffers), then closes the file.
[[nodiscard]] std::expected<void, int> flush_and_close(FileHandle& file);

// What a failed write's errno value says about the disk: full, the user's quota on it used up (Windows'
// C runtime has no code of its own for a quota: it is reported as a full disk there), or something else.
enum class WriteFailure { kDiskFull, kQuotaUsedUp, kOther };
[[nodiscard]] WriteFailure classify_write_failure(int error);

// Bytes the current user may still write on the disk that holds `folder` (statvfs's available blocks; on
// Windows GetDiskFreeSpaceExW, which counts quotas in); none when the system cannot say.
[[nodiscard]] std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& folder);

// The whole file, or the reason it could not be read; opened by open_regular_file's rule.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& path);
// The same, refused without reading it when the file is longer than `max_bytes`.
[[nodiscard]]
std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes);

// For files another local user or process could have planted: the file is opened without following a
// symbolic link in its last component, and read only when it is a regular file owned by the current user
// (on Windows: its owner is the current user's SID) and at most `max_bytes` long.
[[nodiscard]]
std::expected<std::string, std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes);

// What tells one state of a file from another without reading it: the file the path names (device and
// inode: an atomic replacement makes a new one), its size, and its modification and status-change times.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at `path` (links followed); none when nothing, or no regular file, is there.
[[nodiscard]] std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
// A file whose status changed this long ago or longer can be told apart by its stamp from any later
// change to it: even where a file system keeps its times in whole seconds, or two at a time, a change
// made from now on carries another time than the stamp's.
inline constexpr std::int64_t kSettledStampNs = 3'000'000'000;
// The stamp was taken at least kSettledStampNs after the file's last status change (by the system's clock).
[[nodiscard]] bool stamp_is_settled(const FileStamp& stamp);

// Takes a file another process of this user left at `path` for one reader alone (a hand-off): a regular
// file of the current user's, not a link, at most `max_bytes` long, is renamed to a private name beside it,
// read by read_owned_file's rules and removed; the bytes are the result. Anything else at `path` is left
// alone and gives none. A file longer than `max_bytes` is removed unread. When the read itself fails the
// file goes back to `path` for the next try, unless a newer one has arrived there meanwhile.
[[nodiscard]] std::optional<std::string> take_owned_file(const std::filesystem::path& path, std::size_t max_bytes);

// Fails when `folder` exists and belongs to another user (on Windows: its owner is not the current user's
// SID), or cannot be looked at; the text says so. Succeeds while nothing is there. Links are followed.
[[nodiscard]] std::expected<void, std::string> check_owned_folder(const std::filesystem::path& folder);

// Creates `path` and every missing folder above it. Folders created by this call get `mode` (before the
// umask; on Windows they inherit the parent's access list, which under the user's profile is private to
// them already); existing ones are left as they are. Fails when a component exists and is not a folder.
[[nodiscard]] std::expected<void, std::string> create_dirs(const std::filesystem::path& path, mode_t mode = 0777);

// std::filesystem's steps as the installs take them, each one that a test's fault rule (file_faults.hpp) may
// fail: `ec` then holds the injected errno and nothing was done. Otherwise each is the std::filesystem call
// of the same form.
// rename_path replaces an existing `to` (on Windows through MoveFileExW, written through to the disk).
void rename_path(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
// rename_path for putting a new build of a program over one that may be running. Windows will not replace
// a running program's file but lets it be renamed: there, when the plain rename is refused, `to` is first
// moved aside to a hidden temporary name beside it (".<name>.tmp-running-<n>", which the program's sweep of
// stale temporaries removes once nothing runs from it), then `from` is moved in; when that fails the old
// file is moved back, so `to` is never left missing. Elsewhere it is rename_path.
void replace_program_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
bool remove_path(const std::filesystem::path& path, std::error_code& ec);
bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);  // overwrites
void hard_link(const std::filesystem::path& target, const std::filesystem::path& link, std::error_code& ec);
// Makes the folder's entries (a rename into it) durable; where moves are written through already
// (Windows), there is nothing left to do. Failures are not reported: what readers see no longer changes.
void sync_folder(const std::filesystem::path& folder);

// Removes `path` and everything under it, entry by entry, the deepest first; links are removed, never
// followed. The count removed, or static_cast<std::uintmax_t>(-1) with `ec` set at the first entry that
// would not go (what was removed before it stays removed).
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec);

}  // namespace orvl::platform
