// The fake adb's flags, which let the demo phone remember an install and a rotation between calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvl/testing/fake_adb.hpp"
#include "orvl/platform/process.hpp"

namespace {

std::string adb_says(const std::vector<std::string>& args) {
  orvl::platform::Command command;
  command.program = orvl::fakes::FakeAdb::program().string();
  command.args = args;
  auto output = orvl::platform::run(command);
  return output ? output->out : "(did not start: " + output.error() + ")";
}

TEST(FakePhone, FlagsChooseTheAnswer) {
  orvl::fakes::FakeAdb adb;
  adb.scenario(
      "call -s * shell pm list packages dev.x\nneeds installed-x\nout package:dev.x\n"
      "call -s * shell pm list packages dev.x\nneeds !installed-x\nout\n"
      "call -s S install -r */dev.x.apk\nsets installed-x\nout Success\n"
      "call -s S uninstall dev.x\nclears installed-x\nout Success\n");
  const std::vector<std::string> query{"-s", "S", "shell", "pm", "list", "packages", "dev.x"};
  EXPECT_EQ(adb_says(query), "\n");
  EXPECT_EQ(adb_says({"-s", "S", "install", "-r", "/tmp/a/dev.x.apk"}), "Success\n");
  // Asked again and again: the flag, not the count of earlier calls, picks the answer.
  EXPECT_EQ(adb_says(query), "package:dev.x\n");
  EXPECT_EQ(adb_says(query), "package:dev.x\n");
  EXPECT_EQ(adb_says({"-s", "S", "uninstall", "dev.x"}), "Success\n");
  EXPECT_EQ(adb_says(query), "\n");
}

}  // namespace
