// Schannel checks the server's chain and name when asked to (libcurl asks), but an implementation of it
// that skips the check would hand us an unchecked peer without a word; Wine's is one. So the chain the
// server sent is checked once more here by the system's chain engine, against the user's trusted roots,
// with the SSL policy for this host name: the same check Windows' own HTTP stacks make. Revocation is left
// to Schannel's own check, which libcurl asks for; this one must not fail a site whose revocation server
// is out of reach where the first check passed.

#include <winsock2.h>
// (winsock2.h before windows.h; the security headers need both)
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstdio>
#include <memory>
#include <string>

#include "server_check.hpp"

namespace orvl::platform {
namespace {

struct CertFree {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};

std::string failure(const char* what, unsigned long code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", code);
  return std::string("the server's certificate ") + what + " (" + hex + ")";
}

// Host names reach here as the URL parser gave them (ASCII: there is no IDN in this libcurl).
std::wstring widen(const std::string& text) {
  std::wstring out(text.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

}  // namespace

std::expected<void, std::string> check_server_certificate(CURL* easy, const std::string& host) {
  const curl_tlssessioninfo* info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info ||
      info->backend != CURLSSLBACKEND_SCHANNEL || !info->internals)
    return {};  // no TLS on this connection
  auto* context = static_cast<CtxtHandle*>(info->internals);
  PCCERT_CONTEXT raw_cert = nullptr;
  if (QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw_cert) != SEC_E_OK || !raw_cert)
    return std::unexpected("the server sent no certificate");
  std::unique_ptr<const CERT_CONTEXT, CertFree> cert(raw_cert);

  LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
  PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
  // The certificates the server sent with its own (cert->hCertStore) may complete the chain.
  if (!CertGetCertificateChain(nullptr, cert.get(), nullptr, cert->hCertStore, &chain_para, 0, nullptr,
                               &raw_chain))
    return std::unexpected(failure("could not be checked", GetLastError()));
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(raw_chain);

  // Every fault the engine found in the chain counts, whether or not the policy below repeats it (Wine's
  // SSL policy passes a chain that ends at no trusted root).
  if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR)
    return std::unexpected(failure("is not trusted", chain->TrustStatus.dwErrorStatus));

  std::wstring name = widen(host);
  if (name.size() > 2 && name.front() == L'[' && name.back() == L']') name = name.substr(1, name.size() - 2);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
    return std::unexpected(failure("could not be checked", GetLastError()));
  if (status.dwError != 0) return std::unexpected(failure("is not trusted for this host", status.dwError));
  return {};
}

}  // namespace orvl::platform
