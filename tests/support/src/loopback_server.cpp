/*
 * Wraps an httplib server, plain or TLS, whose listen loop runs on its own thread. hold lets a
 * route handler block until release, and the destructor releases before stopping, so no held
 * request keeps shutdown waiting.
 */
#include "orvl/testing/loopback_server.hpp"

#include <stdexcept>

namespace orvl::testing {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(X509* cert, EVP_PKEY* key)
    : server_(std::make_unique<httplib::SSLServer>(cert, key)), tls_(true) {}

LoopbackServer::~LoopbackServer() {
  // Released first, so handlers blocked in hold return and stop and join do not wait out their
  // timeout.
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
  // After the thread starts, start waits until the server reports running, so a request made right
  // after start is not refused.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

bool LoopbackServer::hold(std::chrono::milliseconds up_to) {
  std::unique_lock lock(mu_);
  // The predicate guards against spurious wakeups and a release that came before the wait.
  cv_.wait_for(lock, up_to, [this] { return released_; });
  // True means the time ran out with no release.
  return !released_;
}

void LoopbackServer::release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

}  // namespace orvl::testing
