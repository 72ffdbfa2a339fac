// Where scrcpy is looked for: WinGet's package folders, its Links folder, then the search path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "mirror/mirror.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::mirror {
namespace {

namespace fs = std::filesystem;

// The fixture uses a temporary folder as the local app data root, with the WinGet Packages folder
// created first; each test adds files under it.
class LocateTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(packages()); }

  fs::path packages() const { return root_ / "Microsoft" / "WinGet" / "Packages"; }
  fs::path links() const { return root_ / "Microsoft" / "WinGet" / "Links"; }
  // touch creates the parent folders and writes a short shell script, so the path exists as a
  // regular file.
  static fs::path touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    return p;
  }
  // locate resets the probe counter and passes a search-path probe that counts its calls and
  // answers probe_starts. A count of zero means the folders alone found scrcpy.
  std::optional<ScrcpyLocation> locate(bool probe_starts = false) {
    probes_ = 0;
    return locate_scrcpy(root_, [&] {
      ++probes_;
      return probe_starts;
    });
  }

  const orvl::testing::TempDir temp_{"orvl-locate"};
  const fs::path root_ = temp_.path();
  int probes_ = 0;
};

TEST_F(LocateTest, PackageFolderDirectlyOrOneLevelDown) {
  // scrcpy sits one level down, in a versioned subfolder of the package folder; the result is that
  // file, with its parent as the working folder.
  const fs::path nested = touch(packages() / "Genymobile.scrcpy_Microsoft.Winget.Source_8wekyb3d8bbwe" /
                                "scrcpy-win64-v2.4" / kScrcpyFileName);
  auto found = locate();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->program, nested);
  EXPECT_EQ(found->working_dir, nested.parent_path());
  EXPECT_EQ(probes_, 0);

  // Directly inside the package folder wins over the folder below it.
  const fs::path direct = touch(packages() / "Genymobile.scrcpy_Microsoft.Winget.Source_8wekyb3d8bbwe" / kScrcpyFileName);
  // Once a copy exists directly in the package folder, that copy is returned instead of the nested
  // one.
  EXPECT_EQ(locate()->program, direct);
}

// Matching is a case-sensitive prefix test on the folder name. A folder with the name further in,
// or in lower case, is ignored, and a plain file one level down is skipped, so nothing is found
// and the probe runs once.
TEST_F(LocateTest, OnlyFoldersBeginningWithThePackageNameAreLookedInto) {
  touch(packages() / "Other.Genymobile.scrcpy" / kScrcpyFileName);
  touch(packages() / "genymobile.scrcpy_lower" / kScrcpyFileName);
  touch(packages() / "Genymobile.scrcpy_x" / "not-a-folder");  // a plain file one level down is skipped
  EXPECT_FALSE(locate().has_value());
  EXPECT_EQ(probes_, 1);
}

TEST_F(LocateTest, LinksFolderThenTheSearchPath) {
  // The Links copy is found before any probing. After it is removed, a probe that succeeds gives
  // the bare file name with no working folder.
  const fs::path link = touch(links() / kScrcpyFileName);
  EXPECT_EQ(locate()->program, link);
  fs::remove(link);
  auto bare = locate(true);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->program, fs::path(kScrcpyFileName));
  EXPECT_FALSE(bare->working_dir.has_value());
}

// Without a root, the folders are skipped and the probe alone decides, called exactly once.
TEST_F(LocateTest, NoLocalAppDataGoesStraightToTheProbe) {
  int probes = 0;
  EXPECT_FALSE(locate_scrcpy(std::nullopt, [&] { return ++probes, false; }).has_value());
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(locate_scrcpy(std::nullopt, [] { return true; }).has_value());
}

TEST_F(LocateTest, AnUnreadablePackagesFolderIsSkipped) {
  // With a file in place of the Packages folder, listing it fails, and the search moves on to
  // Links instead of giving up.
  fs::remove_all(packages());
  touch(packages());  // a file where the folder should be
  const fs::path link = touch(links() / kScrcpyFileName);
  EXPECT_EQ(locate()->program, link);
}

}  // namespace
}  // namespace orvl::mirror
