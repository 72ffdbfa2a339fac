// The launcher's own install and update into the Launcher folder, and the swap that never loses the
// working copy.

#include "installer/self_install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "installer/desktop_install.hpp"
#include "installer/files.hpp"
#include "installer_fixture.hpp"
#include "orvl/testing/file_fault_loop.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/platform/process.hpp"
#include "orvl/platform/sha256.hpp"

namespace orvl::installer::testing {
namespace {

using namespace std::chrono_literals;

// A real program for this system (the stand-in cargo), as a downloaded update would be.
std::string program_bytes() { return read_text(runnable_program()); }

// Files that must never become the launcher here.
std::string not_for_this_system(const std::string& kind) {
  // Each kind selects one way a download can fail the format check: a Windows program, a program
  // for this system's format but another machine, a script, or a header cut short. Any other kind,
  // such as "short", falls through to the last return.
  if (kind == "windows") return windows_program_bytes();
  if (kind == "machine") {
    std::string elf = program_bytes();
    // XOR with a nonzero mask always changes the byte, so the machine field can never keep its
    // original value. The rest of the file stays a whole program for this system.
    elf[18] = static_cast<char>(elf[18] ^ 0x7f);  // another e_machine
    return elf;
  }
  if (kind == "script") return "#!/bin/sh\necho hi\n";
  // The literal is split in two so that E, itself a hex digit, is not read into the \x escape.
  return "\x7f" "EL";  // an ELF header cut short
}

bool is_executable(const fs::path& file) {
  std::error_code ec;
  // Only the owner's execute bit is read; group and other bits play no part in the answer.
  return (fs::status(file, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// The fixture serves an update over a loopback server and records each pause instead of sleeping.
// Tests can then check both the file results and the exact pacing without waiting.
class SelfInstall : public InstallerTest {
 protected:
  SelfInstall() {
    // The lambda reads payload_ at request time, so every download of this route returns the
    // fixture's program bytes.
    server_.routes().Get("/orvl-launcher.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload_, "application/octet-stream");
    });
    // The captured word after /other/ picks the kind passed to not_for_this_system.
    server_.routes().Get(R"(/other/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(not_for_this_system(req.matches[1]), "application/octet-stream");
    });
    // The server is started only after both routes are added.
    server_.start();
    // Pauses are appended rather than waited out. This makes a whole install run at once and
    // leaves a list that tests compare step by step.
    pacing_.pause = [this](std::chrono::milliseconds d) { pauses_.push_back(d); };
  }
  // An empty url means no update address: the install then copies the running program instead of
  // downloading one.
  job::InstallPc launcher_job(std::string url) const {
    job::InstallPc job;
    job.app_id = "dev.orvl.launcher";
    job.name = "ORVL Launcher";
    job.url = std::move(url);
    job.version = "0.3.0";
    job.desktop_shortcut = true;
    job.start_menu_shortcut = true;
    return job;
  }
  // The install runs on this thread to completion before the channel is drained. Sent therefore
  // holds every progress line and result it produced, in order.
  Sent run(const job::InstallPc& job) {
    auto [tx, rx] = make_channel<WorkerMessage>();
    run_install_pc(tx, job, pacing_);
    return drain(rx);
  }
  fs::path folder() const { return launcher_exe().parent_path(); }
  // This is the expected order of registration calls: URI lines, the app's registration, two
  // PowerShell runs, then ie4uinit -show. Order matters because it is compared line by line with
  // env.call_lines().
  std::vector<std::string> registration() const {
    return concat({uri_lines(launcher_exe()),
                   registration_lines("dev.orvl.launcher", "ORVL Launcher", launcher_exe(), launcher_exe()),
                   {powershell(), powershell(), line("ie4uinit.exe", {"-show"})}});
  }

  const std::string payload_ = program_bytes();
  orvl::testing::LoopbackServer server_;
  InstallPacing pacing_;
  std::vector<std::chrono::milliseconds> pauses_;
};

TEST_F(SelfInstall, WithoutUpdateAddressTheRunningProgramIsCopiedIn) {
  write_text(launcher_exe(), "older install");
  const Sent sent = run(launcher_job(""));
  ASSERT_EQ(sent.results.size(), 1u);
  const auto& result = sent.results[0];
  ASSERT_TRUE(result.succeeded()) << result.text();
  EXPECT_EQ(result.text(), "ORVL Launcher v0.3.0 installed on your PC");
  EXPECT_EQ(result.app_id, "dev.orvl.launcher");
  EXPECT_EQ(result.target_label, "Desktop (Windows)");
  EXPECT_EQ(sent.progress,
            (std::vector<std::string>{"15 Step 1/4 · Verifying installer & preparing %LOCALAPPDATA%\\Orvel\\Launcher…",
                                      "32 Step 2/4 · Unpacking & writing orvl-launcher.exe core binaries…",
                                      "82 Step 3/4 · Registering orvl:// URI protocol in Windows Registry…",
                                      "95 Step 4/4 · Creating Windows Desktop & Start Menu shortcuts…"}));
  // One pause per step, four in all, on the copy path. Compare the download path below, where step
  // 2 has no pause.
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{380ms, 450ms, 360ms, 320ms}));

  // With no url, the installed file is byte for byte the program running this test.
  EXPECT_EQ(read_text(launcher_exe()), read_text(*platform::current_exe_path()));
  // The previous install is kept beside the new one as the .old copy.
  EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "older install");
  EXPECT_FALSE(fs::exists(folder() / "orvl-launcher-update.exe"));
  EXPECT_EQ(env.call_lines(), registration());
  EXPECT_TRUE(fs::exists(env.desktop() / "ORVL Launcher.lnk"));
}

// The update replaces v1 and moves v1 to .old, which drops v0. Only one old copy is ever kept.
TEST_F(SelfInstall, UpdateIsDownloadedAndSwappedInKeepingTheOldCopy) {
  write_text(launcher_exe(), "v1");
  write_text(folder() / "orvl-launcher.old.exe", "v0");
  const Sent sent = run(launcher_job(server_.url("/orvl-launcher.exe")));
  ASSERT_TRUE(sent.results.at(0).succeeded()) << sent.results[0].text();
  EXPECT_EQ(read_text(launcher_exe()), payload_);
  EXPECT_TRUE(is_executable(launcher_exe()));
  EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "v1");
  // The staged update file is gone, so exactly the new program and one old copy remain.
  EXPECT_EQ(fakes::FakeRegistration::listing(folder()),
            (std::vector<std::string>{"orvl-launcher.exe", "orvl-launcher.old.exe"}));
  EXPECT_EQ(sent.progress.at(1), "32 Step 2/4 · Downloading ORVL Launcher update from release server…");
  const auto percents = sent.percents();
  ASSERT_GE(percents.size(), 5u);
  // The first two and last two entries are skipped; only the percents between them must stay
  // within 25..75. Requiring at least five entries makes sure at least one is checked.
  for (std::size_t i = 2; i + 2 < percents.size(); ++i) {
    EXPECT_GE(percents[i], 25u);
    EXPECT_LE(percents[i], 75u);
  }
  // Three pauses instead of four: the download step is paced by the transfer itself.
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{380ms, 360ms, 320ms}));
  EXPECT_EQ(env.call_lines(), registration());
}

TEST_F(SelfInstall, FailedUpdateLeavesBothExecutablesAsTheyWere) {
  struct Case {
    std::string path;
    std::optional<std::string> sha256;
    std::string error_start;
  };
  // The first case fails the request on an unknown route. The second serves the right file but
  // expects the digest of other text, so the checksum cannot match.
  const Case cases[] = {
      {"/missing.exe", std::nullopt, "Download request failed: "},
      {"/orvl-launcher.exe", platform::to_hex(platform::sha256(std::string_view("other"))), "Checksum mismatch: "},
  };
  for (const auto& c : cases) {
    write_text(launcher_exe(), "v1");
    write_text(folder() / "orvl-launcher.old.exe", "v0");
    auto job = launcher_job(server_.url(c.path));
    job.sha256 = c.sha256;
    const Sent sent = run(job);
    ASSERT_EQ(sent.results.size(), 1u);
    EXPECT_FALSE(sent.results[0].succeeded());
    EXPECT_TRUE(sent.results[0].text().starts_with(c.error_start)) << sent.results[0].text();
    EXPECT_EQ(read_text(launcher_exe()), "v1");
    EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "v0");
    // No staged file is left behind, only the two executables.
    EXPECT_EQ(fakes::FakeRegistration::listing(folder()).size(), 2u);
    // A failed download stops before any registration call.
    EXPECT_TRUE(env.calls().empty());
  }
}

TEST_F(SelfInstall, SwapThatCannotPlaceTheNewBuildKeepsTheWorkingCopy) {
  write_text(launcher_exe(), "working copy");
  write_text(folder() / "orvl-launcher-update.exe", payload_);
  // The hook refuses only the replace step, so the swap fails after the staged build has been
  // prepared.
  set_launcher_swap_step_hook([](SwapStep step) { return step != SwapStep::kReplace; });
  auto swapped = swap_in_launcher(folder() / "orvl-launcher-update.exe");
  set_launcher_swap_step_hook({});
  ASSERT_FALSE(swapped);
  EXPECT_TRUE(swapped.error().starts_with("Failed to put the new orvl-launcher.exe in place: ")) << swapped.error();
  EXPECT_EQ(read_text(launcher_exe()), "working copy");
  // Even on failure the staged file is removed.
  EXPECT_FALSE(fs::exists(folder() / "orvl-launcher-update.exe"));
}

TEST_F(SelfInstall, SwapCountsAsInProgressExactlyWhileItRuns) {
  write_text(launcher_exe(), "working copy");
  write_text(folder() / "orvl-launcher-update.exe", payload_);
  std::vector<bool> seen;
  // The hook runs at every swap step. Recording the flag there proves it is set throughout, and
  // the checks before and after prove it is clear outside.
  set_launcher_swap_step_hook([&](SwapStep) {
    seen.push_back(launcher_swap_in_progress());
    return true;
  });
  EXPECT_FALSE(launcher_swap_in_progress());
  const auto swapped = swap_in_launcher(folder() / "orvl-launcher-update.exe");
  set_launcher_swap_step_hook({});
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(seen, std::vector<bool>(seen.size(), true));
  EXPECT_FALSE(launcher_swap_in_progress());
  EXPECT_EQ(read_text(launcher_exe()), payload_);
}

// A build for another system would be swapped over the running program and the next start would fail
// with "Exec format error": it is refused before anything is renamed.
TEST_F(SelfInstall, UpdateThatIsNotAProgramForThisSystemIsRefused) {
  struct Case {
    const char* kind;
    const char* what;
  };
  for (const Case c : {Case{"windows", "a Windows program, not a program for this system"},
                       Case{"machine", "a program for another kind of machine, not a program for this system"},
                       Case{"script", "not a program"}, Case{"short", "not a program"}}) {
    SCOPED_TRACE(c.kind);
    write_text(launcher_exe(), "v1");
    write_text(folder() / "orvl-launcher.old.exe", "v0");
    // The same env serves every case, so calls from the previous case are cleared first.
    env.clear_calls();
    const Sent sent = run(launcher_job(server_.url(std::string("/other/") + c.kind)));
    ASSERT_EQ(sent.results.size(), 1u);
    EXPECT_FALSE(sent.results[0].succeeded());
    EXPECT_EQ(sent.results[0].text(),
              std::string("The new orvl-launcher.exe is ") + c.what + "; the installed launcher is unchanged");
    // release_refused marks that the failure came from the format check, not from the download.
    EXPECT_TRUE(sent.results[0].release_refused);
    EXPECT_EQ(read_text(launcher_exe()), "v1");
    EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "v0");
    // A refusal leaves a marker file recording the refused release, beside the untouched
    // executables.
    EXPECT_EQ(fakes::FakeRegistration::listing(folder()),
              (std::vector<std::string>{"orvl-launcher-refused.txt", "orvl-launcher.exe", "orvl-launcher.old.exe"}));
    // The recorded key is built from the release url with no checksum, matching the job's empty
    // sha256.
    EXPECT_EQ(refused_launcher_release(), launcher_release_key(server_.url(std::string("/other/") + c.kind), std::nullopt));
    EXPECT_TRUE(env.calls().empty());
  }
}

// The first install takes what the catalog offers, and the maker's catalog offers its Windows build to
// every system: where the release is no program for this one, the running program is installed instead,
// as without an offer, and the result names the version that went in.
TEST_F(SelfInstall, FirstInstallOfAReleaseForAnotherSystemInstallsTheRunningProgram) {
  for (const char* kind : {"windows", "machine"}) {
    SCOPED_TRACE(kind);
    // The folder is removed so that each case is a first install.
    fs::remove_all(folder());
    env.clear_calls();
    job::InstallPc job = launcher_job(server_.url(std::string("/other/") + kind));
    job.version = "0.3.1";
    // running_copy_fallback lets a refused release be replaced by the running program rather than
    // fail the install.
    job.running_copy_fallback = true;
    const Sent sent = run(job);
    ASSERT_EQ(sent.results.size(), 1u);
    ASSERT_TRUE(sent.results[0].succeeded()) << sent.results[0].text();
    // The version reported is the running program's kLauncherVersion, not the 0.3.1 the job
    // offered.
    EXPECT_EQ(sent.results[0].text(), std::string("ORVL Launcher v") + kLauncherVersion + " installed on your PC");
    EXPECT_TRUE(sent.results[0].release_refused);
    EXPECT_EQ(read_text(launcher_exe()), read_text(*platform::current_exe_path()));
    EXPECT_TRUE(is_executable(launcher_exe()));
    EXPECT_EQ(fakes::FakeRegistration::listing(folder()),
              (std::vector<std::string>{"orvl-launcher-refused.txt", "orvl-launcher.exe"}));
    EXPECT_EQ(env.call_lines(), registration());
  }
  // A release for this system is still the one installed.
  fs::remove_all(folder());
  job::InstallPc job = launcher_job(server_.url("/orvl-launcher.exe"));
  job.running_copy_fallback = true;
  const Sent sent = run(job);
  ASSERT_TRUE(sent.results.at(0).succeeded()) << sent.results[0].text();
  EXPECT_FALSE(sent.results[0].release_refused);
  EXPECT_EQ(read_text(launcher_exe()), payload_);
  // A release that is installed leaves no refused release recorded.
  EXPECT_FALSE(refused_launcher_release());
}

// The swap stopped dead (the process killed) or refused by the system at each of its steps: afterwards,
// and again after the start-up recovery, orvl-launcher.exe exists, may be started, and is the old or the
// new build whole. A lone old copy is never the one that goes.
class SwapFaults : public InstallerTest {
 protected:
  fs::path folder() const { return launcher_exe().parent_path(); }
  fs::path staged() const { return folder() / "orvl-launcher-update.exe"; }
  // The single-build overload takes the fixture's payload as the new build.
  void expect_a_working_launcher(const std::string& old_build, const std::string& trace) {
    expect_a_working_launcher(old_build, payload_, trace);
  }
  void expect_a_working_launcher(const std::string& old_build, const std::string& new_build,
                                 const std::string& trace) {
    SCOPED_TRACE(trace);
    ASSERT_TRUE(fs::exists(launcher_exe()));
    EXPECT_TRUE(is_executable(launcher_exe()));
    const std::string now = read_text(launcher_exe());
    // Only the size is printed on failure, so program bytes are not dumped into the log.
    EXPECT_TRUE(now == old_build || now == new_build) << now.size() << " bytes";
  }
  const std::string payload_ = program_bytes();
};

// Sets or clears the file's immutable flag, on which even root cannot change the mode; false where the
// file system or the user's rights do not allow it.
bool set_immutable(const fs::path& file, bool on) {
  // A read-only descriptor is enough for the flag ioctls.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // Only the immutable bit is changed; every other flag is written back as read.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// A mode that cannot be set leaves a program that cannot start: that is a failed install, not a success.
TEST_F(SwapFaults, AModeThatCannotBeSetFailsTheUpdate) {
  write_text(launcher_exe(), "v1");
  fs::permissions(launcher_exe(), fs::perms::owner_all);
  write_text(staged(), payload_);
  fs::permissions(staged(), fs::perms::owner_read | fs::perms::owner_write);
  // Immutable, the staged file's mode cannot be changed, so making it executable must fail.
  if (!set_immutable(staged(), true)) GTEST_SKIP() << "no immutable files here (needs root on ext4 or alike)";
  const auto made = make_executable(staged());
  const auto swapped = swap_in_launcher(staged());
  // The flag is cleared right after the calls, since an immutable file cannot be renamed or
  // deleted.
  set_immutable(staged(), false);
  EXPECT_FALSE(made);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), "Failed to make the new orvl-launcher.exe executable");
  EXPECT_EQ(read_text(launcher_exe()), "v1");
  // A missing file cannot be made executable.
  EXPECT_FALSE(make_executable(folder() / "missing.exe"));
  // An already executable file counts as success.
  EXPECT_TRUE(make_executable(launcher_exe()));
}

TEST_F(SwapFaults, KilledOrRefusedAtEveryStepLeavesAWorkingLauncher) {
  const SwapStep steps[] = {SwapStep::kCheckFormat, SwapStep::kSetMode, SwapStep::kDropOldCopy,
                            SwapStep::kKeepOldCopy, SwapStep::kReplace, SwapStep::kSyncFolder};
  // Each step is tried twice: once with the process dying there, once with that step refused.
  for (const bool kill : {false, true}) {
    for (const SwapStep at : steps) {
      const std::string trace = std::string(kill ? "killed" : "refused") + " at step " +
                                std::to_string(static_cast<int>(at));
      // Every pass starts from a fresh folder holding v1, an old v0 and a staged build without
      // execute bits.
      fs::remove_all(folder());
      write_text(launcher_exe(), "v1");
      fs::permissions(launcher_exe(), fs::perms::owner_all);
      write_text(folder() / "orvl-launcher.old.exe", "v0");
      write_text(staged(), payload_);
      fs::permissions(staged(), fs::perms::owner_read | fs::perms::owner_write);  // as downloaded
      if (kill) {
        // The swap runs in a forked child so that exiting inside the hook ends only the child. The
        // parent then inspects what the interrupted swap left.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          set_launcher_swap_step_hook([at](SwapStep step) {
            // _exit skips destructors and exit handlers, so the files are left as a sudden kill
            // would leave them.
            if (step == at) ::_exit(0);
            return true;
          });
          (void)swap_in_launcher(staged());
          ::_exit(3);  // the swap should have been stopped before this
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace;
      } else {
        set_launcher_swap_step_hook([at](SwapStep step) { return step != at; });
        const auto swapped = swap_in_launcher(staged());
        set_launcher_swap_step_hook({});
        // A refused step need not fail the swap; only when the swap reports failure must v1 still
        // be in place.
        if (!swapped) {
          EXPECT_EQ(read_text(launcher_exe()), "v1") << trace;
        }
        // In the refused runs the staged file is gone whatever the outcome.
        EXPECT_FALSE(fs::exists(staged())) << trace;
      }
      expect_a_working_launcher("v1", trace);
      // Start-up recovery runs after every fault and must also leave a whole, runnable build.
      recover_launcher_copy();
      expect_a_working_launcher("v1", trace + ", after recovery");
    }
  }
}

// The setup wizard's install of the running program, with each of its file steps failed in turn: the
// working launcher stays, nothing staged is left, and the install succeeds only with the new copy in place.
TEST_F(SwapFaults, AFailedFileStepOfTheSelfInstallKeepsAWorkingLauncher) {
  const std::string running = read_text(*platform::current_exe_path());
  job::InstallPc job;
  job.app_id = "dev.orvl.launcher";
  job.name = "ORVL Launcher";
  job.version = "0.3.0";
  InstallPacing pacing;
  pacing.pause = [](std::chrono::milliseconds) {};
  Sent sent;
  // The helper reruns the setup and the install once per file operation, failing a different one
  // each time. It then hands the result to the check.
  orvl::testing::fail_each_file_operation(
      [&] {
        fs::remove_all(folder());
        write_text(launcher_exe(), "v1");
        fs::permissions(launcher_exe(), fs::perms::owner_all);
        write_text(folder() / "orvl-launcher.old.exe", "v0");
      },
      [&] {
        auto [tx, rx] = make_channel<WorkerMessage>();
        run_install_pc(tx, job, pacing);
        sent = drain(rx);
        // Success means exactly one result and that it succeeded; the helper passes this to the
        // check below.
        return sent.results.size() == 1 && sent.results[0].succeeded();
      },
      [&](const orvl::testing::InjectedFault& fault, bool succeeded) {
        ASSERT_EQ(sent.results.size(), 1u);
        // A successful install must hold the running program; a failed one may hold only v1.
        expect_a_working_launcher(succeeded ? running : "v1", running, fault.describe());
        if (!succeeded) {
          EXPECT_TRUE(read_text(launcher_exe()) == "v1") << "replaced, yet the install failed";
        }
        // After any fault the folder holds nothing but the launcher and its old copy.
        for (const std::string& name : orvl::testing::tree_listing(folder()))
          EXPECT_TRUE(name == "orvl-launcher.exe" || name == "orvl-launcher.old.exe") << name;
      });
}

TEST_F(SwapFaults, LoneOldCopyIsPutBackAtStartAndNeverDeletedByASwap) {
  write_text(folder() / "orvl-launcher.old.exe", "v1");
  // The old copy lacks execute bits, so the later recovery must add them.
  fs::permissions(folder() / "orvl-launcher.old.exe", fs::perms::owner_read | fs::perms::owner_write);
  // An update while the old copy is the only one keeps it.
  write_text(staged(), payload_);
  // With no current executable, the swap has nothing to move aside and must leave the lone old
  // copy as it is.
  ASSERT_TRUE(swap_in_launcher(staged()));
  EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "v1");
  EXPECT_EQ(read_text(launcher_exe()), payload_);

  // The start-up recovery: refused, then killed, then done.
  fs::remove(launcher_exe());
  // Refusing the restore step makes recovery report false and leave the old copy in place.
  set_launcher_swap_step_hook([](SwapStep step) { return step != SwapStep::kRestoreOld; });
  EXPECT_FALSE(recover_launcher_copy());
  set_launcher_swap_step_hook({});
  EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "v1");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The return type is given because the lambda body never returns.
    set_launcher_swap_step_hook([](SwapStep) -> bool { ::_exit(0); });
    (void)recover_launcher_copy();
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(read_text(folder() / "orvl-launcher.old.exe"), "v1");
  // Recovery renames the old copy into place and makes it executable, so no .old file remains.
  EXPECT_TRUE(recover_launcher_copy());
  EXPECT_EQ(read_text(launcher_exe()), "v1");
  EXPECT_TRUE(is_executable(launcher_exe()));
  EXPECT_FALSE(fs::exists(folder() / "orvl-launcher.old.exe"));
  // A second call finds nothing to restore and reports false.
  EXPECT_FALSE(recover_launcher_copy());  // nothing more to do
}

// Started by the test below from the installed path, so that the running program is the installed one.
TEST(SelfInstallChild, InstallFromTheInstalledPath) {
  // The test only runs when started by the parent test with this variable set; otherwise it skips.
  if (::getenv("ORVL_SELF_INSTALL_CHILD") == nullptr) GTEST_SKIP() << "started by SelfInstall.InstalledCopyCopiesNothing";
  select_registration_style(RegistrationStyle::kWindowsRegistry);  // the parent reads the stand-ins' log
  auto [tx, rx] = make_channel<WorkerMessage>();
  InstallPacing pacing;
  pacing.pause = [](std::chrono::milliseconds) {};
  job::InstallPc job;
  job.app_id = "dev.orvl.launcher";
  job.name = "ORVL Launcher";
  job.version = "0.3.0";
  // No url is given, so the install uses the running program, which here already is the installed
  // file.
  run_install_pc(tx, job, pacing);
  const Sent sent = drain(rx);
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_TRUE(sent.results[0].succeeded()) << sent.results[0].text();
}

TEST_F(SelfInstall, InstalledCopyCopiesNothingAndStillRegisters) {
  fs::create_directories(folder());
  // The test binary is copied to the installed path and started from there, so its running program
  // is the installed one.
  fs::copy_file(*platform::current_exe_path(), launcher_exe());
  platform::Command child;
  child.program = launcher_exe().string();
  // The filter runs only the child test in the started copy.
  child.args = {"--gtest_filter=SelfInstallChild.InstallFromTheInstalledPath"};
  child.env = {{"ORVL_SELF_INSTALL_CHILD", "1"}};
  const auto ran = platform::run(child);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ran->status.success()) << ran->out;
  // The running program already sits at the installed path, so no copy is made and no old copy
  // appears.
  EXPECT_EQ(fakes::FakeRegistration::listing(folder()), std::vector<std::string>{"orvl-launcher.exe"});  // no swap
  EXPECT_EQ(read_text(launcher_exe()), read_text(*platform::current_exe_path()));
  // These are the same registration lines as registration(), but without the two PowerShell runs
  // and ie4uinit.
  EXPECT_EQ(env.call_lines(), concat({uri_lines(launcher_exe()),
                                      registration_lines("dev.orvl.launcher", "ORVL Launcher", launcher_exe(),
                                                         launcher_exe())}));
}

TEST_F(SelfInstall, LauncherFolderThatCannotBeMadeFailsFirst) {
  write_text(env.dir() / "not-a-folder", "x");
  // LOCALAPPDATA points at a regular file, so no folder can be created under it.
  env.set_env("LOCALAPPDATA", (env.dir() / "not-a-folder").string());
  const Sent sent = run(launcher_job(""));
  ASSERT_EQ(sent.results.size(), 1u);
  EXPECT_TRUE(sent.results[0].text().starts_with("Failed to create Launcher dir: ")) << sent.results[0].text();
  // The failure comes before step 2, so only the first progress line is sent and no registration
  // call is made.
  EXPECT_EQ(sent.progress.size(), 1u);
  EXPECT_TRUE(env.calls().empty());
}

}  // namespace
}  // namespace orvl::installer::testing
