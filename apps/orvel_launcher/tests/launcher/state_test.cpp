/*
 * Checks the launcher state as new_launcher_state builds it, and the queries that read it. The
 * three optional pictures become the built-in frame under "pixel_10", the phone image and the
 * Mirel thumbnail, and the catalog address comes from ORVL_CATALOG_URL or the default.
 * is_installed_on_pc and has_pc_update read the disk until refresh_pc_installs takes a view of the
 * listed apps; that view then answers until the next refresh.
 */
#include "launcher/state.hpp"

#include <gtest/gtest.h>

#include "catalog/endpoints.hpp"
#include "launcher_fixture.hpp"
#include "sample_catalog.hpp"

namespace orvl::launcher::testing {
namespace {

TEST(LauncherStateTest, FreshStateHasItsStartValues) {
  fakes::FakeRegistration env;
  // With the variable unset the default address is used; the empty-value test below keeps an empty
  // value instead.
  env.unset_env("ORVL_CATALOG_URL");
  // Handles numbered 0, 1, 2 let the checks tell which picture went into which slot.
  const ImageHandle frame{0, 602, 1268}, phone{1, 240, 505}, banner{2, 1440, 216};
  const LauncherState state = new_launcher_state(frame, phone, banner);
  EXPECT_EQ(state.current_version, "0.3.0");
  EXPECT_EQ(state.catalog_url, catalog::kDefaultCatalogUrl);
  EXPECT_FALSE(state.apps.empty());  // the built-in catalog
  EXPECT_FALSE(state.wizard || state.uninstall_app_id || state.prompt_device || state.device || state.mirror_serial);
  EXPECT_TRUE(state.progress.empty());
  EXPECT_FLOAT_EQ(state.split_ratio, 0.66f);
  EXPECT_FALSE(state.standalone || state.mirror_running);
  EXPECT_EQ(state.frame_textures.at("pixel_10").index, 0u);
  EXPECT_EQ(state.thumbnails.at("dev.orvl.mirel").index, 2u);
  EXPECT_EQ(state.phone_image->index, 1u);
  // The built-in frame's name is marked requested from the start, with or without its picture, so
  // it is never fetched.
  EXPECT_EQ(state.requested_frames, TextSet{"pixel_10"});
}

TEST(LauncherStateTest, MissingPicturesLeaveTheMapsEmptyButTheBuiltInFrameIsStillNeverFetched) {
  fakes::FakeRegistration env;
  const LauncherState state = new_launcher_state(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(state.frame_textures.empty());
  EXPECT_TRUE(state.thumbnails.empty());
  EXPECT_EQ(state.requested_frames, TextSet{"pixel_10"});
  EXPECT_FALSE(device_frame_texture(state));
}

TEST(LauncherStateTest, EmptyCatalogVariableGivesAnEmptyAddress) {
  fakes::FakeRegistration env;
  // An empty value counts as set and is not replaced by the default.
  env.set_env("ORVL_CATALOG_URL", "");
  EXPECT_EQ(new_launcher_state(std::nullopt, std::nullopt, std::nullopt).catalog_url, "");
}

// A source workspace holding a release build of `crate`, made the current folder for the test's life.
class WorkspaceFolder {
 public:
  // The old current folder is saved before anything changes so the destructor can return to it;
  // the current folder is process-wide, so every later case would otherwise run inside the
  // workspace.
  WorkspaceFolder(const fs::path& root, const std::string& crate) : saved_(fs::current_path()) {
    fs::create_directories(root / "crates");
    fs::create_directories(root / "target" / "release");
    std::ofstream(root / "Cargo.toml") << "[workspace]";
    std::ofstream(root / "target" / "release" / crate) << "built";
    fs::current_path(root);
  }
  ~WorkspaceFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(InstalledQueriesTest, InstalledAndUpdateFollowTheDisk) {
  struct Case {
    const char* name;
    std::optional<std::string> installed_version;  // none: no installed.json
    bool exe_present;
    bool workspace_build;
    std::string catalog_version;
    bool installed, update;
  };
  // Installed means an executable or a workspace build exists; an update means the installed text
  // differs from the catalog text, so 1.1.0 after 1.2.0 counts. A workspace build is installed
  // with no update, and installed.json whose executable is gone is neither.
  const Case cases[] = {
      {"not installed", std::nullopt, false, false, "1.2.0", false, false},
      {"same version", "1.2.0", true, false, "1.2.0", true, false},
      {"no version ordering: 1.10.0 is an update", "1.2.0", true, false, "1.10.0", true, true},
      {"an older catalog text is an update too", "1.2.0", true, false, "1.1.0", true, true},
      {"executable deleted", "1.2.0", false, false, "1.3.0", false, false},
      {"executable deleted, workspace build present", "1.2.0", false, true, "1.3.0", true, false},
      {"workspace build only", std::nullopt, false, true, "1.3.0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeRegistration env;
    AppRecord record = mirel_record();
    record.latest_version = c.catalog_version;
    if (c.installed_version) {
      LauncherRig::install(record.id, *c.installed_version);
      // Only the executable is removed and installed.json stays, so the record file alone must not
      // make the app installed.
      if (!c.exe_present) fs::remove(catalog::app_dir(*catalog::AppId::from_text(record.id)) / (record.id + ".exe"));
    }
    std::optional<WorkspaceFolder> workspace;
    // Declared after env, the workspace is destroyed first, so the current folder is restored
    // before the fake environment goes away.
    if (c.workspace_build) workspace.emplace(env.dir() / "workspace", *record.workspace_crate);
    LauncherState state = new_launcher_state(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(is_installed_on_pc(state, record), c.installed);
    EXPECT_EQ(has_pc_update(state, record), c.update);
    // The per-frame view answers the same.
    state.apps = {record};
    // The second pair of checks answers from the view built here over state.apps, not from the
    // disk.
    refresh_pc_installs(state);
    EXPECT_EQ(is_installed_on_pc(state, record), c.installed);
    EXPECT_EQ(has_pc_update(state, record), c.update);
  }
}

TEST(InstalledQueriesTest, TheFrameViewIsReadOncePerRefresh) {
  fakes::FakeRegistration env;
  LauncherState state = new_launcher_state(std::nullopt, std::nullopt, std::nullopt);
  state.apps = {mirel_record()};
  refresh_pc_installs(state);
  LauncherRig::install("dev.orvl.mirel", "1.0");
  EXPECT_FALSE(is_installed_on_pc(state, mirel_record()));  // still this frame's view
  refresh_pc_installs(state);
  EXPECT_TRUE(is_installed_on_pc(state, mirel_record()));
  // An app the view does not list is read from the disk.
  EXPECT_FALSE(is_installed_on_pc(state, pc_only_record()));
}

TEST(DeviceFrameTest, PolledPhoneGetsItsOwnFrameOnceItArrives) {
  fakes::FakeRegistration env;
  const ImageHandle built_in{0, 602, 1268};
  LauncherState state = new_launcher_state(built_in, std::nullopt, std::nullopt);
  EXPECT_EQ(device_frame_texture(state)->index, 0u);  // no phone
  // Model "Pixel 9 Pro" looks for the key "pixel_9_pro"; until that key is in frame_textures the
  // built-in handle, index 0, comes back.
  state.device = usable_phone("S", "Pixel 9 Pro");
  EXPECT_EQ(device_frame_texture(state)->index, 0u);  // its frame has not arrived
  state.frame_textures.emplace("pixel_9_pro", ImageHandle{7, 600, 1200});
  EXPECT_EQ(device_frame_texture(state)->index, 7u);
}

}  // namespace
}  // namespace orvl::launcher::testing
