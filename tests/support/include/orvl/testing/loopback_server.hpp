#pragma once
// An in-process HTTP (or HTTPS) server on 127.0.0.1 with a free port, for tests and benchmarks.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvl::testing {

class LoopbackServer {
 public:
  // Plain http.
  LoopbackServer();
  // https with the given server certificate and key (the server takes no ownership).
  LoopbackServer(X509* cert, EVP_PKEY* key);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& routes() { return *server_; }
  // Binds and serves in a thread; returns once the server accepts connections.
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https).
  std::string origin() const;
  std::string url(const std::string& path) const { return origin() + path; }

  // Handlers that hold a response back wait on this gate; the destructor opens it so nothing hangs.
  // Waits up to `up_to`; true when the whole time passed, false once released.
  bool hold(std::chrono::milliseconds up_to);
  void release();

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace orvl::testing
