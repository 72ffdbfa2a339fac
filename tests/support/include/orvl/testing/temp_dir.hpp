#pragma once
// A private folder for one test: made fresh under the system's temporary folder (mode 0700, a name no
// other run can have) and removed with everything in it when the value goes, even where the test took
// permissions away from folders inside it.
//
//   orvl::testing::TempDir dir("orvl-catalog");
//   write(dir / "installed.json", ...);

#include <filesystem>
#include <string_view>

namespace orvl::testing {

class TempDir {
 public:
  // `prefix` starts the folder's name, so a folder left by a killed run says which test made it.
  // Throws std::runtime_error when the folder cannot be made.
  explicit TempDir(std::string_view prefix = "orvl-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  // Empties the folder, keeping the folder itself.
  void clear() const;
  // Leaves the folder in place when the value goes, for a failed test whose files a person wants to see.
  void keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace orvl::testing
