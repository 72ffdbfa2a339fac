// The worker's desktop jobs against the registration stand-ins: which install an InstallPc takes, the
// results of installs and launches (told apart by their job kind), and their failures.

#include <sys/stat.h>

#include "orvl/testing/fake_registration.hpp"
#include "installer/registration_style.hpp"
#include "worker_fixture.hpp"

namespace orvl::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::results;

// Looks only at calls whose program matches exactly, then checks each argument for text as a
// substring. Returns at the first hit.
bool any_call_mentions(const fakes::FakeRegistration& reg, const std::string& program, const std::string& text) {
  for (const auto& call : reg.calls()) {
    if (call.program != program) continue;
    for (const auto& arg : call.args)
      if (arg.find(text) != std::string::npos) return true;
  }
  return false;
}

class WorkerDesktop : public testing::WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    // The registration stand-ins keep their own user folders; the base folder stays the fixture's.
    adb_.set_env("LOCALAPPDATA", local().string());
    adb_.scenario("call devices -l\nout List of devices attached\n");
    // The stand-ins answer the Windows form of the registration.
    installer::select_registration_style(installer::RegistrationStyle::kWindowsRegistry);
  }
  void TearDown() override {
    // The style is chosen process-wide by a free function, so clearing it keeps it out of later
    // tests.
    installer::select_registration_style(std::nullopt);
    testing::WorkerFixture::TearDown();
  }
  // Installs land under base(): apps/<id>/<id>.exe for apps and Launcher/orvl-launcher.exe for the
  // launcher.
  fs::path base() const { return local() / "Orvel"; }
  // reg_ records the registration calls made during the test, which any_call_mentions reads.
  fakes::FakeRegistration reg_;
};

// A program that starts and ends at once, as the downloaded "build".
const std::string kPayload = "#!/bin/sh\nexit 0\n";

TEST_F(WorkerDesktop, AppInstallThenLaunchEachAnswerForTheirOwnKind) {
  serve_file("mirel.exe", kPayload);
  send(job::InstallPc{"dev.orvl.mirel", "Mirel", file_url("mirel.exe"), "2.0", std::nullopt, true, false,
                      std::nullopt});
  send(job::LaunchPc{"dev.orvl.mirel", std::nullopt});
  Worker worker = make_worker();
  // Each turn handles one queued job, so the two sends need two turns.
  ASSERT_TRUE(worker.turn());
  ASSERT_TRUE(worker.turn());

  // results keeps only the result messages from what was drained.
  const auto answers = results(drain());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].outcome, "Installed Mirel v2.0 on PC");
  EXPECT_EQ(answers[0].app_id, "dev.orvl.mirel");
  EXPECT_EQ(answers[0].target_label, "Desktop (Windows)");
  EXPECT_EQ(answers[0].job, JobKind::InstallPc);
  // Same app id, other job: the application must not take this for the install's outcome.
  EXPECT_EQ(answers[1].outcome, "Launched dev.orvl.mirel");
  EXPECT_EQ(answers[1].app_id, "dev.orvl.mirel");
  EXPECT_EQ(answers[1].target_label, "Desktop");
  EXPECT_EQ(answers[1].job, JobKind::LaunchPc);

  EXPECT_TRUE(fs::exists(base() / "apps" / "dev.orvl.mirel" / "dev.orvl.mirel.exe"));
  // An app install must not create the launcher's folder.
  EXPECT_FALSE(fs::exists(base() / "Launcher"));
  EXPECT_TRUE(any_call_mentions(reg_, "reg", "Uninstall\\dev.orvl.mirel"));
  EXPECT_FALSE(any_call_mentions(reg_, "reg", "Classes\\orvl"));  // an app install leaves the scheme alone
  // The install's pauses went through the worker's pacing, not a real sleep.
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{320ms, 280ms, 240ms}));
}

// A program for this system (the stand-in cargo), as a launcher build must be.
std::string launcher_build() {
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  std::ifstream in(orvl::testing::fakes_dir() / "cargo", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The launcher's id routes InstallPc to the launcher install. The build is written byte for byte
// to Launcher/orvl-launcher.exe, no apps folder is made, and the orvl scheme is registered.
TEST_F(WorkerDesktop, LauncherIdTakesTheLauncherInstall) {
  const std::string build = launcher_build();
  serve_file("launcher.exe", build);
  send(job::InstallPc{kLauncherAppId, "ORVL Launcher", file_url("launcher.exe"), "3.1", std::nullopt, false,
                      false, std::nullopt});
  Worker worker = make_worker();
  ASSERT_TRUE(worker.turn());

  const auto answers = results(drain());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].outcome, "ORVL Launcher v3.1 installed on your PC");
  EXPECT_EQ(answers[0].app_id, kLauncherAppId);
  EXPECT_EQ(answers[0].target_label, "Desktop (Windows)");
  EXPECT_EQ(answers[0].job, JobKind::InstallPc);

  std::ifstream in(base() / "Launcher" / "orvl-launcher.exe", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), build);
  EXPECT_FALSE(fs::exists(base() / "apps" / kLauncherAppId));
  EXPECT_TRUE(any_call_mentions(reg_, "reg", "Classes\\orvl"));
}

TEST_F(WorkerDesktop, FailuresAnswerWithTheirText) {
  struct Case {
    const char* name;
    WorkerJob job;
    std::string text;
    // With prefix set only the start of the text is compared, since the detail after it varies;
    // otherwise the whole text must match.
    bool prefix;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"app download fails",
       job::InstallPc{"dev.orvl.mirel", "Mirel", file_url("missing.exe"), "2.0", std::nullopt, false, false,
                      std::nullopt},
       "Download request failed: ", true, "Desktop (Windows)"},
      {"app digest differs",
       job::InstallPc{"dev.orvl.nova", "Nova", file_url("nova.exe"), "2.0", std::nullopt, false, false,
                      std::string(64, 'a')},
       "Checksum mismatch: ", true, "Desktop (Windows)"},
      {"launcher update fails",
       job::InstallPc{kLauncherAppId, "ORVL Launcher", file_url("missing.exe"), "3.1", std::nullopt, false,
                      false, std::nullopt},
       "Download request failed: ", true, "Desktop (Windows)"},
      {"nothing to launch", job::LaunchPc{"dev.orvl.absent", std::nullopt},
       "Executable not found in installed apps or local workspace", false, "Desktop"},
  };
  // nova.exe is served so its download succeeds and fails only at the digest, 64 'a' characters
  // that the payload does not match. missing.exe is never served.
  serve_file("nova.exe", kPayload);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh channel and worker per case keep each job the only one queued, while the shared
    // msg_tx_ lets drain() collect the answer.
    auto [job_tx, job_rx] = make_channel<WorkerJob>();
    Worker worker(std::move(job_rx), msg_tx_, options_);
    job_tx.send(c.job);
    ASSERT_TRUE(worker.turn());
    const auto answers = results(drain());
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0].succeeded()) << answers[0].text();
    if (c.prefix) EXPECT_TRUE(answers[0].text().starts_with(c.text)) << answers[0].text();
    else EXPECT_EQ(answers[0].text(), c.text);
    EXPECT_EQ(answers[0].target_label, c.label);
    // job_kind maps the job variant to its kind, so each failure must name the job it came from.
    EXPECT_EQ(answers[0].job, job_kind(c.job));
  }
  // No failed install left an executable or a registration behind.
  EXPECT_FALSE(fs::exists(base() / "apps" / "dev.orvl.mirel" / "dev.orvl.mirel.exe"));
  EXPECT_FALSE(fs::exists(base() / "apps" / "dev.orvl.nova" / "dev.orvl.nova.exe"));
  EXPECT_FALSE(fs::exists(base() / "Launcher" / "orvl-launcher.exe"));
  EXPECT_FALSE(any_call_mentions(reg_, "reg", "Uninstall"));
}

TEST_F(WorkerDesktop, AJobThatThrowsFailsAndTheNextOneStillRuns) {
  serve_file("mirel.exe", kPayload);
  // The pause throws during the install. The worker answers with the exception's message as a
  // failed result and goes on to the next job.
  options_.install_pause = [](std::chrono::milliseconds) { throw std::runtime_error("the pause broke"); };
  send(job::InstallPc{"dev.orvl.mirel", "Mirel", file_url("mirel.exe"), "2.0", std::nullopt, false, false,
                      std::nullopt});
  // The second job must still be handled after the first one threw.
  send(job::LaunchPc{"dev.orvl.absent", std::nullopt});
  Worker worker = make_worker();
  ASSERT_TRUE(worker.turn());
  ASSERT_TRUE(worker.turn());
  const auto answers = results(drain());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].text(), "the pause broke");
  EXPECT_EQ(answers[0].app_id, "dev.orvl.mirel");
  EXPECT_EQ(answers[0].target_label, "Desktop (Windows)");
  EXPECT_EQ(answers[0].job, JobKind::InstallPc);
  EXPECT_EQ(answers[1].job, JobKind::LaunchPc);
}

}  // namespace
}  // namespace orvl::worker
