// The uninstall switch on the command line.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/uninstall.hpp"

namespace orvl::installer {
namespace {

std::optional<std::string> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "C:\\Orvel\\orvl-launcher.exe");
  return parse_uninstall_args(args);
}

TEST(UninstallSwitch, Forms) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> id;
  };
  const std::optional<std::string> launcher = "dev.orvl.launcher";
  const Case cases[] = {
      {{"--uninstall=dev.orvl.mirel"}, "dev.orvl.mirel"},
      {{"/uninstall=dev.orvl.mirel"}, "dev.orvl.mirel"},
      {{"/uninstall="}, launcher},
      {{"--uninstall=  \"\"  "}, launcher},
      {{" --uninstall= \"dev.orvl.mirel\" "}, "dev.orvl.mirel"},
      {{"--uninstall"}, launcher},
      {{"\"--uninstall\""}, launcher},
      {{"  \"/uninstall\"  "}, launcher},
      {{"-uninstall"}, launcher},
      {{"/uninstall"}, launcher},
      {{"--UNINSTALL"}, std::nullopt},               // letter case matters
      {{"-uninstall=dev.orvl.mirel"}, std::nullopt},  // one dash takes no id
      {{"x--uninstall"}, std::nullopt},
      {{"--uninstall", "dev.orvl.mirel"}, launcher},  // the id is never the next argument
      {{"orvl://install/x", "--uninstall=a", "--uninstall=b"}, "a"},
      {{"\xff--uninstall", "--uninstall=ok"}, "ok"},
      {{"--uninstall=\xff"}, std::nullopt},  // not text: not a switch
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.args), c.id) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(UninstallSwitch, ProgramPathIsNotAnArgument) {
  const std::vector<std::string> argv = {"--uninstall=dev.orvl.mirel"};
  EXPECT_EQ(parse_uninstall_args(argv), std::nullopt);
  EXPECT_EQ(parse_uninstall_arg(), std::nullopt);  // this test program's own command line has no switch
}

}  // namespace
}  // namespace orvl::installer
