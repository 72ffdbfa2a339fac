// The file library on POSIX: pipes, devices, symbolic links, modes and permission bits.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fs_test_fixture.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/fs.hpp"

namespace fs = std::filesystem;
using namespace orvl::platform;
using orvl::platform::testing::FsTest;

namespace {

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(FsTest, AtomicWriteKeepsTheReplacedFilesPermissions) {
  const fs::path target = dir_ / "private.json";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));
  EXPECT_EQ(mode_of(target), 0600u);
}

// The program's own files are read only when they are regular files: a FIFO planted at launcher_db.json
// hung the start, waiting for a writer that never came.
TEST_F(FsTest, ReadFileRefusesPipesAndDevicesWithoutBlocking) {
  ASSERT_EQ(::mkfifo((dir_ / "launcher_db.json").c_str(), 0600), 0);
  for (const fs::path& path : {dir_ / "launcher_db.json", fs::path("/dev/zero")}) {
    auto read = read_file(path);
    ASSERT_FALSE(read) << path;
    EXPECT_NE(read.error().find("not a regular file"), std::string::npos) << read.error();
    EXPECT_FALSE(open_regular_file(path)) << path;
  }
  const fs::path real = dir_ / "real.json";
  std::ofstream(real) << "abc";
  fs::create_symlink(real, dir_ / "link.json");
  EXPECT_EQ(read_file(dir_ / "link.json").value_or(""), "abc");  // links are followed unless asked not to
  EXPECT_FALSE(open_regular_file(dir_ / "link.json", false));
  auto file = open_regular_file(real);
  ASSERT_TRUE(file) << file.error();
  char byte = 0;
  EXPECT_EQ(::read(file->get(), &byte, 1), 1);  // an ordinary, readable descriptor
}

TEST_F(FsTest, ReadOwnedFileRefusesLinksPipesAndLargeFiles) {
  const fs::path real = dir_ / "real.json";
  std::ofstream(real) << "{\"a\":1}";
  auto ok = read_owned_file(real, 64);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "{\"a\":1}");

  fs::create_symlink(real, dir_ / "link.json");
  EXPECT_FALSE(read_owned_file(dir_ / "link.json", 64));
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_owned_file(dir_ / "fifo", 64));  // refused, and without blocking
  EXPECT_FALSE(read_owned_file(real, 6));
  EXPECT_TRUE(read_owned_file(real, 7));
  EXPECT_FALSE(read_owned_file(dir_ / "absent", 64));
}

TEST_F(FsTest, CreateDirsUsesTheModeOnlyForNewFolders) {
  fs::create_directory(dir_ / "old");
  ::chmod((dir_ / "old").c_str(), 0755);
  const fs::path deep = dir_ / "old" / "new" / "deeper";
  ASSERT_TRUE(create_dirs(deep, 0700));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(mode_of(dir_ / "old"), 0755u);
  EXPECT_EQ(mode_of(dir_ / "old" / "new"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_TRUE(create_dirs(deep));  // already there

  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(create_dirs(dir_ / "file" / "sub"));
  EXPECT_FALSE(create_dirs(dir_ / "file"));
}

TEST_F(FsTest, AtomicWriteFailuresLeaveTheOldFileAndNoTemporary) {
  // Missing folder.
  auto missing = write_file_atomic(dir_ / "nope" / "file.json", std::string_view("x"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("nope"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "nope"));
  // A folder where the file should be: the rename fails, the folder stays, the temporary goes.
  fs::create_directory(dir_ / "taken");
  std::ofstream(dir_ / "taken" / "inside") << "keep";
  EXPECT_FALSE(write_file_atomic(dir_ / "taken", std::string_view("x")));
  EXPECT_EQ(slurp(dir_ / "taken" / "inside"), "keep");
  EXPECT_EQ(entries(), 1u);
  // A folder we may not write into, for real where permission bits stop us (the superuser writes anywhere;
  // AtomicWriteRefusedAtEachStep covers the same refusal for every user).
  if (::geteuid() != 0) {
    std::ofstream(dir_ / "old.json") << "old";
    ::chmod(dir_.c_str(), 0500);
    EXPECT_FALSE(write_file_atomic(dir_ / "old.json", std::string_view("new")));
    ::chmod(dir_.c_str(), 0700);
    EXPECT_EQ(slurp(dir_ / "old.json"), "old");
  }
}

// A tree goes entry by entry without following links; a refused entry stops it there, keeps that entry and
// what lies above it, and says so.
TEST_F(FsTest, RemoveTreeRemovesLinksNotTheirTargetsAndStopsAtARefusedEntry) {
  const fs::path tree = dir_ / "tree";
  fs::create_directories(tree / "sub");
  fs::create_directories(dir_ / "elsewhere");
  std::ofstream(tree / "sub" / "a.bin") << "a";
  std::ofstream(dir_ / "elsewhere" / "keep.txt") << "keep";
  fs::create_directory_symlink(dir_ / "elsewhere", tree / "link");
  {
    FileFaults busy([&](FileOp op, const fs::path& p) { return op == FileOp::kRemove && p == tree / "sub" ? EBUSY : 0; });
    std::error_code ec;
    EXPECT_EQ(remove_tree(tree, ec), static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(ec.value(), EBUSY);
    EXPECT_TRUE(fs::is_directory(tree / "sub"));
    EXPECT_FALSE(fs::exists(tree / "sub" / "a.bin"));
  }
  std::error_code ec;
  EXPECT_NE(remove_tree(tree, ec), static_cast<std::uintmax_t>(-1));
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(slurp(dir_ / "elsewhere" / "keep.txt"), "keep");
  EXPECT_EQ(remove_tree(tree, ec), 0u);  // nothing there is no error
  EXPECT_FALSE(ec);
}

TEST_F(FsTest, OwnedFolderCheckRefusesAnotherUsersFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser owns the system's folders";
  const auto refused = check_owned_folder("/");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("owned by another user"), std::string::npos) << refused.error();
}

TEST_F(FsTest, AFileForWritingIsNeverCreatedThroughALink) {
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, dir_ / "app.downloading");
  auto file = create_file_for_writing(dir_ / "app.downloading");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), ELOOP);
  EXPECT_EQ(read_file(victim).value_or(""), "keep me");
}

TEST(WriteFailures, AUsedUpQuotaIsToldFromAFullDisk) {
  EXPECT_EQ(classify_write_failure(EDQUOT), WriteFailure::kQuotaUsedUp);
}
