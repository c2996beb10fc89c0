/*
 * Builds the Set-Cookie values that start and clear a browser session, and reads the token back
 * from a request. Both builders share one attribute string, so the clearing cookie matches the one
 * it replaces. The token is passed through as found; its form is checked in SessionStore.
 */
#include "session_cookie.hpp"

#include <ctime>
#include <string_view>

namespace mavoli::service {
namespace {

std::string http_date(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  // An HTTP date has 29 characters, as in "Thu, 01 Jan 1970 00:00:00 GMT", so 40 leaves room for
  // the terminator.
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

constexpr std::string_view kAttributes = "; Path=/; HttpOnly; Secure; SameSite=Lax";

}  // namespace

std::string session_cookie(const std::string& token, std::int64_t max_age_seconds, std::int64_t expires_at) {
  std::string cookie(kSessionCookieName);
  cookie += '=';
  cookie += token;
  cookie += kAttributes;
  cookie += "; Max-Age=" + std::to_string(max_age_seconds);
  cookie += "; Expires=" + http_date(expires_at);
  return cookie;
}

// A browser replaces a cookie only when name, domain and path agree, so Path must stay the same as
// in session_cookie.
std::string expired_session_cookie() {
  std::string cookie(kSessionCookieName);
  cookie += '=';
  cookie += kAttributes;
  cookie += "; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT";
  return cookie;
}

std::optional<std::string> session_token_of(const httplib::Request& request) {
  const auto range = request.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      const auto semicolon = rest.find(';');
      const std::string_view pair = trim(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      const auto equals = pair.find('=');
      if (equals == std::string_view::npos) continue;
      // The first match wins, and an empty value yields an empty string, not nullopt.
      if (trim(pair.substr(0, equals)) == kSessionCookieName)
        return std::string(trim(pair.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace mavoli::service
