#pragma once
// Numeric loopback addresses, read by the system's own address parser (inet_pton), so that what counts as
// an address here is what the system would connect to.

#include <string>

namespace orvl::platform {

// Dotted IPv4 in 127.0.0.0/8.
bool is_ipv4_loopback(const std::string& host);
// An IPv6 address (without brackets) that is ::1.
bool is_ipv6_loopback(const std::string& address);

}  // namespace orvl::platform
