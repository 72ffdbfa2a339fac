// The catalog fetch, the local database's normalisation and the sync's two answers.


#include <thread>

#include "catalog/database.hpp"
#include "catalog/endpoints.hpp"
#include "catalog/fetch.hpp"
#include "catalog/paths.hpp"
#include "catalog/records_json.hpp"
#include "catalog_fixture.hpp"
#include "orvl/platform/fs.hpp"
#include "orvl/testing/file_fault_loop.hpp"
#include "orvl/testing/file_owners.hpp"

namespace orvl::catalog {
namespace {

using namespace std::chrono_literals;
using testing::CatalogFixture;
using testing::slurp;
using testing::spit;

// Builds one record as JSON text with the same five fields minimal() sets, the name being "N "
// plus the id; `extra` is pasted in before the closing brace, so it has to begin with a comma, as
// the changelog arguments below do.
std::string record_json(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":"N )" + id +
         R"(","description":"D","latest_version":"1.0","release_date":"2026-01-01")" + extra + "}";
}

// Keeps the ids in the records' order, so every comparison below checks order as well as
// membership.
std::vector<std::string> ids(const std::vector<AppRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id);
  return out;
}

// Only the five fields record_json writes are set, so loading can be seen filling the rest from
// the built-in record of the same id.
AppRecord minimal(const std::string& id) {
  AppRecord r;
  r.id = id;
  r.name = "N";
  r.description = "D";
  r.latest_version = "1.0";
  r.release_date = "2026-01-01";
  return r;
}

// Serves /apps from status_ and body_, which serve() changes between requests, and /slow, which
// holds its answer far longer than quick()'s timeout.
class CatalogSyncTest : public CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    // The handler reads the members when a request arrives, not when it is registered, so a
    // serve() call just before a fetch decides what that fetch gets.
    server_.routes().Get("/apps", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    server_.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // 30 seconds against the 300 ms of quick(): the client gives up long before any body is
      // sent.
      server_.hold(30s);
      res.set_content("[]", "application/json");
    });
    // Routes must be in place before the server starts taking requests.
    server_.start();
  }

  void serve(int status, std::string body) {
    status_ = status;
    body_ = std::move(body);
  }

  // Reads and parses the file directly instead of through load_catalog_database, so looking at it
  // never normalises or rewrites it; a missing or unparsable file gives nullopt.
  std::optional<DatabaseCache> stored() {
    auto text = slurp(database_path());
    if (!text) return std::nullopt;
    auto db = parse_database_cache(*text);
    if (!db) return std::nullopt;
    return *db;
  }

  NetLimits quick() {
    NetLimits l;
    // The timeout message is expected to carry this figure, as "300 ms".
    l.catalog_timeout = 300ms;
    return l;
  }

  int status_ = 200;
  std::string body_ = "[]";
};

TEST_F(CatalogSyncTest, FetchErrors) {
  struct Case {
    int status;
    std::string body;
    std::string prefix;
  };
  // 404 and 500 are network errors; 204 and 203 are successes that are still not a plain 200; the
  // last three get a 200 whose body is an object, an array with a trailing comma, or a record
  // holding only its id.
  const Case cases[] = {
      {404, "[]", "Network error: the server answered HTTP 404"},
      {500, "[]", "Network error: "},
      {204, "", "Server returned HTTP 204"},
      {203, "[]", "Server returned HTTP 203"},
      {200, R"({"apps":[]})", "Invalid JSON response: "},
      {200, "[" + record_json("a") + ",]", "Invalid JSON response: "},
      {200, R"([{"id":"a"}])", "Invalid JSON response: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    serve(c.status, c.body);
    auto r = fetch_catalog(server_.url("/apps"), quick());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
  }
}

TEST_F(CatalogSyncTest, FetchTimesOutAsANetworkError) {
  auto r = fetch_catalog(server_.url("/slow"), quick());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Network error: the request timed out after 300 ms");
}

TEST_F(CatalogSyncTest, FetchRefusesNonHttpsHosts) {
  // Plain http, a file URL and the empty string are each turned away as network errors.
  for (const char* url : {"http://api.orvl.dev/apps", "file:///tmp/apps", ""}) {
    auto r = fetch_catalog(url);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Network error: ")) << r.error();
  }
}

TEST_F(CatalogSyncTest, ReservedAndDuplicateRecords) {
  // The launcher's record appears twice with different changelogs, and the hidden id twice.
  serve(200, "[" + record_json("a") + "," + record_json(kLauncherAppId, R"(,"changelog":"first")") + "," +
                 record_json(kHiddenAppId) + "," + record_json("b") + "," +
                 record_json(kLauncherAppId, R"(,"changelog":"second")") + "," + record_json(kHiddenAppId) + "]");
  auto before = std::chrono::system_clock::now();
  auto snap = sync_catalog_snapshot(server_.url("/apps"));
  EXPECT_TRUE(snap.online);
  // Only the first launcher record survives, placed after the ordinary ones, and the launcher
  // release is taken from it, hence "first"; both hidden records are gone.
  EXPECT_EQ(ids(snap.apps), (std::vector<std::string>{"a", "b", kLauncherAppId}));
  ASSERT_TRUE(snap.launcher_release.has_value());
  EXPECT_EQ(snap.launcher_release->changelog, "first");

  auto db = stored();
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(db->apps, snap.apps);
  // updated_at is in whole seconds, so it is compared with the clock read before the sync, cut
  // down to a time_t.
  EXPECT_GE(db->updated_at, static_cast<std::uint64_t>(std::chrono::system_clock::to_time_t(before)));

  // Loading from disk drops the second launcher record, in memory and in the file.
  EXPECT_EQ(ids(load_catalog_database().apps), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ids(stored()->apps), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CatalogSyncTest, EmptyCatalogIsAnOnlineAnswer) {
  // Spaces around an empty array still parse, and an empty catalog counts as a real answer, not a
  // failure.
  serve(200, " [ ] ");
  sync_catalog(server_.url("/apps"), tx_);
  auto got = drain();
  // sync_catalog puts exactly one message on the channel.
  ASSERT_EQ(got.size(), 1u);
  auto& snap = std::get<msg::Catalog>(got[0]).snapshot;
  EXPECT_TRUE(snap.online);
  EXPECT_TRUE(snap.apps.empty());
  auto text = slurp(database_path());
  ASSERT_TRUE(text.has_value());
  // A save happened even with no apps; the written file spells the empty list with a space after
  // the colon.
  EXPECT_NE(text->find("\"apps\": []"), std::string::npos) << *text;
}

TEST_F(CatalogSyncTest, FailedFetchAnswersFromTheLocalDatabase) {
  // A stored database with a launcher record and an old stamp, to see what the offline answer
  // keeps of it.
  ASSERT_TRUE(save_catalog_database(DatabaseCache{1234, {minimal("x"), minimal(kLauncherAppId)}}));
  // An object where an array belongs fails the fetch and sends the sync to the local database.
  serve(200, "{}");
  sync_catalog(server_.url("/apps"), tx_);
  auto got = drain();
  ASSERT_EQ(got.size(), 1u);
  auto& snap = std::get<msg::Catalog>(got[0]).snapshot;
  // Offline answers carry no launcher release and drop the launcher record from the apps; the
  // stamp stays 1234 since nothing new was fetched.
  EXPECT_FALSE(snap.online);
  EXPECT_FALSE(snap.launcher_release.has_value());
  EXPECT_EQ(ids(snap.apps), (std::vector<std::string>{"x"}));
  EXPECT_EQ(stored()->updated_at, 1234u);
}

TEST_F(CatalogSyncTest, ASyncThatThrowsStillAnswersOnceFromTheLocalDatabase) {
  ASSERT_TRUE(save_catalog_database(DatabaseCache{1234, {minimal("x")}}));
  // An allocation failure, a runtime_error and a thrown int, so an exception not derived from
  // std::exception is covered too.
  const std::function<CatalogSnapshot()> throwing[] = {
      [] () -> CatalogSnapshot { throw std::bad_alloc(); },
      [] () -> CatalogSnapshot { throw std::runtime_error("disk on fire"); },
      [] () -> CatalogSnapshot { throw 42; },
  };
  for (const auto& make : throwing) {
    // Each call must still put exactly one offline snapshot on the channel, built from the stored
    // database.
    send_catalog_snapshot(tx_, make);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    auto& snap = std::get<msg::Catalog>(got[0]).snapshot;
    EXPECT_FALSE(snap.online);
    EXPECT_EQ(ids(snap.apps), (std::vector<std::string>{"x"}));
  }
}

TEST_F(CatalogSyncTest, EmptyCatalogUrlFallsBackToTheLocalDatabase) {
  // An empty value is passed on as an empty URL, not replaced by the default.
  env_.set("ORVL_CATALOG_URL", "");
  const std::string url = configured_catalog_url();
  // Unset at once, so the last check below reads the variable's absence.
  env_.unset("ORVL_CATALOG_URL");
  EXPECT_EQ(url, "");
  // No database was saved in this test, so the offline answer is the built-in catalog.
  auto snap = sync_catalog_snapshot(url);
  EXPECT_FALSE(snap.online);
  EXPECT_EQ(snap.apps, default_catalog());
  EXPECT_EQ(configured_catalog_url(), kDefaultCatalogUrl);
}

// A value that is not UTF-8 text is as good as unset: the built-in endpoint, not bytes passed on as a URL.
TEST_F(CatalogSyncTest, CatalogUrlThatIsNotUtf8IsIgnored) {
  // Each value is rejected whole, even where a well-formed prefix comes before the bad bytes.
  for (const char* value : {"https://cat.orvl.dev/\xff", "\xc3", "https://cat.orvl.dev/\xed\xa0\x80"}) {
    SCOPED_TRACE(value);
    env_.set("ORVL_CATALOG_URL", value);
    EXPECT_EQ(configured_catalog_url(), kDefaultCatalogUrl);
  }
  // A well-formed multi-byte sequence is kept exactly as given.
  env_.set("ORVL_CATALOG_URL", "https://cat.orvl.dev/caf\xc3\xa9");
  EXPECT_EQ(configured_catalog_url(), "https://cat.orvl.dev/caf\xc3\xa9");
  env_.unset("ORVL_CATALOG_URL");
}

TEST_F(CatalogSyncTest, MissingOrBrokenDatabaseIsReplacedByTheBuiltInCatalog) {
  // A missing file, an empty one, and three that fail to load as a database, among them a cut-off
  // object and a bare array.
  for (const char* content : {static_cast<const char*>(nullptr), "", "\xEF\xBB\xBF{\"updated_at\":1,\"apps\":[]}",
                              "{\"updated_at\":1,\"apps\":[", "[]"}) {
    SCOPED_TRACE(content ? content : "(missing)");
    // Each round starts with no file, so a write from the previous round cannot mask this one.
    std::filesystem::remove(database_path());
    if (content) spit(database_path(), content);
    auto db = load_catalog_database();
    // The built-in catalog comes back with stamp 0, and the file is rewritten in exactly the bytes
    // write_database_cache gives for it, so the next load reads a good database.
    EXPECT_EQ(db.updated_at, 0u);
    EXPECT_EQ(db.apps, default_catalog());
    auto written = stored();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, db);
    EXPECT_EQ(*slurp(database_path()), write_database_cache(db));
  }
}

// A FIFO planted at launcher_db.json hung the start waiting for a writer; it now reads as a broken file.
TEST_F(CatalogSyncTest, DatabaseThatIsNotARegularFileIsReplacedWithoutBlocking) {
  // The folder is made before the skip check so that make_fifo has somewhere to create the node.
  std::filesystem::create_directories(database_path().parent_path());
  if (!orvl::testing::system_has_fifos()) GTEST_SKIP() << "no FIFOs in this system's file system";
  ASSERT_TRUE(orvl::testing::make_fifo(database_path()));
  const auto db = load_catalog_database();
  EXPECT_EQ(db.apps, default_catalog());
  // The load returned instead of waiting for a writer, and a regular file now stands where the
  // FIFO was.
  EXPECT_TRUE(std::filesystem::is_regular_file(database_path()));
}

// The file's identity: an atomic rewrite always puts a new file in place.
std::uint64_t inode_of(const std::filesystem::path& path) {
  // Records a failure when the stamp cannot be read and returns 0, so the comparisons that follow
  // still run.
  const auto stamp = platform::file_stamp(path);
  EXPECT_TRUE(stamp) << path;
  return stamp ? stamp->inode : 0;
}

TEST_F(CatalogSyncTest, TheDatabaseIsWrittenOnlyWhenItsBytesChange) {
  ASSERT_TRUE(save_catalog_database(DatabaseCache{7, {minimal("x")}}));
  // A new inode after a step shows the file was replaced; the same inode shows it was left alone.
  const std::uint64_t first = inode_of(database_path());
  // Loading a normalised file, and saving the same database, leave the file as it is.
  EXPECT_EQ(ids(load_catalog_database().apps), (std::vector<std::string>{"x"}));
  EXPECT_EQ(ids(load_catalog_database().apps), (std::vector<std::string>{"x"}));
  // Same stamp and same records give the same bytes, so nothing is written.
  ASSERT_TRUE(save_catalog_database(DatabaseCache{7, {minimal("x")}}));
  EXPECT_EQ(inode_of(database_path()), first);
  // A change is written.
  ASSERT_TRUE(save_catalog_database(DatabaseCache{8, {minimal("x")}}));
  EXPECT_NE(inode_of(database_path()), first);
  EXPECT_EQ(stored()->updated_at, 8u);
  // A file that loads but is not in normalised form is rewritten in that form once.
  spit(database_path(), R"({"updated_at":9,"apps":[)" + record_json("y") + "]}");
  const std::uint64_t spelled = inode_of(database_path());
  load_catalog_database();
  const std::uint64_t normalised = inode_of(database_path());
  EXPECT_NE(normalised, spelled);
  // The second load finds the normalised form and leaves the inode as it was.
  load_catalog_database();
  EXPECT_EQ(inode_of(database_path()), normalised);
}

// Whichever file step of a save fails, launcher_db.json is the old database or the new one whole, no
// temporary file is left beside it, and the save fails unless the new one is there. Also into a base
// folder that does not exist yet.
TEST_F(CatalogSyncTest, AFailedFileStepOfASaveKeepsTheOldDatabaseOrTheNewOne) {
  // The expected bytes of the old and new databases, for comparison with the file after each
  // injected fault.
  const std::string before = write_database_cache(DatabaseCache{7, {minimal("x")}});
  const std::string after = write_database_cache(DatabaseCache{8, {minimal("x"), minimal("y")}});
  // Run once over an existing database and once with the base folder missing, so the save also has
  // to create the folder.
  for (const bool folder_there : {true, false}) {
    SCOPED_TRACE(folder_there ? "over an old database" : "no base folder yet");
    const std::filesystem::path folder = database_path().parent_path();
    // The three lambdas prepare the folder, run the save, and judge the result together with
    // whether the save reported success.
    orvl::testing::fail_each_file_operation(
        [&] {
          std::filesystem::remove_all(folder);
          if (folder_there) spit(database_path(), before);
        },
        [&] {
          return save_catalog_database(DatabaseCache{8, {minimal("x"), minimal("y")}}).has_value();
        },
        [&](const orvl::testing::InjectedFault&, bool succeeded) {
          const auto now = slurp(database_path());
          if (succeeded) {
            // A save that reports success must have put the new bytes in place; a failed one
            // leaves the old bytes, or no file where there was none.
            EXPECT_EQ(now, after);
          } else if (folder_there) {
            EXPECT_EQ(now, before);
          } else {
            EXPECT_FALSE(now.has_value());
          }
          const std::vector<std::string> files = orvl::testing::tree_listing(folder);
          // Only launcher_db.json, or nothing, may remain: a temporary file left behind after any
          // fault fails here.
          EXPECT_EQ(files, now ? std::vector<std::string>{"launcher_db.json"} : std::vector<std::string>{});
        });
  }
}

TEST_F(CatalogSyncTest, ADatabaseAboveTheCapIsNotRead) {
  // Sparse: the size is there without the bytes, so only a reader that looks would spend anything.
  spit(database_path(), "");
  std::filesystem::resize_file(database_path(), kMaxCatalogBytes + 1);
  auto db = load_catalog_database();
  EXPECT_EQ(db.apps, default_catalog());
  // The oversized file is replaced by the built-in catalog in its written form.
  EXPECT_EQ(*slurp(database_path()), write_database_cache(db));
}

// A catalog the fetch accepts can take more than the cap once written out: such a one is not saved, and
// the database that was there still loads.
TEST_F(CatalogSyncTest, ADatabaseAboveTheCapIsNotSaved) {
  ASSERT_TRUE(save_catalog_database(DatabaseCache{5, {minimal("older")}}));
  AppRecord big = minimal("big");
  // The cap less 100 bytes of description, plus the JSON around it, comes out above the cap once
  // written.
  big.description.assign(kMaxCatalogBytes - 100, 'x');
  auto saved = save_catalog_database(DatabaseCache{6, {std::move(big)}});
  ASSERT_FALSE(saved);
  // 33,554,432 bytes is 32 MiB, the cap the message names.
  EXPECT_NE(saved.error().find("more than the 33554432 bytes"), std::string::npos) << saved.error();
  auto db = load_catalog_database();
  // The earlier save with stamp 5 is still what loads.
  EXPECT_EQ(db.updated_at, 5u);
  EXPECT_EQ(ids(db.apps), std::vector<std::string>{"older"});
}

// Launching and installing refuse a base folder that another user owns; the catalog in it is not taken
// either, nor written over.
TEST_F(CatalogSyncTest, AnotherUsersDatabaseIsNotRead) {
  if (!orvl::testing::may_give_to_another_user()) GTEST_SKIP() << "needs to hand a folder to another user";
  ASSERT_TRUE(save_catalog_database(DatabaseCache{5, {minimal("planted")}}));
  const auto planted = slurp(database_path());
  ASSERT_TRUE(orvl::testing::give_to_another_user(base_dir()));
  auto db = load_catalog_database();
  // Taken back before the checks, so the temporary folder is never left with another user when it
  // is cleaned up.
  ASSERT_TRUE(orvl::testing::give_back(base_dir()));
  EXPECT_EQ(db.updated_at, 0u);
  EXPECT_EQ(db.apps, default_catalog());
  // The planted file was neither read nor replaced: its bytes are unchanged.
  EXPECT_EQ(slurp(database_path()), planted);
}

TEST_F(CatalogSyncTest, LoadFillsTheBuiltInRecordsGaps) {
  // The only built-in record, dev.orvl.mirel, whose id the saved record below shares.
  const AppRecord builtin = default_catalog().front();
  struct Case {
    std::string category;
    std::optional<std::string> logo;
    std::string expected_category;
    std::optional<std::string> expected_logo;
  };
  // Only the exact category "Application" is replaced with the built-in one; "Notes" and the
  // lower-case spelling stand. A missing logo takes the built-in one, while a given logo stays.
  const Case cases[] = {
      {"Application", std::nullopt, builtin.category, builtin.logo_url},
      {"Notes", std::nullopt, "Notes", builtin.logo_url},
      {"application", "https://dl.orvl.dev/own.png", "application", "https://dl.orvl.dev/own.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    AppRecord mirel = minimal("dev.orvl.mirel");
    mirel.category = c.category;
    mirel.logo_url = c.logo;
    mirel.latest_version = "9.9";
    ASSERT_TRUE(save_catalog_database(DatabaseCache{77, {minimal("other"), mirel}}));
    auto db = load_catalog_database();
    ASSERT_EQ(db.apps.size(), 2u);
    EXPECT_EQ(db.updated_at, 77u);
    EXPECT_EQ(db.apps[0], minimal("other"));  // no built-in namesake: untouched
    const AppRecord& got = db.apps[1];
    EXPECT_EQ(got.category, c.expected_category);
    EXPECT_EQ(got.logo_url, c.expected_logo);
    // The thumbnail and workspace crate come from the built-in record, but the saved version stays
    // and the windows artifact is not copied over.
    EXPECT_EQ(got.thumbnail_url, builtin.thumbnail_url);
    EXPECT_EQ(got.workspace_crate, "orvel_mirel");
    EXPECT_EQ(got.latest_version, "9.9");
    EXPECT_FALSE(got.windows.has_value());
    // The filled record is also written back, so the file matches what load returned.
    EXPECT_EQ(stored()->apps, db.apps);
  }
}

TEST_F(CatalogSyncTest, LoadDoesNotAddTheBuiltInRecord) {
  ASSERT_TRUE(save_catalog_database(DatabaseCache{5, {minimal("other"), minimal(kHiddenAppId)}}));
  // The hidden id is dropped on load, and the built-in record is not appended in its place.
  EXPECT_EQ(ids(load_catalog_database().apps), (std::vector<std::string>{"other"}));
}

TEST_F(CatalogSyncTest, UnwritableDatabaseStillAnswers) {
  spit(root_ / "blocker", "x");
  env_.set("LOCALAPPDATA", (root_ / "blocker").string());  // its folder cannot be created
  // The save reports failure, yet the load after it still falls back to the built-in catalog
  // instead of failing too.
  EXPECT_FALSE(save_catalog_database(DatabaseCache{1, {}}));
  EXPECT_EQ(load_catalog_database().apps, default_catalog());
}

TEST(CatalogLists, DropKeepsOrder) {
  // Hidden ids at both ends, with the launcher id between ordinary ones.
  std::vector<AppRecord> list{minimal(kHiddenAppId), minimal("a"), minimal(kLauncherAppId), minimal("b"),
                              minimal(kHiddenAppId)};
  auto copy = list;
  // drop_hidden_records removes every hidden id and keeps the launcher's; drop_reserved_records
  // below removes both kinds; neither reorders what is left.
  drop_hidden_records(copy);
  EXPECT_EQ(ids(copy), (std::vector<std::string>{"a", kLauncherAppId, "b"}));
  drop_reserved_records(list);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "b"}));
}

TEST(CatalogLists, BuiltInRecord) {
  auto list = default_catalog();
  ASSERT_EQ(list.size(), 1u);
  const AppRecord& r = list[0];
  EXPECT_EQ(r.id, "dev.orvl.mirel");
  EXPECT_EQ(r.category, "Productivity \xC2\xB7 E2EE");
  EXPECT_EQ(r.changelog,
            "\xE2\x80\xA2 TARSEL v3 spring physics and 3-layer elevation\n"
            "\xE2\x80\xA2 Dual-route LAN + Cloudflare Worker relay sync\n"
            "\xE2\x80\xA2 6-digit pairing codes with X25519 + ChaCha20-Poly1305");
  // Both artifacts must be present before their fields are read.
  ASSERT_TRUE(r.windows && r.android);
  EXPECT_EQ(r.windows->url, std::string(kDownloadHost) + "/orvl-mirel-0.3.0.exe");
  EXPECT_EQ(r.android->size_bytes, 8830000u);
  EXPECT_EQ(r.android->package_name, "dev.orvl.mirel");
  // Every link in the record, the two pictures and both artifacts, must use https.
  for (const auto& url : {*r.logo_url, *r.thumbnail_url, r.windows->url, r.android->url})
    EXPECT_TRUE(url.starts_with("https://")) << url;
}

}  // namespace
}  // namespace orvl::catalog
