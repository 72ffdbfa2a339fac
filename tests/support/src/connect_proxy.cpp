/*
 * Runs an HTTP CONNECT proxy on a loopback port. start binds the listener, and an acceptor thread
 * gives each connection its own worker running serve. serve reads the request head, records the
 * asked-for target, and relays bytes to the loopback port routed for that host. routes_, tunnels_
 * and workers_ are shared between threads under mu_, and stopping_ ends the acceptor, head reading
 * and every relay.
 */
#include "orvl/testing/connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "loopback_listener.hpp"

namespace orvl::testing {
namespace {

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a send to a hung-up peer into an error rather than SIGPIPE; a zero or
    // negative count ends the copy as failed.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side closes; polls in short steps so a stopping proxy ends it.
void relay(int a, int b, const std::atomic<bool>& stopping) {
  char buffer[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!stopping) {
    if (::poll(fds, 2, 100) < 0) return;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count too, so recv then sees the close or error and the relay ends; 1
      // - i picks the other socket.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      if (!send_all(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
    }
  }
}

}  // namespace

ConnectProxy::ConnectProxy() = default;

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  // The acceptor is joined before the listener closes, so it never polls a closed descriptor, and
  // since it alone adds workers, workers_ is walked here without the lock.
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) ::close(listener_);
  for (auto& w : workers_) w.join();
}

void ConnectProxy::route(const std::string& host, int port) {
  std::lock_guard lock(mu_);
  routes_[host] = port;
}

void ConnectProxy::start() {
  // port_ is set here, so url() is meaningful only after start.
  listener_ = listen_on_loopback(port_);
  acceptor_ = accept_until_stopped(listener_, stopping_, [this](int client) {
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, client] { serve(client); });
  });
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::tunnels() const {
  std::lock_guard lock(mu_);
  return tunnels_;
}

void ConnectProxy::serve(int client) {
  // The request head: "CONNECT host:port HTTP/1.1" and headers up to the empty line.
  std::string head;
  char c;
  // One byte at a time, so nothing past the empty line is taken from the socket, since those bytes
  // belong to the tunnel; the head is capped at 8192 bytes.
  while (head.size() < 8192 && !head.ends_with("\r\n\r\n")) {
    pollfd pfd{client, POLLIN, 0};
    if (stopping_ || ::poll(&pfd, 1, 100) < 0) break;
    if (!(pfd.revents & POLLIN)) continue;
    if (::recv(client, &c, 1, 0) != 1) break;
    head += c;
  }
  std::string_view line(head);
  line = line.substr(0, line.find("\r\n"));
  int target = -1;
  if (line.starts_with("CONNECT ")) {
    std::string_view authority = line.substr(8, line.find(' ', 8) - 8);
    // Example: "CONNECT catalog.proxied.test:443 HTTP/1.1" gives authority
    // "catalog.proxied.test:443" and host "catalog.proxied.test"; only the host is looked up, so
    // any port reaches the same route, and the target is recorded even when refused.
    const std::string host(authority.substr(0, authority.rfind(':')));
    std::lock_guard lock(mu_);
    tunnels_.emplace_back(authority);
    if (auto it = routes_.find(host); it != routes_.end()) target = connect_loopback(it->second);
  }
  // No route, a failed loopback connection or a non-CONNECT request all get 502.
  if (target < 0) {
    const std::string_view refusal = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    send_all(client, refusal.data(), refusal.size());
  } else {
    const std::string_view ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (send_all(client, ok.data(), ok.size())) relay(client, target, stopping_);
    ::close(target);
  }
  ::close(client);
}

}  // namespace orvl::testing
