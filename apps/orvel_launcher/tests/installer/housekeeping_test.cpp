// The start-up tidying of the base folder: temporaries a killed process left are swept once they are
// stale, live ones and everything else stay, and a launcher left under its old name is put back.

#include "installer/housekeeping.hpp"

#include <gtest/gtest.h>

#include "installer/launcher_swap.hpp"
#include "installer_fixture.hpp"

namespace orvl::installer::testing {
namespace {

using Housekeeping = InstallerTest;

TEST_F(Housekeeping, StaleTemporariesGoAndEverythingElseStays) {
  const fs::path base = env.local_app_data() / "Orvel";
  const fs::path app = app_folder("dev.orvl.mirel");
  const std::vector<fs::path> stale = {app / "dev.orvl.mirel.exe.downloading", app / "dev.orvl.mirel.exe.copying",
                                       app / "dev.orvl.mirel.exe.new",
                                       base / ".launcher_db.json.tmp-4242-0", base / "Launcher" / "orvl-launcher-update.exe",
                                       base / "app_media" / "dev.orvl.mirel_logo.downloading",
                                       base / "device_frames" / "pixel.downloading"};
  const std::vector<fs::path> kept = {app / "dev.orvl.mirel.exe", app / "installed.json", base / "launcher_db.json",
                                      base / "Launcher" / "orvl-launcher.exe", base / "app_media" / "a_logo.png",
                                      app / "notes.tmp-1"};
  const fs::path live = app / "other.downloading";  // a transfer still writing
  const auto old_time = fs::file_time_type::clock::now() - kStaleTemporaryAge - std::chrono::minutes(1);
  for (const auto& group : {stale, kept}) {
    for (const fs::path& file : group) {
      write_text(file, "x");
      fs::last_write_time(file, old_time);
    }
  }
  write_text(live, "x");

  EXPECT_EQ(sweep_stale_temporaries(), stale.size());
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(live));
}

TEST_F(Housekeeping, StartUpPutsALoneOldLauncherBack) {
  write_text(launcher_exe().parent_path() / kLauncherOldName, "v1");
  start_up_housekeeping();
  EXPECT_EQ(read_text(launcher_exe()), "v1");
  EXPECT_FALSE(fs::exists(launcher_exe().parent_path() / kLauncherOldName));
}

}  // namespace
}  // namespace orvl::installer::testing
