// The HTTP client against a real server on loopback: pieces, headers, status codes, limits, redirects.

#include "orvl/platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "orvl/testing/drip_server.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "orvl/testing/scoped_env.hpp"

namespace orvl::platform {
namespace {

using namespace std::chrono_literals;
using orvl::testing::LoopbackServer;

HttpOptions with_stall(std::chrono::milliseconds ms) {
  HttpOptions o;
  o.stall_timeout = ms;
  return o;
}
HttpOptions with_total(std::chrono::milliseconds ms) {
  HttpOptions o;
  o.total_timeout = ms;
  return o;
}

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

struct Body {
  std::string bytes;
  std::vector<std::size_t> pieces;
};

std::expected<Body, std::string> read_all(HttpResponse& r) {
  Body body;
  std::vector<std::uint8_t> buf(kHttpChunkSize);
  for (;;) {
    auto n = r.read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return body;
    body.pieces.push_back(*n);
    body.bytes.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pattern(100'000), "application/octet-stream");
      res.set_header("X-Marker", "first");
      res.set_header("x-marker", "second");
    });
    r.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    // Small bits with pauses: the client must still hand out full pieces.
    r.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(40'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::string all = pattern(40'000);
                                 const std::size_t n = std::min<std::size_t>(1000, all.size() - offset);
                                 std::this_thread::sleep_for(2ms);
                                 return sink.write(all.data() + offset, n);
                               });
    });
    r.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        const std::string all = pattern(50'000);
        if (offset >= all.size()) {
          sink.done();
          return true;
        }
        return sink.write(all.data() + offset, std::min<std::size_t>(7000, all.size() - offset));
      });
    });
    // Announces 1000 bytes, sends 500, hangs up.
    r.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= 500) return false;
                                 const std::string half = pattern(500);
                                 return sink.write(half.data(), half.size());
                               });
    });
    r.Get("/stall-headers", [this](const httplib::Request&, httplib::Response& res) {
      server_.hold(30s);
      res.set_content("late", "text/plain");
    });
    r.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100'000, "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   server_.hold(30s);
                                   return false;
                                 }
                                 const std::string head = pattern(20'000);
                                 return sink.write(head.data(), head.size());
                               });
    });
    r.Get("/redirect/relative", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("../big", 302);
    });
    r.Get("/redirect/chain", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/redirect/relative", 301);
    });
    r.Get("/redirect/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/redirect/loop", 307);
    });
    r.Get("/redirect/away", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://example.com/big", 302);
    });
    r.Get("/redirect/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd", 302);
    });
    r.Get("/redirect/no-location", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_content("moved, somewhere", "text/plain");
    });
    server_.start();
  }

  LoopbackServer server_;
};

TEST_F(HttpClientTest, BodyComesInFullPiecesWithHeaders) {
  auto r = http_get(server_.url("/big"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->header("content-length"), "100000");
  EXPECT_EQ(r->header("CONTENT-LENGTH"), "100000");
  EXPECT_EQ(r->header("x-marker"), "second");  // the last of repeated headers
  EXPECT_FALSE(r->header("x-absent").has_value());
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes, pattern(100'000));
  const std::vector<std::size_t> expected{16384, 16384, 16384, 16384, 16384, 16384, 1696};
  EXPECT_EQ(body->pieces, expected);
}

TEST_F(HttpClientTest, AnyBufferSizeIsFilledCompletely) {
  for (std::size_t size : {std::size_t{1}, std::size_t{1000}, std::size_t{16384}, std::size_t{65536},
                           std::size_t{200'000}}) {
    SCOPED_TRACE(size);
    auto r = http_get(server_.url("/big"));
    ASSERT_TRUE(r) << r.error();
    std::vector<std::uint8_t> buf(size);
    std::string got;
    for (;;) {
      auto n = r->read(buf);
      ASSERT_TRUE(n) << n.error();
      if (*n == 0) break;
      got.append(reinterpret_cast<const char*>(buf.data()), *n);
      if (got.size() < 100'000) {
        ASSERT_EQ(*n, size);  // only the last piece may be short
      }
    }
    EXPECT_EQ(got, pattern(100'000));
  }
}

TEST_F(HttpClientTest, SmallNetworkBitsAreGatheredIntoFullPieces) {
  auto r = http_get(server_.url("/trickle"), with_stall(2000ms));
  ASSERT_TRUE(r) << r.error();
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes, pattern(40'000));
  EXPECT_EQ(body->pieces, (std::vector<std::size_t>{16384, 16384, 7232}));
}

TEST_F(HttpClientTest, ChunkedBodyWithoutContentLength) {
  auto r = http_get(server_.url("/chunked"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->header("content-length").has_value());
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes, pattern(50'000));
}

TEST_F(HttpClientTest, StatusCodes) {
  struct Case {
    int status;
    bool ok;
  };
  for (Case c : {Case{200, true}, Case{204, true}, Case{304, true}, Case{400, false}, Case{404, false},
                 Case{500, false}, Case{503, false}}) {
    SCOPED_TRACE(c.status);
    auto r = http_get(server_.url("/status/" + std::to_string(c.status)));
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok)
      EXPECT_EQ(r->status(), c.status);
    else
      EXPECT_NE(r.error().find(std::to_string(c.status)), std::string::npos) << r.error();
  }
}

TEST_F(HttpClientTest, TruncatedBodyIsAnError) {
  auto r = http_get(server_.url("/truncated"));
  ASSERT_TRUE(r) << r.error();
  auto body = read_all(*r);
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().empty());
}

TEST_F(HttpClientTest, StallBeforeTheResponseFailsTheRequest) {
  auto r = http_get(server_.url("/stall-headers"), with_stall(200ms));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no data received for 200 ms");
}

TEST_F(HttpClientTest, StallInsideTheBodyFailsTheRead) {
  auto r = http_get(server_.url("/stall-body"), with_stall(200ms));
  ASSERT_TRUE(r) << r.error();
  auto body = read_all(*r);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "no data received for 200 ms");
}

// A server sending one header line after another, never finishing the block: each line is activity, but
// neither the stall limit nor the speed floor may be reset by it. The drip gives up on its own after
// about ten seconds, which a client that lets every line count waits out.
TEST(HttpClientHeaderDrip, HeaderLinesDoNotKeepTheRequestAlive) {
  orvl::testing::DripServer drip(50ms, 200);
  HttpOptions stall = with_stall(300ms);
  HttpOptions floor;
  floor.min_speed_bytes = 4096;
  floor.min_speed_window = 300ms;
  struct Case {
    const char* name;
    HttpOptions options;
    const char* error;
  };
  for (const Case& c : {Case{"stall limit", stall, "the response headers took longer than 300 ms"},
                        Case{"speed floor", floor, "the transfer was slower than 4096 bytes/s for 300 ms"}}) {
    SCOPED_TRACE(c.name);
    auto r = http_get(drip.url("/update.exe"), c.options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(HttpClientTest, WholeRequestLimitCoversTheBody) {
  // The trickle takes about 80 ms per 40 KB; a 30 ms limit on the whole request must cut it off.
  auto r = http_get(server_.url("/trickle"), with_total(30ms));
  std::string error = r ? "" : r.error();
  if (r) {
    auto body = read_all(*r);
    if (!body) error = body.error();
  }
  EXPECT_EQ(error, "the request timed out after 30 ms");
}

TEST_F(HttpClientTest, SlowConsumerIsNotAStall) {
  auto r = http_get(server_.url("/big"), with_stall(150ms));
  ASSERT_TRUE(r) << r.error();
  std::vector<std::uint8_t> buf(kHttpChunkSize);
  std::size_t total = 0;
  for (;;) {
    auto n = r->read(buf);
    ASSERT_TRUE(n) << n.error();
    if (*n == 0) break;
    total += *n;
    std::this_thread::sleep_for(200ms);  // longer than the stall limit, between reads
  }
  EXPECT_EQ(total, 100'000u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndResolved) {
  auto r = http_get(server_.url("/redirect/chain"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->url(), server_.url("/big"));
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes.size(), 100'000u);
}

TEST_F(HttpClientTest, BadRedirectsAreRefused) {
  struct Case {
    const char* path;
    const char* needle;
  };
  for (Case c : {Case{"/redirect/loop", "more than 10 redirects"}, Case{"/redirect/away", "plain http is refused"},
                 Case{"/redirect/file", "scheme \"file\" is refused"}}) {
    SCOPED_TRACE(c.path);
    auto r = http_get(server_.url(c.path));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.needle), std::string::npos) << r.error();
  }
}

TEST_F(HttpClientTest, RedirectWithoutLocationIsTheAnswer) {
  auto r = http_get(server_.url("/redirect/no-location"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 302);
}

TEST_F(HttpClientTest, LoopbackBypassesAProxyFromTheEnvironment) {
  orvl::testing::ScopedEnv env("http_proxy", "http://127.0.0.1:9");  // nothing listens there
  env.set("no_proxy", "intranet.example");
  auto r = http_get(server_.url("/big"), with_total(5000ms));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 200);
}

TEST(HttpClient, ConnectionRefused) {
  int port;
  {
    LoopbackServer gone;
    gone.start();
    port = gone.port();
  }
  auto r = http_get("http://127.0.0.1:" + std::to_string(port) + "/", with_total(2000ms));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace orvl::platform
