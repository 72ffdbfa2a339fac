// The file library's behaviour that is the same on both systems; fs_posix_test.cpp and fs_win32_test.cpp
// hold what each system's own kinds of files (pipes, devices, links, owners, modes) add.
#include "orvl/platform/fs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "fs_test_fixture.hpp"
#include "orvl/platform/file_faults.hpp"

namespace fs = std::filesystem;
using namespace orvl::platform;
using orvl::platform::testing::FsTest;

TEST(CurrentExe, NamesThisTestProgram) {
  auto exe = current_exe_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->stem(), "orvl_platform_fs_tests");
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

TEST_F(FsTest, ReadersNeverSeeAHalfWrittenFile) {
  const fs::path target = dir_ / "db.json";
  const std::string a(1 << 20, 'a');
  const std::string b(300000, 'b');
  ASSERT_TRUE(write_file_atomic(target, a));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // The reader pauses between reads, as the program's readers do: Windows refuses to replace a file while
  // it is open, and a reader that never lets go would starve the writer rather than show a torn file.
  std::thread reader([&] {
    while (!stop) {
      auto content = read_file(target);
      if (!content || (*content != a && *content != b)) ++torn;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

// A user name with accents and a folder named outside the Basic Multilingual Plane: every operation reaches
// the file the name says (a name read in the wrong code page would make another folder beside it).
TEST_F(FsTest, NamesOutsideAsciiAreTheFilesTheySay) {
  const fs::path base = dir_ / path_from_utf8("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m") / "Orvel";
  const fs::path app = base / "apps" / path_from_utf8("dev.orvl.\xF0\x9D\x84\x9E");
  ASSERT_TRUE(create_dirs(app));
  EXPECT_TRUE(fs::is_directory(dir_ / fs::path(u8"Zo\u00EB \u00C5ngstr\u00F6m") / "Orvel" / "apps" /
                               fs::path(u8"dev.orvl.\U0001D11E")));
  const fs::path handoff = base / "deeplink_ipc.json";
  ASSERT_TRUE(write_file_atomic(handoff, std::string_view("{\"app_id\":\"x\"}")));
  EXPECT_EQ(read_owned_file(handoff, 100).value_or("failed"), "{\"app_id\":\"x\"}");
  EXPECT_TRUE(check_owned_folder(base));
  ASSERT_TRUE(write_file_atomic(app / "installed.json", std::string_view("{}")));
  EXPECT_EQ(read_file(app / "installed.json").value_or("failed"), "{}");
  // An error names the path as the UTF-8 text it came from.
  const auto missing = read_file(app / "absent.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("dev.orvl.\xF0\x9D\x84\x9E"), std::string::npos) << missing.error();
  std::error_code ec;
  EXPECT_EQ(remove_tree(dir_ / fs::path(u8"Zo\u00EB \u00C5ngstr\u00F6m"), ec), 6u);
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

TEST_F(FsTest, OwnedFolderCheckPassesOwnAndMissingFolders) {
  EXPECT_TRUE(check_owned_folder(dir_));
  EXPECT_TRUE(check_owned_folder(dir_ / "not-made-yet"));
}

// A new build of a program goes over the old one whole; refused, it leaves the old one in place.
TEST_F(FsTest, ReplaceProgramFilePutsTheNewBuildInPlaceOrLeavesTheOld) {
  const fs::path current = dir_ / "orvl-launcher.exe";
  const fs::path update = dir_ / "orvl-launcher-update.exe";
  std::ofstream(current, std::ios::binary) << "old build";
  std::ofstream(update, std::ios::binary) << "new build";
  {
    FileFaults refused([&](FileOp op, const fs::path& p) { return op == FileOp::kRename && p == current ? EACCES : 0; });
    std::error_code ec;
    replace_program_file(update, current, ec);
    EXPECT_TRUE(ec);
    EXPECT_EQ(slurp(current), "old build");
    EXPECT_EQ(slurp(update), "new build");
  }
  std::error_code ec;
  replace_program_file(update, current, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(slurp(current), "new build");
  EXPECT_FALSE(fs::exists(update));
}

// A hand-off is taken once and whole; a failed read leaves it for the next try, an oversized one goes
// unread, and a folder in its place is left alone.
TEST_F(FsTest, TakeOwnedFileTakesOnceKeepsAFailedReadAndDropsAnOversizedOne) {
  const fs::path handoff = dir_ / "deeplink_ipc.json";
  EXPECT_EQ(take_owned_file(handoff, 100), std::nullopt);

  std::ofstream(handoff, std::ios::binary) << "{\"app_id\":\"a\"}";
  {
    // Every open for reading fails except at the public name: the read of the taken copy fails.
    FileFaults unreadable([&](FileOp op, const fs::path& p) { return op == FileOp::kOpenForReading && p != handoff ? EIO : 0; });
    EXPECT_EQ(take_owned_file(handoff, 100), std::nullopt);
  }
  EXPECT_EQ(slurp(handoff), "{\"app_id\":\"a\"}");
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(take_owned_file(handoff, 100), std::optional<std::string>("{\"app_id\":\"a\"}"));
  EXPECT_EQ(entries(), 0u);

  std::ofstream(handoff, std::ios::binary) << std::string(101, 'x');
  EXPECT_EQ(take_owned_file(handoff, 100), std::nullopt);
  EXPECT_EQ(entries(), 0u);

  fs::create_directory(handoff);
  EXPECT_EQ(take_owned_file(handoff, 100), std::nullopt);
  EXPECT_TRUE(fs::is_directory(handoff));
}

TEST_F(FsTest, AWrittenFileHoldsEveryByteAndReplacesWhatWasThere) {
  const fs::path target = dir_ / "app.downloading";
  std::ofstream(target, std::ios::binary) << std::string(5000, 'x');  // longer than what replaces it
  auto file = create_file_for_writing(target);
  ASSERT_TRUE(file) << std::strerror(file.error());
  std::string bytes(70'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_TRUE(write_all(*file, std::span<const uint8_t>(data, 3)));
  ASSERT_TRUE(write_all(*file, std::span<const uint8_t>(data + 3, bytes.size() - 3)));
  ASSERT_TRUE(flush_and_close(*file));
  EXPECT_EQ(file->get(), -1);
  EXPECT_EQ(read_file(target).value_or("failed"), bytes);
}

TEST_F(FsTest, CreatingAFileForWritingInAMissingFolderSaysSo) {
  auto file = create_file_for_writing(dir_ / "absent" / "app.downloading");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), ENOENT);
}

TEST_F(FsTest, FreeDiskSpaceIsToldForAFolderAndNotForAMissingOne) {
  const auto free = free_disk_bytes(dir_);
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(free_disk_bytes(dir_ / "absent"));
}

TEST(WriteFailures, AFullDiskIsToldFromOtherFailures) {
  EXPECT_EQ(classify_write_failure(ENOSPC), WriteFailure::kDiskFull);
  EXPECT_EQ(classify_write_failure(EIO), WriteFailure::kOther);
  EXPECT_EQ(classify_write_failure(EACCES), WriteFailure::kOther);
}
