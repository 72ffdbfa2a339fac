// Workspace look-ups on hand-made trees, and the build-and-install with the stand-in cargo.

#include "installer/workspace.hpp"

#include <gtest/gtest.h>

#include "catalog/installed.hpp"
#include "installer_fixture.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::installer::testing {
namespace {

using Workspace = InstallerTest;

// The app every workspace install here is for.
const orvl::catalog::AppId kMirel = "dev.orvl.mirel"_app_id;

// A root needs both Cargo.toml and a crates folder. The half folder below has only the first, so
// it is not a root.
void make_root(const fs::path& folder) {
  write_text(folder / "Cargo.toml", "");
  fs::create_directories(folder / "crates");
}

TEST_F(Workspace, RootIsTheCurrentFolderFirstThenTheExecutablesNearestAncestor) {
  const fs::path a = env.dir() / "a";
  const fs::path b = env.dir() / "b";
  make_root(a);
  make_root(b);
  make_root(b / "inner");
  write_text(env.dir() / "half" / "Cargo.toml", "");  // "crates" missing: not a root
  const fs::path exe_in_b = b / "inner" / "target" / "debug" / "orvl";
  struct Case {
    std::optional<fs::path> cwd, exe, root;
  };
  // The current folder wins when it is a root; otherwise the exe's nearest root ancestor is taken,
  // b/inner rather than b. With no current folder, b/tool finds b. An exe under half finds
  // nothing, since neither half nor env.dir() is a root. With neither input there is no root.
  const Case cases[] = {
      {a, exe_in_b, a},
      {env.dir() / "half", exe_in_b, b / "inner"},
      {std::nullopt, b / "tool", b},
      {env.dir(), env.dir() / "half" / "x", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_workspace_root_from(c.cwd, c.exe), c.root) << (c.exe ? c.exe->string() : "-");
  }
}

TEST_F(Workspace, ExecutableReleaseBeforeDebugAndOnlyForValidCrates) {
  const fs::path root = env.dir();
  write_text(root / "target" / "debug" / "orvl_mirel", "debug");
  // Only the debug build exists, so it is returned; once a release build is written, that one is
  // preferred.
  EXPECT_EQ(find_workspace_exe_in(root, "orvl_mirel"), root / "target" / "debug" / "orvl_mirel");
  write_text(root / "target" / "release" / "orvl_mirel", "release");
  EXPECT_EQ(find_workspace_exe_in(root, "orvl_mirel"), root / "target" / "release" / "orvl_mirel");
  EXPECT_EQ(find_workspace_exe_in(root, "other"), std::nullopt);
  write_text(root / "outside", "x");
  // target/debug/../../outside resolves to a file that exists, but a name that climbs out of
  // target is refused.
  EXPECT_EQ(find_workspace_exe_in(root, "../../outside"), std::nullopt);
}

TEST_F(Workspace, ApkNamesInOrderWithinEachProfile) {
  struct Case {
    std::vector<std::string> present;  // under target/
    std::optional<std::string> found;
  };
  // Release is searched before debug, as the first case shows. Within a profile, my_app comes
  // before my-app, and my-app comes before orvl_mirel.apk. Any other name is not found.
  const Case cases[] = {
      {{"debug/apk/my_app.apk", "release/apk/orvl_mirel.apk"}, "release/apk/orvl_mirel.apk"},
      {{"release/apk/my-app.apk", "release/apk/my_app.apk"}, "release/apk/my_app.apk"},
      {{"release/apk/orvl_mirel.apk", "release/apk/my-app.apk"}, "release/apk/my-app.apk"},
      {{"debug/apk/orvl_mirel.apk", "debug/apk/my-app.apk"}, "debug/apk/my-app.apk"},
      {{"debug/apk/other.apk"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path root = env.dir() / "ws";
    // Each case starts from an empty workspace.
    fs::remove_all(root);
    for (const auto& p : c.present) write_text(root / "target" / p, "apk");
    const auto found = find_workspace_apk_in(root, "my_app");
    EXPECT_EQ(found, c.found ? std::optional<fs::path>(root / "target" / *c.found) : std::nullopt) << c.present[0];
  }
}

TEST_F(Workspace, BuildsWithCargoAndInstallsTheBuild) {
  // install_from_workspace is expected to find this root, as the cargo call's working folder
  // checked below shows.
  WorkspaceRoot root(env.dir() / "engine");
  auto [tx, rx] = make_channel<WorkerMessage>();
  // Progress goes through tx, tagged with the app id. drain(rx) collects it afterwards as lines of
  // a percent followed by text.
  auto done = install_from_workspace(kMirel, "orvl_mirel", "0.3.0", ProgressReporter(tx, "dev.orvl.mirel"));
  ASSERT_TRUE(done) << done.error();

  EXPECT_EQ(drain(rx).progress, (std::vector<std::string>{"15 Compiling orvl_mirel via Cargo...",
                                                          "80 Copying binary to Orvel apps directory...",
                                                          "100 Installed from workspace"}));
  const auto calls = env.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].program, "cargo");
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"build", "-p", "orvl_mirel"}));
  EXPECT_EQ(calls[0].cwd, root.path().string());

  const fs::path installed = app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe";
  EXPECT_EQ(read_text(installed), read_text(root.path() / "target" / "debug" / "orvl_mirel"));
  const auto metadata = catalog::load_installed_metadata("dev.orvl.mirel"_app_id);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->source, "Local Workspace (orvl_mirel)");
  EXPECT_EQ(metadata->executable_name, "dev.orvl.mirel.exe");
  EXPECT_EQ(metadata->version, "0.3.0");
  // The install time is only bounded from below, since the moment of the run is not fixed.
  EXPECT_GT(metadata->installed_at, 1700000000u);
}

TEST_F(Workspace, AReleaseBuildIsTakenOverTheDebugBuildCargoJustMade) {
  WorkspaceRoot root(env.dir() / "engine");
  write_text(root.path() / "target" / "release" / "orvl_mirel", "release build");
  auto [tx, rx] = make_channel<WorkerMessage>();
  ASSERT_TRUE(install_from_workspace(kMirel, "orvl_mirel", "1", ProgressReporter(tx, "dev.orvl.mirel")));
  EXPECT_EQ(read_text(app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe"), "release build");
}

TEST_F(Workspace, FailuresAndTheirTexts) {
  WorkspaceRoot root(env.dir() / "engine");
  struct Case {
    const char* crate;
    std::optional<std::string> cargo_stderr;
    bool cargo_on_path;
    std::string error_start;
    std::size_t reports;
  };
  // From stderr, the error line is taken without its trailing \r\n, and empty stderr gives a fixed
  // text. With cargo off PATH, a variable reason follows the prefix. A name that starts with "-"
  // or holds a space is refused before any report.
  const Case cases[] = {
      {"orvl_mirel", "   Compiling orvl_mirel\nerror: could not compile `orvl_mirel`\r\n", true,
       "Build failed: error: could not compile `orvl_mirel`", 1},
      {"orvl_mirel", "", true, "Build failed: Cargo build failed", 1},
      {"orvl_mirel", std::nullopt, false, "Failed to invoke cargo build: ", 1},
      {"--release", std::nullopt, true, "Invalid workspace crate name", 0},
      {"x; rm -rf ~", std::nullopt, true, "Invalid workspace crate name", 0},
  };
  for (const auto& c : cases) {
    // A fresh fake environment for each case, so PATH and the stderr setting do not carry over.
    fakes::FakeRegistration scope;  // its own environment for each case
    if (c.cargo_stderr) scope.set_env("ORVL_FAKE_CARGO_STDERR", *c.cargo_stderr);
    // PATH holds only the empty scope folder, so cargo cannot be found.
    if (!c.cargo_on_path) scope.set_env("PATH", scope.dir().string());
    auto [tx, rx] = make_channel<WorkerMessage>();
    auto done = install_from_workspace(kMirel, c.crate, "1", ProgressReporter(tx, "dev.orvl.mirel"));
    ASSERT_FALSE(done) << c.crate;
    EXPECT_TRUE(done.error().starts_with(c.error_start)) << done.error();
    // The text is checked exactly only when stderr had content; otherwise the prefix check above
    // is all.
    if (c.cargo_stderr && !c.cargo_stderr->empty()) {
      EXPECT_EQ(done.error(), c.error_start);
    }
    // One report, the compile step, whenever cargo was run or tried; none for a refused name.
    EXPECT_EQ(drain(rx).progress.size(), c.reports) << c.crate;
    EXPECT_FALSE(fs::exists(scope.local_app_data() / "Orvel" / "apps" / "dev.orvl.mirel")) << c.crate;
    if (std::string(c.crate).starts_with("-") || std::string(c.crate).find(' ') != std::string::npos) {
      EXPECT_TRUE(scope.calls().empty());  // cargo never saw the name
    }
  }
}

TEST_F(Workspace, WithoutAWorkspaceNothingIsReported) {
  auto [tx, rx] = make_channel<WorkerMessage>();
  // With no workspace root to find, the install fails before its first progress report.
  auto done = install_from_workspace(kMirel, "orvl_mirel", "1", ProgressReporter(tx, "dev.orvl.mirel"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Local orvel_engine workspace not found");
  EXPECT_TRUE(drain(rx).progress.empty());
}

}  // namespace
}  // namespace orvl::installer::testing
