// The downloads' tests that stand on POSIX calls: a small disk in a mount namespace, a file-size limit.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "download_fixture.hpp"

namespace orvl::catalog {
namespace {

using namespace std::chrono_literals;
using namespace download_testing;
using testing::slurp;
using testing::spit;

// An endless body with no size anywhere stops at the free space of the destination's disk, before the
// disk is full. The small disk is a tmpfs in a mount namespace of a child process, so nothing of it
// outlives the test.
constexpr const char* kSmallDiskUrlVar = "ORVL_TEST_SMALL_DISK_URL";
constexpr const char* kSmallDiskDirVar = "ORVL_TEST_SMALL_DISK_DIR";

// Started by AnEndlessBodyStopsAtTheFreeSpace as a program of its own: a fork of the test, which runs a
// server thread, may inherit a lock another thread held (the sanitizers' allocator has no fork handlers),
// and a mount namespace is only given to a process of one thread. Exits 77 where no namespace can be made.
TEST(DownloadSmallDisk, EndlessBodyIntoAFourMegabyteDisk) {
  const char* url = std::getenv(kSmallDiskUrlVar);
  const char* dir = std::getenv(kSmallDiskDirVar);
  if (url == nullptr || dir == nullptr) GTEST_SKIP() << "started by DownloadTest.AnEndlessBodyStopsAtTheFreeSpace";
  const std::filesystem::path small = dir;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0)
    ::_exit(77);
  auto [tx, rx] = make_channel<WorkerMessage>();
  NetLimits quick;
  quick.artifact_stall = 2s;
  auto ok = download_app_payload(url, small / "app.exe", ProgressReporter(tx, "dev.orvl.test"), std::nullopt, quick);
  const bool right = !ok && ok.error().starts_with("Write error: the disk is full (the body is larger than the ") &&
                     !std::filesystem::exists(small / "app.downloading");
  if (!right) std::fprintf(stderr, "%s\n", ok ? "succeeded" : ok.error().c_str());
  std::fflush(nullptr);
  ::_exit(right ? 0 : 1);
}

TEST_F(DownloadTest, AnEndlessBodyStopsAtTheFreeSpace) {
  const std::filesystem::path small = root_ / "small";
  std::filesystem::create_directories(small);
  // Everything the child needs is made before the fork: between fork and exec it only calls execve.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kSmallDiskUrlVar) + "=" + server_.url("/endless"));
  env_text.push_back(std::string(kSmallDiskDirVar) + "=" + small.string());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=DownloadSmallDisk.EndlessBodyIntoAFourMegabyteDisk";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DownloadTest, WriteErrorRemovesTheTemporaryFile) {
  spit(dest_, "old build");
  // A file-size limit makes write() fail with EFBIG part way, like a full disk.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 100'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().starts_with("Write error: ")) << ok.error();
  EXPECT_EQ(slurp(dest_), "old build");
  EXPECT_TRUE(leftovers(root_).empty());
}

// Windows' C runtime has no code for a used-up quota (the system reports it as a full disk there).
TEST(DownloadErrors, AUsedUpQuotaIsNamedAsSuch) {
  EXPECT_EQ(write_failure_text(EDQUOT), "the disk quota is used up (Disk quota exceeded)");
}

}  // namespace
}  // namespace orvl::catalog
