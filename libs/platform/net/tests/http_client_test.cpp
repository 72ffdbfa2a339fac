// The HTTP client against a real server on loopback: pieces, headers, status codes, limits, redirects.

#include "orvl/platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orvl/testing/net_peer.hpp"
#include "orvl/testing/scoped_env.hpp"

namespace orvl::platform {
namespace {

using namespace std::chrono_literals;
using orvl::testing::net_test_pattern;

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

// The routes (orvl/testing/net_peer.hpp): "/big" is 100 000 bytes with a repeated header, "/status/<n>"
// answers <n>, "/trickle" sends 40 000 bytes in 1000-byte bits 2 ms apart, "/chunked" 50 000 bytes in
// 7000-byte chunks, "/truncated" announces 1000 bytes and sends 500, "/stall-headers" and "/stall-body"
// stop before the headers and after 20 000 bytes of the body, and "/redirect/..." redirect: relative
// ("../big"), in a chain, to themselves, to plain http elsewhere, to a file, or without a Location.
class HttpClientTest : public ::testing::Test {
 protected:
  orvl::testing::NetPeer peer_;
};

TEST_F(HttpClientTest, BodyComesInFullPiecesWithHeaders) {
  auto r = http_get(peer_.http_url("/big"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->header("content-length"), "100000");
  EXPECT_EQ(r->header("CONTENT-LENGTH"), "100000");
  EXPECT_EQ(r->header("x-marker"), "second");  // the last of repeated headers
  EXPECT_FALSE(r->header("x-absent").has_value());
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes, net_test_pattern(100'000));
  const std::vector<std::size_t> expected{16384, 16384, 16384, 16384, 16384, 16384, 1696};
  EXPECT_EQ(body->pieces, expected);
}

TEST_F(HttpClientTest, AnyBufferSizeIsFilledCompletely) {
  for (std::size_t size : {std::size_t{1}, std::size_t{1000}, std::size_t{16384}, std::size_t{65536},
                           std::size_t{200'000}}) {
    SCOPED_TRACE(size);
    auto r = http_get(peer_.http_url("/big"));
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
    EXPECT_EQ(got, net_test_pattern(100'000));
  }
}

TEST_F(HttpClientTest, SmallNetworkBitsAreGatheredIntoFullPieces) {
  auto r = http_get(peer_.http_url("/trickle"), with_stall(2000ms));
  ASSERT_TRUE(r) << r.error();
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes, net_test_pattern(40'000));
  EXPECT_EQ(body->pieces, (std::vector<std::size_t>{16384, 16384, 7232}));
}

TEST_F(HttpClientTest, ChunkedBodyWithoutContentLength) {
  auto r = http_get(peer_.http_url("/chunked"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->header("content-length").has_value());
  auto body = read_all(*r);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->bytes, net_test_pattern(50'000));
}

TEST_F(HttpClientTest, StatusCodes) {
  struct Case {
    int status;
    bool ok;
  };
  for (Case c : {Case{200, true}, Case{204, true}, Case{304, true}, Case{400, false}, Case{404, false},
                 Case{500, false}, Case{503, false}}) {
    SCOPED_TRACE(c.status);
    auto r = http_get(peer_.http_url("/status/" + std::to_string(c.status)));
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok)
      EXPECT_EQ(r->status(), c.status);
    else
      EXPECT_NE(r.error().find(std::to_string(c.status)), std::string::npos) << r.error();
  }
}

TEST_F(HttpClientTest, TruncatedBodyIsAnError) {
  auto r = http_get(peer_.http_url("/truncated"));
  ASSERT_TRUE(r) << r.error();
  auto body = read_all(*r);
  ASSERT_FALSE(body);
  EXPECT_FALSE(body.error().empty());
}

TEST_F(HttpClientTest, StallBeforeTheResponseFailsTheRequest) {
  auto r = http_get(peer_.http_url("/stall-headers"), with_stall(200ms));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no data received for 200 ms");
}

TEST_F(HttpClientTest, StallInsideTheBodyFailsTheRead) {
  auto r = http_get(peer_.http_url("/stall-body"), with_stall(200ms));
  ASSERT_TRUE(r) << r.error();
  auto body = read_all(*r);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "no data received for 200 ms");
}

// A server sending one header line after another, never finishing the block: each line is activity, but
// neither the stall limit nor the speed floor may be reset by it. The drip gives up on its own after
// about ten seconds, which a client that lets every line count waits out.
TEST(HttpClientHeaderDrip, HeaderLinesDoNotKeepTheRequestAlive) {
  orvl::testing::NetPeer peer;  // its drip: a header line every 50 ms, 200 at most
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
    auto r = http_get(peer.drip_url("/update.exe"), c.options);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(HttpClientTest, WholeRequestLimitCoversTheBody) {
  // The trickle takes about 80 ms per 40 KB; a 30 ms limit on the whole request must cut it off.
  auto r = http_get(peer_.http_url("/trickle"), with_total(30ms));
  std::string error = r ? "" : r.error();
  if (r) {
    auto body = read_all(*r);
    if (!body) error = body.error();
  }
  EXPECT_EQ(error, "the request timed out after 30 ms");
}

TEST_F(HttpClientTest, SlowConsumerIsNotAStall) {
  auto r = http_get(peer_.http_url("/big"), with_stall(150ms));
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
  auto r = http_get(peer_.http_url("/redirect/chain"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->url(), peer_.http_url("/big"));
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
    auto r = http_get(peer_.http_url(c.path));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.needle), std::string::npos) << r.error();
  }
}

TEST_F(HttpClientTest, RedirectWithoutLocationIsTheAnswer) {
  auto r = http_get(peer_.http_url("/redirect/no-location"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 302);
}

TEST_F(HttpClientTest, LoopbackBypassesAProxyFromTheEnvironment) {
  orvl::testing::ScopedEnv env("http_proxy", "http://127.0.0.1:9");  // nothing listens there
  env.set("no_proxy", "intranet.example");
  auto r = http_get(peer_.http_url("/big"), with_total(5000ms));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status(), 200);
}

TEST(HttpClient, ConnectionRefused) {
  orvl::testing::NetPeer peer;
  auto r = http_get("http://127.0.0.1:" + std::to_string(peer.closed_port()) + "/", with_total(2000ms));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace orvl::platform
