#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "orvl/platform/strings/system_text.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::testing {
namespace {

namespace fs = std::filesystem;

// Clears the read-only attribute below `root`, which would otherwise keep a file from being removed.
void make_writable(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const DWORD attributes = ::GetFileAttributesW(it->path().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      ::SetFileAttributesW(it->path().c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
  // The user's own temporary folder is private to them already; a name nobody else has is what is needed.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / platform::path_from_utf8(std::string(prefix) + "-" + std::to_string(random()) + std::to_string(attempt));
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder in " + platform::utf8_from_path(base));
}

TempDir::~TempDir() {
  if (keep_) return;
  make_writable(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::clear() const {
  make_writable(path_);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace orvl::testing
