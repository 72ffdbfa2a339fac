// The launcher's main window on the demo catalog, driven with real pointer events.
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "launcher_session.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::e2e {
namespace {
namespace fs = std::filesystem;

// Card positions follow the demo catalog's order.
constexpr int kMirelCard = 0, kAtlasCard = 1, kBriskCard = 2, kPulseCard = 3;

// A download under way in `folder`: the launcher's temporary file for it ("<name>.downloading").
bool has_downloading_file(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".downloading") return true;
  return false;
}

// The large download of the demo site, sent slowly enough that a person can do a few things meanwhile.
constexpr std::size_t kSlowDownload = 300'000;

class MainWindow : public LauncherSession {
 protected:
  fs::path app_folder(const std::string& app_id) const { return world->base() / "apps" / app_id; }
  std::size_t runs_of(const std::string& app_id) const {
    std::size_t n = 0;
    for (const auto& run : world->demo_runs()) n += run.app_id == app_id;
    return n;
  }

  // Installs Atlas through the wizard that `open_wizard` opens, up to its download being under way.
  void start_atlas_install(ScreenPoint open_wizard) {
    click(open_wizard);
    ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-atlas", kLookLimit));
    click(view().wizard_primary(false));  // "Continue"
    ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-atlas", kLookLimit));
    click(view().wizard_primary(false));  // "Install Now"
    ASSERT_TRUE(wait_until([&] { return has_downloading_file(app_folder("dev.orvl.atlas")); }, kWindowLimit));
  }

  // The page back while the install goes on: the running install's wizard shows no control, but a link
  // to another app (from a browser, say) opens that app's wizard in its place, and its Cancel closes it.
  void leave_the_install_running_behind() {
    auto link = world->start_launcher({"orvl://install/dev.orvl.mirel"});
    ASSERT_TRUE(link);
    ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
    click(view().wizard_secondary(false, kContinueWidth));  // "Cancel"
    ASSERT_TRUE(wait_until([&] { return link->try_wait().has_value(); }, kWindowLimit));
    ASSERT_TRUE(has_downloading_file(app_folder("dev.orvl.atlas"))) << "the install ended too soon for this test";
  }

  // Opens card i's overflow menu. It opens on the frame after its button's click; on a busy machine the
  // entry's click could otherwise arrive before that frame, so this waits until the panel's area no longer
  // looks as it did (by the rule a look is compared with its reference: its entries' texts and edges, as a
  // panel about as dark as a plain banner leaves the area's average colour nearly as it was).
  // Call it in ASSERT_NO_FATAL_FAILURE.
  void open_card_menu(int card) {
    const ScreenRect panel =
        view().area(view().content_x() + view().content_w() - 18 - 226, view().card_top(card) + 48, 226, 78);
    const image::Rgba8Image closed = crop(desktop->screenshot(), panel);
    click(view().card_menu(card));
    ASSERT_TRUE(wait_until([&] { return differing_share(closed, crop(desktop->screenshot(), panel), 40) > 0.03; },
                           kWindowLimit))
        << "the menu of card " << card << " did not open";
  }

  // Asks for the uninstall of card i's app through its overflow menu and answers the confirmation.
  void uninstall_from_menu(int card, const std::string& confirmation) {
    ASSERT_NO_FATAL_FAILURE(open_card_menu(card));
    click(view().card_menu_entry(card, 2));  // "Uninstall from PC…"
    ASSERT_TRUE(wait_for_look(*desktop, view().uninstall_dialog(), confirmation, kLookLimit));
    click(view().uninstall_confirm());
  }
};

TEST_F(MainWindow, StartUpSyncAsksForEveryAppsPictures) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  EXPECT_TRUE(wait_until([&] {
    for (const char* picture : {"mirel-logo", "mirel-thumb", "atlas-logo", "atlas-thumb", "brisk-logo", "pulse-logo"})
      if (!world->requested(std::string("/pictures/") + picture + ".png")) return false;
    return world->requested("/apps");
  }, kWindowLimit)) << ::testing::PrintToString(world->requests());
  // The online sync replaced the seeded database: a real time stamp, no hidden record, no launcher record.
  nlohmann::json database;
  EXPECT_TRUE(wait_until([&] {
    auto text = platform::read_file(world->base() / "launcher_db.json");
    database = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    return database.is_object() && database.value("updated_at", 0) != 0;
  }, kWindowLimit));
  // Only the first launcher record is the release taken out of the list; the second one stays in the file.
  std::vector<std::string> kept;
  for (const auto& app : database.value("apps", nlohmann::json::array()))
    kept.push_back(app.value("id", "") + " " + app.value("latest_version", ""));
  EXPECT_EQ(kept, (std::vector<std::string>{"dev.orvl.mirel 0.4.0", "dev.orvl.atlas 2.1.0", "dev.orvl.brisk 1.0.3",
                                            "dev.orvl.pulse 1.2.0", "dev.orvl.launcher 0.2.9"}));
  // The pictures are cached under the app ids, the damaged and the oversized logo as they came.
  EXPECT_TRUE(wait_until([&] {
    for (const char* file : {"dev.orvl.mirel_logo", "dev.orvl.mirel_thumb", "dev.orvl.atlas_logo", "dev.orvl.atlas_thumb",
                             "dev.orvl.brisk_logo", "dev.orvl.pulse_logo"})
      if (!fs::exists(world->base() / "app_media" / (std::string(file) + ".png"))) return false;
    return true;
  }, kWindowLimit));
  // What a person sees: the first card's texts and buttons, the header offering the launcher update.
  EXPECT_TRUE(wait_for_look(*desktop, view().card_text(kMirelCard), "main-first-card", kLookLimit));
}

TEST_F(MainWindow, SyncedPicturesAndUpdateOfferAreShown) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  EXPECT_TRUE(wait_for_look(*desktop, view().area(view().width() - 160, 0, 160, 60), "header-update-pill", kLookLimit));
  // The served thumbnails replace the banners: blue for the first app, orange for the second.
  auto banner = [&](int card) {
    const ScreenRect c = view().card(card);
    return ScreenRect{c.x + c.width / 2 - 100, c.y + 30, 200, 40};
  };
  AverageColour first, second;
  EXPECT_TRUE(wait_until([&] {
    const auto shot = desktop->screenshot();
    first = average_colour(shot, banner(kMirelCard));
    second = average_colour(shot, banner(kAtlasCard));
    return first.b > first.r + 40 && second.r > second.b + 40;
  }, kWindowLimit)) << "banners " << first.r << "," << first.g << "," << first.b << " and " << second.r << ","
                    << second.g << "," << second.b << "; " << desktop->last_screenshot_file();
  save_readme_picture(*desktop, view().inside(), "main-page", 60);
}

TEST_F(MainWindow, DesktopInstallThroughTheCardsWizardShowsProgressAndStartsTheApp) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  click(view().card_button(kAtlasCard));  // "Download EXE"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-atlas", kLookLimit));
  click(view().wizard_primary(false));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-atlas", kLookLimit));
  click(view().wizard_option(false, 0));  // untick "Create Desktop shortcut"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-atlas-no-desktop", kLookLimit));
  click(view().wizard_primary(false));  // "Install Now"

  // The large download is under way: its temporary file grows while the wizard shows the checklist.
  const fs::path folder = world->base() / "apps" / "dev.orvl.atlas";
  ASSERT_TRUE(wait_until([&] { return has_downloading_file(folder); }, kWindowLimit));
  const ScreenRect wizard = view().wizard(false);
  const ScreenRect checklist{wizard.x + 24, wizard.y + 66 + 64 + 38, wizard.width - 48, 100};
  EXPECT_TRUE(wait_for_look(*desktop, checklist, "wizard-installing-download-step", kLookLimit));
  save_readme_picture(*desktop, view().inside(), "install-in-progress", 60);

  // Installed and started at once: the demo build recorded its run in its own folder.
  ASSERT_TRUE(wait_until([&] {
    for (const auto& run : world->demo_runs())
      if (run.app_id == "dev.orvl.atlas") return true;
    return false;
  }, kWindowLimit));
  EXPECT_EQ(world->demo_runs().front().folder, folder.string());
  auto metadata = platform::read_file(folder / "installed.json");
  ASSERT_TRUE(metadata);
  EXPECT_EQ(nlohmann::json::parse(*metadata).value("version", ""), "2.1.0");
  EXPECT_FALSE(has_downloading_file(folder));
  // Its menu entry (the desktop shortcut was turned off) lies in the profile and shows the app's logo.
  const std::string entry_name = "orvl-app-dev.orvl.atlas.desktop";
  const std::string entry = platform::read_file(world->applications_folder() / entry_name).value_or("");
  EXPECT_NE(entry.find("\nIcon=" + (world->base() / "app_media" / "dev.orvl.atlas_logo.png").string() + "\n"),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nCategories="), std::string::npos) << entry;
  EXPECT_FALSE(fs::exists(world->desktop_folder() / entry_name));
  EXPECT_TRUE(fs::is_empty(world->user_home() / "Desktop"));
  // The card now offers to open it (once the install's toasts have gone from over its row).
  EXPECT_TRUE(wait_for_no_toast());
  EXPECT_TRUE(wait_for_look(*desktop, view().card_row(kAtlasCard), "card-row-installed", kLookLimit));
}

// The launch of an app waits in the worker's queue behind another app's install; when it finally reports,
// the launched app's own wizard, opened meanwhile, stays as it is: a launch is not the install it waits for.
TEST_F(MainWindow, OpeningAnAppWhileAnotherInstallsLeavesTheOpenWizardAlone) {
  ASSERT_NO_FATAL_FAILURE(begin({.throttle_bytes_per_s = kSlowDownload}));
  ASSERT_TRUE(world->install_demo_app("dev.orvl.mirel", "orvl-mirel-0.4.0.exe", "0.4.0"));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(start_atlas_install(view().card_button(kAtlasCard)));
  ASSERT_NO_FATAL_FAILURE(leave_the_install_running_behind());

  click(view().card_button(kMirelCard));                   // "Open on PC"
  click(view().card_button(kMirelCard, kBesideOpenOnPc));  // "Download EXE": Mirel's wizard again
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
  ASSERT_EQ(runs_of("dev.orvl.mirel"), 0u) << "the launch did not wait for the install";

  // The install ends, then the launch runs and reports ("Launched dev.orvl.mirel" comes up as a toast; with
  // the wizard open it does not stop for the pointer).
  ASSERT_TRUE(wait_until([&] { return fs::exists(app_folder("dev.orvl.atlas") / "installed.json"); }, kWindowLimit));
  ASSERT_TRUE(wait_until([&] { return runs_of("dev.orvl.mirel") > 0; }, kWindowLimit));
  EXPECT_TRUE(wait_for_look(*desktop, view().toast(), "toast-launched-mirel", kLookLimit));
  // Mirel's wizard is still on its first step, and Mirel was started once, by its card.
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
  EXPECT_EQ(runs_of("dev.orvl.mirel"), 1u);
  // The install whose wizard was replaced finished all the same.
  EXPECT_FALSE(has_downloading_file(app_folder("dev.orvl.atlas")));
  EXPECT_TRUE(fs::exists(app_folder("dev.orvl.atlas") / "dev.orvl.atlas.exe"));
}

TEST_F(MainWindow, UninstallFromTheCardMenuRemovesTheAppAndIsRefusedWhileItInstalls) {
  ASSERT_NO_FATAL_FAILURE(begin({.throttle_bytes_per_s = kSlowDownload}));
  ASSERT_TRUE(world->install_demo_app("dev.orvl.mirel", "orvl-mirel-0.4.0.exe", "0.4.0"));
  ASSERT_TRUE(world->install_demo_app("dev.orvl.atlas", "orvl-atlas-2.1.0.exe", "2.1.0"));
  ASSERT_TRUE(launch());

  // An installed app goes: its folder is removed and its card offers the download again.
  ASSERT_NO_FATAL_FAILURE(uninstall_from_menu(kMirelCard, "uninstall-confirm-mirel"));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(app_folder("dev.orvl.mirel")); }, kWindowLimit));
  EXPECT_TRUE(wait_for_look(*desktop, view().card_row(kMirelCard), "card-row-not-installed", kLookLimit));

  // While Atlas installs again ("Download EXE" beside "Open on PC"), its uninstall is refused with a notice
  // and its files stay; the install then completes.
  ASSERT_NO_FATAL_FAILURE(start_atlas_install(view().card_button(kAtlasCard, kBesideOpenOnPc)));
  ASSERT_NO_FATAL_FAILURE(leave_the_install_running_behind());
  ASSERT_TRUE(wait_for_no_toast());  // the sync's toast, so that the refusal's is the one seen
  ASSERT_NO_FATAL_FAILURE(uninstall_from_menu(kAtlasCard, "uninstall-confirm-atlas"));
  rest_pointer_on_toast();
  EXPECT_TRUE(wait_for_look(*desktop, view().toast(), "toast-uninstall-refused-atlas", kLookLimit));
  EXPECT_TRUE(fs::exists(app_folder("dev.orvl.atlas") / "dev.orvl.atlas.exe"));
  // The seeded metadata said installed_at 1; this install writes its own.
  EXPECT_TRUE(wait_until([&] {
    auto metadata = platform::read_file(app_folder("dev.orvl.atlas") / "installed.json");
    auto parsed = metadata ? nlohmann::json::parse(*metadata, nullptr, false) : nlohmann::json();
    return parsed.is_object() && parsed.value("installed_at", 0) > 1;
  }, kWindowLimit));
  EXPECT_FALSE(has_downloading_file(app_folder("dev.orvl.atlas")));
  EXPECT_TRUE(fs::exists(app_folder("dev.orvl.atlas") / "dev.orvl.atlas.exe"));
}

// The overflow menu offers the desktop download for every app; for the Android-only app its install ends
// in the wizard's notice with a way back, and nothing is fetched or written.
TEST_F(MainWindow, DesktopEntryOfTheAndroidOnlyAppEndsInANotice) {
  ASSERT_NO_FATAL_FAILURE(begin({}, {.height = 1300}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(resize(1080, 1240));  // room for the fourth card and its menu
  ASSERT_NO_FATAL_FAILURE(open_card_menu(kPulseCard));
  click(view().card_menu_entry(kPulseCard, 0));  // "Download EXE (17.9 MB)"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-pulse", kLookLimit));
  click(view().wizard_primary(false));  // "Continue"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-pulse", kLookLimit));
  click(view().wizard_primary(false));  // "Install Now"
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-error-pulse-no-windows-build", kLookLimit));
  click(view().wizard_primary(false));  // "Back"
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-pulse", kLookLimit));
  for (const auto& request : world->requests()) EXPECT_FALSE(request.starts_with("GET /files/")) << request;
  EXPECT_FALSE(fs::exists(app_folder("dev.orvl.pulse")));
}

TEST_F(MainWindow, WrongDigestEndsInTheWizardsErrorAndLeavesNoFiles) {
  ASSERT_NO_FATAL_FAILURE(begin({}, {.height = 1100}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(resize(1080, 1000));  // room for the third card
  click(view().card_button(kBriskCard));
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-brisk", kLookLimit));
  click(view().wizard_primary(false));
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-brisk", kLookLimit));
  click(view().wizard_primary(false));
  EXPECT_TRUE(wait_until([&] { return world->requested("/files/orvl-brisk-1.0.3.exe"); }, kWindowLimit));
  ASSERT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-error-brisk", kLookLimit));
  // Nothing of the refused download stays behind.
  const fs::path folder = world->base() / "apps" / "dev.orvl.brisk";
  std::error_code ec;
  for (const char* name : {"dev.orvl.brisk.exe", "dev.orvl.brisk.downloading", "installed.json"})
    EXPECT_FALSE(fs::exists(folder / name, ec)) << name;
  EXPECT_TRUE(world->demo_runs().empty());
  click(view().wizard_primary(false));  // "Back"
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-options-brisk", kLookLimit));
}

TEST_F(MainWindow, DeepLinkIsHandedToTheRunningLauncher) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  ASSERT_NO_FATAL_FAILURE(hand_link_over("orvl://install/dev.orvl.mirel"));
}

TEST_F(MainWindow, DeepLinkOpensTheWizardOfItsApp) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  auto second = world->start_launcher({"orvl://install/dev.orvl.mirel"});
  ASSERT_TRUE(second);
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
}

// A link whose app id the program refuses as a path component is a link all the same (any web page can
// send one): the second start hands it to the running launcher and ends, and the launcher ignores it.
TEST_F(MainWindow, HostileLinksAreHandedOverAndIgnored) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  ASSERT_TRUE(wait_for_look(*desktop, view().card_text(0), "main-first-card", kLookLimit));
  for (const std::string& link : {std::string("orvl://install/../x"), "orvl://install/" + std::string(300, 'a'),
                                 std::string("orvl://install/a/b"), std::string("orvl://install/a\x01z")}) {
    SCOPED_TRACE(link.substr(0, 40));
    ASSERT_NO_FATAL_FAILURE(hand_link_over(link));
  }
  // Nothing opened over the page, and only the one launcher runs.
  EXPECT_TRUE(wait_for_look(*desktop, view().card_text(0), "main-first-card", kLookLimit));
  EXPECT_EQ(world->processes_running(DemoWorld::launcher_program().filename().string()).size(), 1u);
}

// With no launcher running, such a link opens the main window (not the setup, not a wizard).
TEST_F(MainWindow, HostileLinkWithNoLauncherRunningOpensTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(begin({.launcher_installed = false}));
  ASSERT_TRUE(launch({"orvl://install/../x"}));
  EXPECT_TRUE(wait_for_look(*desktop, view().card_text(0), "main-first-card", kLookLimit));
}

TEST_F(MainWindow, UninstallSwitchRemovesTheAppWithoutAWindow) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  const fs::path folder = world->base() / "apps" / "dev.orvl.mirel";
  ASSERT_TRUE(world->install_demo_app("dev.orvl.mirel", "orvl-mirel-0.4.0.exe", "0.4.0"));
  launcher = world->start_launcher({"--uninstall=dev.orvl.mirel"});
  ASSERT_TRUE(launcher);
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = launcher->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(winsys::find_window("ORVL"), 0u);
}

}  // namespace
}  // namespace orvl::e2e
