// TLS against a local server whose certificate comes from an authority made by the test.

#include <gtest/gtest.h>

#include <filesystem>

#include "orvl/testing/loopback_server.hpp"
#include "orvl/platform/net/http_client.hpp"
#include "orvl/testing/test_ca.hpp"

namespace orvl::platform {
namespace {

using namespace std::chrono_literals;

HttpOptions options(const std::filesystem::path& ca) {
  HttpOptions o;
  o.total_timeout = 5000ms;
  o.ca_bundle = ca;
  return o;
}

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_pem_ = std::filesystem::path(::testing::TempDir()) / ("orvl_test_ca_" + std::to_string(::getpid()) + ".pem");
    ca_.write_ca_pem(ca_pem_);
    tls_.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello over tls", "text/plain");
    });
    tls_.routes().Get("/down", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(plain_.url("/hello"), 302);
    });
    plain_.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello in clear", "text/plain");
    });
    tls_.start();
    plain_.start();
  }
  void TearDown() override { std::filesystem::remove(ca_pem_); }

  orvl::testing::TestCa ca_;
  orvl::testing::LoopbackServer tls_{ca_.server_cert(), ca_.server_key()};
  orvl::testing::LoopbackServer plain_;
  std::filesystem::path ca_pem_;
};

TEST_F(HttpsTest, TrustedAuthorityGivesTheBody) {
  auto r = http_get(tls_.url("/hello"), options(ca_pem_));
  ASSERT_TRUE(r) << r.error();
  std::vector<std::uint8_t> buf(kHttpChunkSize);
  auto n = r->read(buf);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(*n)), "hello over tls");
}

TEST_F(HttpsTest, SystemRootsDoNotKnowTheTestAuthority) {
  auto r = http_get(tls_.url("/hello"), options({}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST_F(HttpsTest, RedirectToPlainHttpIsRefused) {
  auto r = http_get(tls_.url("/down"), options(ca_pem_));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("redirect from https"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace orvl::platform
