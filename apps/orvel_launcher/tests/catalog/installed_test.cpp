/*
 * Checks how an app's installed record is saved to and loaded from its folder under the
 * LOCALAPPDATA base. Each test gets a fresh temporary directory and points LOCALAPPDATA at a
 * "Local" folder inside it that does not exist yet, so base_dir() and app_dir() resolve inside
 * that directory. Saving writes installed.json in the app folder. Loading answers a record only
 * when the file reads as one and the executable it names exists in that same folder. The memo
 * reader load_installed_metadata_under is compared with a fresh load after each change, and is
 * also given a planted memo to show when it skips reading the file.
 */
#include "catalog/installed.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "orvl/platform/file_faults.hpp"
#include "orvl/platform/strings/system_text.hpp"
#include "orvl/testing/file_owners.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace orvl;
using namespace orvl::catalog;

namespace {

// A fresh LOCALAPPDATA for each test; the base folder does not exist yet.
class InstalledTest : public ::testing::Test {
 protected:
  // Creates the parent folders first, so tests can plant files in app folders that no save has
  // made yet. Binary mode writes the bytes exactly as given, including invalid UTF-8 and
  // byte-order marks.
  static void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // Reads the whole file in binary, so comparing it with write_installed_metadata output is byte
  // for byte.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Member order matters: root_ reads temp_'s path, and env_ is built from root_. Destruction runs
  // in reverse, so LOCALAPPDATA is restored before the temporary directory is removed.
  const orvl::testing::TempDir temp_{"orvl-installed"};
  const fs::path root_ = temp_.path();
  const orvl::testing::ScopedEnv env_{"LOCALAPPDATA", (root_ / "Local").string()};
};

// The executable name is a bare file name, so it resolves inside the app's own folder.
const InstalledMetadata kMirel{"dev.orvl.mirel", "0.3.0", "dev.orvl.mirel.exe", 1700000000, "Cloudflare D1 Release"};

}  // namespace

TEST_F(InstalledTest, SaveCreatesPrivateBaseAndLoadNeedsTheExecutable) {
  // The base folder does not exist yet, so this save must create it along with the app folder.
  ASSERT_TRUE(save_installed_metadata("dev.orvl.mirel"_app_id, kMirel));
  // The test name says the base is created private; folder_is_users_alone is the check it is held
  // to.
  EXPECT_TRUE(orvl::testing::folder_is_users_alone(base_dir()));
  const fs::path folder = app_dir("dev.orvl.mirel"_app_id);
  // The saved file holds exactly what the writer produces for the record, with nothing added.
  EXPECT_EQ(slurp(folder / "installed.json"), write_installed_metadata(kMirel));
  // Without its executable the app is not installed.
  EXPECT_EQ(load_installed_metadata("dev.orvl.mirel"_app_id), std::nullopt);
  put(folder / "dev.orvl.mirel.exe", "MZ");
  EXPECT_EQ(load_installed_metadata("dev.orvl.mirel"_app_id), kMirel);
  // Removing the executable turns the answer back to nullopt, so its presence is checked on every
  // load.
  fs::remove(folder / "dev.orvl.mirel.exe");
  EXPECT_EQ(load_installed_metadata("dev.orvl.mirel"_app_id), std::nullopt);
}

// The executable a.exe stays in place while each case rewrites installed.json, so the outcome
// depends only on the file's text. A missing source and another app's id both still load. Bytes
// before the JSON, empty or cut-short text, invalid UTF-8, and executable names that are absolute,
// empty, ".", or lead out of the folder all read as not installed.
TEST_F(InstalledTest, FilesThatDoNotReadAsARecordMeanNotInstalled) {
  const fs::path folder = app_dir("a"_app_id);
  put(folder / "a.exe", "MZ");
  struct Case {
    const char* what;
    std::string content;
    bool installed;
  } cases[] = {
      {"valid", R"({"app_id":"a","version":"1","executable_name":"a.exe","installed_at":1,"source":"s"})", true},
      {"no source", R"({"app_id":"a","version":"1","executable_name":"a.exe","installed_at":1})", true},
      {"another app's id", R"({"app_id":"b","version":"1","executable_name":"a.exe","installed_at":1})", true},
      {"byte-order mark", "\xEF\xBB\xBF" R"({"app_id":"a","version":"1","executable_name":"a.exe","installed_at":1})", false},
      {"empty (being replaced)", "", false},
      {"cut short", R"({"app_id":"a","version":"1","executable_)", false},
      {"invalid utf-8", "{\"app_id\":\"a\xff\",\"version\":\"1\",\"executable_name\":\"a.exe\",\"installed_at\":1}", false},
      {"executable outside the folder", R"({"app_id":"a","version":"1","executable_name":"../a/a.exe","installed_at":1})", false},
      {"absolute executable", R"({"app_id":"a","version":"1","executable_name":"/bin/sh","installed_at":1})", false},
      {"executable is the folder", R"({"app_id":"a","version":"1","executable_name":".","installed_at":1})", false},
      {"empty executable", R"({"app_id":"a","version":"1","executable_name":"","installed_at":1})", false},
  };
  for (const auto& c : cases) {
    put(folder / "installed.json", c.content);
    const auto got = load_installed_metadata("a"_app_id);
    EXPECT_EQ(got.has_value(), c.installed) << c.what;
    // These extra checks match on the case's description text, so renaming those cases would
    // silently skip them.
    if (got && std::string_view(c.what) == "no source") {
      EXPECT_EQ(got->source, "");
    }
    if (got && std::string_view(c.what) == "another app's id") {
      EXPECT_EQ(got->app_id, "b");
    }
  }
  // With the record gone the app reads as not installed, even though a.exe is still there.
  fs::remove(folder / "installed.json");
  EXPECT_EQ(load_installed_metadata("a"_app_id), std::nullopt);
}

TEST_F(InstalledTest, SavingOverALongerFileLeavesNoTrace) {
  const fs::path file = app_dir("a"_app_id) / "installed.json";
  // The planted file is far longer than the new record: 10000 spaces plus trailing text. A save
  // that wrote over it in place without cutting it short would leave that tail behind.
  put(file, std::string(10000, ' ') + "garbage");
  InstalledMetadata m{"a", "2", "a.exe", 5, ""};
  ASSERT_TRUE(save_installed_metadata("a"_app_id, m));
  EXPECT_EQ(slurp(file), write_installed_metadata(m));
  // Nothing was planted besides installed.json, so exactly one entry means the save left no
  // temporary or side file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);  // no temporary left
}

TEST_F(InstalledTest, SaveReportsTheFileSystemError) {
  // A regular file named "apps" sits where the apps folder must go, so creating the app folder
  // fails.
  put(base_dir() / "apps", "a file where the folder should be");
  auto saved = save_installed_metadata("a"_app_id, kMirel);
  ASSERT_FALSE(saved);
  // The error text must name the path involved, which here means it contains "apps".
  EXPECT_NE(saved.error().find("apps"), std::string::npos) << saved.error();
}

// The steps run in order and build on each other. After each one the memo reader must give the
// same answer as a fresh load, twice. The second call catches a memo that goes stale right after
// it was updated.
TEST_F(InstalledTest, TheMemoReaderAnswersAsAFreshReadAfterEveryChange) {
  const AppId id = "dev.orvl.mirel"_app_id;
  const fs::path folder = app_dir(id);
  const fs::path file = folder / "installed.json";
  InstalledMetadata newer = kMirel;
  // "0.3.0" and "0.4.0" have the same length, so a memo that judged change by file size alone
  // would miss this rewrite.
  newer.version = "0.4.0";  // the same length: an edit that keeps the size
  const std::function<void()> steps[] = {
      [] {},                                                              // nothing there
      [&] { ASSERT_TRUE(save_installed_metadata(id, kMirel)); },          // no executable yet
      [&] { put(folder / kMirel.executable_name, "MZ"); },                // installed
      [&] { put(file, write_installed_metadata(newer)); },                // rewritten in place
      [&] { fs::remove(folder / kMirel.executable_name); },               // executable gone
      [&] { put(folder / kMirel.executable_name, "MZ"); },                // back
      [&] { put(file, "{"); },                                            // broken
      [&] { ASSERT_TRUE(save_installed_metadata(id, kMirel)); },          // replaced atomically
      [&] { fs::remove(file); },                                          // uninstalled
  };
  // One memo is kept across all the steps, so each answer may rest on what earlier steps left in
  // it.
  InstalledFileMemo memo;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    // Failures are tagged with the step index, which points to the matching entry in steps.
    SCOPED_TRACE(i);
    steps[i]();
    EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), load_installed_metadata(id));
    EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), load_installed_metadata(id));  // read again, unchanged
  }
}

TEST_F(InstalledTest, TheMemoReaderSkipsAnUnchangedFileButNotItsExecutableOrARefusal) {
  const AppId id = "dev.orvl.mirel"_app_id;
  const fs::path folder = app_dir(id);
  ASSERT_TRUE(save_installed_metadata(id, kMirel));
  put(folder / kMirel.executable_name, "MZ");
  // A memo of this very file (as a settled one would be) with a record the file does not hold: what the
  // reader answers shows whether it read the file.
  InstalledMetadata remembered = kMirel;
  remembered.version = "remembered";
  InstalledFileMemo memo;
  // The first call fills the memo from the file.
  EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), kMirel);
  // The record planted in the memo is one the file does not hold, paired with a stamp of the
  // current file. Getting "remembered" back therefore proves the reader did not read the file
  // again.
  memo.record = remembered;
  memo.stamp = platform::file_stamp(folder / "installed.json");
  EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), remembered);
  {
    // While this object is in scope, opening installed.json for reading fails with EACCES. The
    // reader must answer nullopt even though its stamp still matches.
    platform::FileFaults unreadable([](platform::FileOp op, const fs::path& p) {
      return op == platform::FileOp::kOpenForReading && p.filename() == "installed.json" ? EACCES : 0;
    });
    EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), std::nullopt);
  }
  // A matching stamp does not cover the executable: once it is removed the answer is nullopt.
  fs::remove(folder / kMirel.executable_name);
  EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), std::nullopt);
  put(folder / kMirel.executable_name, "MZ");
  InstalledMetadata newer = kMirel;
  newer.version = "0.4.0";
  // The save replaces the file, so its stamp changes and the reader must read the new version.
  ASSERT_TRUE(save_installed_metadata(id, newer));
  EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), newer);
  // Another base folder is another file.
  const orvl::testing::ScopedEnv elsewhere{"LOCALAPPDATA", (root_ / "Elsewhere").string()};
  EXPECT_EQ(load_installed_metadata_under(base_dir(), id, memo), std::nullopt);
}

// A user name with accents in LOCALAPPDATA and an app id outside the Basic Multilingual Plane: the record
// lands in the folders those texts name, and is found there again.
TEST_F(InstalledTest, NamesOutsideAsciiReachTheFoldersTheySay) {
  // Both texts are given as raw UTF-8 bytes and pass through the environment and the app id as
  // they stand.
  const std::string user = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m";
  const std::string id = "dev.orvl.m\xC3\xAFrel-\xF0\x9D\x84\x9E";
  const orvl::testing::ScopedEnv local(
      "LOCALAPPDATA", orvl::platform::utf8_from_path(root_) + "/" + user + "/AppData/Local");
  const AppId app_id = *AppId::from_text(id);
  const InstalledMetadata record{id, "1.0.0", id + ".exe", 1700000000, ""};
  ASSERT_TRUE(save_installed_metadata(app_id, record));
  // The expected path is built from u8 literals with escapes, apart from the save code. It must
  // match both the folder on disk and app_dir.
  const fs::path on_disk = root_ / fs::path(u8"Zo\u00EB \u00C5ngstr\u00F6m") / "AppData" / "Local" / "Orvel" / "apps" /
                           fs::path(u8"dev.orvl.m\u00EFrel-\U0001D11E");
  EXPECT_TRUE(fs::is_regular_file(on_disk / "installed.json"));
  EXPECT_EQ(app_dir(app_id), on_disk);
  // The executable name is the id plus ".exe", the same name the record holds.
  put(on_disk / fs::path(u8"dev.orvl.m\u00EFrel-\U0001D11E.exe"), "MZ");
  EXPECT_EQ(load_installed_metadata(app_id), record);
}
