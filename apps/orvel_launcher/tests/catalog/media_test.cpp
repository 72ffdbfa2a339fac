// The picture caches: downloaded once while missing, never refreshed, sent as bytes.

#include "catalog/media.hpp"


#include <atomic>
#include <functional>

#include "catalog/paths.hpp"
#include "catalog_fixture.hpp"
#include "orvl/testing/file_owners.hpp"

using namespace orvl::catalog::app_id_literals;

namespace orvl::catalog {
namespace {

using testing::CatalogFixture;
using testing::slurp;
using testing::spit;

// Serves /pic/<word>.png as "png:<word>" and /frames/<word>_frame.png as "frame:<word>". Each
// request counts a hit, so a test can tell a cache read from a download. The server starts only
// after both routes are added.
class MediaTest : public CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    auto& r = server_.routes();
    // The regex capture is echoed into the body, so each picture shows which address answered.
    r.Get("/pic/(\\w+)\\.png", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_;
      res.set_content("png:" + std::string(req.matches[1]), "image/png");
    });
    r.Get("/frames/(\\w+)_frame\\.png", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_;
      res.set_content("frame:" + std::string(req.matches[1]), "image/png");
    });
    server_.start();
  }

  std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

  // Atomic because the handlers may run on a thread other than the test's.
  std::atomic<int> hits_{0};
};

TEST_F(MediaTest, DownloadsMissingPicturesOnceAndSendsThem) {
  const auto logo = server_.url("/pic/one.png");
  const auto thumb = server_.url("/pic/two.png");
  // Results come back through tx_. drain() collects them, and one AppMedia message must carry both
  // pictures.
  fetch_app_media("dev.orvl.a"_app_id, logo, thumb, tx_);
  auto first = drain();
  ASSERT_EQ(first.size(), 1u);
  auto& media = std::get<msg::AppMedia>(first[0]);
  EXPECT_EQ(media.app_id, "dev.orvl.a");
  EXPECT_EQ(media.logo, bytes("png:one"));
  EXPECT_EQ(media.thumbnail, bytes("png:two"));
  // A downloaded picture is also written to its cache file.
  EXPECT_EQ(slurp(app_media_path("dev.orvl.a"_app_id, MediaKind::Thumb)), "png:two");
  // One request per picture.
  EXPECT_EQ(hits_, 2);

  // A changed address keeps the cached picture, and the network is not asked again.
  fetch_app_media("dev.orvl.a"_app_id, server_.url("/pic/three.png"), thumb, tx_);
  // Same id with a new logo address: the cached file answers instead.
  auto second = drain();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(std::get<msg::AppMedia>(second[0]).logo, bytes("png:one"));
  EXPECT_EQ(hits_, 2);
}

TEST_F(MediaTest, FailedLogoWithCachedThumbnail) {
  spit(app_media_path("dev.orvl.a"_app_id, MediaKind::Thumb), "cached thumb");
  // The logo address matches no route, and the thumbnail file already exists, so neither counting
  // route is hit.
  fetch_app_media("dev.orvl.a"_app_id, server_.url("/nothing/here.png"), server_.url("/pic/two.png"), tx_);
  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  auto& media = std::get<msg::AppMedia>(got[0]);
  // A failed download leaves the logo empty but still sends the cached thumbnail.
  EXPECT_FALSE(media.logo.has_value());
  EXPECT_EQ(media.thumbnail, bytes("cached thumb"));
  EXPECT_EQ(hits_, 0);
  // A failed download writes no cache file.
  EXPECT_FALSE(std::filesystem::exists(app_media_path("dev.orvl.a"_app_id, MediaKind::Logo)));
}

// An id that cannot name a cache file is refused before this, by the worker.
TEST_F(MediaTest, NothingToSendWithoutAddresses) {
  // With no address at all, no message is sent and no request is made.
  fetch_app_media("dev.orvl.a"_app_id, std::nullopt, std::nullopt, tx_);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(hits_, 0);
}

TEST_F(MediaTest, DeviceFrameFromTheDownloadHost) {
  // The frame address is built from the origin and the id, matching the /frames route.
  fetch_device_frame("galaxy_s24", tx_, server_.origin());
  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  auto& frame = std::get<msg::FrameImage>(got[0]);
  EXPECT_EQ(frame.frame_id, "galaxy_s24");
  EXPECT_EQ(frame.bytes, bytes("frame:galaxy_s24"));
  EXPECT_EQ(slurp(device_frame_path("galaxy_s24")), "frame:galaxy_s24");

  // The second call reads the cached file, so it still sends one message while the hit count stays
  // 1.
  fetch_device_frame("galaxy_s24", tx_, server_.origin());
  EXPECT_EQ(drain().size(), 1u);
  EXPECT_EQ(hits_, 1);
}

TEST_F(MediaTest, BuiltInFrameIsNeverFetched) {
  // No message and no request for this id.
  fetch_device_frame("pixel_10", tx_, server_.origin());
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(hits_, 0);
}

TEST_F(MediaTest, UnreachableFrameSendsNothing) {
  // The extra path means no route matches, so nothing is sent and no file is left behind.
  fetch_device_frame("missing_one", tx_, server_.origin() + "/nowhere");
  EXPECT_TRUE(drain().empty());
  EXPECT_FALSE(std::filesystem::exists(device_frame_path("missing_one")));
}

// The picture jobs can be the first to write under the base folder (the database lies beside it when
// LOCALAPPDATA is unset); a base folder they make is the user's alone.
TEST_F(MediaTest, PictureCachesMakeANewBaseFolderPrivate) {
  const std::function<void()> jobs[] = {
      [&] { fetch_app_media("dev.orvl.a"_app_id, server_.url("/pic/one.png"), std::nullopt, tx_); },
      [&] { fetch_device_frame("galaxy_s24", tx_, server_.origin()); },
  };
  for (const auto& job : jobs) {
    // Removing the base folder before each job makes the job itself create it. drain() then
    // confirms the job finished before the folder is checked.
    std::filesystem::remove_all(base_dir());
    job();
    ASSERT_EQ(drain().size(), 1u);
    EXPECT_TRUE(orvl::testing::folder_is_users_alone(base_dir()));
  }
}

}  // namespace
}  // namespace orvl::catalog
