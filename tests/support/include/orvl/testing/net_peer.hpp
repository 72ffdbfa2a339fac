#pragma once
// The servers the network client's tests talk to, all on 127.0.0.1:
//   - a plain HTTP server with the client's routes (bodies in pieces, status codes, truncation, stalls,
//     redirects) and "/hello";
//   - an HTTPS server whose certificate comes from a throw-away authority, with "/hello", "/down" (a
//     redirect to the plain server's "/hello") and the routes the proxy tests compare;
//   - a CONNECT proxy that tunnels kProxiedHost (any port) to the HTTPS server and refuses other names;
//   - a server that drips one header line every 50 ms and never ends its header block (200 lines at most).
// On Linux they run inside the test program. The Windows build's tests run under Wine, where no TLS server
// library is at hand: there each peer is a Linux program of its own (orvl-net-peer, the Linux form of this
// class behind a socket), started by the test and ended when the test lets go of it, or ends.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvl::testing {

// A name no resolver knows (the .test domain is reserved): only the test proxy reaches it.
inline constexpr const char* kProxiedHost = "catalog.proxied.test";

// The bytes the servers send for a body of `n` bytes: no run of them repeats within a piece.
std::string net_test_pattern(std::size_t n);

class NetPeer {
 public:
  NetPeer();
  ~NetPeer();
  NetPeer(const NetPeer&) = delete;
  NetPeer& operator=(const NetPeer&) = delete;

  // "http://127.0.0.1:<port><path>" of the plain server, and the same of the drip; the https server is
  // "https://localhost:<port><path>".
  std::string http_url(const std::string& path) const;
  std::string https_url(const std::string& path) const;
  std::string drip_url(const std::string& path) const;
  int https_port() const;
  // "http://127.0.0.1:<port>", the form the https_proxy variable takes.
  std::string proxy_url() const;
  // A loopback port on which nothing listens.
  int closed_port() const;
  // The CONNECT targets the proxy was asked for so far, "host:port" each.
  std::vector<std::string> tunnels() const;
  // The authority's certificate in PEM form, in a file of this test program's own.
  const std::filesystem::path& ca_pem() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvl::testing
