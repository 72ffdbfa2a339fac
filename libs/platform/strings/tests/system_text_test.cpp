// The crossings between the program's UTF-8 and the system's own text, with names a real user can have:
// accents in a user name, a character outside the Basic Multilingual Plane, the program's own file names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "orvl/platform/strings/system_text.hpp"
#include "orvl/platform/strings/utf8.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"
#include "run_self.hpp"

namespace orvl::platform {
namespace {

namespace fs = std::filesystem;

constexpr bool kByteNames = std::is_same_v<fs::path::value_type, char>;

struct Name {
  const char* what;
  std::string utf8;
  fs::path expected;  // built from a UTF-8 literal, which both systems read as UTF-8
};

const Name kNames[] = {
    {"ascii file", "deeplink_ipc.json", fs::path(u8"deeplink_ipc.json")},
    {"user name", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", fs::path(u8"Zo\u00EB \u00C5ngstr\u00F6m")},
    {"non-BMP", "app-\xF0\x9D\x84\x9E-\xF0\x9F\x98\x80", fs::path(u8"app-\U0001D11E-\U0001F600")},
    {"app id folder", "dev.orvl.m\xC3\xAFrel", fs::path(u8"dev.orvl.m\u00EFrel")},
};

TEST(Utf8Path, NamesReachTheSystemAndComeBackUnchanged) {
  const orvl::testing::TempDir dir("orvl-names");
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.what);
    const fs::path path = path_from_utf8(name.utf8);
    EXPECT_EQ(path, name.expected);
    EXPECT_EQ(utf8_from_path(path), name.utf8);
    // The system itself sees the name: a folder made with it and a file inside it are listed under it.
    const fs::path folder = dir.path() / path;
    ASSERT_TRUE(fs::create_directory(folder));
    std::ofstream(folder / path_from_utf8("deeplink_ipc.json")) << "{}";
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (utf8_from_path(entry.path().filename()) == name.utf8) listed = true;
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / name.expected / "deeplink_ipc.json"));
    // A whole path with folders joined by the system's separators comes back whole too.
    const std::string joined = utf8_from_path(folder / "deeplink_ipc.json");
    EXPECT_EQ(path_from_utf8(joined), folder / "deeplink_ipc.json");
  }
}

TEST(Utf8Path, IllFormedTextKeepsItsBytesOnlyWhereNamesAreBytes) {
  const std::string bytes = "a\xFF" "b\xED\xA0\x80";  // a stray byte and an encoded surrogate
  const std::string expected = kByteNames ? bytes : lossy_utf8(bytes);
  EXPECT_EQ(utf8_from_path(path_from_utf8(bytes)), expected);
  if constexpr (!kByteNames) {
    // A name the system can hold but UTF-8 cannot: a lone surrogate.
    const fs::path::string_type units{static_cast<fs::path::value_type>(0xD800), 'x'};
    EXPECT_EQ(utf8_from_path(fs::path(units)), std::string(kReplacementUtf8) + "x");
  }
}

TEST(EnvVar, SetEmptyAndUnsetWithTextOutsideAscii) {
  const char* kName = "ORVL_SYSTEM_TEXT_TEST";
  orvl::testing::ScopedEnv env;
  env.unset(kName);
  EXPECT_EQ(env_var(kName), std::nullopt);
  env.set(kName, "");
  EXPECT_EQ(env_var(kName), std::optional<std::string>(""));
  for (const Name& name : kNames) {
    env.set(kName, name.utf8);
    EXPECT_EQ(env_var(kName), std::optional<std::string>(name.utf8)) << name.what;
  }
  const std::string long_value(20000, 'x');  // longer than any first guess at the size, within the limit
  env.set(kName, long_value);
  EXPECT_EQ(env_var(kName), std::optional<std::string>(long_value));
}

// What the test program was started with, as the test framework saw it (the run gives ASCII arguments).
TEST(CommandLine, IsTheArgumentsAfterTheProgram) {
  std::vector<std::string> expected = ::testing::internal::GetArgvs();
  ASSERT_FALSE(expected.empty());
  expected.erase(expected.begin());
  EXPECT_EQ(command_line_arguments(), expected);
}

// The half of the test below that runs as a program of its own: it writes the arguments it was given, one a
// line, to the file the environment names.
TEST(CommandLineChild, WritesItsArguments) {
  const auto out = env_var("ORVL_TEST_ARGUMENTS_OUT");
  if (!out) GTEST_SKIP() << "only run by CommandLine.NamesOutsideAsciiArriveWhole";
  std::ofstream file(path_from_utf8(*out), std::ios::binary);
  for (const std::string& arg : command_line_arguments()) file << arg << '\n';
}

// Arguments outside ASCII, as a link or an uninstall switch from the desktop brings them, arrive as the
// UTF-8 text they were (on Windows a narrow argv would give them in the ANSI code page).
TEST(CommandLine, NamesOutsideAsciiArriveWhole) {
  const orvl::testing::TempDir dir("orvl-args");
  const std::string out = utf8_from_path(dir.path() / path_from_utf8("Zo\xC3\xAB args.txt"));
  orvl::testing::ScopedEnv env("ORVL_TEST_ARGUMENTS_OUT", out);
  const std::vector<std::string> args = {"--gtest_filter=CommandLineChild.*", "orvl://install/dev.orvl.m\xC3\xAFrel",
                                         "--uninstall=app-\xF0\x9D\x84\x9E", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"};
  ASSERT_EQ(orvl::platform::testing::run_self(args), 0);
  std::ifstream in(path_from_utf8(out), std::ios::binary);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got, args);
}

}  // namespace
}  // namespace orvl::platform
