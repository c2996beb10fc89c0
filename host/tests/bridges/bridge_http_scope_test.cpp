// The HTTP bridge's URL scope: what the page may reach, and what it must never reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_scope.h"

namespace mavoli {
namespace {

struct ScopeCase {
  const char* url;
  const char* sent;  // normalised URL when allowed, nullptr when refused
  const char* why;
};

void expect_verdicts(const HttpScope& scope, const std::vector<ScopeCase>& cases) {
  for (const auto& c : cases) {
    auto verdict = scope.check(c.url);
    if (c.sent) {
      EXPECT_TRUE(verdict.ok()) << c.url << " should be allowed: " << c.why;
      if (verdict.ok()) {
        EXPECT_EQ(verdict.value(), c.sent) << c.url;
      }
    } else {
      EXPECT_FALSE(verdict.ok()) << c.url << " should be refused: " << c.why;
      if (!verdict.ok()) {
        EXPECT_EQ(verdict.error(), std::string("url not allowed on the configured scope: ") + c.url);
      }
    }
  }
}

TEST(HttpScope, LocalServiceWithPort) {
  auto scope = HttpScope::from_service_url("https://localhost:8443");
  ASSERT_TRUE(scope.ok()) << scope.error();
  EXPECT_EQ(scope->service_domain(), "localhost");
  EXPECT_EQ(scope->patterns(),
            (std::vector<std::string>{"https://localhost:8443/**", "https://*.localhost/**"}));

  expect_verdicts(
      scope.value(),
      {
          {"https://localhost:8443/api/permits/1/2", "https://localhost:8443/api/permits/1/2",
           "service path"},
          {"https://localhost:8443", "https://localhost:8443/", "empty path becomes /"},
          {"https://localhost:8443/", "https://localhost:8443/", "root"},
          {"https://localhost:8443/a?b=1&c=%20", "https://localhost:8443/a?b=1&c=%20",
           "query kept as written"},
          {"https://localhost:8443/a#frag", "https://localhost:8443/a", "fragment is never sent"},
          {"https://localhost:8443?x=1", "https://localhost:8443/?x=1", "query without path"},
          {"https://localhost:8443/a/../b", "https://localhost:8443/b",
           "dot segments resolved, still on the service"},
          {"https://localhost:8443/a%2Fb", "https://localhost:8443/a%2Fb", "encoded path kept encoded"},
          {"https://localhost:8443/@evil.com", "https://localhost:8443/@evil.com",
           "@ in the path is harmless"},
          {"HTTPS://LOCALHOST:8443/X", "https://localhost:8443/X", "scheme and host are case-insensitive"},
          {"hTTpS://LocalHost:8443/", "https://localhost:8443/", "mixed case"},
          {"https://localhost:08443/", "https://localhost:8443/", "leading zero in port is the same port"},
          {"https://files.localhost/x", "https://files.localhost/x", "host under the service's domain"},
          {"https://a.b.localhost/x", "https://a.b.localhost/x", "deeper host under the domain"},
          {"https://files.localhost:443/x", "https://files.localhost/x", "explicit default port"},
          {"http://localhost:8443/api", nullptr, "plain http to the service"},
          {"http://files.localhost/", nullptr, "plain http under the domain"},
          {"https://localhost/", nullptr, "service host on another port"},
          {"https://localhost:443/", nullptr, "service host on the default port"},
          {"https://localhost:8444/", nullptr, "neighbouring port"},
          {"https://files.localhost:8443/", nullptr, "wildcard hosts only on the default port"},
          {"https://localhost:0/", nullptr, "port zero"},
          {"https://localhost:99999/", nullptr, "port out of range"},
          {"https://localhost:/", nullptr, "empty port"},
          {"https://localhost:8443@evil.com/", nullptr, "service as userinfo, evil host"},
          {"https://user@localhost:8443/", nullptr, "userinfo on the service host"},
          {"https://user:pass@localhost:8443/", nullptr, "credentials on the service host"},
          {"https://localhost:8443\\@evil.com/", nullptr, "backslash trick"},
          {"https://evil.com\\.localhost/", nullptr, "backslash inside the host"},
          {"https://localhost:8443/a\\b", nullptr, "backslash in the path"},
          {"https://evil-localhost/", nullptr, "look-alike with hyphen"},
          {"https://xlocalhost/", nullptr, "look-alike with prefix"},
          {"https://localhost.evil.com/", nullptr, "service name as a subdomain of another domain"},
          {"https://localhost.evil.com:8443/", nullptr, "same, with the service port"},
          {"https://evil.com/localhost:8443/", nullptr, "service in the path only"},
          {"https://evil.com/?u=https://localhost:8443/", nullptr, "service in the query only"},
          {"https://localhost./", nullptr, "trailing dot"},
          {"https://localhost.:8443/", nullptr, "trailing dot with the service port"},
          {"https://files.localhost./", nullptr, "trailing dot under the domain"},
          {"https://.localhost/", nullptr, "empty first label"},
          {"https://a..localhost/", nullptr, "empty middle label"},
          {"https://-x.localhost/", nullptr, "label starting with a hyphen"},
          {"https://%6cocalhost:8443/", nullptr, "percent-encoded host"},
          {"https://loc%61lhost:8443/", nullptr, "percent-encoded letter in the host"},
          {"https://files%2elocalhost/", nullptr, "percent-encoded dot"},
          {"https://127.0.0.1:8443/", nullptr, "loopback IP is not the configured host name"},
          {"https://[::1]:8443/", nullptr, "IPv6 loopback"},
          {"https://2130706433:8443/", nullptr, "decimal IPv4 form"},
          {"https://0x7f.0.0.1:8443/", nullptr, "hex IPv4 form"},
          {"https://0177.0.0.1:8443/", nullptr, "octal IPv4 form"},
          {"https://l\xd0\xbe"
           "calhost:8443/",
           nullptr, "Cyrillic look-alike letter"},
          {"https://localhost:8443/a b", nullptr, "space"},
          {"https://localhost:8443/\n", nullptr, "newline"},
          {" https://localhost:8443/", nullptr, "leading space"},
          {"https://localhost:8443/\t", nullptr, "tab"},
          {"https:///localhost:8443/", nullptr, "empty host"},
          {"https:/localhost:8443/", nullptr, "one slash"},
          {"https:localhost:8443/", nullptr, "no slashes"},
          {"//localhost:8443/", nullptr, "scheme-relative"},
          {"/api/permits", nullptr, "relative path"},
          {"localhost:8443/api", nullptr, "no scheme"},
          {"", nullptr, "empty"},
          {"wss://localhost:8443/", nullptr, "websocket scheme"},
          {"ftp://localhost:8443/", nullptr, "ftp"},
          {"file:///etc/passwd", nullptr, "file"},
          {"data:text/plain,hi", nullptr, "data"},
          {"javascript:alert(1)", nullptr, "javascript"},
          {"app://localhost/index.html", nullptr, "the interface's own scheme"},
          {"https://evil.com/", nullptr, "unrelated host"},
          {"https://example.org:8443/", nullptr, "unrelated host on the service port"},
      });
}

TEST(HttpScope, PublicServiceWithRegistrableDomain) {
  auto scope = HttpScope::from_service_url("https://app.mavoli.com/");
  ASSERT_TRUE(scope.ok()) << scope.error();
  EXPECT_EQ(scope->service_domain(), "mavoli.com");
  EXPECT_EQ(scope->patterns(),
            (std::vector<std::string>{"https://app.mavoli.com/**", "https://*.mavoli.com/**"}));

  expect_verdicts(
      scope.value(),
      {
          {"https://app.mavoli.com/api/me", "https://app.mavoli.com/api/me", "service"},
          {"https://app.mavoli.com:443/api/me", "https://app.mavoli.com/api/me", "explicit default port"},
          {"https://files.mavoli.com/o/1", "https://files.mavoli.com/o/1", "sibling host under the domain"},
          {"https://eu.storage.mavoli.com/o/1", "https://eu.storage.mavoli.com/o/1", "deeper sibling"},
          {"https://mavoli.com/", nullptr, "the bare domain is not a host under it"},
          {"https://app.mavoli.com:8443/", nullptr, "service host on another port"},
          {"https://files.mavoli.com:8443/", nullptr, "sibling on another port"},
          {"https://evilmavoli.com/", nullptr, "suffix without a dot"},
          {"https://mavoli.com.evil.io/", nullptr, "domain as a prefix of another"},
          {"https://app.mavoli.co/", nullptr, "other public suffix"},
          {"http://files.mavoli.com/", nullptr, "plain http"},
      });
}

TEST(HttpScope, DomainRuleFollowsThePublicSuffixList) {
  struct {
    const char* service;
    const char* domain;
  } rows[] = {
      {"https://api.mavoli.com.au", "mavoli.com.au"},  // two-label public suffix
      {"https://a.b.example.co.uk:9443", "example.co.uk"},
      {"https://mavoli.com", "mavoli.com"},
      {"https://mavoli.github.io", "mavoli.github.io"},  // private suffix: the host's owner only
      {"https://127.0.0.1:8443", ""},                    // IP address: no wildcard pattern
  };
  for (const auto& row : rows) {
    auto scope = HttpScope::from_service_url(row.service);
    ASSERT_TRUE(scope.ok()) << row.service << ": " << scope.error();
    EXPECT_EQ(scope->service_domain(), row.domain) << row.service;
  }

  auto by_ip = HttpScope::from_service_url("https://127.0.0.1:8443");
  ASSERT_TRUE(by_ip.ok());
  EXPECT_EQ(by_ip->patterns().size(), 1u);
  EXPECT_TRUE(by_ip->allows("https://127.0.0.1:8443/api"));
  EXPECT_FALSE(by_ip->allows("https://x.127.0.0.1/"));
  EXPECT_FALSE(by_ip->allows("https://localhost:8443/api"));

  auto co_uk = HttpScope::from_service_url("https://a.b.example.co.uk:9443");
  ASSERT_TRUE(co_uk.ok());
  EXPECT_TRUE(co_uk->allows("https://cdn.example.co.uk/x"));
  EXPECT_FALSE(co_uk->allows("https://other.co.uk/x")) << "the public suffix itself is never the domain";
}

TEST(HttpScope, AServiceHostThatIsAPublicSuffixGetsNoWildcard) {
  // A service served straight from a shared suffix would otherwise open every other tenant of it.
  struct Row {
    const char* service;
    const char* neighbour;  // another party's host under the same suffix
  } rows[] = {
      {"https://github.io", "https://attacker.github.io/x"},
      {"https://s3.amazonaws.com", "https://other-bucket.s3.amazonaws.com/x"},
      {"https://co.uk:8443", "https://evil.co.uk/x"},
  };
  for (const auto& row : rows) {
    auto scope = HttpScope::from_service_url(row.service);
    ASSERT_TRUE(scope.ok()) << row.service << ": " << scope.error();
    EXPECT_EQ(scope->service_domain(), "") << row.service;
    EXPECT_EQ(scope->patterns().size(), 1u) << row.service;
    EXPECT_FALSE(scope->allows(row.neighbour)) << row.service;
    EXPECT_TRUE(scope->allows(std::string(row.service) + "/api/x")) << "the service itself stays reachable";
  }
}

TEST(HttpScope, RefusesUnusableServiceUrls) {
  for (const char* bad : {"http://localhost:8443", "localhost:8443", "", "https://", "https://user@host/",
                          "https://host./", "https://ho st/", "ftp://host/"}) {
    EXPECT_FALSE(HttpScope::from_service_url(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace mavoli
