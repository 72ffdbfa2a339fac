#include <windows.h>

#include "orvl/testing/file_owners.hpp"

#include "orvl/platform/fs.hpp"

namespace orvl::testing {

bool folder_is_users_alone(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && platform::check_owned_folder(folder).has_value();
}

bool may_give_to_another_user() { return false; }

bool give_to_another_user(const std::filesystem::path&) { return false; }

bool give_back(const std::filesystem::path&) { return false; }

bool permission_bits_stop_reading() { return false; }

bool system_has_fifos() { return false; }

bool make_fifo(const std::filesystem::path&) { return false; }

bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  // The C++ library's create_symlink has no Windows form here; a link made that does not lead to its
  // target (some systems make such links without the privilege) is no link the tests can use.
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) return false;
  std::error_code ec;
  if (std::filesystem::is_regular_file(link, ec)) return true;
  std::filesystem::remove(link, ec);
  return false;
}

bool is_link(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace orvl::testing
