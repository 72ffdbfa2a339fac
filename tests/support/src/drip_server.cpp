#include "orvl/testing/drip_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "loopback_listener.hpp"

namespace orvl::testing {

DripServer::DripServer(std::chrono::milliseconds gap, int lines) : gap_(gap), lines_(lines) {
  listener_ = listen_on_loopback(port_);
  acceptor_ = accept_until_stopped(listener_, stopping_, [this](int client) {
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, client] { serve(client); });
  });
}

DripServer::~DripServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  for (auto& w : workers_) w.join();
}

std::string DripServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void DripServer::serve(int client) {
  auto send_text = [client](std::string_view text) {
    return ::send(client, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  };
  // The request itself is not read beyond its first bytes: every request gets the same drip.
  char request[4096];
  pollfd pfd{client, POLLIN, 0};
  if (::poll(&pfd, 1, 2000) > 0) (void)::recv(client, request, sizeof request, 0);
  bool ok = send_text("HTTP/1.1 200 OK\r\n");
  for (int i = 0; ok && i < lines_ && !stopping_; ++i) {
    // Waiting on the socket rather than sleeping: a client that hung up ends the drip at once.
    pollfd hang{client, POLLRDHUP, 0};
    if (::poll(&hang, 1, static_cast<int>(gap_.count())) > 0) break;
    ok = send_text("X-Drip-" + std::to_string(i) + ": still coming\r\n");
  }
  if (ok && !stopping_) send_text("Content-Length: 0\r\n\r\n");
  ::close(client);
}

}  // namespace orvl::testing
