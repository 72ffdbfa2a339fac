// Which URLs the client is willing to fetch, and which redirects it follows.

#include <gtest/gtest.h>

#include "orvl/platform/net/http_client.hpp"

namespace orvl::platform {
namespace {

// The table shows the rule: https to any host is accepted, scheme in any case; plain http only to
// loopback (any 127.x.x.x, localhost in any case, [::1]); other schemes, empty text and text
// without a scheme are refused.
TEST(UrlPolicy, FetchableUrls) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://downloads.orvl.dev/assets/logo.png", true},
      {"HTTPS://downloads.orvl.dev/x", true},
      {"http://127.0.0.1:8080/apps", true},
      {"http://127.9.8.7/apps", true},
      {"http://localhost:1/x", true},
      {"http://LOCALHOST/x", true},
      {"http://[::1]:9/x", true},
      {"http://downloads.orvl.dev/x", false},
      {"http://10.0.0.1/x", false},
      {"http://128.0.0.1/x", false},
      {"http://localhost.example.com/x", false},
      {"http://[::2]/x", false},
      {"file:///etc/passwd", false},
      {"ftp://downloads.orvl.dev/x", false},
      {"gopher://127.0.0.1/x", false},
      {"", false},
      {"downloads.orvl.dev/x", false},
      {"not a url", false},
  };
  for (const Case& c : cases) {
    // All cases share one test, so the trace names the URL that failed.
    SCOPED_TRACE(c.url);
    auto r = check_fetchable_url(c.url);
    // On a wrong refusal the policy's own reason is printed.
    EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error());
  }
}

// Per the table, https may only redirect to https; loopback http may go to https or loopback http;
// file is never a target.
TEST(UrlPolicy, Redirects) {
  struct Case {
    const char* from;
    const char* to;
    bool ok;
  };
  const Case cases[] = {
      {"https://a.orvl.dev/x", "https://b.orvl.dev/y", true},
      {"http://127.0.0.1:1/x", "https://b.orvl.dev/y", true},
      {"http://127.0.0.1:1/x", "http://localhost:2/y", true},
      {"https://a.orvl.dev/x", "http://b.orvl.dev/y", false},
      {"https://127.0.0.1:1/x", "http://127.0.0.1:1/y", false},  // https never steps down, not even locally
      {"http://127.0.0.1:1/x", "http://b.orvl.dev/y", false},
      {"https://a.orvl.dev/x", "file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // Only the verdict is checked here, not the error text.
    EXPECT_EQ(check_redirect(c.from, c.to).has_value(), c.ok);
  }
}

// Default options: the policy refuses before any connection is tried.
TEST(UrlPolicy, RefusedUrlFailsTheRequestWithoutNetwork) {
  auto r = http_get("file:///etc/hostname");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("https required"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace orvl::platform
