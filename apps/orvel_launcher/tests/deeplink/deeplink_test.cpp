// orvl:// links, well-formed and hostile, and the hand-off file between two processes.

#include "deeplink/deeplink.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/strings/system_text.hpp"
#include "orvl/testing/file_owners.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::deeplink {
namespace {

namespace fs = std::filesystem;
using Target = DeepLinkTarget;

struct LinkCase {
  std::string arg;
  std::optional<std::string> app_id;  // none: not a usable link
  Target target = Target::WindowsExe;
};

std::string describe(const std::string& s) {
  std::string out;
  for (unsigned char c : s.substr(0, 80)) {
    if (c < 0x20 || c >= 0x7f) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return s.size() > 80 ? out + "...(" + std::to_string(s.size()) + " bytes)" : out;
}

TEST(DeepLinkParse, Table) {
  const std::string nul_id = std::string("orvl://install/a") + '\0' + "b";
  const std::string huge_id = "orvl://install/" + std::string(300, 'a');
  const std::string longest_id = "orvl://" + std::string(kMaxAppIdBytes, 'z');
  const std::string huge_query = "orvl://x?" + std::string(1 << 20, '&') + "target=apk";
  const std::vector<LinkCase> cases = {
      // The three path forms.
      {"orvl://install/sample-app", "sample-app"},
      {"orvl://download/sample-app/", "sample-app"},
      {"orvl://sample-app", "sample-app"},
      {"orvl:///install/sample-app//", "sample-app"},
      {"orvl://download//sample-app", "sample-app"},
      // One prefix at most; the prefix words alone are ids.
      {"orvl://download", "download"},
      {"orvl://install", "install"},
      {"orvl://install/download/x", "download/x"},  // a link; its id holds a slash
      // Nothing left after the prefix.
      {"orvl://install/", std::nullopt},
      {"orvl://download//", std::nullopt},
      {"orvl://", std::nullopt},
      {"orvl:///", std::nullopt},
      {"orvl://?target=apk", std::nullopt},
      // Targets.
      {"orvl://x?target=APK", "x", Target::AndroidApk},
      {"orvl://x?platform=Phone", "x", Target::AndroidApk},
      {"orvl://x?target=pc&platform=android", "x", Target::AndroidApk},
      {"orvl://x?target=apk&target=pc", "x", Target::AndroidApk},
      {"orvl://x?&&target=apk&", "x", Target::AndroidApk},
      {"orvl://x?target==apk", "x"},
      {"orvl://x?Target=apk", "x"},
      {"orvl://x?target", "x"},
      {"orvl://x?target=apk2", "x"},
      {"orvl://x?target= apk", "x"},
      {"orvl://x?target=%61pk", "x"},
      {"orvl://x?target=apk#top", "x"},
      {"orvl://x?q?target=apk", "x"},  // the query starts at the first "?"
      {"orvl://x?=apk", "x"},
      {"orvl://x/?target=android", "x", Target::AndroidApk},
      // Spelling of the scheme.
      {"ORVL://x", std::nullopt},
      {"orvl:/x", std::nullopt},
      {"orvl:x", std::nullopt},
      {"xorvl://x", std::nullopt},
      {"", std::nullopt},
      // Quotes and white space around, not inside.
      {"  \"orvl://install/x\"  ", "x"},
      {"\t\"\"orvl://x\"\"\n", "x"},
      {"\xc2\xa0orvl://x\xe3\x80\x80", "x"},  // no-break space, ideographic space
      {"\" orvl://x\"", std::nullopt},
      {"\"orvl://x \"", "x "},
      {"orvl://x y", "x y"},
      // Not UTF-8.
      {"orvl://x\xff", std::nullopt},
      {"\xc0\xa0orvl://x", std::nullopt},  // overlong space
      // Ids that would reach outside their folder or name something else are still links (so they go to
      // the running launcher, which refuses them where an id is used); see HostileIdsAreLinksNoOneUses.
      {"orvl://install/..", ".."},
      {"orvl://install/.", "."},
      {"orvl://install/../../etc", "../../etc"},
      {"orvl://install/install/x", "install/x"},
      {"orvl://a/b", "a/b"},
      {"orvl://a\\b", "a\\b"},
      {"orvl://..\\..\\x", "..\\..\\x"},
      {"orvl://C:x", "C:x"},
      {"orvl://a\rb", "a\rb"},
      {nul_id, std::string("a") + '\0' + "b"},
      {huge_id, std::string(300, 'a')},
      // No decoding: escapes stay text, which is a harmless single name.
      {"orvl://%2e%2e", "%2e%2e"},
      {"orvl://a%2Fb", "a%2Fb"},
      {"orvl://x#frag", "x#frag"},
      {"orvl://dev.orvl.launcher", "dev.orvl.launcher"},
      {longest_id, std::string(kMaxAppIdBytes, 'z')},
      {huge_query, "x", Target::AndroidApk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.arg));
    const auto got = parse_deeplink_arg(c.arg);
    if (!c.app_id) {
      EXPECT_FALSE(got.has_value()) << "gave " << describe(got->app_id);
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->app_id, *c.app_id);
    EXPECT_EQ(got->target, c.target);
  }
}

TEST(DeepLinkParse, FirstUsableArgumentWins) {
  struct Case {
    std::vector<std::string> args;
    std::optional<DeepLinkCommand> expected;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"--verbose", "orvl://install/", "orvl://b?target=phone", "orvl://c"}, DeepLinkCommand{"b", Target::AndroidApk}},
      {{"orvl://install/../x", "orvl://b"}, DeepLinkCommand{"../x", Target::WindowsExe}},
      {{"orvl://a", "orvl://b?target=apk"}, DeepLinkCommand{"a", Target::WindowsExe}},
      {{"--uninstall=x", "ORVL://a"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_deeplink_args(std::span<const std::string>(c.args)), c.expected);
  }
}

// A link whose id cannot be one path component is a link all the same: the second start hands it over
// instead of opening a launcher of its own. No one uses the id: it is no usable app id, and the hand-off
// file that carries it yields nothing.
TEST(DeepLinkParse, HostileIdsAreLinksNoOneUses) {
  const std::string ids[] = {"..", ".", "../x", "a/b", "a\\b", "C:x", std::string("a") + '\0' + "b", "a\x01" "b",
                             std::string(kMaxAppIdBytes + 1, 'a')};
  for (const std::string& id : ids) {
    SCOPED_TRACE(describe(id));
    const auto link = parse_deeplink_arg("orvl://install/" + id);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->app_id, id);
    EXPECT_FALSE(is_usable_app_id(link->app_id));
    EXPECT_FALSE(read_hand_off(catalog::write_deeplink_command(*link)).has_value());
  }
  EXPECT_TRUE(is_usable_app_id("dev.orvl.mirel"));
  EXPECT_TRUE(is_usable_app_id(std::string(kMaxAppIdBytes, 'a')));
}

TEST(DeepLinkParse, ProcessArgumentsSkipTheProgram) {
  // The test runner is started with its own arguments (by CTest: a test filter); none is a link.
  const auto args = platform::command_line_arguments();
  for (const auto& arg : args) EXPECT_FALSE(arg.starts_with("orvl://"));
  EXPECT_FALSE(parse_deeplink_args().has_value());
}

// A private LOCALAPPDATA for every test.
class HandOffTest : public ::testing::Test {
 protected:
  fs::path file() const { return catalog::base_dir() / catalog::kDeepLinkIpcFileName; }
  void plant(const std::string& bytes) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::optional<std::string> content() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the base folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(catalog::base_dir(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  const orvl::testing::TempDir temp_{"orvl-deeplink"};
  const fs::path root_ = temp_.path();
  // Changes to the environment, put back after the test; LOCALAPPDATA points into the private folder.
  orvl::testing::ScopedEnv env_{"LOCALAPPDATA", root_.string()};
};

TEST_F(HandOffTest, WrittenCompactThenTakenOnce) {
  ASSERT_TRUE(write_deeplink_ipc({"sample-app", Target::AndroidApk}).has_value());
  EXPECT_EQ(content(), R"({"app_id":"sample-app","target":"AndroidApk"})");
  EXPECT_EQ(entries(), std::vector<std::string>{"deeplink_ipc.json"});  // no temporary left beside it

  EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"sample-app", Target::AndroidApk}));
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
}

TEST_F(HandOffTest, NoFileNoFolder) {
  EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
  EXPECT_FALSE(fs::exists(catalog::base_dir()));
}

TEST_F(HandOffTest, LaterWriteReplacesAnUntakenOne) {
  ASSERT_TRUE(write_deeplink_ipc({"first", Target::AndroidApk}).has_value());
  ASSERT_TRUE(write_deeplink_ipc({"second", Target::WindowsExe}).has_value());
  EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"second", Target::WindowsExe}));
  EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
}

TEST_F(HandOffTest, WriteCreatesAPrivateBaseFolder) {
  ASSERT_TRUE(write_deeplink_ipc({"a", Target::WindowsExe}).has_value());
  EXPECT_TRUE(orvl::testing::folder_is_users_alone(catalog::base_dir()));
}

TEST_F(HandOffTest, WriteFailureIsReported) {
  // The base folder's place is taken by a file: nothing can be written under it.
  std::ofstream(catalog::base_dir()) << "x";
  EXPECT_FALSE(write_deeplink_ipc({"a", Target::WindowsExe}).has_value());
}

TEST_F(HandOffTest, BadContentIsDeletedAndYieldsNothing) {
  const std::vector<std::string> contents = {
      "",
      "{not json",
      R"({"app_id":"a"})",
      R"({"app_id":"a","target":"Tablet"})",
      R"({"app_id":"../../x","target":"WindowsExe"})",
      R"({"app_id":"","target":"WindowsExe"})",
      R"({"app_id":"a/b","target":"AndroidApk"})",
      R"({"app_id":"a\u0000b","target":"AndroidApk"})",
      "{\"app_id\":\"" + std::string(300, 'a') + "\",\"target\":\"WindowsExe\"}",
      std::string(kMaxHandOffBytes + 1, ' '),
  };
  for (const auto& bytes : contents) {
    SCOPED_TRACE(describe(bytes));
    plant(bytes);
    EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
    EXPECT_TRUE(entries().empty());
  }
}

TEST_F(HandOffTest, ObjectTargetFormAndPaddingAreRead) {
  plant(" {\"target\":{\"AndroidApk\":null},\"app_id\":\"x\"}\n" + std::string(1000, ' '));
  EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"x", Target::AndroidApk}));
}

TEST_F(HandOffTest, SymbolicLinkIsNeitherFollowedNorRemoved) {
  const fs::path elsewhere = root_ / "elsewhere.json";
  std::ofstream(elsewhere) << R"({"app_id":"planted","target":"WindowsExe"})";
  fs::create_directories(catalog::base_dir());
  if (!orvl::testing::make_file_link(elsewhere, file())) GTEST_SKIP() << "no symbolic links for this user";
  EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
  EXPECT_TRUE(orvl::testing::is_link(file()));
  EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(HandOffTest, SpecialFilesDoNotBlockAndStay) {
  fs::create_directories(catalog::base_dir());
  if (orvl::testing::system_has_fifos()) {
    ASSERT_TRUE(orvl::testing::make_fifo(file()));
    EXPECT_EQ(take_deeplink_ipc(), std::nullopt);  // would hang here if the pipe were opened for reading
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file())));
    fs::remove(file());
  }

  fs::create_directory(file());
  EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(HandOffTest, AnotherUsersFileIsLeftAlone) {
  if (!orvl::testing::may_give_to_another_user()) GTEST_SKIP() << "needs to hand a file to another user";
  plant(R"({"app_id":"planted","target":"WindowsExe"})");
  ASSERT_TRUE(orvl::testing::give_to_another_user(file()));
  EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
  EXPECT_TRUE(fs::exists(file()));
}

// A hand-off the poll cannot read (refused by the system, or by its permission bits where they stop us: the
// superuser reads any file) is neither lost nor left under another name: the next poll takes it.
TEST_F(HandOffTest, UnreadableFileStaysForTheNextPoll) {
  plant(R"({"app_id":"a","target":"WindowsExe"})");
  {
    const fs::path folder = file().parent_path();
    platform::FileFaults refused([&](platform::FileOp op, const fs::path& path) {
      return op == platform::FileOp::kOpenForReading && path.parent_path() == folder ? EACCES : 0;
    });
    EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"deeplink_ipc.json"});
  EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"a", Target::WindowsExe}));

  if (orvl::testing::permission_bits_stop_reading()) {
    plant(R"({"app_id":"b","target":"WindowsExe"})");
    fs::permissions(file(), fs::perms::none);
    EXPECT_EQ(take_deeplink_ipc(), std::nullopt);
    EXPECT_EQ(entries(), std::vector<std::string>{"deeplink_ipc.json"});
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"b", Target::WindowsExe}));
  }
}

TEST_F(HandOffTest, RelativeBaseFolderWithoutLocalAppData) {
  // The relative base folder is only for a user without any home folder.
  env_.unset("LOCALAPPDATA").set("HOME", "").unset("XDG_DATA_HOME");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root_);
  ASSERT_TRUE(write_deeplink_ipc({"rel", Target::WindowsExe}).has_value());
  EXPECT_TRUE(fs::exists(root_ / "installed_apps" / "deeplink_ipc.json"));
  EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"rel", Target::WindowsExe}));
  fs::current_path(old_cwd);
}

// The base folder under a user name with accents and a character outside the Basic Multilingual Plane:
// the hand-off is written into it and taken from it.
TEST_F(HandOffTest, BaseFolderUnderANameOutsideAscii) {
  const orvl::testing::ScopedEnv local(
      "LOCALAPPDATA", orvl::platform::utf8_from_path(root_) + "/Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m \xF0\x9F\x98\x80");
  ASSERT_TRUE(write_deeplink_ipc({"sample-app", Target::WindowsExe}).has_value());
  EXPECT_TRUE(fs::is_regular_file(root_ / fs::path(u8"Zo\u00EB \u00C5ngstr\u00F6m \U0001F600") / "Orvel" /
                                  "deeplink_ipc.json"));
  EXPECT_EQ(take_deeplink_ipc(), (DeepLinkCommand{"sample-app", Target::WindowsExe}));
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace orvl::deeplink
