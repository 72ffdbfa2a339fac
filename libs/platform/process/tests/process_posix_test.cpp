#include "orvl/platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "orvl/testing/temp_dir.hpp"
#include "orvl/testing/scoped_env.hpp"

namespace fs = std::filesystem;
using orvl::platform::Command;
using orvl::platform::find_on_path;
using orvl::platform::run;
using orvl::platform::spawn;
using orvl::platform::spawn_detached;

namespace {

Command sh(const std::string& script, std::vector<std::string> extra = {}) {
  Command c;
  c.program = "sh";
  c.args = {"-c", script, "sh"};
  for (auto& e : extra) c.args.push_back(std::move(e));
  return c;
}

class TempDir : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& content, fs::perms perms) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    fs::permissions(p, perms);
    return p;
  }
  const orvl::testing::TempDir temp_{"orvl-process"};
  const fs::path dir_ = temp_.path();
};

// Waits for an end the test expects soon; the deadline only keeps a broken build from hanging CI.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(Process, RunCapturesBothStreamsAndExitCodes) {
  struct Case {
    const char* script;
    int code;
    std::string out;
    std::string err;
  } cases[] = {
      {"echo out; echo err >&2", 0, "out\n", "err\n"},
      {"printf x; exit 3", 3, "x", ""},
      {"printf 'a\\000b' >&2; exit 255", 255, "", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    auto result = run(sh(c.script));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status.code, c.code) << c.script;
    EXPECT_FALSE(result->status.signaled);
    EXPECT_EQ(result->status.success(), c.code == 0);
    EXPECT_EQ(result->out, c.out) << c.script;
    EXPECT_EQ(result->err, c.err) << c.script;
  }
}

TEST(Process, LargeOutputOnBothPipesDoesNotDeadlock) {
  // Far beyond a pipe's buffer, stderr filled first: a reader that finishes stdout before looking at
  // stderr would hang here.
  for (const char* script : {"head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero",
                             "head -c 2000000 /dev/zero; head -c 3000000 /dev/zero >&2"}) {
    auto result = run(sh(script));
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->status.success());
    EXPECT_EQ(result->out.size() + result->err.size(), 5000000u) << script;
  }
}

TEST(Process, AProgramPastItsTimeLimitIsKilled) {
  Command c = sh("echo started; exec sleep 100000");
  c.time_limit = std::chrono::milliseconds(200);
  auto r = run(c);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "sh did not finish within 200 ms");
  // Within its limit it runs to its end as usual.
  Command quick = sh("echo done");
  quick.time_limit = std::chrono::seconds(60);
  auto ok = run(quick);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->out, "done\n");
}

// The tool ends but a child it started in the background keeps the pipes open: the run ends with the
// tool, and the background child keeps running (it is not ours to end).
TEST(Process, ARunEndsWithTheToolNotWithItsBackgroundChild) {
  auto r = run(sh("sleep 100000 & echo $!"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->status.success());
  const int background = std::stoi(r->out);
  EXPECT_EQ(::kill(background, 0), 0);
  ::kill(background, SIGKILL);
}

// Gone, or a zombie waiting for whoever adopted it: either way no longer running.
bool has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  return close == std::string::npos || text.compare(close, 3, ") Z") == 0;
}

// A tool that hangs while a helper it started works on: the time-out ends the helper too, not only the
// tool, and a plain kill of a started program does the same.
TEST_F(TempDir, ATimedOutToolEndsWithWhatItStarted) {
  for (const bool timed_out : {true, false}) {
    SCOPED_TRACE(timed_out ? "time-out" : "kill");
    const fs::path pid_file = dir_ / (timed_out ? "helper-a" : "helper-b");
    Command c = sh("sleep 100000 & echo $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait", {pid_file.string()});
    if (timed_out) {
      // Long enough for the shell to start its helper and name it on any machine.
      c.time_limit = std::chrono::milliseconds(1500);
      auto r = run(c);
      ASSERT_FALSE(r);
    } else {
      auto child = spawn(c);
      ASSERT_TRUE(child) << child.error();
      ASSERT_TRUE(eventually([&] { return fs::exists(pid_file); }));
      child->kill();
      child->wait();
    }
    ASSERT_TRUE(fs::exists(pid_file));
    int helper = 0;
    std::ifstream(pid_file) >> helper;
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(eventually([&] { return has_ended(helper); }));
    if (!has_ended(helper)) ::kill(helper, SIGKILL);
  }
}

TEST(Process, CapturedOutputIsCapped) {
  Command c = sh("head -c 3000000 /dev/zero; head -c 10 /dev/zero >&2");
  c.output_cap = 1'000'000;
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->status.success());  // read to the end, so the program never stalled on a full pipe
  EXPECT_EQ(r->out.size(), 1'000'000u);
  EXPECT_EQ(r->err.size(), 10u);
  EXPECT_TRUE(r->truncated);
  EXPECT_FALSE(run(sh("echo short"))->truncated);
}

TEST(Process, ArgumentsArriveVerbatim) {
  auto result = run(sh("for a in \"$@\"; do printf '[%s]' \"$a\"; done", {"a b", "", "'\"", "$HOME", "*"}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, "[a b][]['\"][$HOME][*]");
}

TEST(Process, EnvironmentIsAddedAndOverridden) {
  const orvl::testing::ScopedEnv env("ORVL_PROCESS_TEST_OLD", "parent");
  Command c = sh("printf '%s|%s|%s' \"$ORVL_PROCESS_TEST_OLD\" \"$ORVL_PROCESS_TEST_NEW\" \"${ORVL_PROCESS_TEST_EMPTY-unset}\"");
  c.env = {{"ORVL_PROCESS_TEST_OLD", "child"}, {"ORVL_PROCESS_TEST_NEW", "x=y"}, {"ORVL_PROCESS_TEST_EMPTY", ""}};
  auto result = run(c);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, "child|x=y|");
}

TEST(Process, StdinIsNotInherited) {
  auto result = run(sh("cat; echo done"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, "done\n");
}

TEST_F(TempDir, WorkingFolderIsUsedAndAMissingOneIsAStartError) {
  Command c;
  c.program = "pwd";
  c.working_dir = dir_;
  auto result = run(c);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out, fs::canonical(dir_).string() + "\n");

  c.working_dir = dir_ / "missing";
  auto missing = spawn(c);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing"), std::string::npos) << missing.error();
}

TEST_F(TempDir, StartFailuresAreReportedNotTurnedIntoExitCodes) {
  const fs::path not_exec = write("plain", "#!/bin/sh\necho hi\n", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path bad_format = write("bad", "\x7f" "ELF garbage", fs::perms::owner_all);
  for (const std::string& program : {std::string("orvl-no-such-program-7f3a"), not_exec.string(), bad_format.string(),
                                    (dir_ / "absent").string()}) {
    Command c;
    c.program = program;
    auto child = spawn(c);
    EXPECT_FALSE(child) << program;
    auto ran = run(c);
    EXPECT_FALSE(ran) << program;
    auto detached = spawn_detached(c);
    EXPECT_FALSE(detached) << program;
  }
  // No child of ours is left behind by the failed starts.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Process, TryWaitKillAndWait) {
  Command c;
  c.program = "sleep";
  c.args = {"30"};
  auto child = spawn(c);
  ASSERT_TRUE(child) << child.error();
  EXPECT_TRUE(child->valid());
  EXPECT_EQ(child->creation_flags(), orvl::platform::kCreateNoWindow);
  EXPECT_FALSE(child->try_wait().has_value());
  child->kill();
  const auto status = child->wait();
  EXPECT_TRUE(status.signaled);
  EXPECT_EQ(status.code, 128 + SIGKILL);
  // Reaped: further calls repeat the status and signal nobody.
  child->kill();
  EXPECT_EQ(child->wait().code, 128 + SIGKILL);
  ASSERT_TRUE(child->try_wait().has_value());
}

TEST(Process, PollingWithTryWaitDrainsOutput) {
  // A child that writes more than a pipe holds only ends if the poller keeps reading.
  Command c = sh("head -c 1000000 /dev/zero; echo tail >&2");
  c.capture_output = true;
  auto child = spawn(c);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(eventually([&] { return child->try_wait().has_value(); }));
  auto output = child->wait_with_output();
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.out.size(), 1000000u);
  EXPECT_EQ(output.err, "tail\n");
}

TEST(Process, MovedChildKeepsItsPipes) {
  Command c = sh("echo moved");
  c.capture_output = true;
  auto child = spawn(c);
  ASSERT_TRUE(child);
  orvl::platform::Child other = std::move(*child);
  EXPECT_FALSE(child->valid());
  EXPECT_EQ(other.wait_with_output().out, "moved\n");
}

TEST_F(TempDir, DetachedStartLeavesNoZombieAndIsNotOurChild) {
  const fs::path marker = dir_ / "pid";
  Command c = sh("echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; sleep 1", {marker.string()});
  ASSERT_TRUE(spawn_detached(c));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  ASSERT_TRUE(eventually([&] { return fs::exists(marker); }));
  int pid = 0;
  std::ifstream(marker) >> pid;
  ASSERT_GT(pid, 0);
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  if (!content.empty()) {
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    char state = 0;
    int ppid = 0;
    fields >> state >> ppid;
    EXPECT_NE(ppid, ::getpid());
    // Its own session: the program cannot receive our terminal's signals.
    EXPECT_NE(::getsid(pid), ::getsid(0));
  }
}

TEST_F(TempDir, FindOnPath) {
  const fs::path tool = write("orvl-tool", "#!/bin/sh\n", fs::perms::owner_all);
  write("orvl-plain", "x", fs::perms::owner_read);
  fs::create_directory(dir_ / "orvl-dir");
  orvl::testing::ScopedEnv env("PATH", "/nonexistent:" + dir_.string() + ":/usr/bin:/bin");
  EXPECT_EQ(find_on_path("orvl-tool"), tool);
  EXPECT_FALSE(find_on_path("orvl-plain"));   // not executable
  EXPECT_FALSE(find_on_path("orvl-dir"));     // a folder is no program
  EXPECT_FALSE(find_on_path(""));
  EXPECT_TRUE(find_on_path("sh"));
  EXPECT_EQ(find_on_path(tool.string()), tool);  // a path is taken as it stands
  Command c;
  c.program = "orvl-tool";
  auto ran = run(c);
  EXPECT_TRUE(ran) << (ran ? "" : ran.error());

  // An empty entry means the current folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  env.set("PATH", "/nonexistent::/bin");
  EXPECT_EQ(find_on_path("orvl-tool"), fs::path(".") / "orvl-tool");
  fs::current_path(cwd);
}

TEST_F(TempDir, RelativeProgramIsTakenFromOurFolderNotTheChildsWorkingFolder) {
  write("orvl-rel", "#!/bin/sh\necho mine\n", fs::perms::owner_all);
  fs::create_directory(dir_ / "work");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  Command c;
  c.program = "./orvl-rel";
  c.working_dir = dir_ / "work";
  auto ran = run(c);
  fs::current_path(cwd);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "mine\n");
}

TEST_F(TempDir, CommandPathOverridesLookup) {
  const fs::path tool = write("orvl-only-here", "#!/bin/sh\necho found\n", fs::perms::owner_all);
  Command c;
  c.program = "orvl-only-here";
  c.env = {{"PATH", dir_.string() + ":/usr/bin:/bin"}};
  auto ran = run(c);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "found\n");
}
