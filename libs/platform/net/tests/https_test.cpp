// TLS against a local server whose certificate comes from an authority made by the test.

#include <gtest/gtest.h>

#include <filesystem>

#include "orvl/platform/net/http_client.hpp"
#include "orvl/testing/net_peer.hpp"

namespace orvl::platform {
namespace {

using namespace std::chrono_literals;

HttpOptions options(const std::filesystem::path& ca) {
  HttpOptions o;
  o.total_timeout = 5000ms;
  o.ca_bundle = ca;
  return o;
}

// The peer's https server answers "/hello" and redirects "/down" to the plain server's "/hello".
class HttpsTest : public ::testing::Test {
 protected:
  orvl::testing::NetPeer peer_;
};

TEST_F(HttpsTest, TrustedAuthorityGivesTheBody) {
  auto r = http_get(peer_.https_url("/hello"), options(peer_.ca_pem()));
  ASSERT_TRUE(r) << r.error();
  std::vector<std::uint8_t> buf(kHttpChunkSize);
  auto n = r->read(buf);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(*n)), "hello over tls");
}

TEST_F(HttpsTest, SystemRootsDoNotKnowTheTestAuthority) {
  auto r = http_get(peer_.https_url("/hello"), options({}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST_F(HttpsTest, RedirectToPlainHttpIsRefused) {
  auto r = http_get(peer_.https_url("/down"), options(peer_.ca_pem()));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("redirect from https"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace orvl::platform
