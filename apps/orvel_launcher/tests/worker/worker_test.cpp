// The worker through its channels: which operation each job reaches and what comes back, the idle poll's
// timing on an injected clock, and failing jobs reported as failed results.

#include <thread>

#include "android/adb.hpp"
#include "worker_fixture.hpp"

namespace orvl::worker {
namespace {

using namespace std::chrono_literals;
using testing::kinds;
using testing::results;
using Args = std::vector<std::string>;
using Calls = std::vector<Args>;

const std::string kSerial = "0A281FDD4000AB";
const Args kList{"devices", "-l"};

// One usable phone that has no catalog app; key events, rotation and launches succeed.
const std::string kPhoneScenario =
    "call devices -l\n"
    "out List of devices attached\n"
    "out " + kSerial + "   device usb:1-1 product:husky model:Pixel_8_Pro device:husky\n"
    "call -s " + kSerial + " shell dumpsys battery\n"
    "out \\s\\slevel: 40\n"
    "call -s " + kSerial + " shell settings get system user_rotation\n"
    "out 0\n"
    "call -s " + kSerial + " shell monkey *\n"
    "out Events injected: 1\n"
    "call -s " + kSerial + " shell input keyevent *\n"
    "call -s " + kSerial + " shell settings put *\n";

// No phone attached.
const std::string kNoPhoneScenario = "call devices -l\nout List of devices attached\n";

class WorkerJobs : public testing::WorkerFixture {};

TEST_F(WorkerJobs, JobsRunInOrderEachWithItsOwnMessages) {
  adb_.scenario(kPhoneScenario);
  catalog_body_ = R"([{"id":"dev.orvl.mirel","name":"Mirel","description":"d","latest_version":"2.0",
                      "release_date":"r"}])";
  serve_file("logo.png", "LOGO");
  serve_file("thumb.png", "THUMB");
  serve_file("frames/galaxy_s24_frame.png", "FRAME");

  send(job::SyncCatalog{server_.url("/apps")});
  send(job::FetchAppMedia{"dev.orvl.mirel", file_url("logo.png"), file_url("thumb.png")});
  send(job::FetchDeviceFrame{"galaxy_s24"});
  send(job::KeyEvent{kSerial, 224});
  send(job::ToggleRotation{kSerial});
  send(job::LaunchPhone{kSerial, "dev.orvl.mirel"});
  send(job::PollDevices{});

  Worker worker = make_worker();
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(worker.turn()) << "job " << i;
  EXPECT_EQ(sleeps_, 0);  // jobs run back to back

  const auto messages = drain();
  EXPECT_EQ(kinds(messages),
            (std::vector<std::string>{"Catalog", "AppMedia", "FrameImage", "JobResult", "Devices"}));

  const auto& catalog = std::get<msg::Catalog>(messages[0]).snapshot;
  EXPECT_TRUE(catalog.online);
  ASSERT_EQ(catalog.apps.size(), 1u);
  EXPECT_EQ(catalog.apps[0].name, "Mirel");
  const auto& media = std::get<msg::AppMedia>(messages[1]);
  EXPECT_EQ(media.app_id, "dev.orvl.mirel");
  EXPECT_EQ(media.logo, (std::vector<uint8_t>{'L', 'O', 'G', 'O'}));
  EXPECT_EQ(media.thumbnail, (std::vector<uint8_t>{'T', 'H', 'U', 'M', 'B'}));
  const auto& frame = std::get<msg::FrameImage>(messages[2]);
  EXPECT_EQ(frame.frame_id, "galaxy_s24");
  EXPECT_EQ(frame.bytes, (std::vector<uint8_t>{'F', 'R', 'A', 'M', 'E'}));

  const auto launched = results(messages);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].outcome, "Launched dev.orvl.mirel on " + kSerial);
  EXPECT_EQ(launched[0].app_id, "dev.orvl.mirel");  // the package, which here equals the id
  EXPECT_EQ(launched[0].target_label, "Phone");
  EXPECT_EQ(launched[0].job, JobKind::LaunchPhone);

  const auto& devices = std::get<msg::Devices>(messages[4]).snapshot;
  ASSERT_TRUE(devices.device);
  EXPECT_EQ(devices.device->serial, kSerial);

  const Calls calls = adb_.calls();
  const Calls expected = {
      {"-s", kSerial, "shell", "input", "keyevent", "224"},
      {"-s", kSerial, "shell", "settings", "get", "system", "user_rotation"},
      {"-s", kSerial, "shell", "settings", "put", "system", "accelerometer_rotation", "0"},
      {"-s", kSerial, "shell", "settings", "put", "system", "user_rotation", "1"},
      {"-s", kSerial, "shell", "monkey", "-p", "dev.orvl.mirel", "-c", "android.intent.category.LAUNCHER", "1"},
      kList,
      {"-s", kSerial, "shell", "dumpsys", "battery"},
  };
  EXPECT_EQ(calls, expected);
}

// An id that cannot name a cache file gets no pictures, even from addresses that answer.
TEST_F(WorkerJobs, MediaForAnIdThatNamesNoFileIsNotFetched) {
  serve_file("logo.png", "LOGO");
  for (const char* app_id : {"..", "a/b", "", "c:d"})
    send(job::FetchAppMedia{app_id, file_url("logo.png"), file_url("logo.png")});
  send(job::FetchAppMedia{"dev.orvl.mirel", file_url("logo.png"), std::nullopt});
  Worker worker = make_worker();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(worker.turn());
  const auto messages = drain();
  ASSERT_EQ(kinds(messages), std::vector<std::string>{"AppMedia"});
  EXPECT_EQ(std::get<msg::AppMedia>(messages[0]).app_id, "dev.orvl.mirel");
  EXPECT_FALSE(std::filesystem::exists(local() / "Orvel" / "app_media" / ".._logo.png"));
}

TEST_F(WorkerJobs, SilentKindsSendNoResultEvenWhenTheyFail) {
  // Everything fails: no phone answers, the endpoint errs, no picture exists.
  adb_.scenario("call *\nerr error: no devices/emulators found\nexit 1\n");
  catalog_status_ = 500;
  send(job::SyncCatalog{server_.url("/apps")});
  send(job::FetchAppMedia{"dev.orvl.mirel", file_url("missing-logo.png"), file_url("missing-thumb.png")});
  send(job::FetchDeviceFrame{"galaxy_s24"});
  send(job::KeyEvent{kSerial, 4});
  send(job::ToggleRotation{kSerial});
  send(job::PollDevices{});

  Worker worker = make_worker();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(worker.turn());
  const auto messages = drain();
  // The sync still answers (from the local catalog) and the poll still reports (no phone).
  EXPECT_EQ(kinds(messages), (std::vector<std::string>{"Catalog", "Devices"}));
  EXPECT_FALSE(std::get<msg::Catalog>(messages[0]).snapshot.online);
  EXPECT_FALSE(std::get<msg::Devices>(messages[1]).snapshot.device);
}

TEST_F(WorkerJobs, FailingJobsAnswerWithAFailedResultAndItsText) {
  struct Case {
    const char* name;
    std::string scenario;
    WorkerJob job;
    std::string text;  // the failure text, or its beginning when `prefix`
    bool prefix = false;
    std::string app_id;
    const char* label;
  };
  serve_file("mirel.apk", "APK BYTES");
  const std::vector<Case> cases = {
      {"launch: adb's error as it stands",
       "call *\nerr-raw error: device '" + kSerial + "' not found\\n\nexit 1\n",
       job::LaunchPhone{kSerial, "dev.orvl.mirel"}, "error: device '" + kSerial + "' not found\n", false,
       "dev.orvl.mirel", "Phone"},
      {"launch: a package the phone's shell would parse", kPhoneScenario,
       job::LaunchPhone{kSerial, "dev.orvl.mirel;reboot"},
       android::invalid_package_text("dev.orvl.mirel;reboot"), false, "dev.orvl.mirel;reboot", "Phone"},
      {"install: unsafe package", kPhoneScenario,
       job::InstallPhone{"dev.orvl.mirel", file_url("mirel.apk"), "x y", kSerial, std::nullopt, std::nullopt},
       android::invalid_package_text("x y"), false, "dev.orvl.mirel", "Phone (Android)"},
      {"install: app id naming a parent folder", kPhoneScenario,
       job::InstallPhone{"..", file_url("mirel.apk"), "dev.orvl.mirel", kSerial, std::nullopt, std::nullopt},
       "Invalid app id \"..\"", false, "..", "Phone (Android)"},
      {"install: download fails", kPhoneScenario,
       job::InstallPhone{"dev.orvl.mirel", file_url("nothing.apk"), "dev.orvl.mirel", kSerial, std::nullopt,
                         std::nullopt},
       "Download request failed: ", true, "dev.orvl.mirel", "Phone (Android)"},
      {"install: digest differs", kPhoneScenario,
       job::InstallPhone{"dev.orvl.mirel", file_url("mirel.apk"), "dev.orvl.mirel", kSerial, std::nullopt,
                         std::string(64, '0')},
       "Checksum mismatch: ", true, "dev.orvl.mirel", "Phone (Android)"},
      {"install: phone refuses",
       "call -s " + kSerial + " install -r *\nout Failure [INSTALL_FAILED_OLDER_SDK]\n",
       job::InstallPhone{"dev.orvl.mirel", file_url("mirel.apk"), "dev.orvl.mirel", kSerial, std::nullopt,
                         std::nullopt},
       "Install failed: ", true, "dev.orvl.mirel", "Phone (Android)"},
      {"install: package missing afterwards",
       "call -s " + kSerial + " install -r *\nout Success\ncall -s " + kSerial +
           " shell pm list packages *\nout package:dev.orvl.mirel.other\n",
       job::InstallPhone{"dev.orvl.mirel", file_url("mirel.apk"), "dev.orvl.mirel", kSerial, std::nullopt,
                         std::nullopt},
       "Package dev.orvl.mirel not found after installation", false, "dev.orvl.mirel", "Phone (Android)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adb_.scenario(c.scenario);
    const JobKind kind = job_kind(c.job);
    auto [job_tx, job_rx] = make_channel<WorkerJob>();
    Worker worker(std::move(job_rx), msg_tx_, options_);
    job_tx.send(c.job);
    ASSERT_TRUE(worker.turn());
    const auto answers = results(drain());
    ASSERT_EQ(answers.size(), 1u);
    const auto& r = answers[0];
    ASSERT_FALSE(r.succeeded()) << r.text();
    if (c.prefix) EXPECT_TRUE(r.text().starts_with(c.text)) << r.text();
    else EXPECT_EQ(r.text(), c.text);
    EXPECT_EQ(r.app_id, c.app_id);
    EXPECT_EQ(r.target_label, c.label);
    EXPECT_EQ(r.job, kind);
  }
}

TEST_F(WorkerJobs, PhoneInstallConfirmsWithDevicesBeforeItsResult) {
  serve_file("mirel.apk", "APK BYTES");
  adb_.scenario(kPhoneScenario + "call -s " + kSerial + " install -r *\nout Success\n" + "call -s " + kSerial +
                " shell pm list packages *\nout package:dev.orvl.mirel\n");
  send(job::InstallPhone{"dev.orvl.mirel", file_url("mirel.apk"), "dev.orvl.mirel", kSerial, std::nullopt,
                         std::nullopt});
  Worker worker = make_worker();
  ASSERT_TRUE(worker.turn());
  const auto messages = drain();
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(std::holds_alternative<msg::Progress>(messages.front()));
  EXPECT_EQ(kinds(messages), (std::vector<std::string>{"Devices", "JobResult"}));
  const auto r = results(messages).at(0);
  EXPECT_EQ(r.outcome, "Installed dev.orvl.mirel on Android device (" + kSerial + ")");
  EXPECT_EQ(r.job, JobKind::InstallPhone);
}

class IdlePoll : public testing::WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    adb_.scenario(kNoPhoneScenario);
  }
  // Runs `turns` turns and notes the clock (seconds since the start) whenever a Devices message came out.
  void run(Worker& worker, int turns) {
    for (int i = 0; i < turns; ++i) {
      worker.turn();
      for (const auto& m : drain())
        if (std::holds_alternative<msg::Devices>(m)) polls_.push_back(seconds());
    }
  }
  std::vector<double> polls_;
};

TEST_F(IdlePoll, FirstIdleTurnPollsAtOnceThenEveryThreeSeconds) {
  Worker worker = make_worker();
  run(worker, 1);
  ASSERT_EQ(polls_.size(), 1u);  // polled at 0, then slept once
  EXPECT_NEAR(polls_[0], 0.05, 1e-9);
  EXPECT_EQ(sleeps_, 1);
  // The 60th sleep ends exactly 3 s after the first poll started: whole seconds reach 3 there, not before.
  run(worker, 58);
  EXPECT_EQ(polls_.size(), 1u) << "polled again at " << polls_.back();
  run(worker, 1);
  ASSERT_EQ(polls_.size(), 1u);
  run(worker, 1);
  ASSERT_EQ(polls_.size(), 2u);
  EXPECT_NEAR(polls_[1], 3.05, 1e-9);
  run(worker, 60);
  ASSERT_EQ(polls_.size(), 3u);
  EXPECT_NEAR(polls_[2], 6.05, 1e-9);
  EXPECT_EQ(sleeps_, 121);  // one 50 ms sleep per idle turn, polling or not
}

TEST_F(IdlePoll, WholeSecondsAreCounted) {
  // With a clock that jumps 2.999 s, nothing is due yet; one more millisecond makes three whole seconds.
  int sleeps = 0;
  options_.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  Worker worker = make_worker();
  run(worker, 1);
  clock_ += 2999ms;
  run(worker, 1);
  EXPECT_EQ(polls_.size(), 1u);
  clock_ += 1ms;
  run(worker, 1);
  EXPECT_EQ(polls_.size(), 2u);
  EXPECT_EQ(sleeps, 3);
}

TEST_F(IdlePoll, PollJobIsImmediateAndKeepsTheIdleTimer) {
  Worker worker = make_worker();
  run(worker, 20);  // idle poll at 0 s; now at 1.0 s
  ASSERT_EQ(polls_.size(), 1u);
  send(job::PollDevices{});
  run(worker, 1);  // the job: polls at once, no sleep
  ASSERT_EQ(polls_.size(), 2u);
  EXPECT_NEAR(polls_[1], 1.0, 1e-9);
  // The next idle poll is still due 3 s after the first one, not 3 s after the job.
  run(worker, 40);
  ASSERT_EQ(polls_.size(), 2u);
  run(worker, 1);
  ASSERT_EQ(polls_.size(), 3u);
  EXPECT_NEAR(polls_[2], 3.05, 1e-9);
}

TEST_F(IdlePoll, BusyQueueHoldsTheIdlePollBack) {
  adb_.scenario(kNoPhoneScenario + "call *\n");
  Worker worker = make_worker();
  run(worker, 1);
  // Jobs keep coming for 8 s of clock time: no idle poll in between.
  for (int i = 0; i < 8; ++i) {
    send(job::KeyEvent{kSerial, 24});
    clock_ += 1s;
    run(worker, 1);
  }
  EXPECT_EQ(polls_.size(), 1u);
  // The queue runs dry: the overdue poll comes on the first idle turn.
  run(worker, 1);
  ASSERT_EQ(polls_.size(), 2u);
  EXPECT_NEAR(polls_[1], 8.05 + 0.05, 1e-9);
  EXPECT_EQ(adb_.calls().size(), 2u + 8u + 2u);  // two listings per poll without a phone, eight key events
}

TEST_F(IdlePoll, GoneUiSenderCountsAsAnEmptyQueue) {
  send(job::KeyEvent{kSerial, 24});
  adb_.scenario(kNoPhoneScenario + "call *\n");
  Worker worker = make_worker();
  job_tx_ = JobSender();  // the UI's end goes away with a job still queued
  EXPECT_TRUE(worker.turn());
  EXPECT_FALSE(worker.turn());
  EXPECT_FALSE(worker.turn());
  EXPECT_EQ(sleeps_, 2);
}

TEST_F(IdlePoll, ClosedMessageChannelIsIgnored) {
  auto [job_tx, job_rx] = make_channel<WorkerJob>();
  auto [msg_tx, msg_rx] = make_channel<WorkerMessage>();
  Worker worker(std::move(job_rx), std::move(msg_tx), options_);
  msg_rx = MessageReceiver();  // the UI's end is gone
  job_tx.send(job::PollDevices{});
  job_tx.send(job::LaunchPhone{kSerial, "dev.orvl.mirel"});
  EXPECT_TRUE(worker.turn());
  EXPECT_TRUE(worker.turn());
  EXPECT_FALSE(worker.turn());
}

TEST_F(IdlePoll, AdbIsLocatedOnceWhenTheWorkerStarts) {
  int lookups = 0;
  options_.locate_adb = [&] {
    ++lookups;
    return fakes::FakeAdb::program();
  };
  Worker worker = make_worker();
  run(worker, 70);
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(worker.adb_path(), fakes::FakeAdb::program());
  EXPECT_EQ(polls_.size(), 2u);
}

// The loop on a thread of its own with the real clock, as the program runs it.
TEST_F(WorkerJobs, LoopOnItsOwnThreadAnswersThroughTheChannels) {
  adb_.scenario(kNoPhoneScenario);
  catalog_body_ = R"([{"id":"dev.orvl.mirel","name":"Mirel","description":"d","latest_version":"2.0",
                      "release_date":"r"}])";
  WorkerOptions real = options_;
  real.now = nullptr;
  real.sleep = nullptr;
  std::jthread thread(
      [&](std::stop_token stop, JobReceiver jobs) { worker_loop(std::move(jobs), msg_tx_, real, stop); },
      std::move(job_rx_));
  send(job::SyncCatalog{server_.url("/apps")});
  std::optional<CatalogSnapshot> catalog;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!catalog && std::chrono::steady_clock::now() < give_up) {
    auto m = msg_rx_.recv(1s);
    if (!m) continue;
    if (auto* c = std::get_if<msg::Catalog>(&*m)) catalog = c->snapshot;
  }
  ASSERT_TRUE(catalog);
  EXPECT_TRUE(catalog->online);
  thread.request_stop();
  thread.join();
}

TEST_F(WorkerJobs, SpawnedWorkerStartsPolling) {
  adb_.scenario(kNoPhoneScenario);
  // Nothing of the fixture's: the thread outlives this test.
  WorkerOptions own;
  own.download_host = options_.download_host;
  auto channels = spawn_worker(own);
  ASSERT_TRUE(channels.has_value());
  // The first idle turn polls at once; the spawned thread runs on for the rest of this process.
  std::optional<WorkerMessage> first;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!first && std::chrono::steady_clock::now() < give_up) first = channels->messages.recv(1s);
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<msg::Devices>(*first));
}

}  // namespace
}  // namespace orvl::worker
