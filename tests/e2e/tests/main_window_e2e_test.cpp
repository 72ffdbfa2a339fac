// The launcher's main window on the demo catalog, driven with real pointer events.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "launcher_session.hpp"
#include "orvl/platform/fs.hpp"

namespace orvl::e2e {
namespace {
namespace fs = std::filesystem;

// Card positions follow the demo catalog's order.
constexpr int kMirelCard = 0, kAtlasCard = 1, kBriskCard = 2;

using MainWindow = LauncherSession;

// A download under way in `folder`: the launcher's temporary file for it ("<name>.downloading").
bool has_downloading_file(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".downloading") return true;
  return false;
}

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
  // The card now offers to open it (once the install's toasts have gone from over its row).
  EXPECT_TRUE(wait_for_no_toast());
  EXPECT_TRUE(wait_for_look(*desktop, view().card_row(kAtlasCard), "card-row-installed", kLookLimit));
}

TEST_F(MainWindow, WrongDigestEndsInTheWizardsErrorAndLeavesNoFiles) {
  ASSERT_NO_FATAL_FAILURE(begin({}, {.height = 1100}));
  ASSERT_TRUE(launch());
  desktop->resize(window, 1080, 1000);  // room for the third card
  ASSERT_TRUE(wait_until([&] { return refresh_view() && view().inside().height == 1000; }, kWindowLimit));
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
  auto second = world->start_launcher({"orvl://install/dev.orvl.mirel"});
  ASSERT_TRUE(second);
  std::optional<platform::ExitStatus> status;
  ASSERT_TRUE(wait_until([&] { return (status = second->try_wait()).has_value(); }, kWindowLimit));
  EXPECT_TRUE(status->success());
  EXPECT_EQ(winsys::find_windows("ORVL").size(), 1u);
  // Taken by the running launcher's next poll.
  EXPECT_TRUE(wait_until([&] { return !fs::exists(world->base() / "deeplink_ipc.json"); }, kWindowLimit));
}

TEST_F(MainWindow, DeepLinkOpensTheWizardOfItsApp) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  ASSERT_TRUE(launch());
  auto second = world->start_launcher({"orvl://install/dev.orvl.mirel"});
  ASSERT_TRUE(second);
  EXPECT_TRUE(wait_for_look(*desktop, view().wizard(false), "wizard-welcome-mirel", kLookLimit));
}

TEST_F(MainWindow, UninstallSwitchRemovesTheAppWithoutAWindow) {
  ASSERT_NO_FATAL_FAILURE(begin({}));
  // An installed demo app, as an install leaves it.
  const fs::path folder = world->base() / "apps" / "dev.orvl.mirel";
  fs::create_directories(folder);
  fs::copy_file(fs::path(ORVL_BINARY_DIR) / "tests/e2e/site-files/files/orvl-mirel-0.4.0.exe", folder / "dev.orvl.mirel.exe");
  std::ofstream(folder / "installed.json") << R"({"app_id": "dev.orvl.mirel", "version": "0.4.0",
    "executable_name": "dev.orvl.mirel.exe", "installed_at": 1, "source": "Cloudflare D1 Release"})";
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
