#pragma once
// What the tests check and plant about who a file belongs to and what kind of file it is, in each
// system's own terms.

#include <filesystem>

namespace orvl::testing {

// The folder is the current user's alone: mode 0700 on POSIX; on Windows its owner is the current
// user's SID (its access list is inherited from the user's profile, which is theirs already).
[[nodiscard]] bool folder_is_users_alone(const std::filesystem::path& folder);

// This run may hand files to another user: only a privileged POSIX run can, never a Windows one (that
// needs a privilege a test does not hold).
[[nodiscard]] bool may_give_to_another_user();
// Hands `path` to another user (nobody's id), or back to the current user; false when that failed.
[[nodiscard]] bool give_to_another_user(const std::filesystem::path& path);
[[nodiscard]] bool give_back(const std::filesystem::path& path);

// A file's permission bits keep this run from reading it once they are cleared: on POSIX unless it runs as
// the superuser; never on Windows, where they stand for the read-only attribute alone.
[[nodiscard]] bool permission_bits_stop_reading();

// The system has FIFOs in its file system (Windows has not: its pipes live in a namespace of their own);
// make_fifo plants one at `path`, false when that failed.
[[nodiscard]] bool system_has_fifos();
[[nodiscard]] bool make_fifo(const std::filesystem::path& path);

// Plants a symbolic link at `link` to the file `target`; false where this user may not make one that
// resolves (Windows asks for a privilege or developer mode). is_link: a link (on Windows any reparse
// point) is at `path`, not followed.
[[nodiscard]] bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link);
[[nodiscard]] bool is_link(const std::filesystem::path& path);

}  // namespace orvl::testing
