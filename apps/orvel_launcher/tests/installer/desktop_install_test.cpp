// The desktop install and launch jobs end to end: a loopback server serves the payload, the stand-ins take
// the registration, cargo and the started apps, and the messages are read back from the channel.

#include "installer/desktop_install.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "catalog/installed.hpp"
#include "installer_fixture.hpp"
#include "orvl/testing/file_fault_loop.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "orvl/platform/sha256.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::installer::testing {
namespace {

using namespace std::chrono_literals;

// Fixture for the install job: the constructor serves the runnable test program at /mirel.exe from
// a loopback server and replaces the install's pauses with a recorder, and run() sends one job
// through a fresh channel and collects every message it sent, so each test reads results, progress
// lines and pauses from one Sent value.
class DesktopInstall : public InstallerTest {
 protected:
  DesktopInstall() {
    // The payload is read once here, but the route below reads payload_ on every request, so a
    // test may reassign payload_ before run() to serve other bytes.
    payload_ = read_text(runnable_program());
    server_.routes().Get("/mirel.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload_, "application/octet-stream");
    });
    server_.start();
    // The install's waits cost no time here; each requested duration is kept in order, so a full
    // install can be checked as exactly 320, 280 and 240 ms.
    pacing_.pause = [this](std::chrono::milliseconds d) { pauses_.push_back(d); };
  }

  // A job against the loopback server with both shortcut choices on; sha256 and workspace_crate
  // are left unset, so no digest is checked and there is no fallback unless a test sets them.
  job::InstallPc mirel_job() const {
    job::InstallPc job;
    job.app_id = "dev.orvl.mirel";
    job.name = "ORVL Mirels";
    job.url = server_.url("/mirel.exe");
    job.version = "0.3.0";
    job.desktop_shortcut = true;
    job.start_menu_shortcut = true;
    return job;
  }
  // A new channel per call keeps messages of an earlier run out of this one; drain reads what the
  // job sent after run_install_pc returns.
  Sent run(const job::InstallPc& job) {
    auto [tx, rx] = make_channel<WorkerMessage>();
    run_install_pc(tx, job, pacing_);
    return drain(rx);
  }
  fs::path mirel_exe() const { return app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe"; }

  // What the server sends and what the installed executable is compared against.
  std::string payload_;
  orvl::testing::LoopbackServer server_;
  InstallPacing pacing_;
  std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(DesktopInstall, DownloadsRecordsRegistersAndReports) {
  const Sent sent = run(mirel_job());

  // A job ends with exactly one result message, success or failure.
  ASSERT_EQ(sent.results.size(), 1u);
  const auto& result = sent.results[0];
  ASSERT_TRUE(result.succeeded()) << result.text();
  EXPECT_EQ(result.text(), "Installed ORVL Mirels v0.3.0 on PC");
  EXPECT_EQ(result.target_label, "Desktop (Windows)");
  EXPECT_EQ(result.app_id, "dev.orvl.mirel");

  // Each progress line starts with its percentage; five lines at least means the four step lines
  // plus one or more download lines between step 2 and step 3.
  ASSERT_GE(sent.progress.size(), 5u);
  EXPECT_EQ(sent.progress[0], "10 Step 1/4 · Verifying release manifest & preparing directory…");
  EXPECT_EQ(sent.progress[1], "22 Step 2/4 · Connecting to release server…");
  EXPECT_EQ(sent.progress[sent.progress.size() - 2], "82 Step 3/4 · Writing application binaries & metadata…");
  EXPECT_EQ(sent.progress.back(), "94 Step 4/4 · Configuring Windows shortcuts & protocol links…");
  const auto percents = sent.percents();
  // Starting at 2 and stopping while i + 2 < size skips the first two and last two lines, leaving
  // the download lines, which must stay within 22 to 75 percent.
  for (std::size_t i = 2; i + 2 < percents.size(); ++i) {
    EXPECT_GE(percents[i], 22u);
    EXPECT_LE(percents[i], 75u);
  }
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{320ms, 280ms, 240ms}));

  EXPECT_EQ(read_text(mirel_exe()), payload_);
  struct stat st {};
  ASSERT_EQ(::stat(mirel_exe().c_str(), &st), 0);
  // The downloaded file is made executable here, where a downloaded .exe would be runnable on
  // Windows.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);  // runnable here, as a downloaded .exe is there
  ASSERT_EQ(::stat((env.local_app_data() / "Orvel").c_str(), &st), 0);
  // Only the permission bits are compared: 0700 means the owner alone may read, write and enter
  // the new base folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // a new base folder is the user's alone
  const auto metadata = catalog::load_installed_metadata("dev.orvl.mirel"_app_id);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->executable_name, "dev.orvl.mirel.exe");
  EXPECT_EQ(metadata->source, "Cloudflare D1 Release");
  EXPECT_EQ(metadata->version, "0.3.0");

  const auto expected = concat({registration_lines("dev.orvl.mirel", "ORVL Mirels", mirel_exe(), mirel_exe()),
                                {powershell(), powershell(), line("ie4uinit.exe", {"-show"})}});
  EXPECT_EQ(env.call_lines(), expected);  // no orvl:// scheme for an app
  EXPECT_TRUE(fs::exists(env.desktop() / "ORVL Mirels.lnk"));
  EXPECT_TRUE(fs::exists(env.start_menu() / "ORVL Mirels.lnk"));
}

// A Windows build installs (it runs once Wine is there), and the result says why it will not start yet.
TEST_F(DesktopInstall, WindowsBuildWithoutWineSaysWineIsNeeded) {
  // Served from now on, because the route reads payload_ at request time.
  payload_ = windows_program_bytes();
  env.set_env("PATH", orvl::testing::fakes_dir().string());  // the stand-ins only: no wine
  const Sent sent = run(mirel_job());
  ASSERT_EQ(sent.results.size(), 1u);
  ASSERT_TRUE(sent.results[0].succeeded()) << sent.results[0].text();
  EXPECT_EQ(sent.results[0].text(), "Installed ORVL Mirels v0.3.0 on PC; Needs Wine to run here: dev.orvl.mirel.exe "
                                    "is a Windows program, and wine is not installed");
}

// Without shortcut choices only the 11 registration calls remain, each to reg, and the desktop
// folder stays empty.
TEST_F(DesktopInstall, WithoutShortcutChoicesNoShortcutTool) {
  auto job = mirel_job();
  job.desktop_shortcut = job.start_menu_shortcut = false;
  const Sent sent = run(job);
  ASSERT_TRUE(sent.results.at(0).succeeded());
  EXPECT_EQ(env.call_lines().size(), 11u);
  for (const auto& call : env.calls()) EXPECT_EQ(call.program, "reg");
  EXPECT_TRUE(fakes::FakeRegistration::listing(env.desktop()).empty());
}

// A digest of other bytes must fail before the old build is touched and before any tool is called;
// the second run with the payload's own digest shows the check passes when the bytes match.
TEST_F(DesktopInstall, DigestIsCheckedAndAMismatchKeepsTheInstalledCopy) {
  write_text(mirel_exe(), "old build");
  auto job = mirel_job();
  // The expected digest is hex of SHA-256, the same form the job compares against.
  job.sha256 = platform::to_hex(platform::sha256(std::string_view("something else")));
  Sent sent = run(job);
  ASSERT_FALSE(sent.results.at(0).succeeded());
  EXPECT_TRUE(sent.results[0].text().starts_with("Checksum mismatch: ")) << sent.results[0].text();
  EXPECT_EQ(read_text(mirel_exe()), "old build");
  EXPECT_TRUE(env.calls().empty());

  job.sha256 = platform::to_hex(platform::sha256(std::string_view(payload_)));
  sent = run(job);
  EXPECT_TRUE(sent.results.at(0).succeeded()) << sent.results[0].text();
}

// With no workspace_crate there is no fallback, so the result text is the download's error alone,
// still labelled as a desktop target.
TEST_F(DesktopInstall, DownloadFailureWithoutCrateIsTheDownloadsOwnText) {
  auto job = mirel_job();
  job.url = server_.url("/missing.exe");
  const Sent sent = run(job);
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_FALSE(sent.results[0].succeeded());
  EXPECT_TRUE(sent.results[0].text().starts_with("Download request failed: ")) << sent.results[0].text();
  EXPECT_EQ(sent.results[0].target_label, "Desktop (Windows)");
  EXPECT_TRUE(env.calls().empty());
}

// A failed first install leaves no empty app folder behind; a failed reinstall keeps the folder it found.
TEST_F(DesktopInstall, FailedInstallRemovesOnlyTheAppFolderItMade) {
  // The first failed run finds no app folder and so removes the one it made, but not the apps
  // folder above it.
  auto job = mirel_job();
  job.url = server_.url("/missing.exe");
  ASSERT_FALSE(run(job).results.at(0).succeeded());
  EXPECT_FALSE(fs::exists(app_folder("dev.orvl.mirel")));
  EXPECT_TRUE(fs::exists(app_folder("dev.orvl.mirel").parent_path()));  // only the app's own folder goes

  // A folder that existed before the install, with a user's file in it, survives a failed
  // reinstall.
  write_text(app_folder("dev.orvl.mirel") / "keep.txt", "user data");
  ASSERT_FALSE(run(job).results.at(0).succeeded());
  EXPECT_EQ(read_text(app_folder("dev.orvl.mirel") / "keep.txt"), "user data");
}

// Whichever file step fails, a first install leaves no app folder and a reinstall the old build and its
// record as they were, each with the failure said and nothing registered; or the install is whole.
TEST_F(DesktopInstall, AFailedFileStepLeavesTheOldInstallOrTheNewOne) {
  // The complete listing of an installed app folder: the executable and its record, nothing else.
  const std::vector<std::string> installed = {"dev.orvl.mirel.exe", "installed.json"};
  for (const bool reinstall : {false, true}) {
    SCOPED_TRACE(reinstall ? "reinstall" : "first install");
    InstalledMetadata old;
    old.app_id = "dev.orvl.mirel";
    old.version = "0.2.0";
    old.executable_name = "dev.orvl.mirel.exe";
    old.source = "Cloudflare D1 Release";
    Sent sent;
    // Each file operation of the install is made to fail in turn: the first callback resets the
    // base folder and, for a reinstall, plants the old build and its 0.2.0 record; the second runs
    // the job and says whether it succeeded; the third checks the state after that fault.
    orvl::testing::fail_each_file_operation(
        [&] {
          // Each round starts from no base folder, so the result of one injected fault cannot leak
          // into the next.
          fs::remove_all(env.local_app_data() / "Orvel");
          if (reinstall) {
            write_text(mirel_exe(), "old build");
            EXPECT_TRUE(catalog::save_installed_metadata("dev.orvl.mirel"_app_id, old));
          }
          env.clear_calls();
        },
        [&] {
          sent = run(mirel_job());
          return sent.results.size() == 1 && sent.results[0].succeeded();
        },
        [&](const orvl::testing::InjectedFault& fault, bool succeeded) {
          ASSERT_EQ(sent.results.size(), 1u);
          const auto metadata = catalog::load_installed_metadata("dev.orvl.mirel"_app_id);
          if (succeeded) {
            std::vector<std::string> files = orvl::testing::tree_listing(app_folder("dev.orvl.mirel"));
            // The kept old build when removing it was what failed; the start-up sweep takes it.
            if (fault.op == platform::FileOp::kRemove) std::erase(files, ".dev.orvl.mirel.exe.tmp-previous");
            EXPECT_EQ(files, installed);
            EXPECT_TRUE(read_text(mirel_exe()) == payload_);
            EXPECT_EQ(metadata ? metadata->version : "none", "0.3.0");
            EXPECT_FALSE(env.calls().empty());
            return;
          }
          EXPECT_TRUE(env.calls().empty());
          if (!reinstall) {
            EXPECT_FALSE(fs::exists(app_folder("dev.orvl.mirel")));
            return;
          }
          EXPECT_EQ(orvl::testing::tree_listing(app_folder("dev.orvl.mirel")), installed);
          // The executable must match its record: a new build left under the 0.2.0 record would
          // fail here.
          EXPECT_TRUE(read_text(mirel_exe()) == "old build") << "a new build under the old record";
          EXPECT_EQ(metadata ? metadata->version : "none", "0.2.0");
        });
  }
}

// Without installed.json the app reads as not installed, so the install must not report success.
TEST_F(DesktopInstall, InstalledRecordThatCannotBeWrittenFailsTheInstall) {
  // A folder at the record's path makes writing the record fail after the download.
  fs::create_directories(app_folder("dev.orvl.mirel") / "installed.json");  // a folder where the file goes
  const Sent sent = run(mirel_job());
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_FALSE(sent.results[0].succeeded());
  EXPECT_TRUE(sent.results[0].text().starts_with("Failed to save metadata: ")) << sent.results[0].text();
  EXPECT_TRUE(env.calls().empty());  // nothing registered
}

// A missing download with a workspace crate set builds it with cargo instead; the start menu
// choice is off so only the desktop shortcut is made.
TEST_F(DesktopInstall, DownloadFailureFallsBackToAWorkspaceBuild) {
  WorkspaceRoot root(env.dir() / "engine");
  auto job = mirel_job();
  job.url = server_.url("/missing.exe");
  job.workspace_crate = "orvl_mirel";
  job.start_menu_shortcut = false;
  const Sent sent = run(job);
  ASSERT_EQ(sent.results.size(), 1u);
  ASSERT_TRUE(sent.results[0].succeeded()) << sent.results[0].text();
  EXPECT_EQ(sent.results[0].text(), "Built & installed ORVL Mirels v0.3.0 from workspace");
  // The percentages go 10, 22, then the fallback's own 15, 80, 100, then 94 for the last step;
  // only the first pause, 320 ms, is taken on this path.
  EXPECT_EQ(sent.percents(), (std::vector<unsigned>{10, 22, 15, 80, 100, 94}));
  EXPECT_EQ(sent.progress.back(), "94 Step 4/4 · Configuring Windows shortcuts…");
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{320ms}));
  EXPECT_EQ(catalog::load_installed_metadata("dev.orvl.mirel"_app_id)->source, "Local Workspace (orvl_mirel)");

  auto lines = env.call_lines();
  // One cargo build, the 11 registration calls, then two further calls; the first 12 are checked
  // exactly.
  ASSERT_EQ(lines.size(), 1u + 11u + 1u + 1u);
  EXPECT_EQ(lines[0], line("cargo", {"build", "-p", "orvl_mirel"}));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 12),
            registration_lines("dev.orvl.mirel", "ORVL Mirels", mirel_exe(), mirel_exe()));
}

// The fake cargo prints the given stderr and fails, so the result joins the download error and the
// build error with "; Workspace fallback failed: ".
TEST_F(DesktopInstall, FailedFallbackJoinsBothTexts) {
  WorkspaceRoot root(env.dir() / "engine");
  env.set_env("ORVL_FAKE_CARGO_STDERR", "error[E0425]: cannot find value `x`\n");
  auto job = mirel_job();
  job.url = server_.url("/missing.exe");
  job.workspace_crate = "orvl_mirel";
  const Sent sent = run(job);
  ASSERT_EQ(sent.results.size(), 1u);
  const std::string text = sent.results[0].text();
  EXPECT_FALSE(sent.results[0].succeeded());
  EXPECT_TRUE(text.starts_with("Download request failed: ")) << text;
  EXPECT_TRUE(text.ends_with("; Workspace fallback failed: Build failed: error[E0425]: cannot find value `x`")) << text;

  // A crate name with a path in it is refused before any build, with the same joined text.
  job.workspace_crate = "../evil";
  const Sent refused = run(job);
  EXPECT_NE(refused.results.at(0).text().find("; Workspace fallback failed: Invalid workspace crate name"),
            std::string::npos);
}

// An id that cannot be a folder name fails before any call and before the apps folder is created.
TEST_F(DesktopInstall, AppIdWithoutFolderFailsAndTouchesNothing) {
  auto job = mirel_job();
  job.app_id = "..";
  const Sent sent = run(job);
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_FALSE(sent.results[0].succeeded());
  EXPECT_EQ(sent.results[0].text(), "Failed to create file: app id \"..\" cannot name an app folder");
  EXPECT_TRUE(env.calls().empty());
  EXPECT_FALSE(fs::exists(env.local_app_data() / "Orvel" / "apps"));

  // The workspace fallback has no folder to install into either: it fails the same way, and nothing is built.
  WorkspaceRoot root(env.dir() / "engine");
  job.workspace_crate = "orvl_mirel";
  const Sent fallback = run(job);
  ASSERT_EQ(fallback.results.size(), 1u);
  EXPECT_EQ(fallback.results[0].text(),
            "Failed to create file: app id \"..\" cannot name an app folder; Workspace fallback failed: "
            "Failed to create app dir: app id \"..\" cannot name a folder");
  EXPECT_TRUE(env.calls().empty());
  EXPECT_FALSE(fs::exists(env.local_app_data() / "Orvel" / "apps"));
}

// Fixture for launching: install() puts a copy of the runnable test program into the app folder
// with a record naming it, as an install would leave it.
class Launch : public InstallerTest {
 protected:
  Sent launch(const std::string& id, std::optional<std::string> crate) {
    auto [tx, rx] = make_channel<WorkerMessage>();
    launch_pc_app(tx, job::LaunchPc{id, std::move(crate)});
    return drain(rx);
  }
  void install(const std::string& id) {
    const fs::path folder = app_folder(id);
    fs::create_directories(folder);
    fs::copy_file(runnable_program(), folder / (id + ".exe"));
    // Fields in order: id, version "1.0", executable name, installed_at 1 and source "test".
    InstalledMetadata metadata{id, "1.0", id + ".exe", 1, "test"};
    ASSERT_TRUE(catalog::save_installed_metadata(*catalog::AppId::from_text(id), metadata));
  }
};

// An installed copy is started without arguments and with its own folder as the working directory;
// the crate given is not used because the installed copy is found.
TEST_F(Launch, StartsTheInstalledAppInItsFolder) {
  install("dev.orvl.mirel");
  const Sent sent = launch("dev.orvl.mirel", "orvl_mirel");
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_TRUE(sent.results[0].succeeded());
  EXPECT_EQ(sent.results[0].text(), "Launched dev.orvl.mirel");
  EXPECT_EQ(sent.results[0].target_label, "Desktop");
  // The started program logs its start; waiting up to ten seconds covers the time the process
  // needs to run.
  const auto started = env.wait_for_call("dev.orvl.mirel.exe", 10s);
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->args.empty());
  EXPECT_EQ(fs::path(started->cwd), app_folder("dev.orvl.mirel"));
}

// With nothing installed, the debug build target/debug/<crate> under the workspace root is
// started, with the root as its working directory.
TEST_F(Launch, FallsBackToTheWorkspaceBuildInTheWorkspaceRoot) {
  WorkspaceRoot root(env.dir() / "engine");
  fs::create_directories(root.path() / "target" / "debug");
  fs::copy_file(runnable_program(), root.path() / "target" / "debug" / "orvl_mirel");
  const Sent sent = launch("dev.orvl.mirel", "orvl_mirel");
  ASSERT_TRUE(sent.results.at(0).succeeded()) << sent.results[0].text();
  const auto started = env.wait_for_call("orvl_mirel", 10s);
  ASSERT_TRUE(started);
  EXPECT_EQ(fs::path(started->cwd), root.path());
}

// Without a workspace root here, naming a crate finds nothing either, so both cases give the same
// text.
TEST_F(Launch, NothingToStart) {
  // installed.json naming a missing executable counts as not installed
  fs::create_directories(app_folder("dev.orvl.mirel"));
  write_text(app_folder("dev.orvl.mirel") / "installed.json",
             R"({"app_id":"dev.orvl.mirel","version":"1","executable_name":"dev.orvl.mirel.exe","installed_at":1})");
  for (const std::optional<std::string>& crate : {std::optional<std::string>(), std::optional<std::string>("orvl_mirel")}) {
    const Sent sent = launch("dev.orvl.mirel", crate);
    ASSERT_EQ(sent.results.size(), 1u);
    EXPECT_FALSE(sent.results[0].succeeded());
    EXPECT_EQ(sent.results[0].text(), "Executable not found in installed apps or local workspace");
  }
}

// A file that is neither a program nor executable fails at start; only a non-empty error text is
// required.
TEST_F(Launch, StartErrorIsTheSystemsText) {
  install("dev.orvl.mirel");
  const fs::path exe = app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe";
  write_text(exe, "not a program");
  fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write);  // no one may run it
  const Sent sent = launch("dev.orvl.mirel", std::nullopt);
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_FALSE(sent.results[0].succeeded());
  EXPECT_FALSE(sent.results[0].text().empty());
}

// A Windows build cannot run here by itself: it goes through wine where wine is on the search path, and
// otherwise the launch says what is missing instead of "Exec format error".
TEST_F(Launch, WindowsProgramStartsThroughWineOrSaysWineIsNeeded) {
  install("dev.orvl.mirel");
  const fs::path exe = app_folder("dev.orvl.mirel") / "dev.orvl.mirel.exe";
  const std::string pe = windows_program_bytes();
  write_text(exe, pe);
  fs::permissions(exe, fs::perms::owner_all);

  env.set_env("PATH", orvl::testing::fakes_dir().string());  // the stand-ins only: no wine
  Sent sent = launch("dev.orvl.mirel", std::nullopt);
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_FALSE(sent.results[0].succeeded());
  // The point comes first: a toast shows only the start of its message.
  EXPECT_TRUE(sent.results[0].text().starts_with("Needs Wine to run here: dev.orvl.mirel.exe is a Windows program"))
      << sent.results[0].text();

  const fs::path wine_dir = env.dir() / "wine-bin";
  fs::create_directories(wine_dir);
  // The runnable test program copied under the name wine; it logs the start under the name it was
  // started by.
  fs::copy_file(runnable_program(), wine_dir / "wine");  // logs its start under the name it was started by
  // wine_dir is searched first, so this wine is the one found.
  env.set_env("PATH", wine_dir.string() + ":" + orvl::testing::fakes_dir().string());
  sent = launch("dev.orvl.mirel", std::nullopt);
  ASSERT_TRUE(sent.results.at(0).succeeded()) << sent.results[0].text();
  const auto started = env.wait_for_call("wine", 10s);
  ASSERT_TRUE(started);
  // wine gets the Windows program's full path as its only argument and runs in the app folder.
  EXPECT_EQ(started->args, std::vector<std::string>{exe.string()});
  EXPECT_EQ(fs::path(started->cwd), app_folder("dev.orvl.mirel"));
}

// A base folder someone else made could hold their program under an app's name: it is never started.
TEST_F(Launch, BaseFolderOfAnotherUserIsNotStartedFrom) {
  // Handing the folder to another user needs the superuser, so other runs skip.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  install("dev.orvl.mirel");
  ASSERT_EQ(::chown((env.local_app_data() / "Orvel").c_str(), 65534, 65534), 0);
  const Sent sent = launch("dev.orvl.mirel", std::nullopt);
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_FALSE(sent.results[0].succeeded());
  EXPECT_NE(sent.results[0].text().find("owned by another user"), std::string::npos) << sent.results[0].text();
  // A zero wait checks only that no start was logged, without waiting for one.
  EXPECT_FALSE(env.wait_for_call("dev.orvl.mirel.exe", 0ms));
}

}  // namespace
}  // namespace orvl::installer::testing
