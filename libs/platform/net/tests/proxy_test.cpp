// Requests through a proxy named by the environment behave exactly as direct ones. The server answers
// under a name that no resolver knows, so only the proxy's tunnel can reach it.

#include <gtest/gtest.h>
#include <optional>

#include "orvl/platform/net/http_client.hpp"
#include "orvl/testing/net_peer.hpp"
#include "orvl/testing/scoped_env.hpp"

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
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      env_.unset(name);
  }

  Outcome get(const std::string& url) {
    HttpOptions o;
    o.total_timeout = 10s;
    o.ca_bundle = peer_.ca_pem();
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

  std::string direct(const std::string& path) { return peer_.https_url(path); }
  std::string proxied(const std::string& path) {
    return "https://" + std::string(orvl::testing::kProxiedHost) + ":" + std::to_string(peer_.https_port()) + path;
  }

  orvl::testing::NetPeer peer_;
  orvl::testing::ScopedEnv env_;  // no proxy from the machine; a test names its own
};

TEST_F(ProxyTest, ProxiedRequestsAnswerAsDirectOnes) {
  env_.set("https_proxy", peer_.proxy_url());
  for (const char* path : {"/hello", "/missing", "/moved", "/nothing", "/moved-nowhere"}) {
    SCOPED_TRACE(path);
    const Outcome want = get(direct(path));  // loopback is never sent to the proxy
    const Outcome got = get(proxied(path));
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(get(proxied("/hello")), (Outcome{true, 200, "hello over tls"}));
  // Every proxied request went through a tunnel to the name (a followed redirect may reuse its hop's).
  const auto tunnels = peer_.tunnels();
  EXPECT_GE(tunnels.size(), 6u);
  for (const auto& t : tunnels) EXPECT_EQ(t, std::string(orvl::testing::kProxiedHost) + ":" + std::to_string(peer_.https_port()));
}

TEST_F(ProxyTest, TheNameIsReachableOnlyThroughTheProxy) {
  const Outcome without = get(proxied("/hello"));
  EXPECT_FALSE(without.ok) << without;
  EXPECT_TRUE(peer_.tunnels().empty());
}

TEST_F(ProxyTest, AProxyThatRefusesTheTunnelIsAnError) {
  env_.set("https_proxy", peer_.proxy_url());
  const Outcome refused = get("https://elsewhere.proxied.test/hello");
  EXPECT_FALSE(refused.ok) << refused;
  EXPECT_EQ(refused.status, 0);
}

}  // namespace
}  // namespace orvl::platform
