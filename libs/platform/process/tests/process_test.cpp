// The process library's behaviour every system shares, shown through a small program of our own
// (argv_echo.cpp) so that the same tests run on POSIX and, under Wine, on Windows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvl/platform/process.hpp"

namespace fs = std::filesystem;
using orvl::platform::Command;
using orvl::platform::run;
using orvl::platform::spawn;
using orvl::platform::spawn_detached;

namespace {

Command echo(std::vector<std::string> args = {}) {
  Command c;
  c.program = ORVL_ARGV_ECHO;
  c.args = std::move(args);
  return c;
}

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  return parts;
}

// A private folder for one test (the test support's own needs the POSIX calls).
class Folder : public ::testing::Test {
 protected:
  Folder() {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("orvl-process-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir_);
  }
  ~Folder() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

}  // namespace

// What a shell, a Windows command line or a C runtime would read specially arrives as it was given.
TEST(ProcessArguments, RoundTripExactly) {
  // clang-format off
  const std::vector<std::string> hostile = {
      "a b", "", "'\"", "$HOME", "*", "%PATH%", "\\", "a\\", "a\\\\", "\\\"", "a\\\\\"b", "\"", "\"\"",
      "\\\\server\\share\\", "tab\there", "\"quoted arg\"", "x\"y z\"", "^&|<>()", "caf\xc3\xa9 \xe6\xbc\xa2",
      "--flag=\"v a\\\"l\"", " ", "\\\\\\\" \\"};
  // clang-format on
  auto result = run(echo(hostile));
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->status.success());
  EXPECT_EQ(split_at_nul(result->out), hostile);
  // Reversed: each argument gets other neighbours, and another one ends the command line.
  const std::vector<std::string> reversed(hostile.rbegin(), hostile.rend());
  auto back = run(echo(reversed));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(split_at_nul(back->out), reversed);
  // No arguments at all is no argument, not one empty one.
  EXPECT_EQ(run(echo())->out, "");
}

TEST(ProcessEcho, RunCapturesBothStreamsAndExitCodes) {
  struct Case {
    int code;
    std::string out, err;
  } cases[] = {{0, "out", "err"}, {3, "x", ""}, {255, "", "e"}};
  for (const auto& c : cases) {
    auto result = run(echo({"--exit", std::to_string(c.code), c.out, c.err}));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status.code, c.code);
    EXPECT_FALSE(result->status.signaled);
    EXPECT_EQ(result->status.success(), c.code == 0);
    EXPECT_EQ(result->out, c.out);
    EXPECT_EQ(result->err, c.err);
  }
}

TEST(ProcessEcho, BothPipesDrainAndTheCapHolds) {
  // Far beyond a pipe's buffer, stderr filled first: a reader that finishes stdout before looking at
  // stderr would hang here.
  auto full = run(echo({"--fill", "2000000", "3000000"}));
  ASSERT_TRUE(full) << full.error();
  EXPECT_TRUE(full->status.success());
  EXPECT_EQ(full->out, std::string(2000000, 'o'));
  EXPECT_EQ(full->err.size(), 3000000u);
  EXPECT_FALSE(full->truncated);

  Command capped = echo({"--fill", "3000000", "10"});
  capped.output_cap = 1'000'000;
  auto r = run(capped);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->status.success());  // read to the end, so the program never stalled on a full pipe
  EXPECT_EQ(r->out.size(), 1'000'000u);
  EXPECT_EQ(r->err, std::string(10, 'e'));
  EXPECT_TRUE(r->truncated);
}

TEST(ProcessEcho, EnvironmentIsAddedAndOverriddenAndStdinIsNull) {
  Command c = echo({"--env", "ORVL_PROCESS_TEST_NEW", "PATH", "ORVL_PROCESS_TEST_ABSENT"});
  c.env = {{"ORVL_PROCESS_TEST_NEW", "x=y"}, {"PATH", "orvl-test-path"}};
  auto result = run(c);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(split_at_nul(result->out), (std::vector<std::string>{"x=y", "orvl-test-path", "<unset>"}));

  auto in = run(echo({"--stdin"}));
  ASSERT_TRUE(in) << in.error();
  EXPECT_EQ(in->out, "0");
}

TEST(ProcessEcho, KilledProgramReportsItAndIsNotSignalledTwice) {
  auto child = spawn(echo({"--sleep"}));
  ASSERT_TRUE(child) << child.error();
  EXPECT_TRUE(child->valid());
  EXPECT_EQ(child->creation_flags(), orvl::platform::kCreateNoWindow);
  EXPECT_FALSE(child->try_wait().has_value());
  child->kill();
  const auto status = child->wait();
  EXPECT_TRUE(status.signaled);
  EXPECT_EQ(status.code, 137);
  child->kill();
  EXPECT_EQ(child->wait().code, 137);
  ASSERT_TRUE(child->try_wait().has_value());
  // Moved, the value left behind is no child.
  orvl::platform::Child other = std::move(*child);
  EXPECT_FALSE(child->valid());
  EXPECT_EQ(other.wait().code, 137);
}

TEST(ProcessEcho, WaitUntilGivesUpAtItsDeadline) {
  Command c = echo({"--sleep"});
  c.capture_output = true;
  auto child = spawn(c);
  ASSERT_TRUE(child) << child.error();
  EXPECT_FALSE(child->wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  child->kill();
  EXPECT_TRUE(child->wait().signaled);
}

TEST_F(Folder, WorkingFolderIsUsedAndAMissingOneIsAStartError) {
  Command c = echo({"--cwd"});
  c.working_dir = dir_;
  auto result = run(c);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::equivalent(fs::path(result->out), dir_)) << result->out;

  c.working_dir = dir_ / "missing";
  auto missing = spawn(c);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing"), std::string::npos) << missing.error();
}

TEST_F(Folder, StartFailuresAreReportedNotTurnedIntoExitCodes) {
  const fs::path bad_format = dir_ / "bad.exe";
  std::ofstream(bad_format, std::ios::binary) << "MZ garbage, no program";
  fs::permissions(bad_format, fs::perms::owner_all);
  for (const std::string& program :
       {std::string("orvl-no-such-program-7f3a"), bad_format.string(), (dir_ / "absent").string()}) {
    Command c;
    c.program = program;
    EXPECT_FALSE(spawn(c)) << program;
    EXPECT_FALSE(run(c)) << program;
    EXPECT_FALSE(spawn_detached(c)) << program;
  }
}
