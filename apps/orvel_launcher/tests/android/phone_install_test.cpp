// The phone install end to end: a loopback server serves the APK, the fake adb plays the phone, and the
// messages the worker would send are collected from the channel.

#include "android/phone_install.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>

#include "android/adb.hpp"
#include "orvl/testing/fake_adb.hpp"
#include "orvl/testing/loopback_server.hpp"

namespace orvl::android {
namespace {

namespace fs = std::filesystem;

// The serial the fake phone answers to in phone_accepts and the one every job targets; the success
// text and the launch error quote it back.
const std::string kSerial = "0A281FDD4000AB";
const std::string kPackage = "dev.orvl.mirel";

// Reads the file as raw bytes so a copy of the pushed APK can be compared byte for byte with
// apk_bytes.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// SHA-256 of the bytes as lowercase hex, two digits per digest byte with the high nibble first (a
// byte 0xA3 gives "a3"), so 64 characters in all, the form a job's sha256 field is given.
std::string sha256_hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// What one job sent, in order, in a form that is easy to compare.
struct Sent {
  // Every message the job sent, in the order it was received from the channel.
  std::vector<WorkerMessage> all;
  // Reduces each message to a comparable string: a progress keeps its percent and text, as in
  // "progress 85 Pushing & installing ...", while the other kinds keep only their kind.
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const auto& m : all) {
      if (auto* p = std::get_if<msg::Progress>(&m)) k.push_back("progress " + std::to_string(p->percent) + " " + p->text);
      else if (std::holds_alternative<msg::Devices>(m)) k.push_back("devices");
      else if (std::holds_alternative<msg::JobResult>(m)) k.push_back("result");
      else k.push_back("other");
    }
    return k;
  }
  // Takes the last message as the job's result; std::get throws if it is anything else, so the job
  // must end with a JobResult.
  const msg::JobResult& result() const { return std::get<msg::JobResult>(all.back()); }
};

class PhoneInstall : public ::testing::Test {
 protected:
  // The served APK is 40000 bytes cycling through A to Z ('A' + i % 26, so byte 27 is 'B'); both
  // routes count requests so a test can prove nothing was fetched, and the missing route answers
  // 404.
  void SetUp() override {
    apk_bytes.resize(40000);
    for (std::size_t i = 0; i < apk_bytes.size(); ++i) apk_bytes[i] = static_cast<char>('A' + i % 26);
    server.routes().Get("/app.apk", [this](const httplib::Request&, httplib::Response& res) {
      ++downloads;
      res.set_content(apk_bytes, "application/vnd.android.package-archive");
    });
    server.routes().Get("/missing.apk", [this](const httplib::Request&, httplib::Response& res) {
      ++downloads;
      res.status = 404;
    });
    server.start();
    // TMPDIR and LOCALAPPDATA point into the fake's folder, so private download folders land in
    // tmp and the fallback base folder under local, where tests can inspect and empty-check them.
    fs::create_directories(tmp);
    fake.set_env("TMPDIR", tmp.string());
    fake.set_env("LOCALAPPDATA", (fake.dir() / "local").string());
  }

  // A job for the fixture's serial and package whose URL uses the given route on the loopback
  // server; no digest is set here.
  job::InstallPhone job(const std::string& path = "/app.apk") const {
    job::InstallPhone j;
    j.app_id = "dev.orvl.mirel";
    j.apk_url = server.url(path);
    j.package = kPackage;
    j.serial = kSerial;
    return j;
  }

  // Drains the channel only after install_phone_app has returned, so it collects what the job sent
  // before returning; try_recv ending the loop means the channel is empty.
  Sent run(job::InstallPhone j) {
    auto [tx, rx] = make_channel<WorkerMessage>();
    install_phone_app(adb, tx, std::move(j));
    Sent sent;
    while (auto m = rx.try_recv()) sent.all.push_back(std::move(*m));
    return sent;
  }

  // A phone that takes the APK (keeping a copy of what it was given) and then lists the package.
  void phone_accepts() {
    // Argument 4 of "-s serial install -r path" is the APK path, which save-arg-file copies aside;
    // the package check then finds the package, the refresh listing shows a Pixel_9, and "call *"
    // answers any other call.
    fake.scenario("call -s " + kSerial + " install -r *\n"
                  "save-arg-file 4 " + (fake.dir() / "pushed.apk").string() + "\n"
                  "out Performing Streamed Install\nout Success\n"
                  "call -s " + kSerial + " shell pm list packages dev.orvl.mirel\nout package:dev.orvl.mirel\n"
                  "call devices -l\nout List of devices attached\nout " + kSerial + " device model:Pixel_9\n"
                  "call *\n");
  }

  // fs::is_empty throws if tmp does not exist, which SetUp prevents by creating it.
  bool tmp_is_empty() const { return fs::is_empty(tmp); }

  fakes::FakeAdb fake;
  fs::path adb = locate_adb();
  fs::path tmp = fake.dir() / "tmp";
  orvl::testing::LoopbackServer server;
  std::string apk_bytes;
  std::atomic<int> downloads{0};
};

TEST_F(PhoneInstall, DownloadsInstallsChecksAndReports) {
  phone_accepts();
  auto j = job();
  j.sha256 = sha256_hex(apk_bytes);
  Sent sent = run(j);

  auto kinds = sent.kinds();
  // At least the 5% step, one download step, the 85% step, the device refresh and the result.
  ASSERT_GE(kinds.size(), 5u);
  EXPECT_EQ(kinds.front(), "progress 5 Locating APK artifact...");
  EXPECT_EQ(kinds[kinds.size() - 3], "progress 85 Pushing & installing dev.orvl.mirel via ADB...");
  EXPECT_EQ(kinds[kinds.size() - 2], "devices");
  EXPECT_EQ(kinds.back(), "result");
  // Every message between the first and the 85% step must be a download progress.
  for (std::size_t i = 1; i + 3 < kinds.size(); ++i) EXPECT_TRUE(kinds[i].find("Downloading APK: ") != std::string::npos) << kinds[i];
  for (const auto& m : sent.all) {
    if (auto* p = std::get_if<msg::Progress>(&m)) {
      EXPECT_EQ(p->app_id, "dev.orvl.mirel");
    }
  }

  const auto& r = sent.result();
  ASSERT_TRUE(r.succeeded()) << r.text();
  EXPECT_EQ(r.text(), "Installed dev.orvl.mirel on Android device (0A281FDD4000AB)");
  EXPECT_EQ(r.app_id, "dev.orvl.mirel");
  EXPECT_EQ(r.target_label, "Phone (Android)");
  EXPECT_EQ(r.job, JobKind::InstallPhone);
  // The refresh listing's model Pixel_9 comes back with a space, from the devices message sent
  // just before the result.
  EXPECT_EQ(std::get<msg::Devices>(sent.all[sent.all.size() - 2]).snapshot.device->model, "Pixel 9");

  // The phone got exactly the served bytes, from a file named by the app id in a folder of its own under
  // the temporary folder; the file and its folder are gone afterwards.
  EXPECT_EQ(read_all(fake.dir() / "pushed.apk"), apk_bytes);
  auto calls = fake.calls();
  ASSERT_GE(calls.size(), 2u);
  // The install call's fifth argument is the local APK path the phone was given.
  fs::path pushed = calls[0][4];
  EXPECT_EQ(pushed.filename(), "dev.orvl.mirel.apk");
  // Its grandparent being tmp means the file sat in a folder of its own directly under tmp.
  EXPECT_EQ(pushed.parent_path().parent_path(), tmp);
  EXPECT_FALSE(fs::exists(pushed.parent_path()));
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_EQ(calls[1], (std::vector<std::string>{"-s", kSerial, "shell", "pm", "list", "packages", kPackage}));
}

TEST_F(PhoneInstall, FailedInstallStillRemovesTheApk) {
  // "call *" fails whatever is called, so the install itself is the failing call.
  fake.scenario("call *\nerr adb: failed to install x.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\nexit 1\n");
  Sent sent = run(job());
  ASSERT_FALSE(sent.result().succeeded());
  EXPECT_EQ(sent.result().text(), "Install failed:  adb: failed to install x.apk: Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]");
  EXPECT_EQ(fake.calls().size(), 1u);  // no package check after a failed install
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(PhoneInstall, PackageMissingAfterInstall) {
  // The install succeeds but the listing only has a longer name, which does not count as the
  // package.
  fake.scenario("call -s " + kSerial + " install -r *\nout Success\ncall *\nout package:dev.orvl.mirel.other\n");
  Sent sent = run(job());
  EXPECT_EQ(sent.kinds().back(), "result");
  // A missing package sends no device refresh: the result follows the 85% step directly.
  EXPECT_EQ(sent.kinds()[sent.kinds().size() - 2], "progress 85 Pushing & installing dev.orvl.mirel via ADB...");
  EXPECT_EQ(sent.result().text(), "Package dev.orvl.mirel not found after installation");
  EXPECT_FALSE(sent.result().succeeded());
}

TEST_F(PhoneInstall, FailedDownloadWithoutWorkspace) {
  phone_accepts();
  Sent sent = run(job("/missing.apk"));
  ASSERT_FALSE(sent.result().succeeded());
  EXPECT_TRUE(sent.result().text().starts_with("Download request failed: ")) << sent.result().text();
  EXPECT_EQ(sent.result().target_label, "Phone (Android)");
  // A failed download with no workspace runs adb not once and leaves tmp empty.
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_TRUE(tmp_is_empty());
}

// A workspace at the current folder, as find_workspace_root sees it.
class WorkspaceFolder {
 public:
  // Makes root look like a workspace (a crates folder and a Cargo.toml with [workspace]) and moves
  // the process into it; the destructor moves back so later tests run from the earlier folder.
  explicit WorkspaceFolder(const fs::path& root) : root_(root), previous_(fs::current_path()) {
    fs::create_directories(root / "crates");
    std::ofstream(root / "Cargo.toml") << "[workspace]\n";
    fs::current_path(root);
  }
  ~WorkspaceFolder() { fs::current_path(previous_); }
  fs::path add_apk(const std::string& profile, const std::string& name, const std::string& bytes) const {
    // Builds live at target/<profile>/apk/<name>.apk under the workspace root.
    fs::path apk = root_ / "target" / profile / "apk" / (name + ".apk");
    fs::create_directories(apk.parent_path());
    std::ofstream(apk, std::ios::binary) << bytes;
    return apk;
  }

 private:
  fs::path root_, previous_;
};

TEST_F(PhoneInstall, FailedDownloadWithoutLocalApk) {
  phone_accepts();
  WorkspaceFolder workspace(fake.dir() / "ws");
  auto j = job("/missing.apk");
  j.workspace_crate = "orvel_mirel";
  Sent sent = run(j);
  ASSERT_FALSE(sent.result().succeeded());
  const std::string& text = sent.result().text();
  EXPECT_TRUE(text.starts_with("Download request failed: ")) << text;
  // The message names the release path with the crate name as the job gives it.
  EXPECT_TRUE(text.ends_with(" (No local APK found at target/release/apk/orvel_mirel.apk)")) << text;
  EXPECT_TRUE(fake.calls().empty());
}

// The download failed but the workspace has a build: that file is installed where it lies and kept.
TEST_F(PhoneInstall, FailedDownloadFallsBackToTheWorkspaceApk) {
  phone_accepts();
  WorkspaceFolder workspace(fake.dir() / "ws");
  // A debug build under the hyphenated name is still found for the crate orvel_mirel.
  fs::path local = workspace.add_apk("debug", "orvel-mirel", "LOCAL-BUILD");
  auto j = job("/missing.apk");
  j.workspace_crate = "orvel_mirel";
  Sent sent = run(j);
  ASSERT_TRUE(sent.result().succeeded()) << sent.result().text();
  auto calls = fake.calls();
  ASSERT_FALSE(calls.empty());
  // The workspace file is installed where it lies, by absolute path, and is not removed
  // afterwards.
  EXPECT_EQ(fs::path(calls[0][4]), fs::absolute(local));
  EXPECT_EQ(read_all(fake.dir() / "pushed.apk"), "LOCAL-BUILD");
  EXPECT_TRUE(fs::exists(local));
  EXPECT_TRUE(tmp_is_empty());
}

// A download that works wins over a workspace build.
TEST_F(PhoneInstall, DownloadedApkBeatsTheWorkspace) {
  phone_accepts();
  WorkspaceFolder workspace(fake.dir() / "ws");
  // A release build exists, yet the phone receives the served bytes.
  workspace.add_apk("release", "orvel_mirel", "LOCAL-BUILD");
  auto j = job();
  j.workspace_crate = "orvel_mirel";
  Sent sent = run(j);
  ASSERT_TRUE(sent.result().succeeded()) << sent.result().text();
  EXPECT_EQ(read_all(fake.dir() / "pushed.apk"), apk_bytes);
}

TEST_F(PhoneInstall, DigestMismatchInstallsNothing) {
  phone_accepts();
  auto j = job();
  // Sixty-four zeros cannot match the served bytes' digest, so the job fails before adb runs and
  // its download is cleared away.
  j.sha256 = std::string(64, '0');
  Sent sent = run(j);
  ASSERT_FALSE(sent.result().succeeded());
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_TRUE(tmp_is_empty());
}

// A package name is parsed again by the phone's shell and an app id names the download: either one out of
// its grammar fails the job before anything is fetched or run.
TEST_F(PhoneInstall, RefusesUnsafeNamesBeforeAnything) {
  phone_accepts();
  struct Case {
    std::string app_id, package;
  } cases[] = {{"dev.orvl.mirel", "dev.orvl.mirel;reboot"}, {"dev.orvl.mirel", "x"},
               {"../evil", "dev.orvl.mirel"},              {"a/b", "dev.orvl.mirel"},
               {"", "dev.orvl.mirel"}};
  for (const auto& c : cases) {
    auto j = job();
    j.app_id = c.app_id;
    j.package = c.package;
    Sent sent = run(j);
    // Exactly one message: the refused job sends its result without any progress.
    ASSERT_EQ(sent.all.size(), 1u) << c.app_id << " " << c.package;
    EXPECT_FALSE(sent.result().succeeded());
    // The result names the job's app id even when that id is empty or refused.
    EXPECT_EQ(sent.result().app_id, c.app_id);
  }
  EXPECT_EQ(downloads.load(), 0);
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(PhoneInstall, LaunchReportsUnderThePackageName) {
  auto [tx, rx] = make_channel<WorkerMessage>();
  fake.scenario("call *\nout Events injected: 1\n");
  launch_phone_app(adb, tx, job::LaunchPhone{kSerial, kPackage});
  fake.scenario("call *\nerr-raw error: device '0A281FDD4000AB' not found\\n\nexit 1\n");
  launch_phone_app(adb, tx, job::LaunchPhone{kSerial, kPackage});
  auto ok = std::get<msg::JobResult>(*rx.try_recv());
  auto bad = std::get<msg::JobResult>(*rx.try_recv());
  EXPECT_EQ(ok.text(), "Launched dev.orvl.mirel on 0A281FDD4000AB");
  EXPECT_TRUE(ok.succeeded());
  // A launch reports under the package name rather than an app id.
  EXPECT_EQ(ok.app_id, kPackage);
  EXPECT_EQ(ok.target_label, "Phone");
  EXPECT_EQ(ok.job, JobKind::LaunchPhone);
  EXPECT_FALSE(bad.succeeded());
  EXPECT_EQ(bad.text(), "error: device '0A281FDD4000AB' not found\n");
  EXPECT_FALSE(rx.try_recv());
}

TEST_F(PhoneInstall, PrivateFolderIsTheUsersAloneAndGoesAway) {
  fs::path made;
  {
    auto folder = PrivateDownloadFolder::create();
    ASSERT_TRUE(folder) << folder.error();
    made = folder->path();
    struct stat st {};
    // lstat does not follow symbolic links, so the path itself must be a real directory with mode
    // 0700.
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(made.parent_path(), tmp);
    // A second folder made while the first still exists gets a path of its own.
    auto second = PrivateDownloadFolder::create();
    ASSERT_TRUE(second);
    EXPECT_NE(second->path(), made);  // a fresh folder each time, never one that already exists
    // A file left inside must not stop the folder from being removed when it goes out of scope.
    std::ofstream(made / "left.apk") << "x";
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(tmp_is_empty());
}

// With no usable temporary folder the base folder takes the download.
TEST_F(PhoneInstall, PrivateFolderFallsBackToTheBaseFolder) {
  // TMPDIR names a folder that does not exist, so the download folder is made under LOCALAPPDATA's
  // Orvel folder instead.
  fake.set_env("TMPDIR", (fake.dir() / "no-such-folder").string());
  auto folder = PrivateDownloadFolder::create();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path().parent_path(), fake.dir() / "local" / "Orvel");
}

}  // namespace
}  // namespace orvl::android
