#include "http_scope.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>

namespace mavoli {
namespace {

constexpr std::string_view kHttpsPrefix = "https://";
constexpr int kDefaultHttpsPort = 443;

struct HttpsUrl {
  std::string host;  // lower case; IPv6 without brackets
  int port = kDefaultHttpsPort;
  bool host_is_ip = false;
  std::string path_and_query;  // never empty: at least "/"

  std::string to_string() const {
    std::string out(kHttpsPrefix);
    out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != kDefaultHttpsPort) out += ":" + std::to_string(port);
    out += path_and_query;
    return out;
  }
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return g_ascii_tolower(a) == g_ascii_tolower(b); });
}

// A DNS name made of non-empty labels of letters, digits and hyphens. Refuses what a resolver or a
// later parser might read differently from us: trailing dots, empty labels, non-ASCII, escapes.
bool is_plain_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t label_start = 0;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      size_t length = i - label_start;
      if (length == 0 || length > 63) return false;
      if (host[label_start] == '-' || host[i - 1] == '-') return false;
      label_start = i + 1;
      continue;
    }
    char c = host[i];
    if (!(g_ascii_islower(c) || g_ascii_isdigit(c) || c == '-')) return false;
  }
  return true;
}

Expected<HttpsUrl> parse_https_url(std::string_view url) {
  if (url.empty()) return Failure{"empty url"};
  // Only visible ASCII: spaces, control characters and raw non-ASCII are where parsers disagree.
  // Backslashes are read as "/" by browsers but not by GLib, so they are refused outright.
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return Failure{"url holds spaces, control or non-ASCII characters"};
    if (c == '\\') return Failure{"url holds a backslash"};
  }
  if (!starts_with_ignoring_case(url, kHttpsPrefix)) return Failure{"only https urls are allowed"};

  std::string_view rest = url.substr(kHttpsPrefix.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return Failure{"credentials in urls are not allowed"};
  if (authority.find('%') != std::string_view::npos) return Failure{"percent-encoded hosts are not allowed"};

  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) return Failure{error->message};
  const char* host = g_uri_get_host(uri);
  if (!host || !*host) return Failure{"url has no host"};

  HttpsUrl parsed;
  g_autofree char* lower_host = g_ascii_strdown(host, -1);
  parsed.host = lower_host;
  parsed.host_is_ip = g_hostname_is_ip_address(lower_host);
  if (!parsed.host_is_ip && !is_plain_host_name(parsed.host)) return Failure{"malformed host"};

  int port = g_uri_get_port(uri);
  if (port == 0) return Failure{"port 0 is not allowed"};
  if (port > 0)
    parsed.port = port;
  else if (authority.back() == ':')
    return Failure{"empty port"};

  const char* path = g_uri_get_path(uri);
  parsed.path_and_query = (path && *path) ? path : "/";
  if (const char* query = g_uri_get_query(uri)) {
    parsed.path_and_query += '?';
    parsed.path_and_query += query;
  }
  return parsed;
}

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

}  // namespace

Expected<HttpScope> HttpScope::from_service_url(std::string_view service_url) {
  auto parsed = parse_https_url(service_url);
  if (!parsed) return Failure{"invalid service url \"" + std::string(service_url) + "\": " + parsed.error()};

  HttpScope scope;
  scope.service_host_ = parsed->host;
  scope.service_port_ = parsed->port;
  // A host that is itself a public suffix ("github.io", "s3.amazonaws.com") has no domain of its
  // own: a wildcard over it would reach every other party served under that suffix.
  if (!parsed->host_is_ip && !soup_tld_domain_is_public_suffix(parsed->host.c_str())) {
    g_autoptr(GError) error = nullptr;
    const char* base = soup_tld_get_base_domain(parsed->host.c_str(), &error);
    scope.service_domain_ = base ? base : parsed->host;
  }
  return scope;
}

Expected<std::string> HttpScope::check(std::string_view url) const {
  auto parsed = parse_https_url(url);
  if (!parsed) return Failure{scope_refusal(url)};

  bool is_service = parsed->host == service_host_ && parsed->port == service_port_;
  bool under_domain = !service_domain_.empty() && !parsed->host_is_ip && parsed->port == kDefaultHttpsPort &&
                      parsed->host.size() > service_domain_.size() + 1 &&
                      parsed->host.ends_with("." + service_domain_);
  if (!is_service && !under_domain) return Failure{scope_refusal(url)};
  return parsed->to_string();
}

std::vector<std::string> HttpScope::patterns() const {
  HttpsUrl service{service_host_, service_port_, false, "/**"};
  std::vector<std::string> out{service.to_string()};
  if (!service_domain_.empty()) out.push_back(std::string(kHttpsPrefix) + "*." + service_domain_ + "/**");
  return out;
}

}  // namespace mavoli
