#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mavoli::service {

inline constexpr std::string_view kSessionCookieName = "mavoli_session";

// The Set-Cookie value that hands the browser its session: not readable by page scripts, HTTPS only, sent on
// top-level navigations from other sites but not on their sub-requests, and dated so it survives a restart.
std::string session_cookie(const std::string& token, std::int64_t max_age_seconds, std::int64_t expires_at);

// The Set-Cookie value that makes the browser forget its session.
std::string expired_session_cookie();

// The session token from the request's Cookie headers, if one is there.
std::optional<std::string> session_token_of(const httplib::Request& request);

}  // namespace mavoli::service
