#include "orvl/testing/drip_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

namespace orvl::testing {

DripServer::DripServer(std::chrono::milliseconds gap, int lines) : gap_(gap), lines_(lines) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("could not bind the drip server");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    pollfd pfd{listener_, POLLIN, 0};
    while (!stopping_) {
      if (::poll(&pfd, 1, 50) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, client] { serve(client); });
    }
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
