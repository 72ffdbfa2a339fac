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
                                         home() / "Desktop" / app_entry_file_name(kLauncherAppId),
                                         applications() / app_entry_file_name("dev.orvl.x"),
                                         home() / "Desktop" / app_entry_file_name("dev.orvl.x")};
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

    register_uri_protocol(launcher());
    register_app(catalog::launcher_app_id(), "ORVL Launcher", launcher(), true, true);
    const fs::path app = env.local_app_data() / "Orvel" / "apps" / "dev.orvl.x" / "dev.orvl.x.exe";
    write_text(app, "#!/bin/sh\n");
    register_app("dev.orvl.x"_app_id, "X", app, true, true);
    EXPECT_NE(snapshot(home()), before);

    ASSERT_TRUE(uninstall_app("dev.orvl.x"_app_id));
    uninstall_from_command_line(kLauncherAppId);
    EXPECT_EQ(snapshot(home()), before);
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
  fs::remove_all(home() / "Desktop");
  register_app("dev.orvl.x"_app_id, "X", app, true, true);
  EXPECT_TRUE(fs::exists(applications() / app_entry_file_name("dev.orvl.x")));
  EXPECT_FALSE(fs::exists(home() / "Desktop"));  // not made for us
}

}  // namespace
}  // namespace orvl::installer::testing
