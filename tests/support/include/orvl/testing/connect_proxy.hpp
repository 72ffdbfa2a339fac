#pragma once
// A forward proxy on 127.0.0.1 that understands CONNECT, for the proxy tests: it opens tunnels to the host
// names it was told about (and only those, so a request that skips it cannot reach them) and answers 502
// for any other target.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvl::testing {

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // CONNECT `host`:<any port> is tunnelled to 127.0.0.1:`port`.
  void route(const std::string& host, int port);
  // Binds and accepts in a thread.
  void start();
  // "http://127.0.0.1:<port>", the form the https_proxy variable takes.
  std::string url() const;
  // The CONNECT targets asked for so far, "host:port" each.
  std::vector<std::string> tunnels() const;

 private:
  void serve(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::map<std::string, int> routes_;
  std::vector<std::string> tunnels_;
  std::vector<std::thread> workers_;
};

}  // namespace orvl::testing
