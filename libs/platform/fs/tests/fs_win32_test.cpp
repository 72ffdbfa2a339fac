// The file library on Win32: devices and pipes, reparse points, owners, and a running program's file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "fs_test_fixture.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/fs.hpp"

namespace fs = std::filesystem;
using namespace orvl::platform;
using orvl::platform::testing::FsTest;

// A named pipe or a device planted where the program expects its own file is refused, not waited on.
TEST_F(FsTest, ReadersRefusePipesAndDevices) {
  const std::wstring pipe_name = L"\\\\.\\pipe\\orvl-fs-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  for (const fs::path& path : {fs::path(pipe_name), fs::path(L"NUL")}) {
    const auto read = read_file(path);
    ASSERT_FALSE(read) << path;
    EXPECT_NE(read.error().find("not a regular file"), std::string::npos) << read.error();
    EXPECT_FALSE(read_owned_file(path, 100));
  }
  ::CloseHandle(pipe);
}

TEST_F(FsTest, OwnedFileIsReadWhenItIsTheUsersAndSmallEnough) {
  const fs::path handoff = dir_ / "deeplink_ipc.json";
  std::ofstream(handoff, std::ios::binary) << "{\"a\":1}";
  EXPECT_EQ(read_owned_file(handoff, 7).value_or("failed"), "{\"a\":1}");
  const auto over = read_owned_file(handoff, 6);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().find("file too large"), std::string::npos) << over.error();
  EXPECT_FALSE(read_owned_file(dir_, 100));  // a folder is not the file
}

// A symbolic link at the hand-off file's place is refused by the owned read, followed by the plain one.
TEST_F(FsTest, OwnedReadRefusesALinkInThePlaceOfTheFile) {
  const fs::path real = dir_ / "real.json";
  const fs::path link = dir_ / "deeplink_ipc.json";
  std::ofstream(real, std::ios::binary) << "abc";
  if (!::CreateSymbolicLinkW(link.c_str(), real.c_str(), 0) || !read_file(link))
    GTEST_SKIP() << "no symbolic links that resolve for this user";
  const auto refused = read_owned_file(link, 100);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not a regular file"), std::string::npos) << refused.error();
}

namespace {

// A copy of this test program at `path`, mapped as a program image while the value lives: what a running
// launcher is to its file.
class MappedProgram {
 public:
  explicit MappedProgram(const fs::path& path) {
    const auto exe = current_exe_path();
    if (!exe || !fs::copy_file(*exe, path)) return;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    image_ = ::CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
    ::CloseHandle(file);
    if (image_) view_ = ::MapViewOfFile(image_, FILE_MAP_READ, 0, 0, 0);
  }
  ~MappedProgram() {
    if (view_) ::UnmapViewOfFile(view_);
    if (image_) ::CloseHandle(image_);
  }
  MappedProgram(const MappedProgram&) = delete;
  MappedProgram& operator=(const MappedProgram&) = delete;
  bool mapped() const { return view_ != nullptr; }

 private:
  HANDLE image_ = nullptr;
  void* view_ = nullptr;
};

}  // namespace

// Windows lets nobody replace the file of a running program, only rename it: the replacement moves the
// running file aside and the new build in.
TEST_F(FsTest, ReplaceProgramFileMovesARunningProgramAside) {
  const fs::path current = dir_ / "orvl-launcher.exe";
  const fs::path update = dir_ / "orvl-launcher-update.exe";
  std::ofstream(update, std::ios::binary) << "new build";
  {
    const MappedProgram running(current);
    ASSERT_TRUE(running.mapped());
    std::error_code plain;
    rename_path(update, current, plain);
    EXPECT_TRUE(plain);  // the rule itself: a plain replacement is refused

    std::error_code ec;
    replace_program_file(update, current, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(slurp(current), "new build");
    EXPECT_FALSE(fs::exists(update));
  }
  // What was moved aside carries a temporary name beside it, which the program's sweep removes later.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = utf8_from_path(entry.path().filename());
    if (name == "orvl-launcher.exe") continue;
    EXPECT_TRUE(name.starts_with(".orvl-launcher.exe.tmp-running-")) << name;
  }
}

// When the new build cannot follow the running one aside, the running one goes back: there is never a
// moment's end with no program at the installed name.
TEST_F(FsTest, ReplaceProgramFilePutsTheRunningProgramBackWhenTheNewOneCannotFollow) {
  const fs::path current = dir_ / "orvl-launcher.exe";
  const fs::path update = dir_ / "orvl-launcher-update.exe";
  std::ofstream(update, std::ios::binary) << "new build";
  const MappedProgram running(current);
  ASSERT_TRUE(running.mapped());
  const auto size_before = fs::file_size(current);
  int moves = 0;
  FileFaults second_move_fails([&](FileOp op, const fs::path& p) {
    return op == FileOp::kRename && p == current && ++moves == 2 ? ENOSPC : 0;
  });
  std::error_code ec;
  replace_program_file(update, current, ec);
  EXPECT_EQ(ec.value(), ENOSPC);
  EXPECT_EQ(fs::file_size(current), size_before);
  EXPECT_EQ(slurp(update), "new build");
  EXPECT_EQ(entries(), 2u);  // nothing left aside
}
