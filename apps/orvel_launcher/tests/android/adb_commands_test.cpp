// adb look-up and the adb commands, run for real against the fake adb, which logs every argument list.

#include "android/adb.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvl/testing/fake_adb.hpp"

namespace orvl::android {
namespace {

namespace fs = std::filesystem;

// Maps a success to the text "(succeeded)". An EXPECT_EQ against a failure text then shows a
// readable mismatch when a call succeeds by surprise, and error() is never called on a value that
// holds none.
std::string failure_of(const std::expected<void, std::string>& r) { return r ? "(succeeded)" : r.error(); }

using Args = std::vector<std::string>;
using Calls = std::vector<Args>;

// Each test gets a fresh fake. Members are built in the order they are declared, so the fake
// exists before locate_adb runs and the lookup sees whatever the fake has set up.
class AdbCommands : public ::testing::Test {
 protected:
  fakes::FakeAdb fake;
  fs::path adb = locate_adb();
  // This is the same serial that the scenarios spell out literally in their "call -s
  // 0A281FDD4000AB ..." lines. Changing it here means changing those lines too.
  const std::string serial = "0A281FDD4000AB";
};

TEST_F(AdbCommands, LocateFindsTheFakeThroughAndroidHome) {
  EXPECT_EQ(adb, fakes::FakeAdb::sdk_dir() / "platform-tools" / "adb");
}

// Each root in turn; a root without platform-tools/adb is passed over; none at all leaves the bare name.
TEST_F(AdbCommands, LocateTriesEachRootInOrder) {
  // Three roots are tried in this order: ANDROID_HOME, ANDROID_SDK_ROOT, then
  // LOCALAPPDATA/Android/Sdk. Each root is given adb starting from the lowest priority, so every
  // new adb must take over from the one before.
  const fs::path home = fake.dir() / "home", sdk_root = fake.dir() / "sdkroot", local = fake.dir() / "local";
  auto place_adb = [](const fs::path& root) {
    fs::create_directories(root / "platform-tools");
    std::ofstream(root / "platform-tools" / "adb") << "x";
  };
  fs::create_directories(home / "platform-tools");  // present, but without adb
  fake.set_env("ANDROID_HOME", home.string());
  fake.set_env("ANDROID_SDK_ROOT", sdk_root.string());
  fake.set_env("LOCALAPPDATA", local.string());
  // No root holds an adb yet, because ANDROID_HOME has only an empty platform-tools. The result is
  // the bare name "adb".
  EXPECT_EQ(locate_adb(), fs::path("adb"));

  place_adb(local / "Android" / "Sdk");
  EXPECT_EQ(locate_adb(), local / "Android" / "Sdk" / "platform-tools" / "adb");
  place_adb(sdk_root);
  EXPECT_EQ(locate_adb(), sdk_root / "platform-tools" / "adb");
  place_adb(home);
  EXPECT_EQ(locate_adb(), home / "platform-tools" / "adb");

  // Once ANDROID_HOME is removed, the next root wins again. This shows the variables are read on
  // every call rather than once.
  fake.unset_env("ANDROID_HOME");
  EXPECT_EQ(locate_adb(), sdk_root / "platform-tools" / "adb");
}

// A variable set to nothing is a root all the same: the relative folder "platform-tools".
TEST_F(AdbCommands, LocateTakesAnEmptyVariableAsARelativeRoot) {
  // The working directory is saved and then restored before the check, so later tests never run in
  // the fake's folder.
  fs::path here = fs::current_path();
  fs::create_directories(fake.dir() / "cwd" / "platform-tools");
  std::ofstream(fake.dir() / "cwd" / "platform-tools" / "adb") << "x";
  fs::current_path(fake.dir() / "cwd");
  fake.set_env("ANDROID_HOME", "");
  // This folder holds no adb, so the only adb that can be found is the one under the current
  // directory.
  fake.set_env("ANDROID_SDK_ROOT", (fake.dir() / "unused").string());
  fs::path found = locate_adb();
  fs::current_path(here);
  // The found path stays relative; it is not made absolute.
  EXPECT_EQ(found, fs::path("platform-tools") / "adb");
}

// Only the argument lists are compared, which is why the results are discarded. The rotation query
// answers "0", so the toggle makes three calls: a get, then accelerometer_rotation 0, then
// user_rotation 1. The APK path keeps its space inside a single argument.
TEST_F(AdbCommands, ExactCommandLines) {
  fake.scenario(
      "call -s 0A281FDD4000AB shell settings get system user_rotation\nout 0\n"
      "call *\n");
  (void)adb_install(adb, serial, "/tmp/some dir/app.apk");
  (void)adb_launch_app(adb, serial, "dev.orvl.mirel");
  adb_toggle_rotation(adb, serial);
  (void)adb_package_installed(adb, serial, "dev.orvl.mirel");
  adb_key_event(adb, serial, 224);
  EXPECT_EQ(fake.calls(),
            (Calls{
                {"-s", serial, "install", "-r", "/tmp/some dir/app.apk"},
                {"-s", serial, "shell", "monkey", "-p", "dev.orvl.mirel", "-c", "android.intent.category.LAUNCHER", "1"},
                {"-s", serial, "shell", "settings", "get", "system", "user_rotation"},
                {"-s", serial, "shell", "settings", "put", "system", "accelerometer_rotation", "0"},
                {"-s", serial, "shell", "settings", "put", "system", "user_rotation", "1"},
                {"-s", serial, "shell", "pm", "list", "packages", "dev.orvl.mirel"},
                {"-s", serial, "shell", "input", "keyevent", "224"},
            }));
}

// Whatever a serial holds, it stays one argument; a relative APK path is made absolute so adb cannot take
// it for an option.
TEST_F(AdbCommands, SerialAndPathStayWhole) {
  // The serial is full of shell characters and "-r.apk" looks like an option. Neither one may be
  // split or read as a flag.
  fake.scenario("call *\nout Success\n");
  const std::string odd = "my phone; reboot $(id) \"x\"";
  ASSERT_TRUE(adb_install(adb, odd, "-r.apk"));
  // The largest 32-bit unsigned value reaches adb unchanged, as the full decimal "4294967295".
  adb_key_event(adb, odd, 4294967295u);
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][1], odd);
  EXPECT_EQ(calls[0][4], (fs::current_path() / "-r.apk").string());
  EXPECT_EQ(calls[1], (Args{"-s", odd, "shell", "input", "keyevent", "4294967295"}));
}

// Whether an install succeeded depends only on the word "Success" in the output, matched with its
// letter case. The exit status does not count. The failure cases show the message is "Install
// failed: " followed by standard output, one space, and standard error, with the end trimmed. For
// example, empty output with "exit 0" gives "Install failed:", and empty output with an error
// gives two spaces after the colon.
TEST_F(AdbCommands, InstallOutcomes) {
  struct Case {
    const char* scenario;
    std::optional<std::string> failure;  // none: success
  } cases[] = {
      {"out Performing Streamed Install\nout Success\n", std::nullopt},
      {"out Success\nexit 1\n", std::nullopt},  // "Success" decides, not the exit status
      {"out-raw Performing Streamed Install\\r\\nSuccess\\r\\n\n", std::nullopt},
      {"exit 0\n", "Install failed:"},
      {"out Performing Streamed Install\n"
       "err adb: failed to install /a.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: signatures do not match]\n"
       "exit 1\n",
       "Install failed: Performing Streamed Install adb: failed to install /a.apk: Failure "
       "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: signatures do not match]"},
      {"err error: device unauthorized.\nerr This adb server's $ADB_VENDOR_KEYS is not set\nexit 1\n",
       "Install failed:  error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set"},
      {"out success\n", "Install failed: success"},  // the word is matched with its case
  };
  for (const auto& c : cases) {
    fake.scenario(std::string("call *\n") + c.scenario);
    auto got = adb_install(adb, serial, "/x.apk");
    // If a success case fails, the message also prints the error text.
    if (!c.failure) EXPECT_TRUE(got) << c.scenario << (got ? "" : got.error());
    else EXPECT_EQ(failure_of(got), *c.failure) << c.scenario;
  }
}

// A launch counts as a success whenever the exit status is 0. On failure, the text is standard
// error exactly as printed, trailing newline included.
TEST_F(AdbCommands, LaunchOutcomes) {
  fake.scenario("call *\nout ** No activities found to run, monkey aborted.\n");
  EXPECT_TRUE(adb_launch_app(adb, serial, "dev.orvl.mirel"));  // status 0 is success, whatever monkey said
  fake.scenario("call *\nerr-raw error: device offline\\n\nexit 1\n");
  EXPECT_EQ(failure_of(adb_launch_app(adb, serial, "dev.orvl.mirel")), "error: device offline\n");  // untrimmed
}

// Only a current value of "1", once white space is trimmed, flips the setting to "0". Every other
// answer writes "1", including 0, 2, 11, empty output, and a failed query.
TEST_F(AdbCommands, RotationFlipsBetweenZeroAndOne) {
  struct Case {
    const char* current;
    const char* next;
  } cases[] = {{"out 1", "0"}, {"out-raw \\s\\s1\\r\\n", "0"}, {"out 0", "1"}, {"out 2", "1"},
               {"out 3", "1"}, {"out-raw ", "1"},          {"out 11", "1"}, {"err no settings\nexit 1", "1"}};
  for (const auto& c : cases) {
    // Calls are cleared so that the count and index below refer to this case alone.
    fake.clear_calls();
    fake.scenario(std::string("call -s 0A281FDD4000AB shell settings get system user_rotation\n") + c.current +
                  "\ncall *\n");
    adb_toggle_rotation(adb, serial);
    auto calls = fake.calls();
    // The three calls are the get and the two puts, even when the get fails. The last argument of
    // the third call is the value written.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].back(), c.next) << c.current;
  }
}

// A line counts only if it is exactly "package:" plus the whole name once its ends are trimmed. A
// name that merely contains the package, or a space after the colon, does not match. Only the
// listing decides; the exit status is ignored.
TEST_F(AdbCommands, PackageCheckWantsTheWholeName) {
  struct Case {
    const char* scenario;
    bool installed;
  } cases[] = {
      {"out package:dev.orvl.mirel", true},
      {"out package:dev.orvl.mirel.beta\nout package:com.x.dev.orvl.mirel", false},  // contain it, are not it
      {"out-raw package:dev.orvl.mirel.beta\\r\\npackage:dev.orvl.mirel\\r\\n", true},
      {"out \\s\\tpackage:dev.orvl.mirel\\s", true},
      {"out package: dev.orvl.mirel", false},
      {"out dev.orvl.mirel", false},
      {"out-raw ", false},
      {"out package:dev.orvl.mirel\nexit 1", true},  // only the listing counts
      {"err error: no devices/emulators found\nexit 1", false},
  };
  for (const auto& c : cases) {
    fake.scenario(std::string("call -s 0A281FDD4000AB shell pm list packages dev.orvl.mirel\n") + c.scenario + "\n");
    EXPECT_EQ(adb_package_installed(adb, serial, "dev.orvl.mirel"), c.installed) << c.scenario;
  }
}

// The cases show the accepted grammar: at least two dot-separated segments, each starting with an
// ASCII letter and going on with letters, digits or underscores. Anything else is rejected,
// whether a non-ASCII letter, a leading underscore or digit, an empty segment, or a trailing
// space.
TEST(PackageName, Grammar) {
  for (const char* ok : {"dev.orvl.mirel", "a.b", "com.Example_1.app2", "A.Z9_"}) EXPECT_TRUE(is_valid_package_name(ok)) << ok;
  for (const char* bad : {"", "mirel", "a.", ".a", "a..b", "1a.b", "a.1b", "_a.b", "a._b", "a.b-c", "a.b c",
                          "a.b;reboot", "a.b$(id)", "a.b\n", "a.b`x`", "a.b|c", "a.b&", "a.b'", "a.b\"", "a.b*",
                          "dev.orvl.mirel ", "d\xC3\xA9v.orvl", "a/b.c"})
    EXPECT_FALSE(is_valid_package_name(bad)) << bad;
  // The explicit length of 5 keeps the NUL inside the string. A plain literal would stop at it and
  // test "a.b" instead.
  EXPECT_FALSE(is_valid_package_name(std::string("a.b\0c", 5)));
}

// A name outside the grammar would be parsed again by the phone's shell: adb is never started for it.
TEST_F(AdbCommands, BadPackageNeverReachesAdb) {
  // The scenario would answer with a matching line, so a false result can only mean adb was never
  // asked. The check below confirms that no call was logged.
  fake.scenario("call *\nout package:a.b; reboot\n");
  EXPECT_FALSE(adb_package_installed(adb, serial, "a.b; reboot"));
  auto launched = adb_launch_app(adb, serial, "a.b; reboot");
  ASSERT_FALSE(launched);
  EXPECT_NE(launched.error().find("a.b; reboot"), std::string::npos);
  EXPECT_TRUE(fake.calls().empty());
}

// A reply delayed by 300 ms still completes under the commands' own time limit.
TEST_F(AdbCommands, WaitsForASlowAdb) {
  fake.scenario("call *\ndelay-ms 300\nout Success\n");
  EXPECT_TRUE(adb_install(adb, serial, "/x.apk"));
}

// Invalid UTF-8 from the phone is read as text with U+FFFD in place of the bad bytes.
TEST_F(AdbCommands, AHungAdbIsEndedAtItsTimeLimit) {
  // The fake waits far longer than the 300 ms limit, so the run must be ended. The error must name
  // the limit in milliseconds.
  fake.scenario("call *\ndelay-ms 100000\nout late\n");
  using std::chrono::milliseconds;
  auto r = run_adb_captured(adb, {"devices", "-l"}, milliseconds(300));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("did not finish within 300 ms"), std::string::npos) << r.error();
  // The uncaptured run reports nothing; the test only shows that it returns within its limit.
  run_adb_uncaptured(adb, {"shell", "input", "keyevent", "4"}, milliseconds(300));  // returns at all
}

// A non-zero exit still gives a result, which carries success set to false and the exit code. The
// bad byte 0xFF is replaced by U+FFFD.
TEST_F(AdbCommands, OutputIsReadAsLossyText) {
  fake.scenario("call *\nout bad\\xFFbyte\nexit 1\n");
  auto got = run_adb_captured(adb, {"x"});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->out, "bad\xEF\xBF\xBD" "byte\n");
  EXPECT_FALSE(got->success);
  EXPECT_EQ(got->exit_code, 1);
}

// There is no fixture and no fake here, and the path does not exist. Install and launch fail with
// their own prefixes, the package check says no, and rotation and key events return without any
// report.
TEST(AdbMissing, EveryCommandFailsQuietlyOrWithItsText) {
  const fs::path missing = "/nonexistent/platform-tools/adb";
  auto install = adb_install(missing, "S", "/x.apk");
  ASSERT_FALSE(install);
  EXPECT_TRUE(install.error().starts_with("Failed to run adb install: ")) << install.error();
  auto launch = adb_launch_app(missing, "S", "a.b");
  ASSERT_FALSE(launch);
  EXPECT_TRUE(launch.error().starts_with("Failed to launch app: ")) << launch.error();
  EXPECT_FALSE(adb_package_installed(missing, "S", "a.b"));
  adb_toggle_rotation(missing, "S");
  adb_key_event(missing, "S", 4);
}

}  // namespace
}  // namespace orvl::android
