// What the network tests' servers answer (orvl/testing/net_peer.hpp), and the Linux form of NetPeer, which
// runs them inside the test program.

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "orvl/testing/connect_proxy.hpp"
#include "orvl/testing/drip_server.hpp"
#include "orvl/testing/loopback_server.hpp"
#include "orvl/testing/net_peer.hpp"
#include "orvl/testing/test_ca.hpp"
#include "orvl/testing/temp_dir.hpp"

namespace orvl::testing {

using namespace std::chrono_literals;

namespace {

// Routes the plain server answers for the client's tests.
void add_client_routes(LoopbackServer& server) {
  auto& r = server.routes();
  r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello in clear", "text/plain");
  });
  r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(net_test_pattern(100'000), "application/octet-stream");
    res.set_header("X-Marker", "first");
    // The header is set twice under names differing only in case.
    res.set_header("x-marker", "second");
  });
  r.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    // The status comes from the path: "/status/404" answers 404 with body "status body".
    res.status = std::stoi(req.matches[1]);
    res.set_content("status body", "text/plain");
  });
  // Small bits with pauses: the client must still hand out full pieces.
  r.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
    // httplib calls the provider with the next offset until 40000 bytes are out; each call sends
    // at most 1000 after 2 ms, so 40 calls, and at offset 39500 n is 500.
    res.set_content_provider(40'000, "application/octet-stream",
                             [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               const std::string all = net_test_pattern(40'000);
                               // The pattern is rebuilt on each call, so the slice at offset
                               // matches one body.
                               const std::size_t n = std::min<std::size_t>(1000, all.size() - offset);
                               std::this_thread::sleep_for(2ms);
                               return sink.write(all.data() + offset, n);
                             });
  });
  r.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    // No length is announced; slices of 7000 give seven full chunks and one of 1000, then done at
    // offset 50000.
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
      const std::string all = net_test_pattern(50'000);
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
                               // The first call, at offset 0, writes 500 bytes; the next comes at
                               // 500 and returns false, which makes httplib drop the connection
                               // with half the announced body sent.
                               if (offset >= 500) return false;
                               const std::string half = net_test_pattern(500);
                               return sink.write(half.data(), half.size());
                             });
  });
  r.Get("/stall-headers", [&server](const httplib::Request&, httplib::Response& res) {
    // Nothing is answered until release or 30 s, so the client sees no status line meanwhile.
    server.hold(30s);
    res.set_content("late", "text/plain");
  });
  r.Get("/stall-body", [&server](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100'000, "application/octet-stream",
                             [&server](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // After the first 20000 of 100000 bytes, the next call blocks, then
                               // fails the body.
                               if (offset > 0) {
                                 server.hold(30s);
                                 return false;
                               }
                               const std::string head = net_test_pattern(20'000);
                               return sink.write(head.data(), head.size());
                             });
  });
  r.Get("/redirect/relative", [](const httplib::Request&, httplib::Response& res) {
    // Relative to "/redirect/relative", "../big" leads to "/big".
    res.set_redirect("../big", 302);
  });
  r.Get("/redirect/chain", [](const httplib::Request&, httplib::Response& res) {
    // Two hops: 301 to "/redirect/relative", then 302 to "/big".
    res.set_redirect("/redirect/relative", 301);
  });
  r.Get("/redirect/loop", [](const httplib::Request&, httplib::Response& res) {
    // Points at itself, so following it never ends.
    res.set_redirect("/redirect/loop", 307);
  });
  r.Get("/redirect/away", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://example.com/big", 302);
  });
  r.Get("/redirect/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  r.Get("/redirect/no-location", [](const httplib::Request&, httplib::Response& res) {
    // A 302 with no Location header.
    res.status = 302;
    res.set_content("moved, somewhere", "text/plain");
  });
}

// Routes the TLS server answers, compared by the proxy tests.
void add_tls_routes(LoopbackServer& tls, const LoopbackServer& plain) {
  auto& r = tls.routes();
  r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello over tls", "text/plain");
  });
  // plain's url is read at request time, after Impl has started plain; plain is declared before
  // tls in Impl, so it outlives this route.
  r.Get("/down", [&plain](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url("/hello"), 302);
  });
  r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  r.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    // Location set by hand, with no body, unlike set_redirect.
    res.set_header("Location", "/hello");
  });
  r.Get("/nothing", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  r.Get("/moved-nowhere", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_content("see elsewhere", "text/html");
  });
}

int port_nothing_listens_on() {
  // The server binds a port and is stopped again on return, so the port was free and nothing
  // listens on it afterwards.
  LoopbackServer gone;
  gone.start();
  return gone.port();
}

}  // namespace

struct NetPeer::Impl {
  // ca comes first: tls is built from its certificate and key, and members are destroyed in
  // reverse order, so every server stops before ca goes.
  TestCa ca;
  LoopbackServer plain;
  LoopbackServer tls{ca.server_cert(), ca.server_key()};
  ConnectProxy proxy;
  // A header line every 50 ms, 200 lines at most.
  DripServer drip{50ms, 200};
  int closed_port = port_nothing_listens_on();
  TempDir dir{"orvl-net-peer"};
  // Declared after dir, so the folder exists when the path is made from it.
  std::filesystem::path ca_pem = dir.path() / "test-ca.pem";

  Impl() {
    // Routes are added before the servers start, and tls starts before the proxy route, since
    // tls.port() is set by start.
    add_client_routes(plain);
    add_tls_routes(tls, plain);
    plain.start();
    tls.start();
    proxy.route(kProxiedHost, tls.port());
    proxy.start();
    // The certificate is written last, once every server is up.
    ca.write_ca_pem(ca_pem);
  }
};

NetPeer::NetPeer() : impl_(std::make_unique<Impl>()) {}
NetPeer::~NetPeer() = default;

std::string NetPeer::http_url(const std::string& path) const { return impl_->plain.url(path); }
// By name: libcurl's Schannel check against a CA file of one's own matches DNS names only, never an
// address, so "https://127.0.0.1" would fail there whatever the certificate says.
std::string NetPeer::https_url(const std::string& path) const {
  return "https://localhost:" + std::to_string(impl_->tls.port()) + path;
}
std::string NetPeer::drip_url(const std::string& path) const { return impl_->drip.url(path); }
int NetPeer::https_port() const { return impl_->tls.port(); }
std::string NetPeer::proxy_url() const { return impl_->proxy.url(); }
int NetPeer::closed_port() const { return impl_->closed_port; }
std::vector<std::string> NetPeer::tunnels() const { return impl_->proxy.tunnels(); }
const std::filesystem::path& NetPeer::ca_pem() const { return impl_->ca_pem; }

}  // namespace orvl::testing
