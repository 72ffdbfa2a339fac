#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1, localhost and kProxiedHost,
// made in memory with OpenSSL for the TLS tests. Nothing of it exists outside the test run.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string>

#include "orvl/testing/net_peer.hpp"  // kProxiedHost

namespace orvl::testing {

class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  X509* server_cert() const { return server_cert_; }
  EVP_PKEY* server_key() const { return server_key_; }
  // The authority's certificate in PEM form, written to `path`.
  void write_ca_pem(const std::filesystem::path& path) const;

 private:
  EVP_PKEY* ca_key_ = nullptr;
  X509* ca_cert_ = nullptr;
  EVP_PKEY* server_key_ = nullptr;
  X509* server_cert_ = nullptr;
};

}  // namespace orvl::testing
