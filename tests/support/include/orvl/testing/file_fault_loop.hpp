#pragma once
// "Fail the Nth file operation": runs one operation again and again, the first run with the first file
// operation of the fs layer failed, the next with the second, and so on until a run meets no fault left to
// inject (the operation then has to go through). After each run the test looks at what is on disk.
//
//   orvl::testing::fail_each_file_operation(
//       [&] { put_the_old_state_back(); },
//       [&] { return do_the_operation(); },
//       [&](const orvl::testing::InjectedFault& fault, bool succeeded) { ... old state or new, no strays ... });
//
// Needs the fs layer (orvl/platform/file_faults.hpp) and GoogleTest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "orvl/platform/file_faults.hpp"

namespace orvl::testing {

inline const char* file_op_name(platform::FileOp op) {
  switch (op) {
    case platform::FileOp::kOpenForReading: return "open for reading";
    case platform::FileOp::kCreate: return "create";
    case platform::FileOp::kWrite: return "write";
    case platform::FileOp::kSync: return "sync";
    case platform::FileOp::kRename: return "rename";
    case platform::FileOp::kMakeFolder: return "make folder";
    case platform::FileOp::kRemove: return "remove";
    case platform::FileOp::kCopy: return "copy";
    case platform::FileOp::kLink: return "link";
  }
  return "?";
}

// The run's fault: the nth operation, and which one it was (none when the run had fewer than n).
struct InjectedFault {
  int n = 0;
  std::optional<platform::FileOp> op;
  std::filesystem::path path;
  bool injected() const { return op.has_value(); }
  std::string describe() const {
    if (!op) return "operation " + std::to_string(n) + ": none left to fail";
    return "operation " + std::to_string(n) + " failed (" + file_op_name(*op) + " " + path.string() + ")";
  }
};

// `arrange` puts the old state back (no fault is injected into it); `attempt` runs the operation, true when
// the operation said it succeeded; `check(fault, succeeded)` looks at the result. The run that injects nothing must succeed. Runs stop at
// `max_runs` with a test failure, so a loop that never ends is a finding, not a hang.
template <class Arrange, class Attempt, class Check>
void fail_each_file_operation(Arrange arrange, Attempt attempt, Check check, int error = EIO, int max_runs = 400) {
  for (int n = 1; n <= max_runs; ++n) {
    arrange();
    InjectedFault fault;
    fault.n = n;
    int seen = 0;
    bool succeeded = false;
    {
      platform::FileFaults faults([&](platform::FileOp op, const std::filesystem::path& path) {
        if (++seen != n) return 0;
        fault.op = op;
        fault.path = path;
        return error;
      });
      succeeded = attempt();
    }
    SCOPED_TRACE(fault.describe());
    check(fault, succeeded);
    if (!fault.injected()) {
      EXPECT_TRUE(succeeded) << "the run without a fault failed";
      return;
    }
  }
  ADD_FAILURE() << "still meeting file operations after " << max_runs << " runs";
}

// Every entry under `root`, as paths relative to it, sorted; folders end in "/". Links are not followed.
inline std::vector<std::string> tree_listing(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().lexically_relative(root).string();
    if (it->is_directory(ec) && !it->is_symlink(ec)) name += "/";
    out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace orvl::testing
