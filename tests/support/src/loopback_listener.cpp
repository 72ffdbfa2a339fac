#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvl::testing {

int listen_on_loopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0, so the kernel picks a free port; getsockname then reads it back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Any failed step closes the socket and throws, so no half-made listener is returned.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener >= 0) ::close(listener);
    throw std::runtime_error("could not listen on loopback");
  }
  port = ntohs(addr.sin_port);
  return listener;
}

std::thread accept_until_stopped(int listener, const std::atomic<bool>& stopping, std::function<void(int)> serve) {
  // stopping is captured by reference, so the atomic must outlive the thread; its owner sets it
  // and joins before it goes.
  return std::thread([listener, &stopping, serve = std::move(serve)] {
    pollfd pfd{listener, POLLIN, 0};
    while (!stopping) {
      // The 50 ms timeout lets a set flag end the loop within about that time; timeouts and errors
      // both just loop.
      if (::poll(&pfd, 1, 50) <= 0) continue;
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      // serve runs on the acceptor thread, so a slow serve delays later accepts.
      if (client >= 0) serve(client);
    }
  });
}

}  // namespace orvl::testing
