/*
 * Drives the artifact and picture downloads against DownloadTest's loopback routes and checks what
 * each one leaves on disk and on the channel. A download goes through a ".downloading" file beside
 * the destination. Each failure case therefore checks that the old destination is unchanged and
 * that no such file is left. Progress arrives as msg::Progress messages from the reporter, which
 * progress() reads back. Limits come from NetLimits: a stall window and a speed floor for
 * artifacts, a whole-request timeout and a byte cap for pictures, and a ceiling drawn from the
 * catalog's stated size. The last tests call the helpers for paths, Content-Length parsing and
 * progress text directly.
 */
#include "catalog/download.hpp"

#include <cstdio>
#include <thread>

#include "download_fixture.hpp"
#include "orvl/platform/sha256.hpp"
#include "orvl/testing/file_fault_loop.hpp"

namespace orvl::catalog {
namespace {

using namespace std::chrono_literals;
using namespace download_testing;
using testing::pattern;
using testing::slurp;
using testing::spit;

// 2,097,152 bytes in 16,384-byte pieces makes 128 reports; the first already counts one piece,
// 16,384 bytes, which shows as 0.0 MB.
TEST_F(DownloadTest, PayloadReportsEveryPieceFromContentLength) {
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload());
  EXPECT_TRUE(leftovers(root_).empty());
  auto reports = progress();
  ASSERT_EQ(reports.size(), 128u);
  EXPECT_EQ(reports.front().app_id, "dev.orvl.test");
  EXPECT_EQ(reports.front().text, "Step 2/4 \u00b7 Downloading payload (0.0 MB / 2.0 MB)");
  // The expected figures put the first piece at 22 percent and the full size at 75.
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
  // With no total the percent never moves: every report holds 49.
  for (const auto& r : reports) EXPECT_EQ(r.percent, 49);
}

TEST_F(DownloadTest, DigestIsComparedWithoutRegardToCase) {
  // An upper-case hex digest of the right bytes still matches.
  auto ok = download_apk(server_.url("/payload"), dest_, reporter(), upper(hex_digest(payload())));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload());
}

TEST_F(DownloadTest, EmptyDigestMeansNoCheck) {
  // An empty digest string, not nullopt, also skips the check, here through the launcher update
  // path.
  auto ok = download_launcher_update(server_.url("/payload"), dest_, reporter(), std::string());
  ASSERT_TRUE(ok) << ok.error();
}

TEST_F(DownloadTest, EmptyBodyIsNoFileAndNoReport) {
  auto ok = download_app_payload(server_.url("/empty"), dest_, reporter(), std::nullopt);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error(), "Download request failed: the server answered HTTP 200 with an empty body");
  EXPECT_FALSE(std::filesystem::exists(dest_));
  EXPECT_TRUE(leftovers(root_).empty());
  // No piece arrived, so no progress report was sent.
  EXPECT_TRUE(progress().empty());
}

TEST_F(DownloadTest, AFollowedRedirectEndsInTheFile) {
  // The digest is that of /payload, so it is checked against the body found at the end of the
  // redirect.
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
  // The stall text carries quick()'s 2 s as 2000 ms; /huge announces 1 << 50 bytes, which is
  // 1,125,899,906,842,624, more than the disk has free.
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
    // The old file is put back each round, so a case cannot pass on the state the previous round
    // left.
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
  // The same 40,000 bytes that /small serves, used both for the digest and for the success check.
  const std::string small = payload().substr(0, 40'000);
  orvl::testing::fail_each_file_operation(
      [&] { spit(dest_, "old build"); },
      [&] {
        return download_app_payload(server_.url("/small"), dest_, reporter(), hex_digest(small)).has_value();
      },
      [&](const orvl::testing::InjectedFault&, bool succeeded) {
        EXPECT_TRUE(slurp(dest_) == (succeeded ? small : "old build"));
        // Only the destination may be in its folder: a stray ".downloading" file, or any other
        // file, fails this.
        EXPECT_EQ(orvl::testing::tree_listing(dest_.parent_path()), std::vector<std::string>{"dev.orvl.test.exe"});
      });
}

TEST_F(DownloadTest, ArtifactsHaveAStallLimitNotATransferLimit) {
  NetLimits limits;
  limits.artifact_stall = 1500ms;  // half the whole transfer, far longer than any silence in it
  // /trickle makes 60 writes of 1,000 bytes, one every 50 ms, about 3 s in all; no gap comes near
  // 1.5 s, so the download completes.
  auto ok = download_app_payload(server_.url("/trickle"), dest_, reporter(), std::nullopt, limits);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dest_), payload().substr(0, 60'000));
}

TEST_F(DownloadTest, PicturesHaveAWholeRequestLimit) {
  NetLimits limits;
  // 150 ms is far below the roughly 3 s that /trickle needs, so the request as a whole runs out.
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
  // Half a second at that floor would need 50,000 bytes; /drip sends about 1,000 in that time.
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
  // A 204, a 302 that is not followed, an empty 200 and a 404: each is refused and nothing is
  // created.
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
  // A code with no special wording gives the system's own text alone, without a leading phrase.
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
  // The ceiling for 100,000 stated bytes is 1,173,576, which is 125,000 plus 1,048,576; the
  // 2,097,152-byte payload stays under the ceiling for 2,000,000, with or without a
  // Content-Length.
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
    // An empty error text marks a case that must succeed.
    if (*c.error == '\0') {
      ASSERT_TRUE(ok) << ok.error();
      EXPECT_EQ(slurp(dest_), payload());
    } else {
      ASSERT_FALSE(ok);
      EXPECT_EQ(ok.error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(dest_));
    }
    EXPECT_TRUE(leftovers(root_).empty());
    // Each round's progress messages are thrown away so the channel does not keep growing.
    drain();
  }
  // A stated size of 0 sets no bound, and a size near the top gives UINT64_MAX instead of wrapping
  // round.
  EXPECT_EQ(stated_size_ceiling(0), UINT64_MAX);
  EXPECT_EQ(stated_size_ceiling(UINT64_MAX - 5), UINT64_MAX);
}

TEST_F(DownloadTest, RefusedUrlWritesNothing) {
  // A file URL, plain http and ftp are each refused before any file is made.
  for (const char* url : {"file:///etc/hostname", "http://dl.orvl.dev/x.exe", "ftp://dl.orvl.dev/x.exe"}) {
    SCOPED_TRACE(url);
    auto ok = download_app_payload(url, dest_, reporter(), std::nullopt);
    ASSERT_FALSE(ok);
    EXPECT_TRUE(ok.error().starts_with("Download request failed: ")) << ok.error();
    EXPECT_FALSE(std::filesystem::exists(dest_));
    EXPECT_TRUE(leftovers(root_).empty());
  }
}

TEST_F(DownloadTest, RenameErrorKeepsTheDestination) {
  std::filesystem::create_directories(dest_ / "occupied");  // a folder cannot be replaced by a file
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ASSERT_FALSE(ok);
  // The failure comes at the rename step, and the folder in the way stays as it was.
  EXPECT_TRUE(ok.error().starts_with("Rename error: ")) << ok.error();
  EXPECT_TRUE(std::filesystem::is_directory(dest_ / "occupied"));
  EXPECT_TRUE(leftovers(root_).empty());
}

TEST_F(DownloadTest, UncreatableTemporaryFile) {
  // A file at the apps folder's path makes the temporary file's parent folder impossible to
  // create.
  spit(root_ / "Orvel" / "apps", "a file where the folder should be");
  auto ok = download_app_payload(server_.url("/payload"), dest_, reporter(), std::nullopt);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().starts_with("Failed to create file: ")) << ok.error();
}

TEST(DownloadPaths, TemporaryFileReplacesTheExtension) {
  EXPECT_EQ(downloading_path("/a/b/dev.orvl.mirel.exe"), "/a/b/dev.orvl.mirel.downloading");
  EXPECT_EQ(downloading_path("/a/b/orvl-launcher-update.exe"), "/a/b/orvl-launcher-update.downloading");
  // With no extension, the suffix is added.
  EXPECT_EQ(downloading_path("/a/b/noext"), "/a/b/noext.downloading");
}

TEST(DownloadProgress, ContentLengthParsing) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> size;
  };
  // Zero and leading zeros give no size, and a leading plus is allowed; spaces, a sign alone and a
  // minus are not. The largest 64-bit value parses, and one more overflows to no size.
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
    // Each formula takes the bytes received and the total, if known, and returns the text and
    // percent.
    ProgressStep (*fn)(std::uint64_t, std::optional<std::uint64_t>);
    std::uint64_t received;
    std::optional<std::uint64_t> total;
    ProgressStep expected;
  };
  // MB here is 1,048,576 bytes shown with one decimal, so 3,000,000 shows as 2.9 and 5,000,000 as
  // 4.8. Past the total, each step stays at its top percent (75, 75, 80); the APK step shows 79
  // just below its total and 40 with no total.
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
