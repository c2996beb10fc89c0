// Which URLs the page may reach through the native HTTP bridge.
//
// The scope is built from the configured service URL and holds two patterns:
//   "https://" + service host[:port] + "/**"   any path on the service itself
//   "https://*." + service domain + "/**"       any host under the service's domain (default port)
// The service's domain is the registrable domain of the service host (one label below its public
// suffix, from the public suffix list libsoup carries): "app.mavoli.com" -> "mavoli.com",
// "api.mavoli.com.au" -> "mavoli.com.au". A host without a registrable domain ("localhost") is its
// own domain, so "*.localhost" is allowed; an IP address, or a host that is itself a public suffix
// ("github.io"), has no domain and gets no wildcard pattern.
//
// URLs are parsed strictly and, when allowed, returned in one normalised form. The bridge sends
// exactly that string, so the URL that was checked is the URL that goes on the wire.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace mavoli {

class HttpScope {
 public:
  // Fails when the service URL is not an absolute https URL with a plain host name or IP address.
  static Expected<HttpScope> from_service_url(std::string_view service_url);

  // The normalised URL when `url` lies inside the scope: lower-case scheme and host, default port
  // dropped, empty path written as "/", fragment removed. Fails with the reason otherwise.
  Expected<std::string> check(std::string_view url) const;

  bool allows(std::string_view url) const { return check(url).ok(); }
  // check() as a function holding its own copy of the scope, for the command policy.
  std::function<Expected<std::string>(std::string_view url)> checker() const {
    return [scope = *this](std::string_view url) { return scope.check(url); };
  }

  // The two patterns in their written form, for diagnostics.
  std::vector<std::string> patterns() const;
  // Empty when the service host is an IP address or a public suffix (no wildcard pattern then).
  const std::string& service_domain() const { return service_domain_; }

 private:
  HttpScope() = default;

  std::string service_host_;
  int service_port_ = 443;
  std::string service_domain_;
};

}  // namespace mavoli
