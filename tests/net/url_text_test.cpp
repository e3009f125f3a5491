/*
 * Tests the address helpers: url_host with url_host_is_loopback decides whether a redirect address
 * points back at this machine, and url_add_param and url_decode encode and decode query text.
 */
#include "net/url_text.h"

#include <gtest/gtest.h>

namespace {

// Loopback means localhost, any dotted quad 127.a.b.c with every part up to 255, or [::1]. A
// longer host name, a host after user info ('@'), the short form 127.1 or another scheme is
// refused.
TEST(UrlHost, OnlyLoopbackHostsCountAsLoopback) {
  struct host_case {
    const char* address;
    bool loopback;
  };
  const host_case cases[] = {
      {"http://localhost", true},
      {"http://localhost:8080/cb", true},
      {"http://127.0.0.1:9/", true},
      {"http://127.10.20.30", true},
      {"http://[::1]:80/x", true},
      {"http://127.0.0.1.evil.example/", false},
      {"http://localhost.evil.example/", false},
      {"http://127.0.0.1@evil.example/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.256/", false},
      {"http://127.1/", false},
      {"http://[::2]/", false},
      {"ftp://localhost/", false},
  };
  for (const host_case& c : cases) {
    EXPECT_EQ(url_host_is_loopback(url_host(c.address)), c.loopback) << c.address;
  }
}

// Only letters, digits and ~._- stay bare. A space becomes %20 rather than '+', hex is upper case
// and parameters are joined with '&'. Decoding takes lower-case hex, turns '+' into a space and
// keeps a truncated "%2" as it is.
TEST(UrlEncode, KeepsOnlyUnreservedBytes) {
  std::string out;
  url_add_param(out, "scope", "openid email https://x/y?a=b&c");
  url_add_param(out, "e", "zo\xc3\xab~._-");
  EXPECT_EQ(out, "scope=openid%20email%20https%3A%2F%2Fx%2Fy%3Fa%3Db%26c&e=zo%C3%AB~._-");
  EXPECT_EQ(url_decode("zo%C3%ab+%2"), "zo\xc3\xab %2");
}

}  // namespace
