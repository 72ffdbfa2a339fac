// The Linux form of the registration against the desktop's real tools, under a private home folder:
// desktop-file-validate accepts every entry, xdg-mime names the launcher's entry for orvl:// links,
// xdg-open hands a hostile link to the launcher as its one argument, and install then uninstall leaves the
// home folder as it was.

#include "installer/desktop_entries.hpp"

#include <gtest/gtest.h>

#include <map>

#include "installer/registration.hpp"
#include "installer/uninstall.hpp"
#include "installer_fixture.hpp"
#include "orvl/platform/process.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::installer::testing {
namespace {

TEST(DesktopEntryText, ExecArgumentsAndValuesAreEscapedByTheStandardsRules) {
  struct Case {
    const char* argument;
    const char* exec;   // after exec_argument
    const char* value;  // after desktop_entry_value of that
  };
  const Case cases[] = {
      {"/opt/orvl/orvl-launcher.exe", "/opt/orvl/orvl-launcher.exe", "/opt/orvl/orvl-launcher.exe"},
      {"/a b/c", "\"/a b/c\"", "\"/a b/c\""},
      {"/x/it's", "\"/x/it's\"", "\"/x/it's\""},
      {"/x/$(id)`q`\"", "\"/x/\\$(id)\\`q\\`\\\"\"", "\"/x/\\\\$(id)\\\\`q\\\\`\\\\\"\""},
      {"/x/back\\slash", "\"/x/back\\\\slash\"", "\"/x/back\\\\\\\\slash\""},
      {"/x/100%u", "/x/100%%u", "/x/100%%u"},
      {"/x/a;b", "\"/x/a;b\"", "\"/x/a;b\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exec_argument(c.argument), c.exec) << c.argument;
    EXPECT_EQ(desktop_entry_value(exec_argument(c.argument)), c.value) << c.argument;
  }
  EXPECT_EQ(desktop_entry_value("two\nlines\tand\x01 bell"), "two\\nlines\\tand bell");
}

TEST(DesktopEntryText, FileNamesComeFromTheIdAndCannotNameAnotherEntry) {
  EXPECT_EQ(app_entry_file_name("dev.orvl.mirel"), "orvl-app-dev.orvl.mirel.desktop");
  EXPECT_EQ(app_entry_file_name("a b_c"), "orvl-app-a_20b_5Fc.desktop");
  EXPECT_EQ(app_entry_file_name("caf\xc3\xa9"), "orvl-app-caf_C3_A9.desktop");
  EXPECT_NE(app_entry_file_name("a_b"), app_entry_file_name("a_5Fb"));
  EXPECT_NE(app_entry_file_name("links"), kLinksEntryName);
}

// Every file under `folder` with its content, the state "as it was" is compared by.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    out[name] = entry.is_regular_file() ? read_text(entry.path()) : "(folder)";
  }
  return out;
}

class DesktopEntries : public ::testing::Test {
 protected:
  DesktopEntries() {
    select_registration_style(RegistrationStyle::kDesktopEntries);
    // A home folder as a desktop user has it.
    for (const char* sub : {".local/share/applications", ".config", "Desktop"}) fs::create_directories(home() / sub);
    // The stand-in launcher writes each argument it gets, NUL-terminated, into the file ORVL_ARGS_OUT names.
    write_text(launcher(), "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ORVL_ARGS_OUT\"\n");
    fs::permissions(launcher(), fs::perms::owner_all);
  }
  ~DesktopEntries() override { select_registration_style(std::nullopt); }

  fs::path home() const { return env.home(); }
  fs::path applications() const { return home() / ".local/share/applications"; }
  fs::path launcher() const { return env.local_app_data() / "Orvel" / "Launcher" / "orvl-launcher.exe"; }
  static bool have(const char* tool) { return platform::find_on_path(tool).has_value(); }

  platform::Command tool(std::string program, std::vector<std::string> args) const {
    platform::Command command;
    command.program = std::move(program);
    command.args = std::move(args);
    return command;
  }

  fakes::FakeRegistration env;
};

TEST_F(DesktopEntries, EntriesAreValidAndTheLinksEntryIsTheSchemesDefault) {
  if (!have("desktop-file-validate") || !have("xdg-mime")) GTEST_SKIP() << "desktop-file-utils and xdg-utils needed";
  register_uri_protocol(launcher());
  register_app(catalog::launcher_app_id(), "ORVL Launcher", launcher(), true, true);
  const fs::path app = env.local_app_data() / "Orvel" / "apps" / "dev.orvl.x" / "dev.orvl.x.exe";
  write_text(app, "#!/bin/sh\n");
  register_app("dev.orvl.x"_app_id, "Bob's \"App\"; $(rm -rf ~) \\ 100%\n", app, true, true);

  const std::vector<fs::path> entries = {applications() / kLinksEntryName,
                                         applications() / app_entry_file_name(kLauncherAppId),
                                         env.desktop() / app_entry_file_name(kLauncherAppId),
                                         applications() / app_entry_file_name("dev.orvl.x"),
                                         env.desktop() / app_entry_file_name("dev.orvl.x")};
  for (const fs::path& entry : entries) {
    ASSERT_TRUE(fs::exists(entry)) << entry;
    const auto checked = platform::run(tool("desktop-file-validate", {entry.string()}));
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->status.success()) << entry << "\n" << checked->out << checked->err << read_text(entry);
  }
  const auto query = platform::run(tool("xdg-mime", {"query", "default", kSchemeMimeType}));
  ASSERT_TRUE(query);
  EXPECT_EQ(query->out, std::string(kLinksEntryName) + "\n");
  const std::string links = read_text(applications() / kLinksEntryName);
  EXPECT_NE(links.find("\nExec=" + launcher().string() + " %u\n"), std::string::npos) << links;
  EXPECT_NE(links.find("\nNoDisplay=true\n"), std::string::npos) << links;
  EXPECT_NE(links.find("\nIcon=orvl-launcher\nStartupWMClass=orvl-launcher\n"), std::string::npos) << links;
}

TEST_F(DesktopEntries, OpenedLinksReachTheLauncherAsItsOneArgument) {
  if (!have("xdg-open") || !have("xdg-mime")) GTEST_SKIP() << "xdg-utils needed";
  register_uri_protocol(launcher());
  const std::string links[] = {
      "orvl://install/dev.example.app?target=apk",
      "orvl://install/a b;c&d|e>f?name=\"quoted\" and 'single'",
      "orvl://install/$(touch pwned)`touch pwned2`?x=\\\\ * %u %f",
      "orvl://install/x\" --uninstall=dev.orvl.mirel \"",
  };
  const fs::path out = env.dir() / "args";
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    fs::remove(out);
    platform::Command open = tool("xdg-open", {link});
    open.working_dir = env.dir();
    // The generic desktop of xdg-open; BROWSER keeps it from trying a real browser if the handler failed.
    open.env = {{"ORVL_ARGS_OUT", out.string()}, {"DISPLAY", ":97"}, {"BROWSER", "/bin/false"},
                {"XDG_CURRENT_DESKTOP", ""}, {"DESKTOP_SESSION", ""}, {"KDE_FULL_SESSION", ""},
                {"GNOME_DESKTOP_SESSION_ID", ""}, {"MATE_DESKTOP_SESSION_ID", ""},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    const auto ran = platform::run(open);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(ran->status.success()) << ran->err;
    EXPECT_EQ(read_text(out), link + std::string(1, '\0'));
  }
  EXPECT_FALSE(fs::exists(env.dir() / "pwned"));
  EXPECT_FALSE(fs::exists(env.dir() / "pwned2"));
}

TEST_F(DesktopEntries, InstallThenUninstallLeavesTheHomeFolderAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> mimeapps;  // an existing mimeapps.list, none: no such file
  };
  const Case cases[] = {
      {"fresh home", std::nullopt},
      {"other defaults", "[Default Applications]\ntext/html=web.desktop\n\n[Added Associations]\nimage/png=p.desktop;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(home() / ".config" / "mimeapps.list");
    if (c.mimeapps) write_text(home() / ".config" / "mimeapps.list", *c.mimeapps);
    const auto before = snapshot(home());
    const auto profile_before = snapshot(env.user_profile());

    register_uri_protocol(launcher());
    register_app(catalog::launcher_app_id(), "ORVL Launcher", launcher(), true, true);
    const fs::path app = env.local_app_data() / "Orvel" / "apps" / "dev.orvl.x" / "dev.orvl.x.exe";
    write_text(app, "#!/bin/sh\n");
    register_app("dev.orvl.x"_app_id, "X", app, true, true);
    EXPECT_NE(snapshot(home()), before);
    EXPECT_NE(snapshot(env.user_profile()), profile_before);

    ASSERT_TRUE(uninstall_app("dev.orvl.x"_app_id));
    uninstall_from_command_line(kLauncherAppId);
    EXPECT_EQ(snapshot(home()), before);
    EXPECT_EQ(snapshot(env.user_profile()), profile_before);
    EXPECT_FALSE(fs::exists(launcher().parent_path()));
    write_text(launcher(), "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ORVL_ARGS_OUT\"\n");  // for the next case
    fs::permissions(launcher(), fs::perms::owner_all);
  }
}

// Every start registers the scheme again: the tools run only when the entry or the default changed.
TEST_F(DesktopEntries, RegisteringTheSameSchemeAgainRunsNoTool) {
  if (!have("xdg-mime") || !have("update-desktop-database")) GTEST_SKIP() << "desktop-file-utils and xdg-utils needed";
  register_uri_protocol(launcher());
  const fs::path cache = applications() / "mimeinfo.cache";
  ASSERT_TRUE(fs::exists(cache));
  fs::remove(cache);  // a refresh would make it again
  register_uri_protocol(launcher());
  EXPECT_FALSE(fs::exists(cache));

  fs::remove(home() / ".config" / "mimeapps.list");  // the user's desktop dropped the default
  register_uri_protocol(launcher());
  EXPECT_TRUE(fs::exists(cache));
  const auto query = platform::run(tool("xdg-mime", {"query", "default", kSchemeMimeType}));
  ASSERT_TRUE(query);
  EXPECT_EQ(query->out, std::string(kLinksEntryName) + "\n");
}

// A Windows build's entry starts it through wine, and stays hidden while wine is not installed.
TEST_F(DesktopEntries, WindowsBuildsEntryGoesThroughWine) {
  const fs::path app = env.local_app_data() / "Orvel" / "apps" / "dev.orvl.w" / "dev.orvl.w.exe";
  const std::string pe = windows_program_bytes();
  write_text(app, pe);
  register_app("dev.orvl.w"_app_id, "W", app, false, true);
  const fs::path entry = applications() / app_entry_file_name("dev.orvl.w");
  const std::string text = read_text(entry);
  EXPECT_NE(text.find("\nTryExec=wine\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=wine " + app.string() + "\n"), std::string::npos) << text;
  if (have("desktop-file-validate")) {
    const auto checked = platform::run(tool("desktop-file-validate", {entry.string()}));
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->status.success()) << checked->out << checked->err;
  }
}

TEST_F(DesktopEntries, NoShortcutChoiceWritesNoEntryAndNoDesktopFolderNoDesktopEntry) {
  const fs::path app = env.local_app_data() / "Orvel" / "apps" / "dev.orvl.x" / "dev.orvl.x.exe";
  write_text(app, "#!/bin/sh\n");
  register_app("dev.orvl.x"_app_id, "X", app, false, false);
  EXPECT_FALSE(fs::exists(applications() / app_entry_file_name("dev.orvl.x")));
  fs::remove_all(env.desktop());
  register_app("dev.orvl.x"_app_id, "X", app, true, true);
  EXPECT_TRUE(fs::exists(applications() / app_entry_file_name("dev.orvl.x")));
  EXPECT_FALSE(fs::exists(env.desktop()));  // not made for us
  EXPECT_FALSE(fs::exists(home() / "Desktop" / app_entry_file_name("dev.orvl.x")));  // nor put elsewhere
}

// The desktop folder is the one of the folder that stands for home: a profile of its own (USERPROFILE)
// keeps entries off the user's real desktop, also where the user's folders file renames the desktop.
TEST_F(DesktopEntries, DesktopEntryGoesToTheDesktopOfTheFolderThatStandsForHome) {
  struct Case {
    const char* name;
    bool user_profile;                     // USERPROFILE set (else only HOME)
    std::optional<std::string> user_dirs;  // a user-dirs.dirs in the config folder
    fs::path expected;                     // the desktop folder the entry goes to
  };
  const Case cases[] = {
      {"profile", true, std::nullopt, env.desktop()},
      {"profile with renamed desktop", true, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
       env.user_profile() / "Schreibtisch"},
      {"home alone", false, std::nullopt, home() / "Desktop"},
  };
  const fs::path app = env.local_app_data() / "Orvel" / "apps" / "dev.orvl.x" / "dev.orvl.x.exe";
  write_text(app, "#!/bin/sh\n");
  fs::create_directories(env.user_profile() / "Schreibtisch");
  fs::create_directories(home() / "Schreibtisch");
  const std::string name = app_entry_file_name("dev.orvl.x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == std::string("profile with renamed desktop") && !have("xdg-user-dir")) continue;
    env.set_env("USERPROFILE", c.user_profile ? std::optional(env.user_profile().string()) : std::nullopt);
    fs::remove(home() / ".config" / "user-dirs.dirs");
    if (c.user_dirs) {
      // The user's folders file lies in the config folder of that home, as XDG_CONFIG_HOME names it.
      env.set_env("XDG_CONFIG_HOME", (env.user_profile() / ".config").string());
      write_text(env.user_profile() / ".config" / "user-dirs.dirs", *c.user_dirs);
    } else {
      env.unset_env("XDG_CONFIG_HOME");
    }
    register_app("dev.orvl.x"_app_id, "X", app, true, false);
    const fs::path expected = c.expected / name;
    EXPECT_TRUE(fs::exists(expected)) << expected;
    for (const fs::path& desktop : {env.desktop(), env.user_profile() / "Schreibtisch", home() / "Desktop",
                                    home() / "Schreibtisch"}) {
      if (desktop / name != expected) {
        EXPECT_FALSE(fs::exists(desktop / name)) << desktop;
      }
    }
    unregister_app("dev.orvl.x"_app_id);
    EXPECT_FALSE(fs::exists(expected));
  }
}

std::string entry_key(const std::string& text, const std::string& key) {
  const std::string prefix = "\n" + key + "=";
  const auto at = text.find(prefix);
  if (at == std::string::npos) return "(none)";
  const auto start = at + prefix.size();
  return text.substr(start, text.find('\n', start) - start);
}

// Entries carry an icon the desktop can find (the app's cached logo, else the launcher's icon in the
// user's icon theme), the menu category, the launcher's window class on its own entries, and the
// counterpart of the Uninstall entry: an "Uninstall" action running the launcher's uninstall switch.
TEST_F(DesktopEntries, EntriesCarryIconsWindowClassCategoriesAndAnUninstallAction) {
  const fs::path media = env.local_app_data() / "Orvel" / "app_media";
  write_text(media / "dev.orvl.logo_logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  write_text(media / "dev.orvl.bad_logo.png", "not a picture");
  struct Case {
    const char* app_id;
    std::string icon;
    std::string window_class;
  };
  const Case cases[] = {
      {kLauncherAppId, "orvl-launcher", "orvl-launcher"},
      {"dev.orvl.logo", (media / "dev.orvl.logo_logo.png").string(), "(none)"},
      {"dev.orvl.bad", "orvl-launcher", "(none)"},
      {"dev.orvl.none", "orvl-launcher", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_id);
    const bool launcher_entry = c.app_id == std::string(kLauncherAppId);
    const fs::path exe = launcher_entry ? launcher() : env.local_app_data() / "Orvel" / "apps" / c.app_id / "a.exe";
    if (!launcher_entry) write_text(exe, "#!/bin/sh\n");
    register_app(*catalog::AppId::from_text(c.app_id), "App", exe, true, true);
    const std::string text = read_text(applications() / app_entry_file_name(c.app_id));
    EXPECT_EQ(entry_key(text, "Icon"), c.icon) << text;
    EXPECT_EQ(entry_key(text, "StartupWMClass"), c.window_class) << text;
    EXPECT_EQ(entry_key(text, "Categories"), "Utility;") << text;
    EXPECT_EQ(entry_key(text, "Actions"), "uninstall;") << text;
    EXPECT_NE(text.find("\n[Desktop Action uninstall]\nName=Uninstall\nExec=" + launcher().string() +
                        " --uninstall=" + c.app_id + "\n"),
              std::string::npos)
        << text;
    if (have("desktop-file-validate")) {
      const auto checked = platform::run(tool("desktop-file-validate", {(applications() / app_entry_file_name(c.app_id)).string()}));
      ASSERT_TRUE(checked);
      EXPECT_TRUE(checked->status.success()) << checked->out << checked->err << text;
    }
  }
  const auto icon = launcher_icon_path();
  ASSERT_TRUE(icon);
  EXPECT_EQ(*icon, home() / ".local/share/icons/hicolor/256x256/apps/orvl-launcher.png");
  EXPECT_EQ(read_text(*icon), std::string(launcher_icon_png()));

  // Without an installed launcher an app's entry has no uninstaller to name.
  fs::remove(launcher());
  register_app("dev.orvl.none"_app_id, "App", env.local_app_data() / "Orvel" / "apps" / "dev.orvl.none" / "a.exe", false, true);
  const std::string text = read_text(applications() / app_entry_file_name("dev.orvl.none"));
  EXPECT_EQ(entry_key(text, "Actions"), "(none)") << text;
}

}  // namespace
}  // namespace orvl::installer::testing
