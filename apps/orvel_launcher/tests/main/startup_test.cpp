// What start-up makes before the loop runs: the two windows' attributes and the first jobs.
#include <gtest/gtest.h>

#include "main/startup.hpp"

namespace orvl::main {
namespace {

// Both calls get the same title, and only the first argument changes the shape. false gives a 1080
// by 680 window that is resizable and decorated, with a 720 by 500 minimum. true gives a 540 by
// 420 wizard that is fixed and undecorated.
TEST(StartupWindow, MainWindowAndStandaloneWizardDiffer) {
  const auto main_window = launcher_window_attributes(false, "ORVL_LAUNCHER_HOST_42", std::nullopt);
  EXPECT_EQ(main_window.title, "ORVL_LAUNCHER_HOST_42");
  EXPECT_DOUBLE_EQ(main_window.inner_size.width, 1080);
  EXPECT_DOUBLE_EQ(main_window.inner_size.height, 680);
  ASSERT_TRUE(main_window.min_inner_size.has_value());
  EXPECT_DOUBLE_EQ(main_window.min_inner_size->width, 720);
  EXPECT_DOUBLE_EQ(main_window.min_inner_size->height, 500);
  EXPECT_TRUE(main_window.resizable);
  EXPECT_TRUE(main_window.decorations);
  EXPECT_TRUE(main_window.visible);

  // Sixteen bytes of 255 are exactly 2 × 2 pixels × 4 RGBA channels, so the buffer matches the
  // size given.
  auto icon = window::Icon::from_rgba(std::vector<uint8_t>(16, 255), 2, 2);
  const auto wizard = launcher_window_attributes(true, "ORVL_LAUNCHER_HOST_42", std::move(*icon));
  EXPECT_DOUBLE_EQ(wizard.inner_size.width, 540);
  EXPECT_DOUBLE_EQ(wizard.inner_size.height, 420);
  EXPECT_FALSE(wizard.min_inner_size.has_value());
  EXPECT_FALSE(wizard.resizable);
  EXPECT_FALSE(wizard.decorations);
  ASSERT_TRUE(wizard.icon.has_value());
  EXPECT_EQ(wizard.icon->width, 2u);
}

TEST(StartupJobs, SyncThenPollThenMediaOfEntriesThatHaveAny) {
  launcher::LauncherState state;
  state.catalog_url = "https://catalog.example/apps";
  // Three records cover the three cases: both media URLs, neither, and a thumbnail only. The
  // record with neither gets no media job, which is why four jobs come out.
  AppRecord both, none, thumb_only;
  both.id = "a";
  both.logo_url = "https://x/a.png";
  both.thumbnail_url = "https://x/a-thumb.png";
  none.id = "b";
  thumb_only.id = "c";
  thumb_only.thumbnail_url = "https://x/c-thumb.png";
  state.apps = {both, none, thumb_only};

  // The order is fixed: the catalog sync first, the device poll second, then one FetchAppMedia for
  // each app with at least one URL, in the order of state.apps.
  const std::vector<WorkerJob> jobs = first_jobs(state);
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(std::get<job::SyncCatalog>(jobs[0]).url, "https://catalog.example/apps");
  EXPECT_EQ(job_kind(jobs[1]), JobKind::PollDevices);
  const auto& a = std::get<job::FetchAppMedia>(jobs[2]);
  EXPECT_EQ(a.app_id, "a");
  EXPECT_EQ(a.logo_url, both.logo_url);
  EXPECT_EQ(a.thumbnail_url, both.thumbnail_url);
  const auto& c = std::get<job::FetchAppMedia>(jobs[3]);
  EXPECT_EQ(c.app_id, "c");
  // A missing logo stays nullopt in the job; it is not turned into an empty string.
  EXPECT_EQ(c.logo_url, std::nullopt);
  EXPECT_EQ(c.thumbnail_url, thumb_only.thumbnail_url);

  // An empty endpoint (set but empty) is still synced: the sync then falls back to the local database.
  state.catalog_url.clear();
  state.apps.clear();
  // With no apps, only the sync and the poll remain, so two jobs come out.
  EXPECT_EQ(first_jobs(state).size(), 2u);
}

// The wizard describes the launcher itself. It starts at Welcome, not yet succeeded, with to_phone
// off and all four install options on.
TEST(StartupWizard, IsTheLaunchersOwnWithEveryOptionOn) {
  const launcher::WizardState w = launcher_setup_wizard();
  EXPECT_EQ(w.app_id, "dev.orvl.launcher");
  EXPECT_EQ(w.name, "ORVL Launcher");
  EXPECT_EQ(w.version, "0.3.0");
  EXPECT_FALSE(w.notice.has_value());
  EXPECT_FALSE(w.to_phone);
  EXPECT_TRUE(w.desktop_shortcut && w.start_menu_shortcut && w.register_protocol && w.launch_on_finish);
  EXPECT_FALSE(w.succeeded);
  EXPECT_EQ(w.step, launcher::WizardStep::Welcome);
}

}  // namespace
}  // namespace orvl::main
