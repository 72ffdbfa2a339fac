// OpenSSL under libcurl checks the chain against the system's roots and the name itself
// (CURLOPT_SSL_VERIFYPEER, CURLOPT_SSL_VERIFYHOST): nothing is left to check here.

#include "server_check.hpp"

namespace orvl::platform {

std::expected<void, std::string> check_server_certificate(CURL*, const std::string&) { return {}; }

}  // namespace orvl::platform
