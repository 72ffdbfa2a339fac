// Uninstalls from the screens and from the command line, the launcher's delayed clean-up through the
// stand-in cmd, and the setup-needed test.

#include "installer/uninstall.hpp"

#include <gtest/gtest.h>

#include "installer/housekeeping.hpp"
#include "installer/setup.hpp"
#include "installer_fixture.hpp"
#include "orvl/testing/file_fault_loop.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::installer::testing {
namespace {

using namespace std::chrono_literals;
using Uninstall = InstallerTest;

// The two registry deletes every app uninstall here is expected to make: the uninstall entry, then
// the App Paths entry named after the app's exe. Tests compare whole call logs against it, so the
// order counts.
std::vector<std::string> unregister_lines(const std::string& id) {
  return {reg_delete(uninstall_key(id)), reg_delete(app_paths_key(id + ".exe"))};
}

TEST_F(Uninstall, RemovesTheAppFolderThenItsRegistration) {
  write_text(app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe", "x");
  write_text(app_folder("dev.orvl.mirel") / "data" / "save.bin", "x");
  write_text(app_folder("dev.orvl.mirel2") / "dev.orvl.mirel2.exe", "x");
  write_text(env.local_app_data() / "Orvel" / "app_media" / "dev.orvl.mirel_logo.png", "x");
  write_text(env.desktop() / "ORVL Mirels.lnk", "x");

  ASSERT_TRUE(uninstall_app("dev.orvl.mirel"_app_id));
  EXPECT_FALSE(fs::exists(app_folder("dev.orvl.mirel")));
  EXPECT_TRUE(fs::exists(app_folder("dev.orvl.mirel2")));
  EXPECT_TRUE(fs::exists(env.local_app_data() / "Orvel" / "app_media" / "dev.orvl.mirel_logo.png"));
  EXPECT_FALSE(fs::exists(env.desktop() / "ORVL Mirels.lnk"));
  EXPECT_EQ(env.call_lines(), unregister_lines("dev.orvl.mirel"));
}

// Whichever file step fails, the app is either all there and still registered, with the failure said, or
// gone and unregistered; what an uninstall could not remove goes at the next start.
TEST_F(Uninstall, AFailedFileStepLeavesTheAppWholeOrGone) {
  const fs::path apps = app_folder("dev.orvl.mirel").parent_path();
  // Rebuilds the tree from nothing and clears the call log, so every faulted attempt starts from
  // the same layout and its registry calls are seen on their own.
  auto lay_out = [&] {
    fs::remove_all(apps);
    write_text(app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe", "program");
    write_text(app_folder("dev.orvl.mirel") / "installed.json", "{}");
    write_text(app_folder("dev.orvl.mirel") / "data" / "save.bin", "save");
    write_text(app_folder("dev.orvl.other") / "dev.orvl.other.exe", "other");
    env.clear_calls();
  };
  lay_out();
  const std::vector<std::string> before = orvl::testing::tree_listing(apps);
  orvl::testing::fail_each_file_operation(
      lay_out, [&] { return uninstall_app("dev.orvl.mirel"_app_id).has_value(); },
      [&](const orvl::testing::InjectedFault&, bool succeeded) {
        // On failure the files are untouched and no registry call was made, which holds only if
        // registration is removed after the files are gone.
        if (!succeeded) {
          EXPECT_EQ(orvl::testing::tree_listing(apps), before);
          EXPECT_EQ(read_text(app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe"), "program");
          EXPECT_TRUE(env.calls().empty());
          return;
        }
        EXPECT_FALSE(fs::exists(app_folder("dev.orvl.mirel")));
        EXPECT_EQ(env.call_lines(), unregister_lines("dev.orvl.mirel"));
        (void)sweep_stale_temporaries();
        // sweep_stale_temporaries stands for the next start's clean-up. After it only the other
        // app remains, its folder listed with a trailing slash.
        EXPECT_EQ(orvl::testing::tree_listing(apps),
                  (std::vector<std::string>{"dev.orvl.other/", "dev.orvl.other/dev.orvl.other.exe"}));
      });
}

// With no app folder, uninstall still succeeds and makes both registry deletes. The Start menu
// folder is expected to be gone once its only shortcut is removed.
TEST_F(Uninstall, MissingFolderStillUnregisters) {
  write_text(env.start_menu() / "Orvel Mirel.lnk", "x");
  ASSERT_TRUE(uninstall_app("dev.orvl.mirel"_app_id));
  EXPECT_EQ(env.call_lines(), unregister_lines("dev.orvl.mirel"));
  EXPECT_FALSE(fs::exists(env.start_menu()));
}

TEST_F(Uninstall, AFolderLinkIsRemovedNotFollowed) {
  write_text(env.dir() / "elsewhere" / "keep.txt", "x");
  fs::create_directories(app_folder("x").parent_path());
  fs::create_directory_symlink(env.dir() / "elsewhere", app_folder("dev.orvl.mirel"));
  ASSERT_TRUE(uninstall_app("dev.orvl.mirel"_app_id));
  // symlink_status does not follow the link, so this checks that the link itself is gone, while
  // the file in its target stays.
  EXPECT_FALSE(fs::exists(fs::symlink_status(app_folder("dev.orvl.mirel"))));
  EXPECT_TRUE(fs::exists(env.dir() / "elsewhere" / "keep.txt"));
}

TEST_F(Uninstall, CommandLineIdsThatAreNotOnePathComponentTouchNothing) {
  write_text(env.local_app_data() / "Orvel" / "apps" / "keep" / "keep.exe", "x");
  // None of these is a single plain path component. Each must be refused before any registry call
  // or removal, as the empty log and the untouched keep folder show.
  for (const char* id : {"", ".", "..", "\\", "../apps", "a/b", "c:"}) uninstall_from_command_line(id);
  EXPECT_TRUE(env.calls().empty());
  EXPECT_TRUE(fs::exists(env.local_app_data() / "Orvel" / "apps" / "keep" / "keep.exe"));
}

TEST_F(Uninstall, CommandLineUninstallOfAnAppLeavesTheLauncher) {
  write_text(app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe", "x");
  write_text(launcher_exe(), "launcher");
  // An ordinary app id here must leave the launcher's exe where it is.
  uninstall_from_command_line("dev.orvl.mirel");
  EXPECT_FALSE(fs::exists(app_folder("dev.orvl.mirel")));
  EXPECT_TRUE(fs::exists(launcher_exe()));
  // unregister_app runs before and after the folder is gone: both are harmless deletes.
  EXPECT_EQ(env.call_lines(), concat({unregister_lines("dev.orvl.mirel"), unregister_lines("dev.orvl.mirel")}));
}

// The whole life of the launcher's registration: what its install writes, its own uninstall takes away again,
// and the delayed clean-up removes its folder, even one whose path holds a space, "&" and "%".
TEST_F(Uninstall, LauncherUninstallUndoesItsRegistrationAndRemovesItsFolder) {
  // A space, "&" and "%" in the data folder's path would split, join or expand a cmd line if they
  // reached it unquoted.
  const fs::path local = env.dir() / "local & 100%PATH%";
  env.set_env("LOCALAPPDATA", local.string());
  const fs::path exe = local / "Orvel" / "Launcher" / "orvl-launcher.exe";
  write_text(exe, "launcher");
  write_text(local / "Orvel" / "apps" / "dev.orvl.mirel" / "dev.orvl.mirel.exe", "x");
  write_text(local / "Orvel" / "launcher_db.json", "{}");
  env.set_registry(nlohmann::ordered_json::parse(
      R"({"HKCU\\Software\\Classes\\orvlx": {"": {"type": "REG_SZ", "data": "someone else"}}})"));
  const auto registry_before = env.registry();
  const auto desktop_before = fakes::FakeRegistration::listing(env.desktop());
  const auto roaming_before = fakes::FakeRegistration::listing(env.app_data());

  // Registers the protocol and the launcher so uninstall has all of it to undo. The log is then
  // cleared, so only uninstall's calls are counted.
  register_uri_protocol(exe);
  register_app("dev.orvl.launcher"_app_id, "ORVL Launcher", exe, true, true);
  env.clear_calls();
  uninstall_from_command_line("dev.orvl.launcher");

  const auto cmd = env.wait_for_call("cmd", 10s);
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->args, (std::vector<std::string>{"/C", cleanup_command_text()}));
  EXPECT_EQ(cmd->entry["command"],
            "ping 127.0.0.1 -n 2 > nul & taskkill /F /IM orvl-launcher.exe > nul 2>&1 & "
            "taskkill /F /IM orvel_launcher.exe > nul 2>&1 & rmdir /s /q \"" +
                (local / "Orvel" / "Launcher").string() + "\"");
  // Only the Launcher folder is removed; the apps folder and launcher_db.json beside it stay.
  EXPECT_EQ(cmd->entry["removed"].size(), 1u);
  EXPECT_FALSE(fs::exists(local / "Orvel" / "Launcher"));
  EXPECT_TRUE(fs::exists(local / "Orvel" / "apps" / "dev.orvl.mirel" / "dev.orvl.mirel.exe"));
  EXPECT_TRUE(fs::exists(local / "Orvel" / "launcher_db.json"));

  const auto lines = env.call_lines();
  // Three registry deletes in order, then one more call that is not compared here.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{reg_delete(uninstall_key("dev.orvl.launcher")),
                                      reg_delete(app_paths_key("orvl-launcher.exe")), reg_delete(kUriSchemeKey)}));
  EXPECT_EQ(env.registry(), registry_before);
  EXPECT_EQ(fakes::FakeRegistration::listing(env.desktop()), desktop_before);
  EXPECT_EQ(fakes::FakeRegistration::listing(env.app_data()), roaming_before);
}

// A double quote or a line break in the folder would end the quoted path or the command, so no
// command is built. "&" and "%" are accepted, and the folder reaches cmd through ORVL_CLEANUP_DIR.
TEST_F(Uninstall, CleanupIsNotBuiltForAFolderThatCouldEndTheCommand) {
  EXPECT_FALSE(cleanup_command(env.dir() / "x\" & calc & \""));
  EXPECT_FALSE(cleanup_command(env.dir() / "line\nbreak"));
  const auto ok = cleanup_command(env.dir() / "fine & 50%");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->program, "cmd");
  EXPECT_TRUE(ok->verbatim_arguments);
  EXPECT_EQ(ok->env, (std::vector<std::pair<std::string, std::string>>{{"ORVL_CLEANUP_DIR", (env.dir() / "fine & 50%").string()}}));
}

TEST_F(Uninstall, SetupNeeded) {
  const fs::path installed = launcher_exe();
  struct Case {
    std::optional<fs::path> running;
    bool installed, needed;
  };
  // A copy running from a Downloads folder needs setup even when installed. The match ignores case
  // ("DOWNLOADS") and takes only a whole folder name ("mydownloads" is not one). A cargo build or
  // any other place needs setup only when nothing is installed, and the installed exe never does.
  // With no running path, the result follows the installed flag.
  const Case cases[] = {
      {fs::path("/home/u/Downloads/orvl-launcher.exe"), true, true},
      {fs::path("C:\\Users\\u\\DOWNLOADS\\orvl-launcher.exe"), true, true},
      {fs::path("/home/u/mydownloads/orvl-launcher.exe"), true, false},
      {fs::path("/src/orvl/target/debug/orvel_launcher"), true, false},
      {fs::path("/src/orvl/target/debug/orvel_launcher"), false, true},
      {installed, true, false},
      {fs::path("/opt/orvl/orvl-launcher.exe"), true, false},
      {fs::path("/opt/orvl/orvl-launcher.exe"), false, true},
      {std::nullopt, true, false},
      {std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // The error_code form lets the file be absent without throwing when the last case did not
    // write it. Each case then sets the installed state afresh.
    fs::remove(installed, ec);
    if (c.installed) write_text(installed, "x");
    EXPECT_EQ(setup_needed_for(c.running), c.needed) << (c.running ? c.running->string() : "-") << " " << c.installed;
  }
}

}  // namespace
}  // namespace orvl::installer::testing
