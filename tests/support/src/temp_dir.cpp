/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, and removes
 * it with all its contents on destruction unless keep_ is set. Both the destructor and clear first
 * give the owner back full rights on every subfolder. They then delete through error-code
 * overloads, so failures are ignored rather than thrown.
 */
#include "orvl/testing/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace orvl::testing {
namespace {

namespace fs = std::filesystem;

// Gives the owner back every folder below `root`, so a test that made one unreadable or unwritable does
// not keep its contents from being removed.
void restore_folder_permissions(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped so that a link pointing outside root never has its target's permissions
    // changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  // Falls back to /tmp when the library cannot name a temporary directory.
  if (ec) base = "/tmp";
  std::string templ = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so templ holds the real folder name afterwards.
  if (::mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder " + templ + ": " +
                             std::error_code(errno, std::generic_category()).message());
  }
  path_ = templ;
}

TempDir::~TempDir() {
  if (keep_) return;
  restore_folder_permissions(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::clear() const {
  restore_folder_permissions(path_);
  std::error_code ec;
  // Removes only the contents, so the folder itself stays for further use.
  for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace orvl::testing
