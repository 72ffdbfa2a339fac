// The demo site's two jobs: naming files without ever leaving its folders, and serving a catalog whose
// digests and sizes match the files (a wrong one would make every demo install fail its digest check).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "demo_site.hpp"
#include "orvl/platform/sha256.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::demo {
namespace {
namespace fs = std::filesystem;

class DemoSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "site" / "files");
    fs::create_directories(dir / "built" / "files");
    write(dir / "site" / "files" / "app.apk", "apk bytes");
    write(dir / "built" / "files" / "app.exe", "program bytes");
    write(dir / "secret.txt", "outside");
    site.catalog_template = dir / "catalog.json";
    site.roots = {dir / "site", dir / "built"};
    site.extra_files["/files/launcher.exe"] = dir / "secret.txt";
  }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  const orvl::testing::TempDir temp{"orvl-demo-site"};
  const fs::path dir = temp.path();
  DemoSite site;
};

TEST_F(DemoSiteTest, RequestPathsStayInsideTheSite) {
  struct Case {
    const char* path;
    const char* expected;  // below dir, or nullptr for no file
  };
  const Case cases[] = {
      {"/files/app.apk", "site/files/app.apk"},
      {"/files/app.exe", "built/files/app.exe"},  // the second root answers what the first lacks
      {"/files/launcher.exe", "secret.txt"},      // an extra file is named by its exact path
      {"/files/missing.exe", nullptr},
      {"/files/../../secret.txt", nullptr},
      {"/files/./app.apk", nullptr},
      {"/files//app.apk", nullptr},
      {"/files\\app.apk", nullptr},
      {"/files", nullptr},  // a folder is not a file
      {"files/app.apk", nullptr},
      {"/", nullptr},
  };
  for (const Case& c : cases) {
    auto file = resolve_site_file(site, c.path);
    if (c.expected == nullptr) {
      EXPECT_FALSE(file) << c.path;
    } else {
      ASSERT_TRUE(file) << c.path;
      EXPECT_EQ(*file, dir / c.expected) << c.path;
    }
  }
}

TEST_F(DemoSiteTest, CatalogGetsOriginDigestAndSizeFromTheFiles) {
  write(site.catalog_template, R"([{"id": "a", "logo_url": "{origin}/pictures/a.png",
    "windows": {"url": "{origin}/files/app.exe", "version": "1", "size_bytes": "{size}", "sha256": "{sha256}"},
    "android": {"url": "{origin}/files/app.apk", "version": "1", "size_bytes": 7, "sha256": "abc"}}])");
  auto catalog = render_catalog(site, "http://127.0.0.1:4321");
  ASSERT_TRUE(catalog) << catalog.error();
  const auto& record = (*catalog)[0];
  EXPECT_EQ(record["logo_url"], "http://127.0.0.1:4321/pictures/a.png");
  EXPECT_EQ(record["windows"]["url"], "http://127.0.0.1:4321/files/app.exe");
  EXPECT_EQ(record["windows"]["sha256"], platform::to_hex(platform::sha256(std::string_view("program bytes"))));
  EXPECT_EQ(record["windows"]["size_bytes"], 13);
  // Values given in the catalog (a deliberately wrong digest among them) are served as they stand.
  EXPECT_EQ(record["android"]["sha256"], "abc");
  EXPECT_EQ(record["android"]["size_bytes"], 7);
}

TEST_F(DemoSiteTest, ArtifactWithoutItsFileIsAnError) {
  write(site.catalog_template,
        R"([{"id": "a", "windows": {"url": "{origin}/files/gone.exe", "size_bytes": "{size}", "sha256": "{sha256}"}}])");
  auto catalog = render_catalog(site, "http://127.0.0.1:1");
  ASSERT_FALSE(catalog);
  EXPECT_NE(catalog.error().find("gone.exe"), std::string::npos) << catalog.error();
}

TEST_F(DemoSiteTest, DatabaseHoldsTheCatalogAsNeverSynced) {
  auto database = nlohmann::ordered_json::parse(database_for(nlohmann::ordered_json::array({{{"id", "a"}}})));
  EXPECT_EQ(database["updated_at"], 0);
  EXPECT_EQ(database["apps"][0]["id"], "a");
  EXPECT_EQ(database.begin().key(), "updated_at");  // the launcher's own key order
}

TEST(DemoCatalog, CommittedSiteRendersCompletely) {
  // The real site: every artifact the committed catalog names must exist once the demo builds are built.
  DemoSite site;
  site.catalog_template = fs::path(ORVL_SOURCE_DIR) / "tests/e2e/demo/catalog.json";
  site.roots = {fs::path(ORVL_SOURCE_DIR) / "tests/e2e/demo", fs::path(ORVL_DEMO_BUILDS_DIR)};
  site.extra_files["/files/orvl-launcher-0.3.1.exe"] = site.catalog_template;  // any file stands in here
  auto catalog = render_catalog(site, "http://127.0.0.1:9");
  ASSERT_TRUE(catalog) << catalog.error();
  const std::size_t origin_length = std::string("http://127.0.0.1:9").size();
  for (const auto& record : *catalog) {
    for (const char* key : {"logo_url", "thumbnail_url"}) {
      if (!record.contains(key)) continue;
      EXPECT_TRUE(resolve_site_file(site, record[key].get<std::string>().substr(origin_length))) << record[key];
    }
  }
}

}  // namespace
}  // namespace orvl::demo
