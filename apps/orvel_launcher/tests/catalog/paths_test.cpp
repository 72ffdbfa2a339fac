#include "catalog/paths.hpp"

#include "catalog/user_folders.hpp"
#include "common/records.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvl/platform/strings/system_text.hpp"
#include "orvl/testing/file_owners.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace orvl::catalog;

namespace {

using orvl::testing::ScopedEnv;

// The tables below spell "not set" as nullptr.
std::optional<std::string> text_or_unset(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

// LOCALAPPDATA alone decides while it is set; HOME and XDG_DATA_HOME are fixed so that an unset one
// cannot pick up the machine's folders.
class LocalAppData : public ScopedEnv {
 public:
  explicit LocalAppData(const char* local) { set("LOCALAPPDATA", text_or_unset(local)).set("HOME", "").unset("XDG_DATA_HOME"); }
};

}  // namespace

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
    LocalAppData env(c.local);
    const fs::path base = c.base;
    SCOPED_TRACE(c.local ? c.local : "(unset)");
    EXPECT_EQ(base_dir().string(), c.base);
    EXPECT_EQ(database_path().string(), c.database);
    EXPECT_EQ(app_dir("dev.orvl.mirel"_app_id), base / "apps" / "dev.orvl.mirel");
    EXPECT_EQ(app_media_path("dev.orvl.mirel"_app_id, MediaKind::Thumb),
              base / "app_media" / "dev.orvl.mirel_thumb.png");
    EXPECT_EQ(app_media_path("dev.orvl.mirel"_app_id, MediaKind::Logo), base / "app_media" / "dev.orvl.mirel_logo.png");
    EXPECT_EQ(device_frame_path("pixel_9_pro"), base / "device_frames" / "pixel_9_pro.png");
    EXPECT_EQ(launcher_dir(), base / "Launcher");
    EXPECT_EQ(launcher_exe_path(), base / "Launcher" / "orvl-launcher.exe");
  }
}

// Where LOCALAPPDATA is unset the user's data folder takes its place; the relative fallback is only for a
// user without any home folder.
TEST(Paths, WithoutLocalAppDataTheBaseFolderIsTheUsersDataFolder) {
  struct Case {
    const char* xdg_data_home;  // nullptr: unset
    const char* home;
    const char* base;
  } cases[] = {
      {nullptr, "/home/u", "/home/u/.local/share/Orvel"},
      {"/data/u", "/home/u", "/data/u/Orvel"},
      {"relative/data", "/home/u", "/home/u/.local/share/Orvel"},  // a relative XDG value is ignored
      {"", "/home/u", "/home/u/.local/share/Orvel"},
      {"/data/u", "", "/data/u/Orvel"},
      {nullptr, "", "./installed_apps"},
      {nullptr, "not/absolute", "./installed_apps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg_data_home ? c.xdg_data_home : "(unset)") + " " + c.home);
    ScopedEnv env;
    env.unset("LOCALAPPDATA").set("XDG_DATA_HOME", text_or_unset(c.xdg_data_home)).set("HOME", c.home);
    EXPECT_EQ(base_dir().string(), c.base);
    const bool fallback = std::string_view(c.base) == "./installed_apps";
    EXPECT_EQ(database_path(), fallback ? fs::path("./launcher_db.json") : fs::path(c.base) / "launcher_db.json");
  }
}

TEST(Paths, UserFoldersMapTheWindowsVariablesOntoTheDesktopsFolders) {
  ScopedEnv env;
  env.set("HOME", "/home/u").unset("USERPROFILE").unset("APPDATA").unset("XDG_CONFIG_HOME");
  EXPECT_EQ(user_profile_dir(), fs::path("/home/u"));
  EXPECT_EQ(roaming_app_data_dir(), fs::path("/home/u/.config"));
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(roaming_app_data_dir(), fs::path("/cfg"));
  env.set("USERPROFILE", "C:/Users/u").set("APPDATA", "C:/Users/u/AppData/Roaming");
  EXPECT_EQ(user_profile_dir(), fs::path("C:/Users/u"));
  EXPECT_EQ(roaming_app_data_dir(), fs::path("C:/Users/u/AppData/Roaming"));
  env.unset("HOME");  // the account entry's home folder takes over
  env.unset("USERPROFILE");
  EXPECT_TRUE(home_dir().has_value());
  EXPECT_TRUE(home_dir()->is_absolute());
}

TEST(Paths, WithoutLocalAppDataTheDatabaseLiesBesideTheBaseFolder) {
  LocalAppData env(nullptr);
  EXPECT_EQ(app_dir("a"_app_id).string(), "./installed_apps/apps/a");
  EXPECT_EQ(database_path().parent_path(), fs::path("."));
}

TEST(Paths, OnlyTextsThatAreOnePathComponentBecomeAppIds) {
  LocalAppData env("/x");
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                          std::string("/abs"), std::string("a\\b"), std::string("C:evil"), std::string("a\0b", 3),
                          std::string("tab\tid"), std::string("nl\n"), std::string("\x1f"), std::string("x\x7f"),
                          std::string("c1\xc2\x85"), std::string("exe.\xe2\x80\xaeppa"), std::string("\xe2\x81\xa6iso"),
                          std::string("mark\xe2\x80\x8f")}) {
    EXPECT_FALSE(AppId::from_text(bad)) << bad;
  }
  // Other text of those ranges' neighbours stays: U+00A0, U+2010, U+2030, U+2070.
  for (std::string good : {"dev.orvl.mirel", "...", ".hidden", "a b", "caf\xc3\xa9", "nb\xc2\xa0sp",
                           "\xe2\x80\x90", "\xe2\x80\xb0", "\xe2\x81\xb0"}) {
    const auto id = AppId::from_text(good);
    ASSERT_TRUE(id) << good;
    EXPECT_EQ(id->text(), good);
    EXPECT_EQ(app_dir(*id), fs::path("/x/Orvel/apps") / good);  // one component: the folder is directly in apps
  }
  EXPECT_EQ(launcher_app_id(), std::string_view(::orvl::kLauncherAppId));
}

TEST(Paths, CreatingTheBaseFolderMakesItPrivate) {
  const orvl::testing::TempDir temp("orvl-paths");
  const fs::path& root = temp.path();
  const fs::path local = root / "Local";
  LocalAppData env(orvl::platform::utf8_from_path(local).c_str());
  const fs::path dir = app_dir("dev.orvl.mirel"_app_id);
  ASSERT_TRUE(create_program_dirs(dir));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(orvl::testing::folder_is_users_alone(base_dir()));
  // A folder outside the base is created plainly.
  EXPECT_TRUE(create_program_dirs(root / "elsewhere" / "deep"));
}

// A base folder planted by someone else (in a shared folder, say) could hold their programs: nothing is
// created in it and it is reported. Only a privileged run can make a folder that another user owns.
TEST(Paths, BaseFolderOwnedByAnotherUserIsRefused) {
  const orvl::testing::TempDir temp("orvl-paths");
  const fs::path& root = temp.path();
  LocalAppData env(orvl::platform::utf8_from_path(root).c_str());
  if (!orvl::testing::may_give_to_another_user()) GTEST_SKIP() << "needs to hand a folder to another user";
  fs::create_directories(base_dir());
  ASSERT_TRUE(orvl::testing::give_to_another_user(base_dir()));
  const auto made = create_program_dirs(app_dir("dev.orvl.mirel"_app_id));
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("owned by another user"), std::string::npos) << made.error();
  EXPECT_FALSE(fs::exists(base_dir() / "apps"));
  EXPECT_FALSE(check_base_dir_owner());
}
