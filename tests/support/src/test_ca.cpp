/*
 * Builds a two-level certificate chain in memory for TLS tests: a self-signed P-256 authority, and
 * a server certificate signed by it. Both are valid from one hour ago for one week. The destructor
 * frees the four OpenSSL objects. write_ca_pem exports only the authority certificate, which a
 * client can load to trust the server.
 */
#include "orvl/testing/test_ca.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace orvl::testing {
namespace {

EVP_PKEY* make_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Giving the context both issuer and subject lets values such as the "hash" subject key
  // identifier be computed from them.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("bad certificate extension");
  // X509_add_ext adds a copy, so the local extension is freed right after.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* make_cert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
  X509* cert = X509_new();
  // Version value 2 means X.509 v3, which certificate extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                             -1, 0);
  // With no issuer the certificate signs itself, so its issuer name equals its own subject.
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (issuer) {
    add_ext(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert, signer, NID_ext_key_usage, "serverAuth");
    add_ext(cert, signer, NID_subject_alt_name, ("IP:127.0.0.1,DNS:localhost,DNS:" + std::string(kProxiedHost)).c_str());
  } else {
    add_ext(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert, signer, NID_subject_key_identifier, "hash");
  }
  // The server is signed with the authority's key and the authority with its own; X509_sign
  // returns 0 on failure.
  if (X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) == 0)
    throw std::runtime_error("certificate signing failed");
  return cert;
}

}  // namespace

TestCa::TestCa() {
  ca_key_ = make_key();
  ca_cert_ = make_cert(ca_key_, "ORVL test authority", 1, nullptr, nullptr);
  server_key_ = make_key();
  // The server certificate needs the authority's certificate and key, so the authority must be
  // made first.
  server_cert_ = make_cert(server_key_, "127.0.0.1", 2, ca_cert_, ca_key_);
}

TestCa::~TestCa() {
  X509_free(server_cert_);
  EVP_PKEY_free(server_key_);
  X509_free(ca_cert_);
  EVP_PKEY_free(ca_key_);
}

void TestCa::write_ca_pem(const std::filesystem::path& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  PEM_write_X509(f, ca_cert_);
  std::fclose(f);
}

}  // namespace orvl::testing
