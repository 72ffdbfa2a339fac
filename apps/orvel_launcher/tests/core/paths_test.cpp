/*
 * Checks where catalog paths resolve for each LOCALAPPDATA value, which app ids and media kinds
 * may name a file, and that creating program folders makes a new base folder owner-only. app_dir
 * and app_media_path return optional-like results that are empty when an id or kind is not a
 * single path component. LocalAppData sets the variable for one scope and restores the previous
 * value afterwards, so cases run in sequence without leaking.
 */
#include "catalog/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace orvl::catalog;

namespace {

// Sets or clears LOCALAPPDATA for one test and restores it afterwards.
class LocalAppData {
 public:
  explicit LocalAppData(const char* value) {
    // The old value is saved before being overwritten so the destructor can restore it. A null
    // value means unset.
    if (const char* old = std::getenv("LOCALAPPDATA")) saved_ = old;
    if (value) {
      ::setenv("LOCALAPPDATA", value, 1);
    } else {
      ::unsetenv("LOCALAPPDATA");
    }
  }
  // Restores the saved value, or unsets the variable if it was unset before.
  ~LocalAppData() {
    if (saved_) {
      ::setenv("LOCALAPPDATA", saved_->c_str(), 1);
    } else {
      ::unsetenv("LOCALAPPDATA");
    }
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace

// Unset gives ./installed_apps with the database beside it. Empty gives the relative "Orvel". A
// trailing slash in the value is not doubled.
TEST(Paths, FollowLocalAppDataUnsetEmptyOrSet) {
  struct Case {
    const char* local;  // nullptr: unset
    const char* base;
    const char* database;
  } cases[] = {
      {nullptr, "./installed_apps", "./launcher_db.json"},
      {"", "Orvel", "Orvel/launcher_db.json"},
      {"/home/u/AppData/Local", "/home/u/AppData/Local/Orvel", "/home/u/AppData/Local/Orvel/launcher_db.json"},
      {"/trailing/", "/trailing/Orvel", "/trailing/Orvel/launcher_db.json"},
  };
  for (const auto& c : cases) {
    // Each case sets its own value, and the old one is restored at the end of the iteration.
    LocalAppData env(c.local);
    const fs::path base = c.base;
    SCOPED_TRACE(c.local ? c.local : "(unset)");
    EXPECT_EQ(base_dir().string(), c.base);
    EXPECT_EQ(database_path().string(), c.database);
    // An optional compared with a path is equal only when it holds that path, so an empty result
    // fails.
    EXPECT_EQ(app_dir("dev.orvl.mirel"), base / "apps" / "dev.orvl.mirel");
    EXPECT_EQ(app_media_path("dev.orvl.mirel", "thumb"), base / "app_media" / "dev.orvl.mirel_thumb.png");
    EXPECT_EQ(app_media_path("dev.orvl.mirel", "logo"), base / "app_media" / "dev.orvl.mirel_logo.png");
    EXPECT_EQ(device_frame_path("pixel_9_pro"), base / "device_frames" / "pixel_9_pro.png");
    EXPECT_EQ(launcher_dir(), base / "Launcher");
    EXPECT_EQ(launcher_exe_path(), base / "Launcher" / "orvl-launcher.exe");
  }
}

TEST(Paths, WithoutLocalAppDataTheDatabaseLiesBesideTheBaseFolder) {
  LocalAppData env(nullptr);
  EXPECT_EQ(app_dir("a")->string(), "./installed_apps/apps/a");
  EXPECT_EQ(database_path().parent_path(), fs::path("."));
}

// Refused ids: empty, dot names, separators, a drive prefix, NUL and control bytes.
TEST(Paths, AppIdsThatAreNotOnePathComponentGetNoPath) {
  LocalAppData env("/x");
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                          std::string("/abs"), std::string("a\\b"), std::string("C:evil"), std::string("a\0b", 3),
                          std::string("tab\tid"), std::string("nl\n"), std::string("\x1f")}) {
    EXPECT_FALSE(app_dir(bad)) << bad;
    EXPECT_FALSE(app_media_path(bad, "logo")) << bad;
  }
  // 0x7f, "...", leading dots and spaces still count as one component here.
  for (std::string good : {"dev.orvl.mirel", "...", ".hidden", "a b", "caf\xc3\xa9", "x\x7f"}) {
    EXPECT_TRUE(app_dir(good)) << good;
  }
  // The kind text joins the file name, so a kind with a separator is refused too.
  EXPECT_FALSE(app_media_path("a", "../x"));
}

TEST(Paths, CreatingTheBaseFolderMakesItPrivate) {
  char tmpl[] = "/tmp/orvl-paths-XXXXXX";
  // mkdtemp creates a unique folder and writes its name into the template.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const fs::path local = root / "Local";
  // Local does not exist yet, so create_program_dirs must create the whole chain.
  LocalAppData env(local.c_str());
  const auto dir = app_dir("dev.orvl.mirel");
  ASSERT_TRUE(create_program_dirs(*dir));
  EXPECT_TRUE(fs::is_directory(*dir));
  struct stat st {};
  ASSERT_EQ(::stat(base_dir().c_str(), &st), 0);
  // Only the owner's read, write and execute bits may be set on the base folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder outside the base is created plainly.
  EXPECT_TRUE(create_program_dirs(root / "elsewhere" / "deep"));
  // Removes the temporary tree after the checks.
  fs::remove_all(root);
}
