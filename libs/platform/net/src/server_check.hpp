#pragma once
// A check of the server's certificate by the system itself, once the TLS handshake is done and before the
// request goes out, for a TLS layer that may not make one. Only used where no CA file of one's own was
// handed in: with one, libcurl checks against that file alone.

#include <curl/curl.h>

#include <expected>
#include <string>

namespace orvl::platform {

// `host` is the name (or address) the URL asked for. Plain connections pass.
[[nodiscard]] std::expected<void, std::string> check_server_certificate(CURL* easy, const std::string& host);

}  // namespace orvl::platform
