/*
 * Starts the running test binary again through /proc/self/exe with posix_spawn, passing on the
 * current environment. It waits for the child and returns its exit status.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_self.hpp"

extern char** environ;

namespace orvl::platform::testing {

int run_self(const std::vector<std::string>& args) {
  std::vector<std::string> all{"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings held in all, so all must outlive the spawn call.
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child stopped by a signal also gives -1, the same as one that could not be started.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace orvl::platform::testing
