#include "orvl/platform/fs.hpp"

#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "orvl/platform/file_faults.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace orvl::platform;

namespace {

class FsTest : public ::testing::Test {
 protected:
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Only the named files are in the folder: no temporary file was left behind.
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  const orvl::testing::TempDir temp_{"orvl-fs"};
  const fs::path dir_ = temp_.path();
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(Env, SetButEmptyCountsAsSet) {
  ::unsetenv("ORVL_FS_TEST_VAR");
  EXPECT_EQ(env_var("ORVL_FS_TEST_VAR"), std::nullopt);
  ::setenv("ORVL_FS_TEST_VAR", "", 1);
  EXPECT_EQ(env_var("ORVL_FS_TEST_VAR"), std::optional<std::string>(""));
  ::setenv("ORVL_FS_TEST_VAR", "C:\\Users\\x", 1);
  EXPECT_EQ(env_var("ORVL_FS_TEST_VAR"), std::optional<std::string>("C:\\Users\\x"));
  ::unsetenv("ORVL_FS_TEST_VAR");
}

TEST(CurrentExe, NamesThisTestProgram) {
  auto exe = current_exe_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "orvl_platform_fs_tests");
  EXPECT_TRUE(fs::is_regular_file(*exe));
}

TEST_F(FsTest, AtomicWriteCreatesAndReplacesWholly) {
  const fs::path target = dir_ / "installed.json";
  ASSERT_TRUE(write_file_atomic(target, std::string(5000, 'x')));
  EXPECT_EQ(slurp(target), std::string(5000, 'x'));
  // A shorter new content leaves no trace of the longer old one.
  ASSERT_TRUE(write_file_atomic(target, std::string_view("{}")));
  EXPECT_EQ(slurp(target), "{}");
  const uint8_t bytes[] = {0, 255, 10};
  ASSERT_TRUE(write_file_atomic(target, std::span<const uint8_t>(bytes)));
  EXPECT_EQ(slurp(target), std::string("\0\xff\n", 3));
  ASSERT_TRUE(write_file_atomic(target, std::string_view()));
  EXPECT_EQ(slurp(target), "");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsTest, AtomicWriteKeepsTheReplacedFilesPermissions) {
  const fs::path target = dir_ / "private.json";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));
  EXPECT_EQ(mode_of(target), 0600u);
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

TEST_F(FsTest, ReadersNeverSeeAHalfWrittenFile) {
  const fs::path target = dir_ / "db.json";
  const std::string a(1 << 20, 'a');
  const std::string b(300000, 'b');
  ASSERT_TRUE(write_file_atomic(target, a));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto content = read_file(target);
      if (!content || (*content != a && *content != b)) ++torn;
    }
  });
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(write_file_atomic(target, (i % 2) ? a : b));
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsTest, ReadFileErrorsNameThePath) {
  auto missing = read_file(dir_ / "absent.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("absent.json"), std::string::npos);
  EXPECT_FALSE(read_file(dir_));  // a folder is not a file
}

TEST_F(FsTest, ReadFileWithACapRefusesALongerFile) {
  const fs::path path = dir_ / "launcher_db.json";
  std::ofstream(path) << "0123456789";
  EXPECT_EQ(read_file(path, 10).value_or(""), "0123456789");
  auto over = read_file(path, 9);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("file too large"), std::string::npos) << over.error();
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

TEST_F(FsTest, CreateDirsWithRelativePaths) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  EXPECT_TRUE(create_dirs("./installed_apps/apps/dev.orvl.mirel"));
  EXPECT_TRUE(create_dirs("Orvel"));
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_directory(dir_ / "installed_apps" / "apps" / "dev.orvl.mirel"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Orvel"));
}

// Each step of the replacement refused by the system (a folder we may not write into, a full disk, a
// failing flush, a rename across devices): the error names what failed, the old file is whole and no
// temporary file is left beside it. Only the file the rule names is touched by it.
TEST_F(FsTest, AtomicWriteRefusedAtEachStepKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    FileOp op;
    int error;
  };
  const Case cases[] = {{FileOp::kCreate, EACCES}, {FileOp::kWrite, ENOSPC}, {FileOp::kSync, EIO},
                        {FileOp::kRename, EXDEV}};
  const fs::path target = dir_ / "installed.json";
  const fs::path other = dir_ / "other.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
    FileFaults refused([&](FileOp op, const fs::path& path) { return op == c.op && path == target ? c.error : 0; });
    const auto written = write_file_atomic(target, std::string_view("new"));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find(std::strerror(c.error)), std::string::npos) << written.error();
    EXPECT_NE(written.error().find("installed.json"), std::string::npos) << written.error();
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u);
    ASSERT_TRUE(write_file_atomic(other, std::string_view("untouched by the rule")));
    EXPECT_EQ(slurp(other), "untouched by the rule");
    fs::remove(other);
  }
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));  // no rule once the value is gone
  EXPECT_EQ(slurp(target), "new");
}

TEST_F(FsTest, UnreadableFileIsAnErrorForEveryReaderUntilTheRuleGoes) {
  const fs::path path = dir_ / "launcher_db.json";
  std::ofstream(path) << "{}";
  {
    FileFaults unreadable(
        [&](FileOp op, const fs::path& p) { return op == FileOp::kOpenForReading && p == path ? EACCES : 0; });
    const auto read = read_file(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), path.string() + ": " + std::strerror(EACCES));
    EXPECT_FALSE(read_file(path, 100));
    EXPECT_FALSE(read_owned_file(path, 100));
    EXPECT_FALSE(open_regular_file(path));
    {
      // A rule in a nested scope stands in for the outer one, which is back when it goes.
      FileFaults none([](FileOp, const fs::path&) { return 0; });
      EXPECT_EQ(read_file(path).value_or("failed"), "{}");
    }
    EXPECT_FALSE(read_file(path));
  }
  EXPECT_EQ(read_file(path).value_or("failed"), "{}");
}

TEST_F(FsTest, CreateDirsRefusedHalfWayKeepsWhatItMadeAndNamesTheFolder) {
  const fs::path refused = dir_ / "a" / "b";
  FileFaults full(
      [&](FileOp op, const fs::path& p) { return op == FileOp::kMakeFolder && p == refused ? ENOSPC : 0; });
  const auto made = create_dirs(refused / "c");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), refused.string() + ": " + std::strerror(ENOSPC));
  EXPECT_TRUE(fs::is_directory(dir_ / "a"));
  EXPECT_FALSE(fs::exists(refused));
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

TEST_F(FsTest, AFileStampTellsEveryReplacementAndEditApart) {
  const fs::path path = dir_ / "installed.json";
  EXPECT_EQ(file_stamp(path), std::nullopt);
  EXPECT_EQ(file_stamp(dir_), std::nullopt);  // a folder is no file to read
  ASSERT_TRUE(write_file_atomic(path, std::string_view("one")));
  const auto first = file_stamp(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(file_stamp(path), first);
  // Same length, written at once: the replacement is another file.
  ASSERT_TRUE(write_file_atomic(path, std::string_view("two")));
  EXPECT_NE(file_stamp(path), first);
  const auto second = file_stamp(path);
  std::ofstream(path, std::ios::app) << "!";  // an edit in place
  EXPECT_NE(file_stamp(path), second);
}

TEST(FileStampSettling, OnlyAStatusChangeOldEnoughCounts) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  struct Case {
    const char* what;
    std::int64_t changed_ago_ns, modified_ago_ns;
    bool settled;
  } cases[] = {
      {"changed long ago", 60'000'000'000, 60'000'000'000, true},
      {"changed just now", 0, 60'000'000'000, false},
      {"modified just now", 60'000'000'000, 0, false},
      {"changed a second ago", 1'000'000'000, 1'000'000'000, false},
      {"a time ahead of the clock", -60'000'000'000, -60'000'000'000, false},
  };
  for (const Case& c : cases) {
    FileStamp stamp;
    stamp.changed_ns = now - c.changed_ago_ns;
    stamp.modified_ns = now - c.modified_ago_ns;
    EXPECT_EQ(stamp_is_settled(stamp), c.settled) << c.what;
  }
}
