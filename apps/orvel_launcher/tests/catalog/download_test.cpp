// Downloads against a loopback server: progress, digest, limits, and what is left on disk after failures.

#include "catalog/download.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "catalog_fixture.hpp"
#include "orvl/platform/sha256.hpp"
#include "orvl/testing/file_fault_loop.hpp"

namespace orvl::catalog {
namespace {

using namespace std::chrono_literals;
using testing::CatalogFixture;
using testing::pattern;
using testing::slurp;
using testing::spit;

const std::string& payload() {
  static const std::string bytes = pattern(2'097'152);
  return bytes;
}

std::string hex_digest(const std::string& bytes) {
  return platform::to_hex(platform::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class DownloadTest : public CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    auto& r = server_.routes();
    r.Get("/payload", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload(), "application/octet-stream");
    });
    r.Get("/payload-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= payload().size()) {
          sink.done();
          return true;
        }
        return sink.write(payload().data() + offset, std::min<std::size_t>(10'000, payload().size() - offset));
      });
    });
    r.Get("/small", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload().substr(0, 40'000), "application/octet-stream");
    });
    r.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    r.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // hang up after the first part
                                 return sink.write(payload().data(), 30'000);
                               });
    });
    r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   server_.hold(30s);
                                   return false;
                                 }
                                 return sink.write(payload().data(), 20'000);
                               });
    });
    // Steady but slow: 60,000 bytes over about three seconds, never silent for long.
    r.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(60'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(50ms);
                                 return sink.write(payload().data() + offset, std::min<std::size_t>(1000, 60'000 - offset));
                               });
    });
    r.Get("/no-content", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // A redirect that cannot be followed, with a small error page as its body.
    r.Get("/moved-nowhere", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_content("<p>moved</p>", "text/html");
    });
    r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/payload", 302);
    });
    r.Get("/partial-content", [](const httplib::Request&, httplib::Response& res) {
      res.status = 206;
      res.set_content(payload().substr(0, 1000), "application/octet-stream");
    });
    // Announces 1000 bytes, then streams on (chunked framing carries the real length).
    r.Get("/longer", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Length", "1000");
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 200'000) {
          sink.done();
          return true;
        }
        return sink.write(payload().data() + offset, 10'000);
      });
    });
    // Announces a petabyte: more than any disk the tests run on has free.
    r.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(std::size_t{1} << 50, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return sink.write(payload().data() + offset % 100'000, 10'000);
                               });
    });
    // Never silent for long, but far slower than any floor: 100 bytes every 50 ms.
    r.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(50ms);
                                 return sink.write(payload().data() + offset, 100);
                               });
    });
    // A body that never ends, with no announced size.
    r.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
        return sink.write(payload().data() + offset % 100'000, 10'000);
      });
    });
    server_.start();
    dest_ = root_ / "Orvel" / "apps" / "dev.orvl.test" / "dev.orvl.test.exe";
  }

  ProgressReporter reporter() { return ProgressReporter(tx_, "dev.orvl.test"); }

  std::vector<msg::Progress> progress() {
    std::vector<msg::Progress> out;
    for (auto& m : drain()) {
      auto* p = std::get_if<msg::Progress>(&m);
      EXPECT_NE(p, nullptr);
      if (p) out.push_back(*p);
    }
    return out;
  }

  // Short enough that the stall case ends quickly, long enough that a busy machine (tests run in
  // parallel on two cores) never makes a healthy loopback transfer look stalled.
  NetLimits quick() {
    NetLimits l;
    l.artifact_stall = 2s;
    l.picture_timeout = 2s;
    return l;
  }

  std::filesystem::path dest_;
};

TEST_F(DownloadTest, PayloadReportsEveryPieceFromContentLength) {
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload());
  EXPECT_TRUE(leftovers(root_).empty());
  auto reports = progress();
  ASSERT_EQ(reports.size(), 128u);
  EXPECT_EQ(reports.front().app_id, "dev.orvl.test");
  EXPECT_EQ(reports.front().text, "Step 2/4 \u00b7 Downloading payload (0.0 MB / 2.0 MB)");
  EXPECT_EQ(reports.front().percent, 22);
  EXPECT_EQ(reports.back().text, "Step 2/4 \u00b7 Downloading payload (2.0 MB / 2.0 MB)");
  EXPECT_EQ(reports.back().percent, 75);
}

TEST_F(DownloadTest, PayloadWithoutContentLengthReportsReceivedSizeOnly) {
  auto ok = download_app_payload(server_.url("/payload-chunked"), dest_, reporter(), std::nullopt);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload());
  auto reports = progress();
  ASSERT_EQ(reports.size(), 128u);  // pieces are gathered to 16 KiB whatever the server's chunks
  EXPECT_EQ(reports.front().text, "Step 2/4 \u00b7 Downloading payload (0.0 MB)\u2026");
  EXPECT_EQ(reports.back().text, "Step 2/4 \u00b7 Downloading payload (2.0 MB)\u2026");
  for (const auto& r : reports) EXPECT_EQ(r.percent, 49);
}

TEST_F(DownloadTest, DigestIsComparedWithoutRegardToCase) {
  auto ok = download_apk(server_.url("/payload"), dest_, reporter(), upper(hex_digest(payload())));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload());
}

TEST_F(DownloadTest, EmptyDigestMeansNoCheck) {
  auto ok = download_launcher_update(server_.url("/payload"), dest_, reporter(), std::string());
  ASSERT_TRUE(ok) << ok.error();
}

TEST_F(DownloadTest, EmptyBodyIsNoFileAndNoReport) {
  auto ok = download_app_payload(server_.url("/empty"), dest_, reporter(), std::nullopt);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(), "Download request failed: the server answered HTTP 200 with an empty body");
  EXPECT_FALSE(std::filesystem::exists(dest_));
  EXPECT_TRUE(leftovers(root_).empty());
  EXPECT_TRUE(progress().empty());
}

TEST_F(DownloadTest, AFollowedRedirectEndsInTheFile) {
  auto ok = download_app_payload(server_.url("/moved"), dest_, reporter(), hex_digest(payload()));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload());
}

// Every failure keeps the old destination and leaves no ".downloading" file.
TEST_F(DownloadTest, FailuresLeaveTheDestinationAndNoTemporaryFile) {
  struct Case {
    const char* path;
    std::optional<std::string> digest;
    const char* prefix;
  };
  const Case cases[] = {
      {"/payload", hex_digest("something else"), "Checksum mismatch: "},
      {"/truncated", std::nullopt, "Read error: "},
      {"/stall", std::nullopt, "Read error: no data received for 2000 ms"},
      {"/missing", std::nullopt, "Download request failed: the server answered HTTP 404"},
      {"/no-content", std::nullopt, "Download request failed: the server answered HTTP 204"},
      {"/moved-nowhere", std::nullopt, "Download request failed: the server answered HTTP 302"},
      {"/partial-content", std::nullopt, "Download request failed: the server answered HTTP 206"},
      {"/empty", std::nullopt, "Download request failed: the server answered HTTP 200 with an empty body"},
      {"/longer", std::nullopt, "Read error: the body is longer than its Content-Length of 1000 bytes"},
      {"/huge", std::nullopt, "Write error: the disk is full (1125899906842624 bytes announced, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    spit(dest_, "old build");
    auto ok = download_app_payload(server_.url(c.path), dest_, reporter(), c.digest, quick());
    ASSERT_FALSE(ok);
    EXPECT_TRUE(ok.error().starts_with(c.prefix)) << ok.error();
    EXPECT_EQ(slurp(dest_), "old build");
    EXPECT_TRUE(leftovers(root_).empty());
  }
}

// Whichever file step fails, the destination is the old file or the whole new one, no temporary file is
// left, and the download fails unless the new file is in place.
TEST_F(DownloadTest, AFailedFileStepKeepsTheOldFileOrPlacesTheNewOne) {
  const std::string small = payload().substr(0, 40'000);
  orvl::testing::fail_each_file_operation(
      [&] { spit(dest_, "old build"); },
      [&] {
        return download_app_payload(server_.url("/small"), dest_, reporter(), hex_digest(small)).has_value();
      },
      [&](const orvl::testing::InjectedFault&, bool succeeded) {
        EXPECT_TRUE(slurp(dest_) == (succeeded ? small : "old build"));
        EXPECT_EQ(orvl::testing::tree_listing(dest_.parent_path()), std::vector<std::string>{"dev.orvl.test.exe"});
      });
}

TEST_F(DownloadTest, ArtifactsHaveAStallLimitNotATransferLimit) {
  NetLimits limits;
  limits.artifact_stall = 1500ms;  // half the whole transfer, far longer than any silence in it
  auto ok = download_app_payload(server_.url("/trickle"), dest_, reporter(), std::nullopt, limits);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload().substr(0, 60'000));
}

TEST_F(DownloadTest, PicturesHaveAWholeRequestLimit) {
  NetLimits limits;
  limits.picture_timeout = 150ms;
  const auto path = root_ / "Orvel" / "app_media" / "x_logo.png";
  auto ok = download_file(server_.url("/trickle"), path, limits);
  ASSERT_FALSE(ok);
  // The limit covers the whole request, so on a busy machine it may strike before the answer's head has
  // arrived ("Download request failed: ...") instead of in the body ("Read error: ...").
  EXPECT_TRUE(ok.error().ends_with(": the request timed out after 150 ms")) << ok.error();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(leftovers(root_).empty());
}

TEST_F(DownloadTest, ArtifactsSlowerThanTheFloorCountAsStalled) {
  NetLimits limits = quick();
  limits.artifact_min_speed_bytes = 100'000;  // the server sends about 2,000 bytes/s
  limits.artifact_min_speed_window = 500ms;
  spit(dest_, "old build");
  auto ok = download_app_payload(server_.url("/drip"), dest_, reporter(), std::nullopt, limits);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(), "Read error: the transfer was slower than 100000 bytes/s for 500 ms");
  EXPECT_EQ(slurp(dest_), "old build");
  EXPECT_TRUE(leftovers(root_).empty());
}

TEST_F(DownloadTest, PicturesAreOnlySavedFromAFinal200WithABody) {
  const auto path = root_ / "Orvel" / "app_media" / "x_logo.png";
  for (const char* route : {"/no-content", "/moved-nowhere", "/empty", "/missing"}) {
    SCOPED_TRACE(route);
    auto ok = download_file(server_.url(route), path, quick());
    ASSERT_FALSE(ok);
    EXPECT_TRUE(ok.error().starts_with("Download request failed: the server answered HTTP ")) << ok.error();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(leftovers(root_).empty());
  }
}

TEST(DownloadErrors, AFullDiskIsNamedAsSuch) {
  EXPECT_EQ(write_failure_text(ENOSPC), "the disk is full (No space left on device)");
  EXPECT_EQ(write_failure_text(EDQUOT), "the disk quota is used up (Disk quota exceeded)");
  EXPECT_EQ(write_failure_text(EIO), "Input/output error");
}

TEST_F(DownloadTest, PicturesHaveAByteCap) {
  NetLimits limits = quick();
  limits.picture_max_bytes = 1'000'000;
  const auto path = root_ / "Orvel" / "app_media" / "x_logo.png";
  // Refused from the announced size, and while an unannounced one streams in.
  for (const char* route : {"/payload", "/endless"}) {
    SCOPED_TRACE(route);
    auto ok = download_file(server_.url(route), path, limits);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error(), "Read error: the body is larger than 1000000 bytes");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(leftovers(root_).empty());
  }
  limits.picture_max_bytes = payload().size();  // exactly the cap is fine
  auto ok = download_file(server_.url("/payload"), path, limits);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(path), payload());
}

// The catalog's size bounds an artifact: an endless body ends a margin past it, an announced size past
// that margin is refused before anything is written, and a body near the stated size is fine.
TEST_F(DownloadTest, ArtifactsAreBoundByTheStatedSize) {
  struct Case {
    const char* route;
    std::uint64_t stated;
    const char* error;  // empty: succeeds
  };
  const Case cases[] = {
      {"/endless", 100'000, "Read error: the body is larger than 1173576 bytes (the catalog states 100000 bytes)"},
      {"/payload", 100'000, "Read error: the body is larger than 1173576 bytes (the catalog states 100000 bytes)"},
      {"/payload", 2'000'000, ""},
      {"/payload-chunked", 2'000'000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + std::to_string(c.stated));
    std::filesystem::remove(dest_);
    auto ok = download_app_payload(server_.url(c.route), dest_, reporter(), std::nullopt, quick(), c.stated);
    if (*c.error == '\0') {
      ASSERT_TRUE(ok) << ok.error();
      EXPECT_EQ(slurp(dest_), payload());
    } else {
      ASSERT_FALSE(ok);
      EXPECT_EQ(ok.error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(dest_));
    }
    EXPECT_TRUE(leftovers(root_).empty());
    drain();
  }
  EXPECT_EQ(stated_size_ceiling(0), UINT64_MAX);
  EXPECT_EQ(stated_size_ceiling(UINT64_MAX - 5), UINT64_MAX);
}

// An endless body with no size anywhere stops at the free space of the destination's disk, before the
// disk is full. The small disk is a tmpfs in a mount namespace of a child process, so nothing of it
// outlives the test.
constexpr const char* kSmallDiskUrlVar = "ORVL_TEST_SMALL_DISK_URL";
constexpr const char* kSmallDiskDirVar = "ORVL_TEST_SMALL_DISK_DIR";

// Started by AnEndlessBodyStopsAtTheFreeSpace as a program of its own: a fork of the test, which runs a
// server thread, may inherit a lock another thread held (the sanitizers' allocator has no fork handlers),
// and a mount namespace is only given to a process of one thread. Exits 77 where no namespace can be made.
TEST(DownloadSmallDisk, EndlessBodyIntoAFourMegabyteDisk) {
  const char* url = std::getenv(kSmallDiskUrlVar);
  const char* dir = std::getenv(kSmallDiskDirVar);
  if (url == nullptr || dir == nullptr) GTEST_SKIP() << "started by DownloadTest.AnEndlessBodyStopsAtTheFreeSpace";
  const std::filesystem::path small = dir;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0)
    ::_exit(77);
  auto [tx, rx] = make_channel<WorkerMessage>();
  NetLimits quick;
  quick.artifact_stall = 2s;
  auto ok = download_app_payload(url, small / "app.exe", ProgressReporter(tx, "dev.orvl.test"), std::nullopt, quick);
  const bool right = !ok && ok.error().starts_with("Write error: the disk is full (the body is larger than the ") &&
                     !std::filesystem::exists(small / "app.downloading");
  if (!right) std::fprintf(stderr, "%s\n", ok ? "succeeded" : ok.error().c_str());
  std::fflush(nullptr);
  ::_exit(right ? 0 : 1);
}

TEST_F(DownloadTest, AnEndlessBodyStopsAtTheFreeSpace) {
  const std::filesystem::path small = root_ / "small";
  std::filesystem::create_directories(small);
  // Everything the child needs is made before the fork: between fork and exec it only calls execve.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kSmallDiskUrlVar) + "=" + server_.url("/endless"));
  env_text.push_back(std::string(kSmallDiskDirVar) + "=" + small.string());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=DownloadSmallDisk.EndlessBodyIntoAFourMegabyteDisk";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DownloadTest, RefusedUrlWritesNothing) {
  for (const char* url : {"file:///etc/hostname", "http://dl.orvl.dev/x.exe", "ftp://dl.orvl.dev/x.exe"}) {
    SCOPED_TRACE(url);
    auto ok = download_app_payload(url, dest_, reporter(), std::nullopt);
    ASSERT_FALSE(ok);
    EXPECT_TRUE(ok.error().starts_with("Download request failed: ")) << ok.error();
    EXPECT_FALSE(std::filesystem::exists(dest_));
    EXPECT_TRUE(leftovers(root_).empty());
  }
}

TEST_F(DownloadTest, WriteErrorRemovesTheTemporaryFile) {
  spit(dest_, "old build");
  // A file-size limit makes write() fail with EFBIG part way, like a full disk.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 100'000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().starts_with("Write error: ")) << ok.error();
  EXPECT_EQ(slurp(dest_), "old build");
  EXPECT_TRUE(leftovers(root_).empty());
}

TEST_F(DownloadTest, RenameErrorKeepsTheDestination) {
  std::filesystem::create_directories(dest_ / "occupied");  // a folder cannot be replaced by a file
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().starts_with("Rename error: ")) << ok.error();
  EXPECT_TRUE(std::filesystem::is_directory(dest_ / "occupied"));
  EXPECT_TRUE(leftovers(root_).empty());
}

TEST_F(DownloadTest, UncreatableTemporaryFile) {
  spit(root_ / "Orvel" / "apps", "a file where the folder should be");
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().starts_with("Failed to create file: ")) << ok.error();
}

TEST(DownloadPaths, TemporaryFileReplacesTheExtension) {
  EXPECT_EQ(downloading_path("/a/b/dev.orvl.mirel.exe"), "/a/b/dev.orvl.mirel.downloading");
  EXPECT_EQ(downloading_path("/a/b/orvl-launcher-update.exe"), "/a/b/orvl-launcher-update.downloading");
  EXPECT_EQ(downloading_path("/a/b/noext"), "/a/b/noext.downloading");
}

TEST(DownloadProgress, ContentLengthParsing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> size;
  };
  const Case cases[] = {
      {"2097152", 2097152},
      {"+5", 5},
      {"0", std::nullopt},
      {"00", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_content_length(c.text), c.size) << c.text;
}

TEST(DownloadProgress, Formulas) {
  struct Case {
    ProgressStep (*fn)(std::uint64_t, std::optional<std::uint64_t>);
    std::uint64_t received;
    std::optional<std::uint64_t> total;
    ProgressStep expected;
  };
  const Case cases[] = {
      {payload_progress, 16384, 2097152, {"Step 2/4 \u00b7 Downloading payload (0.0 MB / 2.0 MB)", 22}},
      {payload_progress, 3'000'000, 2097152, {"Step 2/4 \u00b7 Downloading payload (2.9 MB / 2.0 MB)", 75}},
      {payload_progress, 1048576, 2097152, {"Step 2/4 \u00b7 Downloading payload (1.0 MB / 2.0 MB)", 49}},  // 48.5 rounds up
      {update_progress, 16384, 1'000'000, {"Step 2/4 \u00b7 Downloading update (0.0 MB / 1.0 MB)", 26}},
      {update_progress, 16384, std::nullopt, {"Step 2/4 \u00b7 Downloading update (0.0 MB / 0.0 MB)", 50}},
      {update_progress, 5'000'000, 1'000'000, {"Step 2/4 \u00b7 Downloading update (4.8 MB / 1.0 MB)", 75}},
      {apk_progress, 16384, 1'000'000, {"Downloading APK: 0.0 MB / 1.0 MB", 1}},
      {apk_progress, 999'999, 1'000'000, {"Downloading APK: 1.0 MB / 1.0 MB", 79}},
      {apk_progress, 5'000'000, 1'000'000, {"Downloading APK: 4.8 MB / 1.0 MB", 80}},
      {apk_progress, 1048576, std::nullopt, {"Downloading APK: 1.0 MB / 0.0 MB", 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.text);
    EXPECT_EQ(c.fn(c.received, c.total), c.expected);
  }
}

}  // namespace
}  // namespace orvl::catalog
