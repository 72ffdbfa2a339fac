/*
 * Gives POSIX answers to the tests' questions about folder ownership, changing owners, permission
 * bits, FIFOs and symbolic links, through stat, chown, mkfifo and std::filesystem.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "orvl/testing/file_owners.hpp"

namespace orvl::testing {

bool folder_is_users_alone(const std::filesystem::path& folder) {
  // A folder passes only with permission bits exactly 0700 and the effective user as owner; 0750
  // fails.
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 &&
         st.st_uid == ::geteuid();
}

// Giving a file to another user takes root.
bool may_give_to_another_user() { return ::geteuid() == 0; }

bool give_to_another_user(const std::filesystem::path& path) { return ::chown(path.c_str(), 65534, 65534) == 0; }

bool give_back(const std::filesystem::path& path) { return ::chown(path.c_str(), ::geteuid(), ::getegid()) == 0; }

// Root reads files whatever their permission bits say.
bool permission_bits_stop_reading() { return ::geteuid() != 0; }

bool system_has_fifos() { return true; }

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

bool is_link(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow the link, so a link whose target is missing still counts.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

}  // namespace orvl::testing
