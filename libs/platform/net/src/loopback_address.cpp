// The address parser's headers are the one thing here that differs between the systems.
#ifdef _WIN32
#include <winsock2.h>
// (winsock2.h first: ws2tcpip.h builds on it)
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "loopback_address.hpp"

namespace orvl::platform {

bool is_ipv4_loopback(const std::string& host) {
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
  return (ntohl(a4.s_addr) >> 24) == 127;
}

bool is_ipv6_loopback(const std::string& address) {
  in6_addr a6{};
  return inet_pton(AF_INET6, address.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
}

}  // namespace orvl::platform
