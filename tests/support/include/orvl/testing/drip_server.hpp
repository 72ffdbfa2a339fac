#pragma once
// A raw HTTP server on 127.0.0.1 that answers every request with a status line and then one header line
// per `gap`, never ending its header block: the unkind server that an HTTP server library cannot play,
// since it writes the headers in one go. Each connection stops after `lines` header lines (then the block
// ends with an empty body), so even a client that never gives up is released.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvl::testing {

class DripServer {
 public:
  DripServer(std::chrono::milliseconds gap, int lines);
  ~DripServer();
  DripServer(const DripServer&) = delete;
  DripServer& operator=(const DripServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;

 private:
  void serve(int client);

  std::chrono::milliseconds gap_;
  int lines_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
};

}  // namespace orvl::testing
