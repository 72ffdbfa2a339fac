// Registration against the stand-in reg, powershell and ie4uinit.exe: the exact commands, in order, what they
// leave in the fake registry and the shortcut folders, and that a register/unregister round trip leaves both
// as they were.

#include "installer/registration.hpp"

#include <gtest/gtest.h>

#include "installer/tools.hpp"
#include "installer/uninstall.hpp"
#include "installer_fixture.hpp"
#include "orvl/platform/process.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::installer::testing {
namespace {

using Registration = InstallerTest;

TEST_F(Registration, AppWithBothShortcutsRunsElevenRegsTwoShortcutsAndOneRefresh) {
  const fs::path exe = app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe";
  // The two trues request a desktop and a Start Menu shortcut, and exe serves as both the target
  // and the uninstaller because no launcher exists under launcher_exe() in this test.
  register_app("dev.orvl.mirel"_app_id, "ORVL Mirels", exe, true, true);

  // The expected order is the eleven reg runs, then one powershell run per shortcut, then a single
  // ie4uinit.exe -show to refresh icons.
  const auto expected = concat({registration_lines("dev.orvl.mirel", "ORVL Mirels", exe, exe),
                                {powershell(), powershell(), line("ie4uinit.exe", {"-show"})}});
  EXPECT_EQ(env.call_lines(), expected);

  // Indices 0 to 10 are the reg runs, so calls[11] is the desktop powershell run and calls[12] the
  // Start Menu one; each made exactly one shortcut.
  const auto calls = env.calls();
  const fs::path desktop_link = env.desktop() / "ORVL Mirels.lnk";
  const fs::path menu_link = env.start_menu() / "ORVL Mirels.lnk";
  ASSERT_EQ(calls[11].entry["shortcuts"].size(), 1u);
  EXPECT_EQ(calls[11].entry["shortcuts"][0]["Path"], desktop_link.string());
  EXPECT_EQ(calls[12].entry["shortcuts"][0]["Path"], menu_link.string());
  for (const fs::path& link : {desktop_link, menu_link}) {
    // The fake powershell writes each .lnk as JSON of its properties, which is why the link can be
    // parsed and checked field by field.
    const auto shortcut = nlohmann::json::parse(read_text(link));
    EXPECT_EQ(shortcut["TargetPath"], exe.string());
    EXPECT_EQ(shortcut["WorkingDirectory"], exe.parent_path().string());
    EXPECT_EQ(shortcut["IconLocation"], exe.string() + ",0");
    EXPECT_EQ(shortcut["Description"], "ORVL Mirels");
  }

  // Each registry value is an object holding "type" and "data", and a key's default value sits
  // under the empty name "".
  const auto reg = env.registry();
  const auto& entry = reg[uninstall_key("dev.orvl.mirel")];
  EXPECT_EQ(entry["DisplayVersion"]["data"], "0.3.2");
  EXPECT_EQ(entry["NoModify"]["type"], "REG_DWORD");
  EXPECT_EQ(entry["UninstallString"]["data"], "\"" + exe.string() + "\" --uninstall=\"dev.orvl.mirel\"");
  EXPECT_EQ(reg[app_paths_key("dev.orvl.mirel.exe")][""]["data"], exe.string());
}

TEST_F(Registration, UninstallStringNamesTheInstalledLauncherWhenThereIsOne) {
  write_text(launcher_exe(), "launcher");
  const fs::path exe = app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe";
  // Once a launcher file exists, the UninstallString names it rather than the app's own exe; with
  // both shortcut flags false, only the eleven reg lines are expected.
  register_app("dev.orvl.mirel"_app_id, "ORVL Mirels", exe, false, false);
  EXPECT_EQ(env.call_lines(), registration_lines("dev.orvl.mirel", "ORVL Mirels", exe, launcher_exe()));
}

// A command line split into arguments by the rules Windows programs use (backslashes count only before a
// double quote).
std::vector<std::string> split_windows_command_line(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  // any records that a quote was seen, so a quoted empty argument such as "" still yields an empty
  // string instead of vanishing.
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      // A run of backslashes is counted whole; e.g. x\\\"y has n=3 before the quote, so one
      // backslash is kept and the odd count makes the quote literal, giving x\"y.
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2) current += '"';
        else quoted = !quoted;
        any = true;
      } else {
        current.append(n, '\\');
        // Backslashes not followed by a quote are kept as they are; stepping i back lets the
        // loop's ++i revisit the character that ended the run.
        --i;
      }
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      // Unquoted whitespace closes an argument, and consecutive spaces add nothing because both
      // any and current are then empty.
      if (any || !current.empty()) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  // The last argument has no trailing space to close it, so it is flushed here.
  if (any || !current.empty()) args.push_back(current);
  return args;
}

// Windows splits "UninstallString" at spaces: an id holding one must arrive whole, or "dev.orvl.mirel x"
// would uninstall dev.orvl.mirel.
TEST_F(Registration, UninstallStringHandsTheWholeIdBack) {
  // The ids hold a space, an embedded double quote and a second --uninstall flag, each of which
  // would split or redirect the command if quoted naively.
  for (const std::string id : {"dev.orvl.mirel x", "a\"b", "dev.orvl.mirel --uninstall=dev.orvl.launcher", "plain"}) {
    SCOPED_TRACE(id);
    register_app(*catalog::AppId::from_text(id), "Name", app_folder("plain") / "plain.exe", false, false);
    const auto reg = env.registry();
    const std::string command = reg[uninstall_key(id)]["UninstallString"]["data"];
    const auto args = split_windows_command_line(command);
    // Exactly two arguments must come back, the uninstaller path and the --uninstall= argument,
    // and parsing the latter must return the id unchanged.
    ASSERT_EQ(args.size(), 2u) << command;
    EXPECT_EQ(parse_uninstall_args(args), id) << command;
  }
}

TEST_F(Registration, NoShortcutChoiceTouchesNoShortcutAndRunsNoRefresh) {
  write_text(env.desktop() / "ORVL Mirels.lnk", "made earlier");
  const fs::path exe = app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe";
  register_app("dev.orvl.mirel"_app_id, "ORVL Mirels", exe, false, false);
  // Eleven calls means only the reg runs: no powershell and no ie4uinit.exe.
  EXPECT_EQ(env.call_lines().size(), 11u);
  EXPECT_EQ(read_text(env.desktop() / "ORVL Mirels.lnk"), "made earlier");
  // The fixture creates only the Start Menu's parent, so this folder appearing would mean a
  // shortcut was attempted.
  EXPECT_FALSE(fs::exists(env.start_menu()));
}

TEST_F(Registration, ShortcutWhoseFolderVariableIsUnsetIsNotMadeButIconsAreRefreshed) {
  env.unset_env("USERPROFILE");
  env.unset_env("APPDATA");
  env.set_env("HOME", "");  // and no home folder to map them onto
  env.unset_env("XDG_CONFIG_HOME");
  register_app("dev.orvl.mirel"_app_id, "ORVL Mirels", app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe", true, true);
  const auto lines = env.call_lines();
  // Both shortcuts were requested but neither could be placed, so twelve calls remain: the eleven
  // reg runs plus the refresh, which still runs.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.back(), line("ie4uinit.exe", {"-show"}));
}

// Catalog text reaches the shortcut whole and never becomes part of the script: PowerShell ends a quoted
// literal at an apostrophe or any of U+2018..U+201B, so a name such as this one would otherwise run code.
TEST_F(Registration, HostileDisplayNameIsDataNotScript) {
  const std::string name = "Bob\xE2\x80\x99s ' ; $(Remove-Item C:\\) \xE2\x80\x98x\xE2\x80\x9B & \"q\"";
  // The folder name contains an apostrophe, so the target path itself also carries a quote
  // character into the shortcut.
  const fs::path exe = env.dir() / "it's here" / "dev.orvl.x.exe";
  register_app("dev.orvl.x"_app_id, name, exe, true, false);
  const auto calls = env.calls();
  // Thirteen is eleven reg runs, one powershell run for the desktop only and the refresh.
  ASSERT_EQ(calls.size(), 13u);
  // The script argument equals the fixed shortcut_script() text, so the name never enters it, and
  // "ok" shows that run succeeded.
  EXPECT_EQ(calls[11].args.back(), shortcut_script());
  EXPECT_EQ(calls[11].entry["ok"], true);
  // Only the file name goes through sanitize_shortcut_name; Description and DisplayName must keep
  // the raw name byte for byte.
  const auto shortcut = nlohmann::json::parse(read_text(env.desktop() / (sanitize_shortcut_name(name) + ".lnk")));
  EXPECT_EQ(shortcut["Description"], name);
  EXPECT_EQ(shortcut["TargetPath"], exe.string());
  EXPECT_EQ(env.registry()[uninstall_key("dev.orvl.x")]["DisplayName"]["data"], name);
}

TEST_F(Registration, RoundTripLeavesRegistryAndShortcutFoldersAsTheyWere) {
  // Someone else's entries, one of them sharing our key as a prefix, and a shortcut that is not ours.
  env.set_registry(nlohmann::ordered_json::parse(R"({
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\dev.orvl.mirel2": {"DisplayName": {"type": "REG_SZ", "data": "other"}},
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\notepad.exe": {"": {"type": "REG_SZ", "data": "n"}}
  })"));
  write_text(env.desktop() / "Other.lnk", "theirs");
  const auto registry_before = env.registry();
  const auto desktop_before = fakes::FakeRegistration::listing(env.desktop());
  const auto roaming_before = fakes::FakeRegistration::listing(env.app_data());

  register_app("dev.orvl.mirel"_app_id, "ORVL Mirels", app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe", true, true);
  // This proves registration changed the registry, so the equality after unregistering is not met
  // trivially.
  EXPECT_NE(env.registry(), registry_before);
  EXPECT_TRUE(fs::exists(env.start_menu() / "ORVL Mirels.lnk"));
  unregister_app("dev.orvl.mirel"_app_id);

  // The dev.orvl.mirel2 key shares dev.orvl.mirel as a prefix and must survive, as must the
  // notepad App Paths entry.
  EXPECT_EQ(env.registry(), registry_before);
  EXPECT_EQ(fakes::FakeRegistration::listing(env.desktop()), desktop_before);
  EXPECT_EQ(fakes::FakeRegistration::listing(env.app_data()), roaming_before);
}

TEST_F(Registration, UnregisterRemovesOnlyTheKnownShortcutsOfTheApp) {
  for (const char* name : {"ORVL Mirels.lnk", "Orvel Mirel.lnk", "Foo.lnk"}) {
    write_text(env.desktop() / name, "x");
    write_text(env.start_menu() / name, "x");
  }
  // For dev.orvl.foo only the two reg deletes run, and all three desktop files stay, Foo.lnk
  // included.
  unregister_app("dev.orvl.foo"_app_id);
  EXPECT_EQ(env.call_lines(), (std::vector<std::string>{reg_delete(uninstall_key("dev.orvl.foo")),
                                                        reg_delete(app_paths_key("dev.orvl.foo.exe"))}));
  EXPECT_EQ(fakes::FakeRegistration::listing(env.desktop()).size(), 3u);

  unregister_app("dev.orvl.mirel"_app_id);
  // Unregistering dev.orvl.mirel removes both the "ORVL Mirels" and "Orvel Mirel" links from each
  // folder and leaves Foo.lnk.
  EXPECT_EQ(fakes::FakeRegistration::listing(env.desktop()), std::vector<std::string>{"Foo.lnk"});
  EXPECT_EQ(fakes::FakeRegistration::listing(env.start_menu()), std::vector<std::string>{"Foo.lnk"});
}

TEST_F(Registration, PathThatIsNotTextRegistersNothing) {
  register_app("dev.orvl.mirel"_app_id, "ORVL Mirels", env.dir() / "bad\xff" / "x.exe", true, true);
  register_uri_protocol(env.dir() / "bad\xff" / "orvl-launcher.exe");
  // The \xff byte keeps each path from being text, so neither call records any command.
  EXPECT_TRUE(env.calls().empty());
}

TEST_F(Registration, UriSchemeStartsTheLauncherWithTheLink) {
  const fs::path exe = env.dir() / "Program Files" / "orvl-launcher.exe";
  register_uri_protocol(exe);
  EXPECT_EQ(env.call_lines(), uri_lines(exe));
  // Both the exe and %1 are quoted, so a path under "Program Files" and the incoming link each
  // arrive as one argument.
  EXPECT_EQ(env.registry()[std::string(kUriSchemeKey) + "\\shell\\open\\command"][""]["data"],
            "\"" + exe.string() + "\" \"%1\"");
}

TEST_F(Registration, StartUpPointsTheSchemeAtTheInstalledCopyOnceItExists) {
  const fs::path running = env.dir() / "Downloads" / "orvl-launcher.exe";
  // With nothing installed, the scheme points at the copy that is running.
  ensure_launcher_registered_for(running);
  EXPECT_EQ(env.call_lines(), uri_lines(running));

  env.clear_calls();
  // With no running path, nothing runs at all; clear_calls beforehand ensures only new calls are
  // counted.
  ensure_launcher_registered_for(std::nullopt);
  EXPECT_TRUE(env.calls().empty());

  write_text(launcher_exe(), "installed");
  ensure_launcher_registered_for(running);
  // Once the installed copy exists, the scheme moves to it, and the launcher is registered as the
  // app dev.orvl.launcher whose uninstaller is itself.
  EXPECT_EQ(env.call_lines(),
            concat({uri_lines(launcher_exe()),
                    registration_lines("dev.orvl.launcher", "ORVL Launcher", launcher_exe(), launcher_exe())}));
}

// The stand-in reg itself: a key is one key whatever its letter case, deleting a key takes its subkeys (and
// nothing that merely shares its name as a prefix), and query reads back what add wrote.
TEST_F(Registration, StandInRegKeepsARegistry) {
  auto reg_run = [](std::vector<std::string> args) {
    // The command goes through tool_command, so it reaches the same reg program that the
    // registration code calls.
    auto out = platform::run(tool_command("reg", std::move(args)));
    EXPECT_TRUE(out);
    return *out;
  };
  const std::string key = "HKCU\\Software\\Orvl Test";
  EXPECT_EQ(reg_run({"add", key, "/v", "Name", "/d", "a b", "/f"}).status.code, 0);
  EXPECT_EQ(reg_run({"add", key + "\\Sub", "/ve", "/d", "x", "/f"}).status.code, 0);
  // key+"2" shares key as a prefix; it is what the later delete must leave behind.
  EXPECT_EQ(reg_run({"add", key + "2", "/v", "Keep", "/t", "REG_DWORD", "/d", "1", "/f"}).status.code, 0);
  // REG_DWORD data must be numeric, so "one" is refused with status 1, as is the unknown /x
  // switch.
  EXPECT_EQ(reg_run({"add", key, "/v", "Bad", "/t", "REG_DWORD", "/d", "one", "/f"}).status.code, 1);
  EXPECT_EQ(reg_run({"add", key, "/x"}).status.code, 1);

  // The lower-case spelling still finds the key, and the output uses four-space separators.
  const auto query = reg_run({"query", "hkcu\\software\\orvl test", "/v", "Name"});
  EXPECT_EQ(query.status.code, 0);
  EXPECT_NE(query.out.find("    Name    REG_SZ    a b"), std::string::npos) << query.out;
  EXPECT_EQ(reg_run({"query", key, "/v", "Missing"}).status.code, 1);

  EXPECT_EQ(reg_run({"delete", key, "/v", "Name"}).status.code, 1);  // no /f: the real one would ask
  // The upper-case spelling deletes the same key along with its Sub subkey, which the following
  // query confirms.
  EXPECT_EQ(reg_run({"delete", "HKCU\\SOFTWARE\\ORVL TEST", "/f"}).status.code, 0);
  EXPECT_EQ(reg_run({"query", key + "\\Sub"}).status.code, 1);
  EXPECT_EQ(reg_run({"delete", key, "/f"}).status.code, 1);
  // Only key+"2" remains, with its REG_DWORD value intact.
  EXPECT_EQ(env.registry().size(), 1u);
  EXPECT_EQ(env.registry()[key + "2"]["Keep"]["type"], "REG_DWORD");
}

}  // namespace
}  // namespace orvl::installer::testing
