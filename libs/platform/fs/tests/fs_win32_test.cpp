// The file library on Win32: devices and pipes, reparse points, owners, and a running program's file.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fs_test_fixture.hpp"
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

// Windows lets nobody replace the file of a running program, only rename it: the replacement moves the
// running file aside and the new build in. A copy of this program mapped as an image stands for a running
// launcher.
TEST_F(FsTest, ReplaceProgramFileMovesARunningProgramAside) {
  const fs::path current = dir_ / "orvl-launcher.exe";
  const fs::path update = dir_ / "orvl-launcher-update.exe";
  const auto exe = current_exe_path();
  ASSERT_TRUE(exe);
  fs::copy_file(*exe, current);
  std::ofstream(update, std::ios::binary) << "new build";
  const HANDLE file = ::CreateFileW(current.c_str(), GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE image = ::CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
  ::CloseHandle(file);
  ASSERT_NE(image, nullptr);
  void* view = ::MapViewOfFile(image, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);

  std::error_code ec;
  replace_program_file(update, current, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(slurp(current), "new build");
  EXPECT_FALSE(fs::exists(update));
  ::UnmapViewOfFile(view);
  ::CloseHandle(image);
  // What was moved aside carries a temporary name beside it, which the program's sweep removes later.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = utf8_from_path(entry.path().filename());
    if (name == "orvl-launcher.exe") continue;
    EXPECT_TRUE(name.starts_with(".orvl-launcher.exe.tmp-running-")) << name;
  }
}
