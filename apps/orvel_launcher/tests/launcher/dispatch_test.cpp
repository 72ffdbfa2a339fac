/*
 * Drives dispatch_action on a LauncherRig and checks what each user action sends to the worker,
 * how it leaves the wizard, phone and uninstall state, and when it starts a program or ends the
 * process. Setups are composable functions on LauncherState: catalog_only loads the sample
 * catalog, with_phone adds a polled phone, and with_wizard or launcher_wizard open a wizard at the
 * options step. The main table pairs a setup and an action with job and wizard texts in
 * describe()'s format. The later tests follow multi-step flows: phone connect and decline,
 * confirmed and refused uninstalls, quitting, and finishing standalone setup with its fallback to
 * the main window.
 */
#include "launcher/dispatch.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "catalog/paths.hpp"
#include "describe.hpp"
#include "launcher_fixture.hpp"
#include "sample_catalog.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::launcher::testing {
namespace {

using Setup = std::function<void(LauncherState&)>;

// Base setup the others build on: the sample catalog and nothing else.
void catalog_only(LauncherState& s) { s.apps = sample_catalog(); }
// Runs the wrapped setup first and then sets a polled phone, so it can be combined with
// with_wizard.
Setup with_phone(Setup then = catalog_only) {
  return [then](LauncherState& s) {
    then(s);
    s.device = usable_phone();
  };
}
// A wizard of `app_id` opened the way the cards open it, then moved to the options step.
Setup with_wizard(std::string app_id, bool to_phone) {
  // Captured by value because the lambda is stored in the case table. A missing record still opens
  // a wizard, named "Gone" at version "9". PC wizards get all four options on ("1111"), phone
  // wizards all off ("0000").
  return [app_id, to_phone](LauncherState& s) {
    catalog_only(s);
    const AppRecord* r = find_app(s, app_id);
    WizardState w;
    w.app_id = app_id;
    w.name = r ? r->name : "Gone";
    w.version = r ? r->latest_version : "9";
    w.to_phone = to_phone;
    w.desktop_shortcut = w.start_menu_shortcut = w.register_protocol = w.launch_on_finish = !to_phone;
    w.step = WizardStep::Configure;
    s.wizard = w;
  };
}
// Opens the launcher's wizard at the options step. With offered it also sets an update address and
// digest, and shows 0.4.0 instead of 0.3.0. launch_on_finish stays off, hence "1110".
Setup launcher_wizard(bool offered) {
  return [offered](LauncherState& s) {
    catalog_only(s);
    if (offered) {
      s.update_version = "0.4.0";
      s.update_url = "https://dl/launcher-0.4.0.exe";
      s.update_sha256 = "cc33";
    }
    WizardState w;
    w.app_id = kLauncherAppId;
    w.name = kLauncherName;
    w.version = offered ? "0.4.0" : "0.3.0";
    w.desktop_shortcut = w.start_menu_shortcut = w.register_protocol = true;
    w.step = WizardStep::Configure;
    s.wizard = w;
  };
}

// One table row: a setup run on the rig's state, a single action, and the expected job and wizard
// texts.
struct DispatchCase {
  const char* name;
  Setup setup;
  Action action;
  std::vector<std::string> jobs;  // in send order
  std::string wizard;             // describe() of the wizard afterwards
};

const std::string kPhoneHint = "Connect an Android phone via USB to push & install APK";
// Prefixes of the Mirel wizard texts: id, catalog version, target and the four option flags. Tests
// append step, succeeded and notice.
const std::string kMirelPcWizard = "dev.orvl.mirel 1.4.0 pc 1111";
const std::string kMirelPhoneWizard = "dev.orvl.mirel 1.4.0 phone 0000";

// An install moves the wizard to step2 whether or not a job is sent, and a missing phone, build or
// record shows as the notice instead. The PC install sends 1.3.9 and aa11 from the Windows build
// while the wizard shows 1.4.0. An empty download address leaves two spaces in the job text.
const DispatchCase kCases[] = {
    {"check sync sends the sync first, then the poll",
     [](LauncherState& s) { s.catalog_url = "https://catalog.test/apps"; }, action(ActionKind::CheckSync),
     {"SyncCatalog https://catalog.test/apps", "PollDevices"}, "none"},
    {"refresh polls", catalog_only, action(ActionKind::RefreshDevices), {"PollDevices"}, "none"},
    {"launcher update without an offer shows the running version", catalog_only,
     action(ActionKind::OpenLauncherUpdate), {}, "dev.orvl.launcher 0.3.0 pc 1110 step0 0 -"},
    {"launcher update with an offer shows the offered version",
     [](LauncherState& s) {
       // No catalog here: the launcher's wizard does not need a record.
       s.update_version = "0.4.0";
       s.update_url = "https://dl/launcher-0.4.0.exe";
     },
     action(ActionKind::OpenLauncherUpdate), {}, "dev.orvl.launcher 0.4.0 pc 1110 step0 0 -"},
    {"an offer without a download address installs, and so shows, the running version",
     [](LauncherState& s) { s.update_version = "0.4.0"; }, action(ActionKind::OpenLauncherUpdate), {},
     "dev.orvl.launcher 0.3.0 pc 1110 step0 0 -"},
    {"a link to the launcher opens its own wizard at the version its install puts in place, not a catalog record's",
     [](LauncherState& s) {
       catalog_only(s);
       // A catalog record for the launcher at 0.2.9 is ignored, and the wizard takes the offered
       // 0.4.0.
       AppRecord second_record;
       second_record.id = kLauncherAppId;
       second_record.name = "ORVL Launcher";
       second_record.latest_version = "0.2.9";
       s.apps.push_back(second_record);
       s.update_version = "0.4.0";
       s.update_url = "https://dl/launcher-0.4.0.exe";
     },
     action(ActionKind::OpenWizardPc, kLauncherAppId), {}, "dev.orvl.launcher 0.4.0 pc 1111 step0 0 -"},
    {"a launcher wizard opened before the offer installs the version it shows",
     [](LauncherState& s) {
       // The offer arrives after the wizard opened at 0.3.0; the row expects both the job and the
       // wizard at 0.4.0.
       launcher_wizard(false)(s);
       s.update_version = "0.4.0";
       s.update_url = "https://dl/launcher-0.4.0.exe";
     },
     action(ActionKind::WizardInstall),
     {"InstallPc dev.orvl.launcher ORVL Launcher https://dl/launcher-0.4.0.exe 0.4.0 - 11 - first"},
     "dev.orvl.launcher 0.4.0 pc 1110 step2 0 -"},
    {"PC wizard opens with every option on", catalog_only, action(ActionKind::OpenWizardPc, "dev.orvl.mirel"), {},
     kMirelPcWizard + " step0 0 -"},
    {"phone wizard opens with every option off", catalog_only,
     action(ActionKind::OpenWizardPhone, "dev.orvl.mirel"), {}, kMirelPhoneWizard + " step0 0 -"},
    {"a wizard for an unknown id opens nothing and keeps the open one", with_wizard("dev.orvl.mirel", true),
     action(ActionKind::OpenWizardPc, "dev.unknown"), {}, kMirelPhoneWizard + " step1 0 -"},
    {"an open wizard is replaced", with_wizard("dev.orvl.mirel", true),
     action(ActionKind::OpenWizardPc, "dev.orvl.mirel"), {}, kMirelPcWizard + " step0 0 -"},
    {"set step moves the wizard", with_wizard("dev.orvl.mirel", false),
     step_action(ActionKind::SetWizardStep, 0), {}, kMirelPcWizard + " step0 0 -"},
    {"set step without a wizard changes nothing", catalog_only, step_action(ActionKind::SetWizardStep, 1), {},
     "none"},
    {"close wizard", with_wizard("dev.orvl.mirel", false), action(ActionKind::CloseWizard), {}, "none"},

    {"PC install sends the Windows build's version and digest", with_wizard("dev.orvl.mirel", false),
     action(ActionKind::WizardInstall),
     {"InstallPc dev.orvl.mirel Mirel https://dl/mirel.exe 1.3.9 mirel 11 aa11"}, kMirelPcWizard + " step2 0 -"},
    {"PC install carries the shortcut choices",
     [](LauncherState& s) {
       with_wizard("dev.orvl.mirel", false)(s);
       // Options switched off after opening show as "01" in the job and "0101" in the wizard.
       s.wizard->desktop_shortcut = false;
       s.wizard->register_protocol = false;
     },
     action(ActionKind::WizardInstall),
     {"InstallPc dev.orvl.mirel Mirel https://dl/mirel.exe 1.3.9 mirel 01 aa11"},
     "dev.orvl.mirel 1.4.0 pc 0101 step2 0 -"},
    {"launcher install with an offered update", launcher_wizard(true), action(ActionKind::WizardInstall),
     {"InstallPc dev.orvl.launcher ORVL Launcher https://dl/launcher-0.4.0.exe 0.4.0 - 11 cc33 first"},
     "dev.orvl.launcher 0.4.0 pc 1110 step2 0 -"},
    {"launcher install without an update address copies itself", launcher_wizard(false),
     action(ActionKind::WizardInstall), {"InstallPc dev.orvl.launcher ORVL Launcher  0.3.0 - 11 - first"},
     "dev.orvl.launcher 0.3.0 pc 1110 step2 0 -"},
    {"phone install goes to the polled phone", with_phone(with_wizard("dev.orvl.mirel", true)),
     action(ActionKind::WizardInstall),
     {"InstallPhone dev.orvl.mirel https://dl/mirel.apk dev.orvl.mirel.android SER123 mirel bb22"},
     kMirelPhoneWizard + " step2 0 -"},
    {"phone install without a package name uses the app id", with_phone(with_wizard("dev.example.apk", true)),
     action(ActionKind::WizardInstall), {"InstallPhone dev.example.apk https://dl/apk.apk dev.example.apk SER123 - -"},
     "dev.example.apk 3.0 phone 0000 step2 0 -"},
    {"phone install without a phone asks for one", with_wizard("dev.orvl.mirel", true),
     action(ActionKind::WizardInstall), {}, kMirelPhoneWizard + " step2 0 " + kPhoneHint},
    {"PC install of an app without a Windows build says so", with_wizard("dev.example.apk", false),
     action(ActionKind::WizardInstall), {},
     "dev.example.apk 3.0 pc 1111 step2 0 No Windows build is available for this app"},
    {"phone install of an app without an Android build says so", with_phone(with_wizard("dev.example.pc", true)),
     action(ActionKind::WizardInstall), {},
     "dev.example.pc 2.0 phone 0000 step2 0 No Android build is available for this app"},
    {"install of an app that left the catalog says so",
     [](LauncherState& s) {
       with_wizard("dev.orvl.mirel", false)(s);
       // The catalog is emptied after the wizard opened, so the install finds no record.
       s.apps.clear();
     },
     action(ActionKind::WizardInstall), {}, kMirelPcWizard + " step2 0 This app is no longer in the catalog"},
    {"install with no wizard does nothing", catalog_only, action(ActionKind::WizardInstall), {}, "none"},
    {"a retried install clears the last error",
     [](LauncherState& s) {
       with_wizard("dev.orvl.mirel", false)(s);
       // A notice left from an earlier try; the row expects it cleared to "-".
       s.wizard->notice = "disk full";
     },
     action(ActionKind::WizardInstall),
     {"InstallPc dev.orvl.mirel Mirel https://dl/mirel.exe 1.3.9 mirel 11 aa11"}, kMirelPcWizard + " step2 0 -"},

    {"launch on PC names the crate", catalog_only, action(ActionKind::LaunchOnPc, "dev.orvl.mirel"),
     {"LaunchPc dev.orvl.mirel mirel"}, "none"},
    {"launch on PC of an id the catalog lacks still runs", catalog_only, action(ActionKind::LaunchOnPc, "dev.gone"),
     {"LaunchPc dev.gone -"}, "none"},
    {"launch on PC of the launcher sends no job", catalog_only, action(ActionKind::LaunchOnPc, "dev.orvl.launcher"),
     {}, "none"},
    {"phone launch goes to the polled phone", with_phone(), action(ActionKind::LaunchOnPhone, "com.x"),
     {"LaunchPhone SER123 com.x"}, "none"},
    {"phone key", with_phone(), key_action(187), {"KeyEvent SER123 187"}, "none"},
    {"rotate", with_phone(), action(ActionKind::RotatePhone), {"ToggleRotation SER123"}, "none"},
    {"phone launch without a phone", catalog_only, action(ActionKind::LaunchOnPhone, "com.x"), {}, "none"},
    {"phone key without a phone", catalog_only, key_action(3), {}, "none"},
    {"rotate without a phone", catalog_only, action(ActionKind::RotatePhone), {}, "none"},
    {"connect wakes the phone", catalog_only, action(ActionKind::ConnectPhone, "SER9"), {"KeyEvent SER9 224"},
     "none"},
};

TEST(DispatchTest, EachActionSendsItsJobsAndMovesTheWizard) {
  // Each row gets a fresh rig. Besides its jobs and wizard, no row may end the process or raise a
  // toast.
  for (const DispatchCase& c : kCases) {
    // Names the failing row in the output.
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    c.setup(rig.state());
    dispatch_action(*rig.app, c.action);
    EXPECT_EQ(describe(rig.jobs()), c.jobs);
    EXPECT_EQ(describe(rig.state().wizard), c.wizard);
    EXPECT_TRUE(rig.hooks_log.exits.empty());
    EXPECT_TRUE(rig.state().toasts.toasts.empty());
  }
}

TEST(DispatchTest, PhoneConnectionsSteerTheMirrorAndTheDeclinedSet) {
  LauncherRig rig;
  LauncherState& s = rig.state();
  // A and B were declined earlier, and A is the phone being offered.
  s.declined_serials = {"A", "B"};
  s.prompt_device = usable_phone("A");

  // Connecting A mirrors it, closes the prompt and takes A out of the declined set.
  dispatch_action(*rig.app, action(ActionKind::ConnectPhone, "A"));
  EXPECT_EQ(s.mirror_serial, "A");
  EXPECT_FALSE(s.prompt_device);
  EXPECT_EQ(s.declined_serials, TextSet{"B"});
  EXPECT_EQ(rig.mirror_request(), "A");

  // Disconnecting puts the mirrored serial back into the declined set and clears the mirror
  // request.
  dispatch_action(*rig.app, action(ActionKind::DisconnectPhone));
  EXPECT_FALSE(s.mirror_serial);
  EXPECT_EQ(s.declined_serials, (TextSet{"A", "B"}));  // not offered again
  EXPECT_EQ(rig.mirror_request(), std::nullopt);

  // With nothing mirrored: nothing is added, the prompt still closes, the mirror is still told to stop.
  s.prompt_device = usable_phone("C");
  dispatch_action(*rig.app, action(ActionKind::ConnectPhone, "C"));
  dispatch_action(*rig.app, action(ActionKind::DisconnectPhone));
  s.prompt_device = usable_phone("D");
  // Emptied so the next disconnect, with nothing mirrored, can be seen adding nothing.
  s.declined_serials.clear();
  dispatch_action(*rig.app, action(ActionKind::DisconnectPhone));
  EXPECT_TRUE(s.declined_serials.empty());
  EXPECT_FALSE(s.prompt_device);
  EXPECT_EQ(rig.mirror_request(), std::nullopt);

  s.prompt_device = usable_phone("E");
  // Declining closes the prompt and remembers E.
  dispatch_action(*rig.app, action(ActionKind::DeclinePhone, "E"));
  EXPECT_FALSE(s.prompt_device);
  EXPECT_EQ(s.declined_serials, TextSet{"E"});
}

// AskUninstall only records the id awaiting confirmation; CancelUninstall clears it.
TEST(DispatchTest, UninstallConfirmationOpensAndCloses) {
  LauncherRig rig;
  dispatch_action(*rig.app, action(ActionKind::AskUninstall, "dev.orvl.mirel"));
  EXPECT_EQ(rig.state().uninstall_app_id, "dev.orvl.mirel");
  dispatch_action(*rig.app, action(ActionKind::CancelUninstall));
  EXPECT_FALSE(rig.state().uninstall_app_id);
}

// Rgba is compared field by field.
bool same_colour(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(DispatchTest, ConfirmedUninstallRemovesTheAppAndSaysSo) {
  LauncherRig rig;
  rig.state().apps = sample_catalog();
  // install writes the app to disk; refresh_pc_installs then fills the state's cached view that
  // is_installed_on_pc reads.
  LauncherRig::install("dev.orvl.mirel", "1.3.9");
  rig.state().uninstall_app_id = "dev.orvl.mirel";
  refresh_pc_installs(rig.state());
  ASSERT_TRUE(is_installed_on_pc(rig.state(), mirel_record()));

  dispatch_action(*rig.app, action(ActionKind::ConfirmUninstall, "dev.orvl.mirel"));
  EXPECT_FALSE(rig.state().uninstall_app_id);
  EXPECT_FALSE(fs::exists(catalog::app_dir("dev.orvl.mirel"_app_id)));
  // The frame's cached view of the disk does not outlive the change.
  EXPECT_FALSE(is_installed_on_pc(rig.state(), mirel_record()));
  ASSERT_EQ(rig.state().toasts.toasts.size(), 1u);
  EXPECT_EQ(toast_lines(rig.state()), std::vector<std::string>{"Uninstalled | Removed dev.orvl.mirel from PC."});
  // A successful uninstall toast uses the theme's warning accent, and a failed one uses danger.
  EXPECT_TRUE(same_colour(rig.state().toasts.toasts[0].accent, rig.app->ui.theme.warning));
}

TEST(DispatchTest, FailedUninstallShowsTheError) {
  LauncherRig rig;
  // "bad/id" fails the app id check, and the toast's message quotes the id.
  dispatch_action(*rig.app, action(ActionKind::ConfirmUninstall, "bad/id"));
  ASSERT_EQ(rig.state().toasts.toasts.size(), 1u);
  const ui::Toast& toast = rig.state().toasts.toasts[0];
  EXPECT_EQ(toast.title, "Uninstall Failed");
  EXPECT_EQ(toast.message, "\"bad/id\" is not a valid app id");
  EXPECT_TRUE(same_colour(toast.accent, rig.app->ui.theme.danger));
}

TEST(DispatchTest, UninstallIsRefusedWhileTheSameAppInstalls) {
  LauncherRig rig;
  rig.state().apps = sample_catalog();
  LauncherRig::install("dev.orvl.mirel", "1.3.0");
  with_wizard("dev.orvl.mirel", false)(rig.state());
  // One install job for Mirel is now outstanding. Confirming its uninstall must be refused,
  // leaving the files and the wizard as they were.
  dispatch_action(*rig.app, action(ActionKind::WizardInstall));
  ASSERT_EQ(rig.jobs().size(), 1u);

  dispatch_action(*rig.app, action(ActionKind::ConfirmUninstall, "dev.orvl.mirel"));
  EXPECT_TRUE(fs::exists(catalog::app_dir("dev.orvl.mirel"_app_id) / "dev.orvl.mirel.exe"));
  ASSERT_EQ(rig.state().toasts.toasts.size(), 1u);
  EXPECT_EQ(rig.state().toasts.toasts[0].title, "Uninstall Unavailable");
  EXPECT_EQ(describe(rig.state().wizard), kMirelPcWizard + " step2 0 -");
  // Another app's uninstall is not held up.
  LauncherRig::install("dev.example.pc", "2.0");
  dispatch_action(*rig.app, action(ActionKind::ConfirmUninstall, "dev.example.pc"));
  EXPECT_FALSE(fs::exists(catalog::app_dir("dev.example.pc"_app_id)));
}

TEST(DispatchTest, QuitStopsTheMirrorAndEndsTheProcess) {
  LauncherRig rig;
  mirror::request_mirror_serial(*rig.app->mirror, "A");
  // Quit ends with code 0, hides the window once and sets exit_requested.
  dispatch_action(*rig.app, action(ActionKind::QuitApp));
  EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{0});
  EXPECT_EQ(rig.window->log.hides, 1);
  EXPECT_FALSE(rig.app->mirror);  // destroyed before the end
  EXPECT_TRUE(rig.app->exit_requested);
}

TEST(DispatchTest, ActionsAfterAnEndAreNotApplied) {
  LauncherRig rig;
  // Only the action before QuitApp is applied; CheckSync after it sends nothing.
  dispatch_actions(*rig.app, {action(ActionKind::RefreshDevices), action(ActionKind::QuitApp),
                              action(ActionKind::CheckSync)});
  EXPECT_EQ(describe(rig.jobs()), std::vector<std::string>{"PollDevices"});
  EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{0});
}

TEST(DispatchTest, FinishStandaloneWithoutLaunchEnds) {
  LauncherRig rig;
  rig.state().standalone = true;
  // With 0 the setup ends at once and starts nothing.
  dispatch_action(*rig.app, step_action(ActionKind::FinishStandalone, 0));
  EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{0});
  EXPECT_TRUE(rig.hooks_log.starts.empty());
}

TEST(DispatchTest, FinishStandaloneStartsTheInstalledLauncherThenEnds) {
  LauncherRig rig;
  rig.state().standalone = true;
  const fs::path exe = catalog::launcher_exe_path();
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "launcher";
  // With 1 the installed exe starts with no arguments, in its own folder and without a window. The
  // process then ends with 0.
  dispatch_action(*rig.app, step_action(ActionKind::FinishStandalone, 1));
  ASSERT_EQ(rig.hooks_log.starts.size(), 1u);
  const platform::Command& started = rig.hooks_log.starts[0];
  EXPECT_EQ(started.program, exe.string());
  EXPECT_TRUE(started.args.empty());
  EXPECT_EQ(started.working_dir, exe.parent_path());
  EXPECT_EQ(started.creation_flags, platform::kCreateNoWindow);
  EXPECT_EQ(rig.hooks_log.exits, std::vector<int>{0});
}

// "Launch ORVL Launcher when setup exits" after the launcher's own update: the build put in place takes
// over and this one ends; without an installed copy nothing starts and nothing ends.
TEST(DispatchTest, LaunchingTheLauncherRestartsIntoTheInstalledCopy) {
  // LaunchOnPc of the launcher's own id never sends a job. It starts the installed copy and exits
  // only when that file is there.
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed" : "not installed");
    LauncherRig rig;
    const fs::path exe = catalog::launcher_exe_path();
    if (installed) {
      fs::create_directories(exe.parent_path());
      std::ofstream(exe) << "launcher";
    }
    dispatch_action(*rig.app, action(ActionKind::LaunchOnPc, kLauncherAppId));
    EXPECT_TRUE(rig.jobs().empty());
    ASSERT_EQ(rig.hooks_log.starts.size(), installed ? 1u : 0u);
    if (installed) {
      // Same program and working folder as the standalone finish starts.
      EXPECT_EQ(rig.hooks_log.starts[0].program, exe.string());
      EXPECT_EQ(rig.hooks_log.starts[0].working_dir, exe.parent_path());
    }
    EXPECT_EQ(rig.hooks_log.exits, installed ? std::vector<int>{0} : std::vector<int>{});
  }
}

// When the installed launcher is missing or will not start, the wizard window becomes the main window.
TEST(DispatchTest, FinishStandaloneFallsBackToTheMainWindow) {
  struct Case {
    const char* name;
    bool exe_present;
    double scale;
    window::PhysicalSize size;
  };
  const Case cases[] = {{"missing launcher", false, 1.0, {1080, 680}},
                        {"launcher that will not start", true, 1.0, {1080, 680}},
                        // 1147.5 and 722.5: a rounding to even would give 722.
                        {"scale rounds halves away from zero", false, 1.0625, {1148, 723}},
                        {"scale of whole results", false, 1.25, {1350, 850}},
                        {"odd scale", false, 1.5, {1620, 1020}}};
  // Expected sizes are 1080 by 680 times the scale: 1.25 gives 1350 by 850, and 1.5 gives 1620 by
  // 1020.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    rig.window->scale = c.scale;
    // Every start fails, so the case with an exe tries one start and then falls back like the
    // missing one.
    rig.hooks_log.start_fails = true;
    if (c.exe_present) {
      fs::create_directories(catalog::launcher_dir());
      std::ofstream(catalog::launcher_exe_path()) << "launcher";
    }
    rig.state().standalone = true;
    launcher_wizard(false)(rig.state());
    dispatch_action(*rig.app, step_action(ActionKind::FinishStandalone, 1));
    // Falling back does not exit. Standalone ends, the wizard closes, and the window gets
    // decorations, resizing and one new size. It stays shown, and its mirror is kept.
    EXPECT_TRUE(rig.hooks_log.exits.empty());
    EXPECT_EQ(rig.hooks_log.starts.size(), c.exe_present ? 1u : 0u);
    EXPECT_FALSE(rig.state().standalone);
    EXPECT_FALSE(rig.state().wizard);
    EXPECT_EQ(rig.window->log.decorations, std::vector<bool>{true});
    EXPECT_EQ(rig.window->log.resizable, std::vector<bool>{true});
    EXPECT_EQ(rig.window->log.inner_sizes, std::vector<window::PhysicalSize>{c.size});
    EXPECT_EQ(rig.window->log.hides, 0);
    EXPECT_TRUE(rig.app->mirror);
  }
}

TEST(DispatchTest, TextsOfTheDispatcher) {
  // The fixed texts the dispatcher shows; kPhoneHint above must match the phone one.
  EXPECT_EQ(format_removed_text("dev.orvl.mirel"), "Removed dev.orvl.mirel from PC.");
  EXPECT_EQ(phone_required_text(), kPhoneHint);
}

}  // namespace
}  // namespace orvl::launcher::testing
