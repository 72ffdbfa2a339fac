// Requests through a proxy named by the environment behave exactly as direct ones. The server answers
// under a name that no resolver knows, so only the proxy's tunnel can reach it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "orvl/testing/connect_proxy.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "orvl/testing/scoped_env.hpp"
#include "orvl/platform/net/http_client.hpp"
#include "orvl/testing/test_ca.hpp"

namespace orvl::platform {
namespace {

using namespace std::chrono_literals;

// What a caller sees of one request.
struct Outcome {
  bool ok = false;
  long status = 0;
  std::string body_or_error;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << (o.ok ? "HTTP " + std::to_string(o.status) + " " : "error ") << o.body_or_error;
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_pem_ = std::filesystem::path(::testing::TempDir()) / ("orvl_proxy_ca_" + std::to_string(::getpid()) + ".pem");
    ca_.write_ca_pem(ca_pem_);
    auto& r = server_.routes();
    r.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/html");
    });
    r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/hello");
    });
    r.Get("/nothing", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    r.Get("/moved-nowhere", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_content("see elsewhere", "text/html");
    });
    server_.start();
    proxy_.route(orvl::testing::kProxiedHost, server_.port());
    proxy_.start();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      env_.unset(name);
  }
  void TearDown() override {
    std::filesystem::remove(ca_pem_);
  }

  Outcome get(const std::string& url) {
    HttpOptions o;
    o.total_timeout = 10s;
    o.ca_bundle = ca_pem_;
    auto r = http_get(url, o);
    if (!r) return {false, 0, r.error()};
    std::string body;
    std::vector<std::uint8_t> piece(kHttpChunkSize);
    for (;;) {
      auto n = r->read(piece);
      if (!n) return {false, r->status(), "read: " + n.error()};
      if (*n == 0) break;
      body.append(piece.begin(), piece.begin() + static_cast<long>(*n));
    }
    return {true, r->status(), body};
  }

  std::string direct(const std::string& path) { return server_.url(path); }
  std::string proxied(const std::string& path) {
    return "https://" + std::string(orvl::testing::kProxiedHost) + ":" + std::to_string(server_.port()) + path;
  }

  orvl::testing::TestCa ca_;
  orvl::testing::LoopbackServer server_{ca_.server_cert(), ca_.server_key()};
  orvl::testing::ConnectProxy proxy_;
  std::filesystem::path ca_pem_;
  orvl::testing::ScopedEnv env_;  // no proxy from the machine; a test names its own
};

TEST_F(ProxyTest, ProxiedRequestsAnswerAsDirectOnes) {
  env_.set("https_proxy", proxy_.url());
  for (const char* path : {"/hello", "/missing", "/moved", "/nothing", "/moved-nowhere"}) {
    SCOPED_TRACE(path);
    const Outcome want = get(direct(path));  // loopback is never sent to the proxy
    const Outcome got = get(proxied(path));
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(get(proxied("/hello")), (Outcome{true, 200, "hello"}));
  // Every proxied request went through a tunnel to the name (a followed redirect may reuse its hop's).
  const auto tunnels = proxy_.tunnels();
  EXPECT_GE(tunnels.size(), 6u);
  for (const auto& t : tunnels) EXPECT_EQ(t, std::string(orvl::testing::kProxiedHost) + ":" + std::to_string(server_.port()));
}

TEST_F(ProxyTest, TheNameIsReachableOnlyThroughTheProxy) {
  const Outcome without = get(proxied("/hello"));
  EXPECT_FALSE(without.ok) << without;
  EXPECT_TRUE(proxy_.tunnels().empty());
}

TEST_F(ProxyTest, AProxyThatRefusesTheTunnelIsAnError) {
  env_.set("https_proxy", proxy_.url());
  const Outcome refused = get("https://elsewhere.proxied.test/hello");
  EXPECT_FALSE(refused.ok) << refused;
  EXPECT_EQ(refused.status, 0);
}

}  // namespace
}  // namespace orvl::platform
