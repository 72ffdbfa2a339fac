// The command-line readers the program starts with (the uninstall switch and the deep link), given real
// arguments: the test starts its own program again with each argument list, and the child reports what
// the readers found in its own command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "deeplink/deeplink.hpp"
#include "installer/uninstall.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/process.hpp"

namespace orvl {
namespace {

constexpr const char* kChildVar = "ORVL_COMMAND_LINE_CHILD";
constexpr const char* kChildFilter = "--gtest_filter=CommandLineChild.ReportsWhatTheReadersFind";

// Started by the test below with the arguments under test; not run on its own.
TEST(CommandLineChild, ReportsWhatTheReadersFind) {
  if (std::getenv(kChildVar) == nullptr) GTEST_SKIP() << "started by CommandLine.RealReadersSeeTheArguments";
  const std::optional<std::string> uninstall = installer::parse_uninstall_arg();
  const std::optional<DeepLinkCommand> link = deeplink::parse_deeplink_args();
  std::cout << "\nresult uninstall=" << uninstall.value_or("none") << " link="
            << (link ? link->app_id + (link->target == DeepLinkTarget::AndroidApk ? ":phone" : ":pc") : "none")
            << "\n";
}

TEST(CommandLine, RealReadersSeeTheArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* result;
  } cases[] = {
      {{}, "uninstall=none link=none"},
      {{"orvl://install/notes?target=apk"}, "uninstall=none link=notes:phone"},
      {{"--uninstall=dev.example.app"}, "uninstall=dev.example.app link=none"},
      {{"\"/uninstall=\""}, "uninstall=dev.orvl.launcher link=none"},  // an empty id: the launcher itself
      {{"--uninstall=two words"}, "uninstall=two words link=none"},   // one argument, space and all
      {{"", " \"orvl://download/maps/\" ", "x"}, "uninstall=none link=maps:pc"},  // empty argument first
      {{"\xff\xfe", "orvl://x?platform=Android"}, "uninstall=none link=x:phone"},  // not text: skipped
      {{"orvl://first", "orvl://second?target=apk"}, "uninstall=none link=first:pc"},
      {{"--uninstall", "orvl://notes"}, "uninstall=dev.orvl.launcher link=notes:pc"},
      {{"orvl://", "orvl://../x", "orvl://b"}, "uninstall=none link=../x:pc"},  // an empty id is no link; any other is
  };
  const std::optional<std::filesystem::path> self = platform::current_exe_path();
  ASSERT_TRUE(self);
  for (const Case& c : cases) {
    platform::Command child;
    child.program = self->string();
    child.args = c.args;
    child.args.push_back(kChildFilter);  // last, so the arguments under test come first
    child.env = {{kChildVar, "1"}};
    child.capture_output = true;
    child.time_limit = std::chrono::seconds(60);
    const auto ran = platform::run(child);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(ran->status.success()) << ran->out;
    const std::size_t at = ran->out.find("\nresult ");
    ASSERT_NE(at, std::string::npos) << ran->out;
    const std::size_t end = ran->out.find('\n', at + 1);
    EXPECT_EQ(ran->out.substr(at + 8, end - at - 8), c.result) << c.args.size() << " arguments";
  }
}

}  // namespace
}  // namespace orvl
