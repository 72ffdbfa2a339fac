// The stand-in programs answer as the tests that use them expect, on every system they build for: each is
// started once through the process library, the way the launcher starts the program it stands for.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "orvl/platform/process.hpp"

namespace fs = std::filesystem;
using orvl::platform::Command;

namespace {

class Fakes : public ::testing::Test {
 protected:
  Fakes() {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("orvl-fakes-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir_);
  }
  ~Fakes() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Command fake(const fs::path& program, std::vector<std::string> args) const {
    Command c;
    c.program = program.string();
    c.args = std::move(args);
    c.env = {{"ORVL_FAKE_LOG", log().string()}};
    return c;
  }
  fs::path log() const { return dir_ / "calls.log"; }
  // The log's entries, one JSON object a line.
  std::vector<nlohmann::json> calls() const {
    std::vector<nlohmann::json> entries;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) entries.push_back(nlohmann::json::parse(line));
    return entries;
  }
  fs::path dir_;
  const fs::path bin_ = ORVL_FAKES_DIR;
};

}  // namespace

TEST_F(Fakes, AdbAnswersFromItsScenarioAndLogsTheArguments) {
  std::ofstream(dir_ / "scenario.txt") << "call -s my phone shell pm list packages *\nout package:x\nexit 3\n";
  Command c = fake(fs::path(ORVL_FAKE_ADB_SDK_DIR) / "platform-tools" / "adb",
                   {"-s", "my phone", "shell", "pm", "list", "packages", "x"});
  c.env = {{"ORVL_FAKE_ADB_SCENARIO", (dir_ / "scenario.txt").string()}, {"ORVL_FAKE_ADB_LOG", log().string()}};
  auto r = orvl::platform::run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status.code, 3);
  EXPECT_EQ(r->out, "package:x\n");
  std::ifstream in(log());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(nlohmann::json::parse(line), nlohmann::json(c.args));
}

// The clean-up command as the launcher starts it: the folder comes in through a variable, and the text
// after /C arrives as cmd reads it, so the folder (with blanks, '&' and '%' in its name) really goes.
TEST_F(Fakes, CmdRunsTheCleanUpAndRemovesTheFolder) {
  const fs::path folder = dir_ / "Launcher & 50%";
  fs::create_directories(folder / "inner");
  Command c = fake(bin_ / "cmd", {"/C",
                                  "ping 127.0.0.1 -n 2 > nul & taskkill /F /IM x.exe > nul 2>&1 & "
                                  "rmdir /s /q \"%ORVL_TEST_DIR%\""});
  c.verbatim_arguments = true;
  c.env.emplace_back("ORVL_TEST_DIR", folder.string());
  auto r = orvl::platform::run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status.code, 0) << calls().at(0).dump();
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0]["removed"].size(), 1u);
}

// cargo's build is a copy of the stand-in that logs its start, named as a build for this system is.
TEST_F(Fakes, CargoBuildsACrateThatLogsItsLaunch) {
  Command build = fake(bin_ / "cargo", {"build", "-p", "demo"});
  build.working_dir = dir_;
  auto r = orvl::platform::run(build);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->status.code, 0) << r->err;
  auto found = orvl::platform::find_on_path((dir_ / "target" / "debug" / "demo").string());
  ASSERT_TRUE(found);
  auto launched = orvl::platform::run(fake(*found, {"--an arg"}));
  ASSERT_TRUE(launched) << launched.error();
  const auto entries = calls();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["program"], found->filename().string());  // "demo", or "demo.exe" on Windows
  EXPECT_EQ(entries[1]["args"], nlohmann::json::array({"--an arg"}));
}

TEST_F(Fakes, PowershellSavesAShortcutAndScrcpyTellsItsVersion) {
  fs::create_directories(dir_ / "Desktop");
  Command ps = fake(bin_ / "powershell",
                    {"-NoProfile", "-Command",
                     "$s=(New-Object -COM WScript.Shell).CreateShortcut($env:ORVL_TEST_DESKTOP+'/My ''App''.lnk');"
                     "$s.TargetPath='C:\\Apps\\app.exe';$s.Save()"});
  ps.env.emplace_back("ORVL_TEST_DESKTOP", (dir_ / "Desktop").string());
  auto r = orvl::platform::run(ps);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status.code, 0) << r->err;
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0]["shortcuts"][0]["TargetPath"], "C:\\Apps\\app.exe");

  auto version = orvl::platform::run(fake(bin_ / "scrcpy", {"--version"}));
  ASSERT_TRUE(version) << version.error();
  EXPECT_TRUE(version->status.success());
  EXPECT_TRUE(version->out.starts_with("scrcpy ")) << version->out;
}
